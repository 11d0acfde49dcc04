// A parent window for viewer tests that records the viewer's notifications,
// and a fixture that makes one viewer with a known font and size.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/surface.h"
#include "platform/window.h"
#include "viewer/control/viewer.h"
#include "viewer/control/viewer_state.h"

namespace viewer_test {

using namespace platform;
using namespace mirt;

// One message the parent received. The code field is the NMHDR code for WM_NOTIFY and zero for
// every other message.
struct Note {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
  UINT code;  // NMHDR code of WM_NOTIFY
};

struct NoteLog {
  std::vector<Note> notes;
  // Counts the logged entries with this message. A nonzero code narrows WM_NOTIFY entries to that
  // code. For other messages the code argument is ignored. For example, Count(WM_NOTIFY) counts
  // every notification, while Count(WM_NOTIFY, NM_CLICK) counts only clicks.
  int Count(UINT msg, UINT code = 0) const {
    int n = 0;
    for (const Note& x : notes)
      if (x.msg == msg && (msg != WM_NOTIFY || code == 0 || x.code == code)) ++n;
    return n;
  }
  // Counts EDN_STATUSCHANGE entries whose lParam equals lp, so a test can tell which status value
  // the viewer reported.
  int Status(LPARAM lp) const {
    int n = 0;
    for (const Note& x : notes) n += x.msg == EDN_STATUSCHANGE && x.lp == lp ? 1 : 0;
    return n;
  }
};

// A function-local static shared by ParentProc and the fixture. SetUp points it at the fixture's
// log and TearDown resets it to null. While it is null, ParentProc records nothing.
inline NoteLog*& CurrentLog() {
  static NoteLog* log = nullptr;
  return log;
}

// The parent's window procedure. It logs WM_COMMAND, EDN_STATUSCHANGE and WM_CONTEXTMENU with a
// zero code, and logs WM_NOTIFY with the code read from its header. Every message, logged or not,
// then goes on to DefWindowProc.
inline LRESULT ParentProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (NoteLog* log = CurrentLog()) {
    if (msg == WM_COMMAND || msg == EDN_STATUSCHANGE || msg == WM_CONTEXTMENU)
      log->notes.push_back(Note{msg, wp, lp, 0});
    // Dereferences lp as an NMHDR, so every WM_NOTIFY reaching this parent must carry a valid
    // header pointer.
    if (msg == WM_NOTIFY) log->notes.push_back(Note{msg, wp, lp, reinterpret_cast<const NMHDR*>(lp)->code});
  }
  return DefWindowProc(w, msg, wp, lp);
}

// Repacks a pixel into a COLORREF: red from bits 16–23, green from 8–15, blue from 0–7. For
// example, 0x336699 becomes RGB(0x33, 0x66, 0x99), which then compares directly with GetSysColor
// values and the state's colour fields.
inline COLORREF At(const Image& img, int x, int y) {
  const auto p = img.Pixel(x, y);
  return RGB((p >> 16) & 255, (p >> 8) & 255, p & 255);
}

class ViewerTest : public ::testing::Test {
 protected:
  // The log is installed before the parent exists so its messages are caught from the start. The
  // Shift, Ctrl and left-button states are cleared so a state left by an earlier test does not
  // reach this one.
  void SetUp() override {
    CurrentLog() = &log;
    RegisterWindowClass("VIEWERTESTPARENT", ParentProc, 0, COLOR_BTNFACE + 1);
    parent = CreateWindowEx(0, "VIEWERTESTPARENT", "parent", WS_OVERLAPPEDWINDOW, 0, 0, 900, 700, nullptr, 0);
    parent->SetClientSize(900, 700);
    parent->Show(SW_SHOW);
    SetKeyStateForTest(VK_SHIFT, false);
    SetKeyStateForTest(VK_CONTROL, false);
    SetKeyStateForTest(VK_LBUTTON, false);
    viewer = Make(600, 400);
  }
  // The parent is destroyed while the log is still installed. DoEvents then drains the messages
  // still queued before the next test.
  void TearDown() override {
    if (IsWindow(parent)) parent->Destroy();
    CurrentLog() = nullptr;
    DoEvents();
  }
  // Uses EXPECT rather than ASSERT, so a failed creation still returns, and the font call and
  // later steps then run with a null handle.
  HWND Make(int w, int h) {
    HWND v = CreateEdm32edit(parent, 1074, 0, 0, w, h, WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 0, false);
    EXPECT_NE(v, nullptr);
    SetEdm32editFont(v, "Courier New", 10, 0, false, false);
    return v;
  }
  // Dereferences ViewerOf's result unchecked, so this requires a live viewer.
  ViewerState& St() { return *ViewerOf(viewer); }
  LRESULT Send(UINT msg, WPARAM wp = 0, LPARAM lp = 0) { return SendMessage(viewer, msg, wp, lp); }
  void SetText(const std::string& text) { ASSERT_TRUE(SetEdm32editText(viewer, text)); }
  // Asks for the length first and sizes the string to exactly that, so the result holds the
  // reported number of bytes.
  std::string Text() {
    const auto n = static_cast<size_t>(Send(EDM_GETTEXTLENGTH));
    std::string s(n, '\0');
    Send(EDM_GETTEXT, reinterpret_cast<WPARAM>(s.data()), static_cast<LPARAM>(n));
    return s;
  }
  // The modifier states hold only for this one WM_KEYDOWN and are cleared afterwards, so the next
  // call starts with no modifier down.
  void Key(int vk, WPARAM mk = 0) {
    SetKeyStateForTest(VK_SHIFT, (mk & MK_SHIFT) != 0);
    SetKeyStateForTest(VK_CONTROL, (mk & MK_CONTROL) != 0);
    Send(WM_KEYDOWN, static_cast<WPARAM>(vk), 1);
    SetKeyStateForTest(VK_SHIFT, false);
    SetKeyStateForTest(VK_CONTROL, false);
  }
  void Char(unsigned char c, WPARAM mk = 0) {
    SetKeyStateForTest(VK_SHIFT, (mk & MK_SHIFT) != 0);
    SetKeyStateForTest(VK_CONTROL, (mk & MK_CONTROL) != 0);
    Send(WM_CHAR, c, 1);
    SetKeyStateForTest(VK_SHIFT, false);
    SetKeyStateForTest(VK_CONTROL, false);
  }
  void Type(const std::string& s) {
    for (char c : s) Char(static_cast<unsigned char>(c));
  }
  // Client pixel of (column, line) in the view, at the cell's centre.
  LPARAM Cell(int col, int line) {
    const ViewerState& st = St();
    // For example, with textX 15, charWidth 8 and lineHeight 16, cell (4, 7) with firstLine 5
    // gives x = 15 + 32 = 47 and y = 2·16 + 8 = 40. Lines above firstLine give a negative y.
    return MAKELPARAM(st.textX + col * st.charWidth, (line - st.model.firstLine) * st.lineHeight + st.lineHeight / 2);
  }
  // The column travels in wParam and the line in lParam.
  void Caret(int col, int line) { Send(EDM_MOVECARET, static_cast<WPARAM>(col), line); }

  // The object CurrentLog points at for the whole test, filled by ParentProc.
  NoteLog log;
  HWND parent = nullptr;
  HWND viewer = nullptr;
};

}  // namespace viewer_test
