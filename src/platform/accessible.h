// How a window describes itself to assistive technology: a window procedure
// answers WM_GETACCINFO with an AccInfo, the platform turns that into what the
// desktop's screen readers read, and controls announce changes through
// NotifyAccessibleEvent.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace platform {

// The platform's own messages, below WM_USER where no control class numbers
// its messages.
//
// WM_GETACCINFO: wParam = 0 for the window itself or k + 1 for its virtual
// child k, lParam = an AccInfo* already filled with the platform's guess. A
// procedure that describes itself fills it and returns 1; 0 (what
// DefWindowProc returns) keeps the platform's description of the class.
constexpr UINT WM_GETACCINFO = 0x03E0;
// WM_ACCDOACTION: wParam = 0 or k + 1 as above, lParam = the AccAction to
// run. Returns 1 when it ran.
constexpr UINT WM_ACCDOACTION = 0x03E1;
// WM_GETACCTABLE: lParam = an AccTable* to fill. A window that is a table of
// rows and columns fills it and returns 1; its virtual child
// row * columns + column is that cell, described by WM_GETACCINFO like any
// other virtual child (the cell's text as its name).
constexpr UINT WM_GETACCTABLE = 0x03E2;
// WM_ACCSELECTROW: wParam = the row of a table to select. Returns 1 when it
// did.
constexpr UINT WM_ACCSELECTROW = 0x03E3;

enum class AccRole {
  Frame,
  Dialog,
  PushButton,
  Link,  // a label that opens a web address when pressed
  CheckBox,
  Radio,
  StaticText,
  StatusText,
  Grouping,
  List,
  ListItem,
  Table,
  Row,
  Cell,
  ColumnHeader,
  ComboBox,
  Text,
  ProgressBar,
  ScrollBar,
  Pane,
};

// AccInfo::states, any combination.
enum AccState : uint32_t {
  ACC_FOCUSED = 1u << 0,
  ACC_FOCUSABLE = 1u << 1,
  ACC_PRESSED = 1u << 2,
  ACC_CHECKED = 1u << 3,
  ACC_DISABLED = 1u << 4,
  ACC_READONLY = 1u << 5,
  ACC_SELECTED = 1u << 6,
  ACC_SELECTABLE = 1u << 7,
  ACC_DEFAULT = 1u << 8,
  ACC_CHECKABLE = 1u << 9,
  ACC_MULTILINE = 1u << 10,
  ACC_OFFSCREEN = 1u << 11,  // a virtual child scrolled out of view
};

// AccInfo::actions, any combination; also the lParam of WM_ACCDOACTION.
enum AccAction : uint32_t {
  ACC_ACTION_PRESS = 1u << 0,
  ACC_ACTION_TOGGLE = 1u << 1,
  ACC_ACTION_FOCUS = 1u << 2,
};

// Text is Windows-1252, as all program text.
struct AccInfo {
  AccRole role = AccRole::Pane;
  std::string name;
  std::string description;
  std::string value;      // the value as text ("42%"); empty when none
  std::string shortcut;   // e.g. "Alt+F" for a mnemonic
  uint32_t states = 0;    // AccState bits
  uint32_t actions = 0;   // AccAction bits
  bool hasRange = false;  // a numeric value: current within [minimum, maximum]
  double current = 0, minimum = 0, maximum = 0;
  int childCount = 0;  // virtual children (items of a list, rows of a table)
  // A virtual child's place in the window's client coordinates, where
  // hasRect; it may lie outside the client area while scrolled away.
  bool hasRect = false;
  RECT rect;
};

// Text is Windows-1252, as all program text.
struct AccTable {
  int rows = 0;
  std::vector<std::string> columns;  // the columns' header names, left to right
  int selectedRow = -1;              // -1 for none
};

// The name a control's text gives: the text without the "&" that marks its
// mnemonic ("&&" stays one "&"), trimmed of blanks at both ends.
std::string AccNameFromText(const std::string& text);
// "Alt+F" for a text that marks F as its mnemonic; empty when none.
std::string AccShortcutFromText(const std::string& text);

// The description of w: its answer to WM_GETACCINFO, else the platform's for
// its class (standard controls, dialogs, top-level frames). child = 0 for the
// window itself, k + 1 for virtual child k.
AccInfo GetAccInfo(HWND w, int child = 0);
// w's answer to WM_GETACCTABLE; false when w is no table.
bool GetAccTable(HWND w, AccTable* table);

