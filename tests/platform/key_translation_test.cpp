// Keys as the message loop delivers them: real key events, built as the X11
// platform builds them (Qt key, modifiers, keysym, X state, text), sent to a
// window's host widget; the window procedure must see the WM_KEYDOWN codes
// and the WM_CHAR bytes the Windows message loop produces for the same keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <cctype>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/window.h"
#include "platform/window_host.h"

using namespace platform;

namespace {

struct Msg {
  UINT msg;
  WPARAM wp;
};

std::vector<Msg>* gSeen = nullptr;

LRESULT KeyProbeProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
    case WM_SYSCHAR:
      if (gSeen) gSeen->push_back({msg, wp});
      return 0;
    default: return DefWindowProc(w, msg, wp, lp);
  }
}

// X11 keysyms and state bits, as the platform reports them with each key.
constexpr quint32 kShiftMask = 0x01, kControlMask = 0x04, kMod1Mask = 0x08, kNumLockMask = 0x10;

struct KeyCase {
  const char* name;
  int qtKey;
  Qt::KeyboardModifiers mods;
  quint32 keysym;
  quint32 xstate;
  const char* text;   // UTF-8, what the platform attaches to the key
  int vk;             // expected WM_KEYDOWN (WM_SYSKEYDOWN when sys); 0: none
  const char* chars;  // expected WM_CHAR bytes (Windows-1252)
  bool sys;           // WM_SYSKEYDOWN / WM_SYSCHAR
  bool beep;
};

const Qt::KeyboardModifiers kNone = Qt::NoModifier, kShift = Qt::ShiftModifier, kCtrl = Qt::ControlModifier,
                            kAlt = Qt::AltModifier, kPad = Qt::KeypadModifier;

