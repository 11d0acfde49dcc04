// Message boxes and the seam through which tests answer them.
#pragma once

#include <functional>
#include <string>

#include "platform/window.h"

namespace platform {

// Shows a modal message box (MB_* style) and returns the ID* of the button.
int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type);

struct MessageBoxCall {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};
// While a handler is set, message boxes are not shown: the handler sees each
// call and returns the answer. Pass nullptr to show real boxes again.
void SetMessageBoxHandler(std::function<int(const MessageBoxCall&)> handler);

}  // namespace platform