enum class AccEvent {
  Focus,         // the window (or its virtual child) got the keyboard focus
  StateChanged,  // pressed, checked, disabled, selected ...
  ValueChanged,  // the numeric value or value text
  NameChanged,
  DialogStart,  // a dialog or message box opened
  DialogEnd,
  SelectionChanged,
  TableReset,  // a table's rows were replaced, added or reordered
};
// Tells the desktop's assistive technology that w (or its virtual child
// child - 1 when child > 0) changed. Cheap when nobody listens.
void NotifyAccessibleEvent(HWND w, AccEvent kind, int child = 0);

}  // namespace platform

// ---- Text windows -------------------------------------------------------
// A window whose content is lines of text (the message viewer) also answers
// WM_GETACCTEXT: wParam = 0, lParam = an AccText* to fill; returns 1 when it
// did. The desktop then reads it through a text interface: the lines joined
// by "\n", so an offset counts one character per byte and one per line break.

namespace platform {

constexpr UINT WM_GETACCTEXT = 0x03E4;
// Each question has its own number: a window answering one with another's
// record would write past what the caller gave it.
static_assert(WM_GETACCTEXT != WM_GETACCINFO && WM_GETACCTEXT != WM_ACCDOACTION && WM_GETACCTEXT != WM_GETACCTABLE &&
                  WM_GETACCTEXT != WM_ACCSELECTROW && WM_GETACCTABLE != WM_GETACCINFO &&
                  WM_GETACCTABLE != WM_ACCDOACTION && WM_ACCSELECTROW != WM_GETACCINFO &&
                  WM_ACCSELECTROW != WM_ACCDOACTION && WM_GETACCTABLE != WM_ACCSELECTROW,
              "accessibility messages must not share a number");

struct AccText {
  int lineCount = 0;
  // Line k's bytes (Windows-1252, no line break), for 0 <= k < lineCount.
  std::function<std::string(int)> line;
  // Line k's length in bytes, without copying it; may be empty.
  std::function<int(int)> lineLength;
  // Whether line k carries a mark (a bookmark); may be empty.
  std::function<bool(int)> bookmarked;
  int caretLine = 0, caretCol = 0;
  // The selection from its anchor to the end that follows the caret; none
  // when both ends are the same.
  int anchorLine = 0, anchorCol = 0, endLine = 0, endCol = 0;
  // Selects from (anchorLine, anchorCol) to (line, col), the caret at the
  // latter; equal ends only move the caret. Empty when not offered.
  std::function<void(int anchorLine, int anchorCol, int line, int col)> select;
  // Replaces the text between two positions with bytes whose lines are split
  // by "\n", through the window's own editing so that undo takes it back.
  // Empty while the text is read-only.
  std::function<void(int line1, int col1, int line2, int col2, const std::string& bytes)> replace;
  // The cell grid in client pixels: column c of line k is painted at
  // x = originX + c * charWidth, y = originY + (k - firstLine) * lineHeight.
  int charWidth = 0, lineHeight = 0, firstLine = 0, originX = 0, originY = 0;
};

// w's answer to WM_GETACCTEXT; false when it is no text window.
bool GetAccText(HWND w, AccText* text);
// Offsets in the joined text of (line, col) and back; both clamp to the text.
int64_t AccTextOffset(const AccText& text, int line, int col);
void AccTextPosition(const AccText& text, int64_t offset, int* line, int* col);
// Line k's length in bytes.
int AccTextLineLength(const AccText& text, int line);

enum class AccTextEvent {
  CaretMoved,        // the caret is elsewhere
  SelectionChanged,  // the selection grew, shrank or went
  TextChanged,       // loaded, edited or cleared
};
// Announces a change of a text window (cheap when nobody listens).
void NotifyAccessibleTextEvent(HWND w, AccTextEvent kind);
// Takes w's text as it is now for the text the desktop knows, announcing
// nothing: for changes made while nobody listened, which a reader that
// starts listening reads afresh.
void ResetAccessibleText(HWND w);
// Whether anyone listens for accessibility events now.
bool AccessibleEventsWanted();
// Makes the desktop's assistive technology see windows through their
// WM_GETACCINFO answers and hear of focus changes; done once, by the
// application object before the first window.
void InstallAccessibleFactory();

}  // namespace platform
// ---- end of text windows ------------------------------------------------
