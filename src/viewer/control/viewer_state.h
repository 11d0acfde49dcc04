// The viewer control's per-window record: the model's EditorState and the
// view (fonts, metrics, back buffer, colours, cursors, mouse and scroll-tip
// state), and the helpers the control's source files share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/search_hits.h"
#include "platform/surface.h"
#include "platform/window.h"
#include "viewer/model/colouring.h"
#include "viewer/model/editor_state.h"
#include "viewer/model/keywords.h"

namespace platform {
struct AccInfo;
struct AccText;
}  // namespace platform

namespace mirt {

struct ViewerState {
  // The text, caret, selection and undo store. The control changes the text
  // only through the model's operations, which keep the line store whole.
  EditorState model;

  platform::HWND hwnd = nullptr;
  int ctrlId = 0;
  platform::HWND hwndParent = nullptr;
  int userValue = 0;

  platform::Cursor cursorArrow, cursorMargin, cursorText, cursorDrag;
  const platform::Cursor* shownCursor = nullptr;  // what SetCursor last set
  bool dragDrop = false;
  bool dragPending = false;
  bool autoIndent = true;
  int overwrite = 0;  // 0 insert, -1 overwrite
  int mouseMode = 0;
  int lineHeight = 0;
  int charWidth = 0;
  int paintedFirstLine = 0;
  int marginWidth = 15;
  int textX = 15;
  int paintedFirstCol = 0;
  // The text's line layout (TextBuffer::LineLayout) at the last paint: rows
  // kept from that paint only show the right lines while it is unchanged.
  uint64_t paintedLayout = 0;
  int firstCol = 0;
  int maxFirstCol = 0;
  int scrollTimer = 0;
  platform::HWND scrollTip = nullptr;
  bool showScrollTip = true;
  std::string scrollTipLabel = "Line";
  int anchorLine = 0;
  int wordStartCol = 0;
  int wordLine = 0;
  int wordEndCol = 0;

  platform::COLORREF clrBack = 0, clrTextBack = 0, clrText = 0;
  SyntaxColours syntax;
  platform::COLORREF clrGrid = 0;
  platform::COLORREF clrBookmark = platform::RGB(255, 0, 0);
  int commentMode = 0;
  platform::Font hFont;
  // The checkerboard of the left margin, one pattern cell per pixel row
  // parity; rebuilt on a system colour change.
  platform::COLORREF marginLight = 0, marginDark = 0;
  bool ctrlKeys = false;
  bool scrollLock = false;
  bool gridLines = false;
  bool showWhitespace = false;
  bool syntaxColor = true;
  bool wordSelect = false;
  KeywordTables keywords;

  std::unique_ptr<platform::Surface> memDC;  // the back buffer
  platform::Image marginImage;               // margin pattern for the buffer's height
  int marginImageParity = -1;                // x parity of the pattern's first column
  ColouredLine coloured;                     // scratch for the colouring of one row
  std::string rowText;                       // scratch for one row's bytes

  // Hit highlighting. No words: nothing is marked and nothing is scanned.
  HitWords hitWords;
  std::vector<HitSpan> rowHits;  // scratch: the marks of the row being painted
  // The lines that hold marks and the number of marks, for the text whose
  // revision hitsKey holds; loading a text sets hitsStale.
  struct HitsKey {
    uint64_t textRevision = ~uint64_t{0};
    bool operator==(const HitsKey& o) const { return textRevision == o.textRevision; }
  };
  HitsKey hitsKey;
  bool hitsStale = true;
  std::vector<int> hitLines;
  int64_t hitCount = 0;

