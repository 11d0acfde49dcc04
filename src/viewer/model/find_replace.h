// Finding text in the viewer and replacing all occurrences as one undo step,
// plus the word logic of the main window's find-next key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "viewer/model/editor_state.h"

namespace mirt {

// Turns the line-break code "^P" (P in either case) into CR LF; "^^P" gives
// the literal "^P".
std::string ExpandLineBreakCode(std::string_view text);

// Finds the next (or previous) occurrence from the caret and selects it, the
// caret at its end. Returns its 1-based position in the CR LF text, or 0 when
// nothing was found (the control beeps; nothing changed). With show set,
// firstLine is moved so that the match stands on the second row when
// possible; the control then refreshes.
int64_t FindText(EditorState& st, std::string_view search, bool backwards, bool matchCase, bool wholeWord, bool show);

// Counts (countOnly) or replaces all occurrences as one undo step, keeping
// bookmarks on their line numbers and the caret where it was. Returns the
// number of occurrences; 0 when nothing was done (also while read-only,
// unless only counting).
int64_t ReplaceAll(EditorState& st, std::string_view search, std::string_view replacement, bool matchCase,
                   bool wholeWord, bool countOnly);

// Search modes of the main window's search-mode box.
enum : int32_t { kSearchAllWords = 0, kSearchAnyWord = 1, kSearchExact = 2 };

enum class FindNextOutcome {
  kEmptySearch,  // nothing to look for: focus the search box
  kFound,        // selected; `wrapped` says the search restarted at the top (beep)
  kNotFound,     // no occurrence anywhere: beep and focus the search box
};

struct FindNextResult {
  FindNextOutcome outcome = FindNextOutcome::kEmptySearch;
  bool wrapped = false;
  int64_t position = 0;  // 1-based
  int64_t length = 0;
};

// The find-next command over the search box text: the nearest occurrence of
// any of its words after the caret, wrapping to the top once. On success the
// occurrence is selected (caret at its end) and firstLine is set two lines
// above the caret; the control sets the first column to 0 and refreshes.
FindNextResult FindNextInViewer(EditorState& st, std::string_view searchBoxText, int32_t searchMode);

// Shift+F3, the same mirrored: the nearest occurrence that ends before the
// selection (before the caret when nothing is selected), wrapping to the end
// of the text once; selected the same way.
FindNextResult FindPrevInViewer(EditorState& st, std::string_view searchBoxText, int32_t searchMode);

}  // namespace mirt
