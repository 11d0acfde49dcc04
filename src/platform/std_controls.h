// The standard controls the program's windows use, as window classes driven
// by their Win32 messages: "LISTBOX" (owner-drawn or plain), "BUTTON" (push
// button, check box, group box), "STATIC" (a label) and "COMBOBOX"
// (drop-down list, or editable with a list). Call RegisterStandardControls()
// once before creating them. Their procedures can be subclassed like any
// window's; input that the program lets pass reaches the control's own
// handling.
#pragma once

#include "platform/std_control_messages.h"
#include "platform/surface.h"
#include "platform/tooltips.h"
#include "platform/window.h"

namespace platform {

void RegisterStandardControls();

}  // namespace platform
