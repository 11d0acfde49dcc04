// The viewer's text store over EditorState: position/offset mapping, the two
// editing primitives InsertText and DeleteText, the line and bookmark-flag
// operations under them (on the state's TextBuffer), and the whole-store reset.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/model/editor_state.h"

namespace mirt {

// Offsets count CR LF (two bytes) between lines. Lines outside the text are
// clamped to it; negative columns count as 0.
int64_t PositionToOffset(const EditorState& st, int32_t col, int32_t line);

// The inverse: the last line whose start offset is <= offset. An offset that
// points at a line's CR or LF gives a column right of that line's end.
// Offsets below 0 or past the text are clamped to it.
void OffsetToPosition(const EditorState& st, int64_t offset, int32_t* col, int32_t* line);

// Bytes between (c1, l1) and (c2, l2) in the CR LF view, in either order.
// Costs the number of lines between the two, not the lines above them.
int64_t DistanceBetween(const EditorState& st, int32_t c1, int32_t l1, int32_t c2, int32_t l2);

// Absolute distance between the two selection ends.
int64_t GetSelectionLength(const EditorState& st);

// The whole text (selection false) or the selected text, lines joined with
// CR LF. With clampCaret off it first pulls a caret and the later selection
// end that stand right of their line ends back to them.
std::string GetEditorText(EditorState& st, bool selection);

// Inserts text at (col, line); CR LF breaks lines, and a lone CR or LF is
// taken as CR LF so that line bytes never hold a line-break byte. With
// clampCaret off and col right of the line end, the gap is filled with blanks
// first (and the caret column before that is kept in the undo record).
// The caret moves to the end of the text when the text is longer than one
// byte and moveCaret is set (or after padding); a single unrecorded byte
// moves it one column; a recorded single byte leaves it for the typing code.
// With record set, an insertion record with `action` is pushed. Returns false
// when nothing was inserted.
bool InsertText(EditorState& st, std::string_view text, int32_t col, int32_t line, bool moveCaret, bool record,
                int32_t action);

// What DeleteText removes.
enum : int { kDeleteSelection = 0, kDeleteNext = 1, kDeletePrevious = 2 };

// Deletes the selection or the character next to the caret. Does nothing on
// an empty text, in read-only mode, or when there is nothing to delete (the
// next character at the end of the last line, the previous one at (0, 0)).
// Bookmark flags are the caller's business (RemoveLineFlags). Returns whether
// anything was deleted.
bool DeleteText(EditorState& st, int kind, bool record, int32_t action);

// DeleteText of the selection without recording and without the read-only
// check: undo and redo replay through it, so that a read-only viewer can
// never be left with half of a step applied.
bool DeleteSelectionForUndo(EditorState& st);

// Line operations (TextBuffer's, for callers that hold an EditorState).
// Indices are clamped to the store. Bytes given to SetLineText must not hold
// CR or LF.
void SetLineText(EditorState& st, int32_t line, std::string_view bytes);
void InsertTextAt(EditorState& st, int32_t col, int32_t line, std::string_view text);
void DeleteRange(EditorState& st, int32_t c1, int32_t l1, int32_t c2, int32_t l2);
void InsertLineFlags(EditorState& st, int32_t at, int32_t n);
void RemoveLineFlags(EditorState& st, int32_t at, int32_t n);

// Replaces the store with the lines of text (CR LF, a lone CR or a lone LF
// ends a line).
void BuildLines(EditorState& st, std::string_view text);

// Replaces the store with the lines of buffer[0 .. size), which uses a lone CR
// as its only line break. The store keeps the buffer and points into it.
void AdoptCrSeparatedText(EditorState& st, std::unique_ptr<char[]> buffer, size_t size);

// Replaces the store with lines already split inside `block`: line k is
// lineText[k][0 .. lineLen[k]). The store keeps the block; lineCap is
// scratch storage that becomes the (all borrowed) capacity array.
void AdoptLines(EditorState& st, TextBlock block, std::vector<char*>&& lineText, std::vector<int32_t>&& lineLen,
                std::vector<int32_t>&& lineCap);

// What replacing the whole text may reuse of the old one (see
// TextBuffer::TakeReusable); the store must be reset afterwards.
ReusableStorage TakeReusableStorage(EditorState& st);

// Drops all text, undo data and bookmarks; one empty line remains.
void ResetTextStore(EditorState& st);

// Overwrites bytes of a line in place without changing its length, `modified`
// or the undo store. This is the hook for the BASIC colourer's keyword-case
// write-back while `typing` is set; bytes past the line end are ignored.
void WriteBackLineBytes(EditorState& st, int32_t line, int32_t col, std::string_view bytes);

// Bookmarks (bit 0 of the line flags); lines outside the text read as unmarked.
bool IsBookmarked(const EditorState& st, int32_t line);
void SetBookmark(EditorState& st, int32_t line, bool on);
void ClearAllBookmarks(EditorState& st);

// Bookmarks line 0 and every line holding "## REPLY ##", when the text has
// more than one line. Existing bookmarks stay.
void MarkReplyLines(EditorState& st);

// Both selection ends onto the caret, selLength 0 (EditorState::CollapseSelection).
void HideSelection(EditorState& st);

// Sets the selection from anchor (c1, l1) to (c2, l2) and recomputes selLength
// (EditorState::SetSelection).
void SetSelection(EditorState& st, int32_t c1, int32_t l1, int32_t c2, int32_t l2);

// Deletes the selection (all false) or the whole text (all true) as one
// recorded deletion (named by `action`, "Delete" unless told), keeping
// bookmark flags with their lines, and collapses the selection. Does nothing
// while read-only. Returns whether an undo record was pushed.
bool ClearSelection(EditorState& st, bool all, int32_t action = kActionDelete);

// The tab size the model uses: the option clamped to 0 .. 1024, so that a
// stray value cannot blow up loading or indenting.
int32_t EffectiveTabSize(const EditorState& st);

}  // namespace mirt
