// The program's beep and the count tests read.
#include "platform/beep.h"

#include <QApplication>

namespace platform {

namespace {
int gBeeps = 0;
}  // namespace

void MessageBeep(unsigned) {
  ++gBeeps;
  QApplication::beep();
}

int BeepCount() { return gBeeps; }

}  // namespace platform
