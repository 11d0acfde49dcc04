// Tooltips: one text per control, shown while tooltips are switched on,
// program-wide or for one window.
#include "platform/tooltips.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QValidator>
#include <algorithm>
#include <unordered_map>

#include "platform/application.h"
#include "platform/codepage.h"
#include "platform/qt_bridge.h"
#include "platform/surface_impl.h"
#include "platform/sys_colors.h"
#include "platform/window_host.h"
#include "platform/std_controls_impl.h"

namespace platform {

using namespace std_controls_impl;

namespace {

// The program-wide tooltip switch; it starts on.
bool gToolTips = true;

// A window that keeps its own tooltip switch carries it as this property;
// the others follow the program-wide switch.
constexpr const char* kOwnToolTips = "mirtOwnToolTips";

// Walks from the object up its parents; the nearest one carrying the property decides. A dialog
// set off silences the controls inside it even while the program-wide switch is on. With no
// property on the way up, the program-wide switch decides.
bool ToolTipsOnFor(const QObject* obj) {
  for (const QObject* o = obj; o; o = o->parent()) {
    const QVariant v = o->property(kOwnToolTips);
    if (v.isValid()) return v.toBool();
  }
  return gToolTips;
}

class ToolTipGate : public QObject {
 public:
  // Returning true swallows the tooltip event, so Qt never shows it.
  bool eventFilter(QObject* obj, QEvent* e) override { return e->type() == QEvent::ToolTip && !ToolTipsOnFor(obj); }
};

}  // namespace

void std_controls_impl::InstallToolTipGate() {
  // Static, so the filter lives as long as the program.
  static ToolTipGate gate;
  qApp->installEventFilter(&gate);
}

void SetToolTipText(HWND control, const std::string& text) {
  if (IsWindow(control) && control->host()) control->host()->setToolTip(ToQString(text));
}

std::string GetToolTipText(HWND control) {
  return IsWindow(control) && control->host() ? FromQString(control->host()->toolTip()) : std::string();
}

void SetToolTipsActive(bool on) { gToolTips = on; }
bool ToolTipsActive() { return gToolTips; }

void SetWindowToolTipsActive(HWND window, bool on) {
  if (IsWindow(window) && window->host()) window->host()->setProperty(kOwnToolTips, on);
}

bool ToolTipShows(HWND control) {
  // A control with empty tooltip text never shows one, whatever the switches say.
  return IsWindow(control) && control->host() && !control->host()->toolTip().isEmpty() &&
         ToolTipsOnFor(control->host());
}

}  // namespace platform
