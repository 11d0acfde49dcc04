#include "platform/key_input.h"

#include "platform/codepage.h"
#include "platform/window_host.h"

namespace platform {

namespace {

// Qt gives printable keys their character's value; named keys lie above.
constexpr int kFirstNamedKey = 0x01000000;

bool IsControl(char32_t cp) { return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0); }

// Ctrl with a letter or one of @ [ \ ] ^ _ types the control code of the
// character's column in the ASCII table (Ctrl+A = 1, Ctrl+[ = 27, ...);
// Ctrl+Space types a blank; any other key with Ctrl types nothing.
std::string ControlCharacter(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return std::string(1, static_cast<char>(key - Qt::Key_A + 1));
  switch (key) {
    case Qt::Key_At:
    case Qt::Key_BracketLeft:
    case Qt::Key_Backslash:
    case Qt::Key_BracketRight:
    case Qt::Key_AsciiCircum:
    case Qt::Key_Underscore: return std::string(1, static_cast<char>(key & 0x1F));
    case Qt::Key_Space: return " ";
    default: return std::string();
  }
}

}  // namespace

bool TypedTextToAnsi(const QString& text, std::string& out) {
  out.clear();
  for (char32_t cp : text.toUcs4()) {
    if (IsControl(cp)) continue;
    const unsigned char b = CodePointToAnsi(cp);
    if (b == '?' && cp != U'?') {
      out.clear();
      return false;
    }
    out += static_cast<char>(b);
  }
  return true;
}

KeyMessages TranslateKeyPress(const QKeyEvent& e) {
  KeyMessages m;
  const Qt::KeyboardModifiers mods = e.modifiers();
  const bool ctrl = (mods & Qt::ControlModifier) != 0;
  const bool alt = (mods & Qt::AltModifier) != 0;
  const int key = e.key();
  m.vk = VirtualKeyFromQt(key, (mods & Qt::KeypadModifier) != 0);
  // Ctrl with Alt is how AltGr arrives on some keyboards: plain keys, plain
  // characters.
  m.systemChar = alt && !ctrl;
  m.systemKey = m.systemChar || m.vk == VK_F10;

  switch (key) {
    case Qt::Key_Backspace: m.chars = ctrl ? "\x7F" : "\b"; return m;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      if (!ctrl) m.chars = "\t";
      return m;
    case Qt::Key_Return:
    case Qt::Key_Enter: m.chars = ctrl ? "\n" : "\r"; return m;
    case Qt::Key_Escape: m.chars = "\x1B"; return m;
    default: break;
  }
  // Every other named key (Delete, arrows, function keys, the keypad without
  // Num Lock, dead keys, modifiers) types nothing, whatever text the toolkit
  // attached to it (Delete carries DEL).
  if (key >= kFirstNamedKey && key != Qt::Key_unknown) return m;
  if (ctrl && !alt) {
    m.chars = ControlCharacter(key);
    return m;
  }
  m.refused = !TypedTextToAnsi(e.text(), m.chars);
  return m;
}

}  // namespace platform
