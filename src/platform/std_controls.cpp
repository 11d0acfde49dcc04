// The standard controls' window classes, registered once; each control
// lives in its own file (std_listbox.cpp, std_button.cpp, std_static.cpp,
// std_combobox.cpp, tooltips.cpp).
#include "platform/std_controls.h"

#include "platform/std_controls_impl.h"

namespace platform {

using namespace std_controls_impl;

void RegisterStandardControls() {
  if (IsClassRegistered("LISTBOX")) return;
  RegisterWindowClass("LISTBOX", ListProc, CS_DBLCLKS, 0);
  RegisterWindowClass("BUTTON", ButtonProc, 0, 0);
  RegisterWindowClass("STATIC", StaticProc, 0, 0);
  RegisterWindowClass("COMBOBOX", ComboProc, 0, 0);
  InstallToolTipGate();
}

}  // namespace platform
