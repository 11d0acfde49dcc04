// What a key or an input method's text becomes: the virtual key of WM_KEYDOWN
// and the WM_CHAR bytes (Windows-1252). Internal to the platform layer.
#pragma once

#include <QKeyEvent>
#include <QString>
#include <string>

namespace platform {

struct KeyMessages {
  int vk = 0;               // virtual key of WM_KEYDOWN; 0 when the key has none
  bool systemKey = false;   // WM_SYSKEYDOWN instead of WM_KEYDOWN (Alt without Ctrl, F10)
  bool systemChar = false;  // WM_SYSCHAR instead of WM_CHAR (Alt without Ctrl)
  std::string chars;        // the character bytes, in order; empty for keys that type nothing
  bool refused = false;     // the key typed text that Windows-1252 cannot hold: nothing is sent
};

// A key press as the message loop turns it into messages. Keys that type
// nothing (Delete, Insert, arrows, Home/End, page keys, function keys, the
// keypad's navigation keys) give no characters whatever text the toolkit
// attached; Backspace, Tab, Enter and Esc give their control codes and
// Ctrl+letter gives 1 to 26.
KeyMessages TranslateKeyPress(const QKeyEvent& e);

// Typed text (a key's text, a composed character, an input method's commit
// string) as Windows-1252 bytes. Control characters are dropped. False, with
// out left empty, when a character has no byte in the code page.
bool TypedTextToAnsi(const QString& text, std::string& out);

}  // namespace platform
