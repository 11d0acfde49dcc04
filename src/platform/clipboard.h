// The clipboard's text in Windows-1252.
#pragma once

#include <string>

namespace platform {

// The clipboard's text; characters outside Windows-1252 become '?'.
std::string GetClipboardText();
bool HasClipboardText();
void SetClipboardText(const std::string& text);

}  // namespace platform