  // Accessibility: texts loaded so far, and what the desktop was last told
  // of the caret, the selection and the text.
  int64_t textLoads = 0;
  struct Announced {
    int32_t caretLine = 0, caretCol = 0;
    int32_t selStartLine = 0, selStartCol = 0, selEndLine = 0, selEndCol = 0;
    int64_t selLength = 0;
    HitsKey text;
    int64_t textLoads = 0;
  };
  Announced announced;
  int announceDepth = 0;  // batches running (see AnnounceBatch)
};

ViewerState* ViewerOf(platform::HWND w);

// Shared between the control's files.
void UpdateScrollBars(ViewerState& st);
void PlaceCaret(ViewerState& st);
void Repaint(ViewerState& st);  // invalidate without erasing, paint now
void NotifyStatus(ViewerState& st, int lParam);
void Notify(ViewerState& st, platform::UINT code);
void ScrollCaret(ViewerState& st);
void Refresh(ViewerState& st, bool focus);
void BringCaretColumnIntoView(ViewerState& st);
bool HasSel(const ViewerState& st);
void HideSel(ViewerState& st, bool repaintNow);
void MeasureFont(ViewerState& st);
void Layout(ViewerState& st, int clientHeight);
void RebuildBackBuffer(ViewerState& st, int width, int height);
void BuildMarginColours(ViewerState& st);
void Paint(ViewerState& st);
void VScroll(ViewerState& st, int request, int thumb);
void HScroll(ViewerState& st, int request, int thumb);
void MoveCaret(ViewerState& st, int col, int line);
void CreateViewerCaret(ViewerState& st);
// Hit highlighting: replaces the words (a blank text clears them) and
// repaints; brings the hit lines and count up to date with the text.
void SetHitWords(ViewerState& st, std::string_view searchText, int searchMode);
void UpdateHits(ViewerState& st);

// The caret, selection, view and bookmark messages (viewer_caret_messages.cpp).
platform::LRESULT CaretMessage(ViewerState& st, platform::UINT msg, platform::WPARAM wp, platform::LPARAM lp);

// Accessibility (viewer_accessible.cpp). What the viewer says of itself and
// of its text when the bridge asks; AnnounceChanges tells the desktop what
// changed since it was last told (only takes it as told when silent).
platform::LRESULT DescribeViewer(const ViewerState& st, platform::AccInfo* info);
platform::LRESULT DescribeViewerText(ViewerState& st, platform::AccText* text);
void AnnounceChanges(ViewerState& st, bool silent = false);

// The changes made while a batch runs (a message with the messages it sends
// on, a reader's request) are announced once, when the outermost batch
// ends; what changed before it while nobody listened is taken silently.
class AnnounceBatch {
 public:
  explicit AnnounceBatch(ViewerState& st) : st_(st) {
    if (st_.announceDepth++ == 0) AnnounceChanges(st_, true);
  }
  ~AnnounceBatch() {
    if (--st_.announceDepth == 0) AnnounceChanges(st_);
  }
  AnnounceBatch(const AnnounceBatch&) = delete;
  AnnounceBatch& operator=(const AnnounceBatch&) = delete;

 private:
  ViewerState& st_;
};

// The pointer shape, set only when it changes (viewer_mouse.cpp).
void SetCursorIfDifferent(ViewerState& st, const platform::Cursor& c);

// Keys (viewer_keys.cpp), mouse (viewer_mouse.cpp), clipboard and selection
// commands (viewer_clipboard.cpp).
platform::LRESULT OnKeyDown(ViewerState& st, platform::WPARAM vk, platform::LPARAM lp);
void OnChar(ViewerState& st, platform::WPARAM code);
void OnLButtonDown(ViewerState& st, platform::WPARAM keys, platform::LPARAM lp);
void OnMouseMove(ViewerState& st, platform::WPARAM keys, platform::LPARAM lp);
void OnLButtonUp(ViewerState& st);
void OnLButtonDblClk(ViewerState& st, platform::WPARAM keys, platform::LPARAM lp);
void KillScrollTimer(ViewerState& st);
void CopySelection(ViewerState& st, bool wholeWhenEmpty);
void Cut(ViewerState& st);
void Paste(ViewerState& st);
void Clear(ViewerState& st, bool all, bool refresh);
void ReplaceSel(ViewerState& st, const char* text, bool refresh);
void CaseCommandFrame(ViewerState& st, int action);
void ToggleOverwrite(ViewerState& st);

}  // namespace mirt
