// Reading a list box's or combo box's items through their messages.
#include "platform/std_control_messages.h"

#include "platform/window.h"

namespace platform {

// Asks for the length first, then sizes the buffer one byte larger because LB_GETTEXT writes a
// terminating zero after the text; the resize drops that zero. A negative length, such as LB_ERR
// for an index out of range, gives an empty string.
std::string ListBoxText(HWND listBox, int i) {
  LRESULT n = SendMessage(listBox, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
  if (n < 0) return "";
  std::string out(static_cast<size_t>(n) + 1, '\0');
  SendMessage(listBox, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(out.data()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// The same two-step read for a combo box's list items, using CB_GETLBTEXTLEN and CB_GETLBTEXT.
std::string ComboBoxText(HWND comboBox, int i) {
  LRESULT n = SendMessage(comboBox, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
  if (n < 0) return "";
  std::string out(static_cast<size_t>(n) + 1, '\0');
  SendMessage(comboBox, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(out.data()));
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace platform
