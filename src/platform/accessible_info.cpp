// What a window says of itself to assistive technology, without Qt: its
// answers to WM_GETACCINFO, WM_GETACCTABLE and WM_GETACCTEXT, the platform's
// guess for the standard classes (read through their messages), and offsets
// in a text window's joined text. accessible.cpp turns these into Qt's
// accessible interfaces.
#include "platform/accessible.h"

#include <algorithm>
#include <cctype>

#include "platform/std_control_messages.h"
#include "platform/tooltips.h"
#include "platform/window.h"

namespace platform {

std::string AccNameFromText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size())
      ++i;
    else if (text[i] == '&')
      continue;
    out += text[i];
  }
  const size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

std::string AccShortcutFromText(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
    return std::string("Alt+") + c;
  }
  return std::string();
}

namespace {

// Tooltips carry blanks for their look; a reader would speak nothing of them.
std::string TrimBlanks(const std::string& s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Enabled itself and in every window up to its top-level one (an owner is
// disabled while its dialog runs; the dialog is not).
bool EnabledUpwards(HWND w) {
  for (HWND p = w; p; p = (p->Style() & WS_CHILD) ? p->Parent() : nullptr)
    if (!p->IsEnabled()) return false;
  return true;
}

// What the platform knows of a window without asking it: the standard
// classes by their style, top-level windows as frames or dialogs.
AccInfo ClassInfoOf(HWND w, int child) {
  AccInfo info;
  const std::string& cls = w->ClassName();
  info.name = AccNameFromText(w->Text());
  info.shortcut = AccShortcutFromText(w->Text());
  info.description = TrimBlanks(GetToolTipText(w));
  // For a top-level window the same bit is the maximise box.
  if ((w->Style() & WS_CHILD) && (w->Style() & WS_TABSTOP)) info.states |= ACC_FOCUSABLE;
  if (!EnabledUpwards(w)) info.states |= ACC_DISABLED;
  if (w->HasFocus()) info.states |= ACC_FOCUSED;
  if (cls == "BUTTON") {
    const DWORD type = w->Style() & BS_TYPEMASK;
    if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
      const bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
      info.role = radio ? AccRole::Radio : AccRole::CheckBox;
      info.states |= ACC_CHECKABLE;
      if (SendMessage(w, BM_GETCHECK, 0, 0) == static_cast<LRESULT>(BST_CHECKED)) info.states |= ACC_CHECKED;
      info.actions = radio ? ACC_ACTION_PRESS : ACC_ACTION_TOGGLE;
    } else if (type == BS_GROUPBOX) {
      info.role = AccRole::Grouping;
      info.states &= ~ACC_FOCUSABLE;
    } else {
      info.role = AccRole::PushButton;
      info.actions = ACC_ACTION_PRESS;
      if (type == BS_DEFPUSHBUTTON) info.states |= ACC_DEFAULT;
    }
  } else if (cls == "STATIC" && !w->Children().empty()) {
    // A static frame that holds controls is a pane around them, not a label.
    info.role = AccRole::Pane;
  } else if (cls == "STATIC") {
    info.role = AccRole::StaticText;
    info.states |= ACC_READONLY;
  } else if (cls == "LISTBOX") {
    info.role = AccRole::List;
    info.childCount = static_cast<int>(std::max<LRESULT>(0, SendMessage(w, LB_GETCOUNT, 0, 0)));
    if (child > 0) {
      const int k = child - 1;
      const bool current = SendMessage(w, LB_GETCURSEL, 0, 0) == k;
      AccInfo item;
      item.role = AccRole::ListItem;
      item.name = ListBoxText(w, k);
      item.states = ACC_SELECTABLE | (current ? ACC_SELECTED : 0u) | (info.states & ACC_DISABLED);
      item.hasRect = SendMessage(w, LB_GETITEMRECT, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&item.rect)) > 0;
      if (item.hasRect && (item.rect.bottom <= 0 || item.rect.top >= w->ClientRect().bottom))
        item.states |= ACC_OFFSCREEN;
      if (current && (info.states & ACC_FOCUSED)) item.states |= ACC_FOCUSED;
      return item;
    }
  } else if (cls == "COMBOBOX") {
    info.role = AccRole::ComboBox;
    const LRESULT cur = SendMessage(w, CB_GETCURSEL, 0, 0);
    if (cur >= 0) info.value = ComboBoxText(w, static_cast<int>(cur));
  } else if (!(w->Style() & WS_CHILD)) {
    // A dialog that owns the program (the main window is built as one) is
    // the application's frame; one with an owner is a dialog.
    info.role = cls == "#32770" && w->Parent() ? AccRole::Dialog : AccRole::Frame;
    info.name = w->Text();
    info.shortcut.clear();
  } else {
    info.role = AccRole::Pane;
  }
  return info;
}

}  // namespace

AccInfo GetAccInfo(HWND w, int child) {
  if (!IsWindow(w)) return AccInfo();
  AccInfo info = ClassInfoOf(w, child);
  AccInfo asked = info;
  if (SendMessage(w, WM_GETACCINFO, static_cast<WPARAM>(child), reinterpret_cast<LPARAM>(&asked))) return asked;
  return info;
}

bool GetAccTable(HWND w, AccTable* table) {
  if (!IsWindow(w) || !table) return false;
  *table = AccTable();
  return SendMessage(w, WM_GETACCTABLE, 0, reinterpret_cast<LPARAM>(table)) != 0;
}

bool GetAccText(HWND w, AccText* text) {
  *text = AccText();
  if (!IsWindow(w)) return false;
  if (!SendMessage(w, WM_GETACCTEXT, 0, reinterpret_cast<LPARAM>(text)) || !text->line) {
    *text = AccText();
    return false;
  }
  return true;
}

int AccTextLineLength(const AccText& text, int line) {
  if (line < 0 || line >= text.lineCount) return 0;
  return text.lineLength ? text.lineLength(line) : static_cast<int>(text.line(line).size());
}

int64_t AccTextOffset(const AccText& text, int line, int col) {
  if (text.lineCount <= 0) return 0;
  line = std::clamp(line, 0, text.lineCount - 1);
  int64_t offset = 0;
  for (int k = 0; k < line; ++k) offset += static_cast<int64_t>(AccTextLineLength(text, k)) + 1;
  return offset + std::clamp<int64_t>(col, 0, AccTextLineLength(text, line));
}

void AccTextPosition(const AccText& text, int64_t offset, int* line, int* col) {
  *line = *col = 0;
  if (text.lineCount <= 0) return;
  offset = std::max<int64_t>(offset, 0);
  for (int k = 0; k < text.lineCount; ++k) {
    const auto len = static_cast<int64_t>(AccTextLineLength(text, k));
    if (offset <= len || k == text.lineCount - 1) {
      *line = k;
      *col = static_cast<int>(std::min(offset, len));
      return;
    }
    offset -= len + 1;
  }
}

}  // namespace platform
