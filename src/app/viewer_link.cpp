/*
 * Each viewer operation is one message sent to the viewer window, or a call on its editor state
 * for text and search. Every method does nothing, or returns 0, false or "", while Create has not
 * made a window. SetHitWords keeps the search text and mode, so that ShowFirstHit can search the
 * shown text itself rather than ask the control.
 */
#include "app/viewer_link.h"

#include "archive/search_hits.h"
#include "platform/application.h"
#include "viewer/control/viewer.h"
#include "viewer/model/find_replace.h"
#include "viewer/model/text_store.h"

namespace mirt {

using namespace platform;

// Always true here: this build always has the viewer control.
bool ViewerLink::Available() { return true; }

bool ViewerLink::Create(HWND parent, int id, int x, int y, int w, int h) {
  // Registers the window class before a window of it is made.
  InitEDM32EDITClass();
  hwnd_ = CreateEdm32edit(parent, id, x, y, w, h, WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP,
                          WS_EX_CLIENTEDGE, true);
  return hwnd_ != nullptr;
}

// The int settings are sent as 0 or 1 (gridLines 2 sends 1). Comment mode, word select, no scroll
// tip and no drag-and-drop are set the same way whatever the arguments.
void ViewerLink::Configure(bool syntaxColor, int wordWrap, int keywordCase, int gridLines) {
  if (!hwnd_) return;
  SendMessage(hwnd_, EDM_SETSYNTAXCOLOR, syntaxColor ? 1 : 0, 0);
  SendMessage(hwnd_, EDM_SETWORDWRAP, wordWrap ? 1 : 0, 0);
  SendMessage(hwnd_, EDM_SETCOMMENTMODE, 1, 0);
  SendMessage(hwnd_, EDM_SETKEYWORDCASE, keywordCase ? 1 : 0, 0);
  SendMessage(hwnd_, EDM_SETGRIDLINES, gridLines ? 1 : 0, 0);
  SendMessage(hwnd_, EDM_SETSCROLLTIP, 0, 0);
  SendMessage(hwnd_, EDM_SETWORDSELECT, 1, 0);
  SendMessage(hwnd_, EDM_SETDRAGDROP, 0, 0);
}

void ViewerLink::SetFont(const std::string& face, int points) {
  if (hwnd_) SetEdm32editFont(hwnd_, face, points, FW_DONTCARE, false, false);
}

// The reply lines can only be marked once the text is in, and the refresh comes last so that both
// show.
void ViewerLink::ShowText(const std::string& text) {
  if (!hwnd_) return;
  SetEdm32editText(hwnd_, text);
  MarkReplyLines(hwnd_);
  SendMessage(hwnd_, EDM_REFRESH, 0, 0);
}

void ViewerLink::Clear() {
  if (hwnd_) SendMessage(hwnd_, EDM_LOADFILE, 0, 0);
}

int64_t ViewerLink::TextLength() const { return hwnd_ ? SendMessage(hwnd_, EDM_GETTEXTLENGTH, 0, 0) : 0; }

// Reads the editor state directly instead of sending a message; "" when there is no window or no
// state.
std::string ViewerLink::Text(bool selectionOnly) const {
  EditorState* st = hwnd_ ? GetEditorState(hwnd_) : nullptr;
  return st ? GetEditorText(*st, selectionOnly) : std::string();
}

bool ViewerLink::Modified() const { return hwnd_ && SendMessage(hwnd_, EDM_GETMODIFY, 0, 0) != 0; }
bool ViewerLink::WordWrap() const { return hwnd_ && SendMessage(hwnd_, EDM_GETWORDWRAP, 0, 0) != 0; }
void ViewerLink::SetWordWrap(bool on) {
  if (hwnd_) SendMessage(hwnd_, EDM_SETWORDWRAP, on ? 1 : 0, 0);
}
bool ViewerLink::GridLines() const { return hwnd_ && SendMessage(hwnd_, EDM_GETGRIDLINES, 0, 0) != 0; }
void ViewerLink::SetGridLines(bool on) {
  if (hwnd_) SendMessage(hwnd_, EDM_SETGRIDLINES, on ? 1 : 0, 0);
}
bool ViewerLink::SyntaxColor() const { return hwnd_ && SendMessage(hwnd_, EDM_GETSYNTAXCOLOR, 0, 0) != 0; }
void ViewerLink::SetSyntaxColor(bool on) {
  if (hwnd_) SendMessage(hwnd_, EDM_SETSYNTAXCOLOR, on ? 1 : 0, 0);
}
void ViewerLink::NextBookmark() {
  if (hwnd_) SendMessage(hwnd_, EDM_NEXTBOOKMARK, 0, 0);
}
void ViewerLink::PrevBookmark() {
  if (hwnd_) SendMessage(hwnd_, EDM_PREVBOOKMARK, 0, 0);
}
void ViewerLink::Undo() {
  if (hwnd_) SendMessage(hwnd_, EDM_UNDO, 0, 1);
}
void ViewerLink::Redo() {
  if (hwnd_) SendMessage(hwnd_, EDM_REDO, 0, 1);
}
void ViewerLink::Cut() {
  if (hwnd_) SendMessage(hwnd_, WM_CUT, 0, 0);
}
void ViewerLink::Copy() {
  if (hwnd_) SendMessage(hwnd_, EDM_COPY, 0, 0);
}
void ViewerLink::Delete() {
  if (hwnd_) SendMessage(hwnd_, WM_CLEAR, 0, 0);
}
// Refreshed at once so that the pasted text shows.
void ViewerLink::Paste() {
  if (!hwnd_) return;
  SendMessage(hwnd_, EDM_PASTE, 0, 0);
  SendMessage(hwnd_, EDM_REFRESH, 0, static_cast<LPARAM>(-1));
}
void ViewerLink::SelectAll() {
  // 0 to -1 is the edit-control way of selecting the whole text.
  if (hwnd_) SendMessage(hwnd_, EM_SETSEL, 0, static_cast<LPARAM>(-1));
}

// The direction picks the search function. An empty search or a miss sends the focus back to the
// search box (a miss also beeps); a find that wrapped beeps but still shows the hit.
void ViewerLink::FindNext(const std::string& searchText, int searchMode, HWND searchBox, bool backwards) {
  EditorState* st = hwnd_ ? GetEditorState(hwnd_) : nullptr;
  if (!st) return;
  const FindNextResult r =
      backwards ? FindPrevInViewer(*st, searchText, searchMode) : FindNextInViewer(*st, searchText, searchMode);
  switch (r.outcome) {
    case FindNextOutcome::kEmptySearch:
      // searchBox may be null or gone, so it is checked before use.
      if (IsWindow(searchBox)) searchBox->SetFocus();
      return;
    case FindNextOutcome::kNotFound:
      MessageBeep(0xFFFFFFFF);
      if (IsWindow(searchBox)) searchBox->SetFocus();
      return;
    case FindNextOutcome::kFound:
      if (r.wrapped) MessageBeep(0xFFFFFFFF);
      SendMessage(hwnd_, EDM_SETFIRSTCOL, 0, 0);
      SendMessage(hwnd_, EDM_REFRESH, 0, static_cast<LPARAM>(-1));
      return;
  }
}

// hitsOn_ is true only when the text yields at least one search word. A blank text stores "" and
// sends that, which clears the highlighting.
void ViewerLink::SetHitWords(const std::string& searchText, int searchMode) {
  hitsOn_ = HitWords(searchText, searchMode).empty() == false;
  hitText_ = hitsOn_ ? searchText : std::string();
  hitMode_ = searchMode;
  if (hwnd_)
    SendMessage(hwnd_, EDM_SETHITWORDS, static_cast<WPARAM>(searchMode), reinterpret_cast<LPARAM>(hitText_.c_str()));
}

int64_t ViewerLink::HitCount() const { return hwnd_ ? SendMessage(hwnd_, EDM_GETHITCOUNT, 0, 0) : 0; }

// Runs the kept search again over the whole text, not the selection, and takes the first span.
bool ViewerLink::ShowFirstHit() {
  if (!hwnd_ || !hitsOn_) return false;
  const std::vector<HitSpan> hits = HitWords(hitText_, hitMode_).FindIn(Text(false));
  if (hits.empty()) return false;
  const HitSpan& first = hits.front();
  // A hit at offset 120 with length 5 selects 120 to 125.
  SendMessage(hwnd_, EDM_SETSEL, static_cast<WPARAM>(first.offset), static_cast<LPARAM>(first.offset + first.length));
  SendMessage(hwnd_, EDM_SETFIRSTCOL, 0, 0);
  SendMessage(hwnd_, EDM_SETFIRSTLINE, static_cast<WPARAM>(SendMessage(hwnd_, EDM_GETCARETLINE, 0, 0) - 2), 0);
  SendMessage(hwnd_, EDM_REFRESH, 0, 0);
  return true;
}

}  // namespace mirt