const KeyCase kCases[] = {
    // Keys that type nothing, whatever text comes with them.
    {"Delete", Qt::Key_Delete, kNone, 0xFFFF, 0, "\x7F", VK_DELETE, "", false, false},
    {"Shift+Delete", Qt::Key_Delete, kShift, 0xFFFF, kShiftMask, "\x7F", VK_DELETE, "", false, false},
    {"Insert", Qt::Key_Insert, kNone, 0xFF63, 0, "", VK_INSERT, "", false, false},
    {"Left", Qt::Key_Left, kNone, 0xFF51, 0, "", VK_LEFT, "", false, false},
    {"Up", Qt::Key_Up, kNone, 0xFF52, 0, "", VK_UP, "", false, false},
    {"Right", Qt::Key_Right, kNone, 0xFF53, 0, "", VK_RIGHT, "", false, false},
    {"Down", Qt::Key_Down, kNone, 0xFF54, 0, "", VK_DOWN, "", false, false},
    {"Home", Qt::Key_Home, kNone, 0xFF50, 0, "", VK_HOME, "", false, false},
    {"End", Qt::Key_End, kNone, 0xFF57, 0, "", VK_END, "", false, false},
    {"PageUp", Qt::Key_PageUp, kNone, 0xFF55, 0, "", VK_PRIOR, "", false, false},
    {"PageDown", Qt::Key_PageDown, kNone, 0xFF56, 0, "", VK_NEXT, "", false, false},
    {"F1", Qt::Key_F1, kNone, 0xFFBE, 0, "", VK_F1, "", false, false},
    {"F5", Qt::Key_F5, kNone, 0xFFC2, 0, "", VK_F1 + 4, "", false, false},
    {"F10", Qt::Key_F10, kNone, 0xFFC7, 0, "", VK_F10, "", true, false},
    {"dead acute", Qt::Key_Dead_Acute, kNone, 0xFE51, 0, "\xC2\xB4", 0, "", false, false},
    // The control keys.
    {"Backspace", Qt::Key_Backspace, kNone, 0xFF08, 0, "\b", VK_BACK, "\b", false, false},
    {"Ctrl+Backspace", Qt::Key_Backspace, kCtrl, 0xFF08, kControlMask, "\b", VK_BACK, "\x7F", false, false},
    {"Tab", Qt::Key_Tab, kNone, 0xFF09, 0, "\t", VK_TAB, "\t", false, false},
    {"Shift+Tab", Qt::Key_Backtab, kShift, 0xFE20, kShiftMask, "", VK_TAB, "\t", false, false},
    {"Ctrl+Tab", Qt::Key_Tab, kCtrl, 0xFF09, kControlMask, "\t", VK_TAB, "", false, false},
    {"Enter", Qt::Key_Return, kNone, 0xFF0D, 0, "\r", VK_RETURN, "\r", false, false},
    {"Ctrl+Enter", Qt::Key_Return, kCtrl, 0xFF0D, kControlMask, "\r", VK_RETURN, "\n", false, false},
    {"Esc", Qt::Key_Escape, kNone, 0xFF1B, 0, "\x1B", VK_ESCAPE, "\x1B", false, false},
    // Ctrl with a letter: its control code; with a digit, nothing.
    {"Ctrl+A", Qt::Key_A, kCtrl, 'a', kControlMask, "\x01", 'A', "\x01", false, false},
    {"Ctrl+Z", Qt::Key_Z, kCtrl, 'z', kControlMask, "\x1A", 'Z', "\x1A", false, false},
    {"Ctrl+Shift+C", Qt::Key_C, kCtrl | kShift, 'C', kControlMask | kShiftMask, "\x03", 'C', "\x03", false, false},
    {"Ctrl+[", Qt::Key_BracketLeft, kCtrl, '[', kControlMask, "\x1B", 0xDB, "\x1B", false, false},
    {"Ctrl+1", Qt::Key_1, kCtrl, '1', kControlMask, "1", '1', "", false, false},
    // Letters and Alt.
    {"a", Qt::Key_A, kNone, 'a', 0, "a", 'A', "a", false, false},
    {"Shift+A", Qt::Key_A, kShift, 'A', kShiftMask, "A", 'A', "A", false, false},
    {"Space", Qt::Key_Space, kNone, ' ', 0, " ", VK_SPACE, " ", false, false},
    {"Alt+F", Qt::Key_F, kAlt, 'f', kMod1Mask, "f", 'F', "f", true, false},
    // The keypad: digits with Num Lock, navigation keys without it.
    {"keypad 7, Num Lock", Qt::Key_7, kPad, 0xFFB7, kNumLockMask, "7", VK_NUMPAD0 + 7, "7", false, false},
    {"keypad 0, Num Lock", Qt::Key_0, kPad, 0xFFB0, kNumLockMask, "0", VK_NUMPAD0, "0", false, false},
    {"keypad ., Num Lock", Qt::Key_Period, kPad, 0xFFAE, kNumLockMask, ".", VK_DECIMAL, ".", false, false},
    {"keypad +", Qt::Key_Plus, kPad, 0xFFAB, kNumLockMask, "+", VK_ADD, "+", false, false},
    {"keypad 7, no Num Lock", Qt::Key_Home, kPad, 0xFF95, 0, "", VK_HOME, "", false, false},
    {"keypad 5, no Num Lock", Qt::Key_Clear, kPad, 0xFF9D, 0, "", VK_CLEAR, "", false, false},
    {"keypad ., no Num Lock", Qt::Key_Delete, kPad, 0xFF9F, 0, "\x7F", VK_DELETE, "", false, false},
    {"keypad Enter", Qt::Key_Enter, kPad, 0xFF8D, kNumLockMask, "\r", VK_RETURN, "\r", false, false},
    // AltGr reports no modifier here; the character is typed as it is.
    {"AltGr+Q (@)", Qt::Key_At, kNone, '@', 0x80, "@", 0, "@", false, false},
    {"AltGr+E (euro)", 0x20AC, kNone, 0x20AC, 0x80, "\xE2\x82\xAC", 0, "\x80", false, false},
    {"Ctrl+Alt as AltGr (@)", Qt::Key_At, kCtrl | kAlt, '@', kControlMask | kMod1Mask, "@", 0, "@", false, false},
    {"Ctrl+Alt+A", Qt::Key_A, kCtrl | kAlt, 'a', kControlMask | kMod1Mask, "\x01", 'A', "", false, false},
    // Accented characters: one Windows-1252 byte each; what the code page lacks is refused.
    {"e acute", Qt::Key_Eacute, kNone, 0xE9, 0, "\xC3\xA9", 0, "\xE9", false, false},
    {"composed e acute", Qt::Key_unknown, kNone, 0, 0, "\xC3\xA9", 0, "\xE9", false, false},
    {"l stroke", 0x141, kNone, 0x1B3, 0x80, "\xC5\x82", 0, "", false, true},
    {"emoji", Qt::Key_unknown, kNone, 0, 0, "\xF0\x9F\x98\x80", 0, "", false, true},
};

class KeyProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterWindowClass("KEYPROBE", KeyProbeProc, 0, COLOR_WINDOW + 1);
    probe = CreateWindowEx(0, "KEYPROBE", "keys", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, 0);
    ASSERT_NE(probe, nullptr);
    gSeen = &seen;
  }
  void TearDown() override {
    gSeen = nullptr;
    if (IsWindow(probe)) probe->Destroy();
    DoEvents();
  }
  HWND probe = nullptr;
  std::vector<Msg> seen;
};

class KeyTranslationTest : public KeyProbeTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyTranslationTest, KeyGivesTheWindowsMessages) {
  const KeyCase& c = GetParam();
  const int beeps = BeepCount();
  QKeyEvent press(QEvent::KeyPress, c.qtKey, c.mods, 0, c.keysym, c.xstate, QString::fromUtf8(c.text));
  QApplication::sendEvent(probe->host(), &press);

  std::vector<Msg> want;
  if (c.vk) want.push_back({static_cast<UINT>(c.sys ? WM_SYSKEYDOWN : WM_KEYDOWN), static_cast<WPARAM>(c.vk)});
  const UINT charMsg = c.sys ? WM_SYSCHAR : WM_CHAR;
  for (const char* p = c.chars; *p; ++p) want.push_back({charMsg, static_cast<unsigned char>(*p)});
  ASSERT_EQ(seen.size(), want.size()) << c.name;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(seen[i].msg, want[i].msg) << c.name << " message " << i;
    EXPECT_EQ(seen[i].wp, want[i].wp) << c.name << " message " << i;
  }
  EXPECT_EQ(BeepCount() - beeps, c.beep ? 1 : 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyTranslationTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<KeyCase>& info) {
                           std::string n;
                           for (const char* p = info.param.name; *p; ++p)
                             n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n + "_" + std::to_string(info.index);
                         });

// An input method or the compose key hands over finished text: each
// character one WM_CHAR byte; text the code page lacks is refused whole.
TEST_F(KeyProbeTest, InputMethodTextArrivesAsCharacters) {
  const struct {
    const char* utf8;
    const char* chars;
    bool beep;
  } cases[] = {
      {"\xC3\xA9", "\xE9", false},  // é
      {"na\xC3\xAF"
       "ve",
       "na\xEFve", false},                                // naïve
      {"\xE2\x80\x9Cq\xE2\x80\x9D", "\x93q\x94", false},  // “q”
      {"a\xE2\x82\xACz", "a\x80z", false},                // a€z
      {"\xE4\xB8\xAD", "", true},                         // a CJK character
      {"a\xC5\x82", "", true},                            // ał: the whole text is refused
  };
  for (const auto& c : cases) {
    seen.clear();
    const int beeps = BeepCount();
    QInputMethodEvent e;
    e.setCommitString(QString::fromUtf8(c.utf8));
    QApplication::sendEvent(probe->host(), &e);
    std::string got;
    for (const Msg& m : seen) {
      EXPECT_EQ(m.msg, static_cast<UINT>(WM_CHAR));
      got += static_cast<char>(m.wp);
    }
    EXPECT_EQ(got, c.chars) << c.utf8;
    EXPECT_EQ(BeepCount() - beeps, c.beep ? 1 : 0) << c.utf8;
  }
}

}  // namespace
