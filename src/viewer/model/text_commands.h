// Text commands of the viewer: case and code-page conversion of the
// selection, block commands on the selected lines (comment mark, indent,
// outdent, sort) and the word count. Each change is one undo step.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "viewer/model/editor_state.h"

namespace mirt {

// Converts the selection by the rule of the action code (kActionUpperCase,
// kActionCapitalize, kActionLowerCase, kActionToggleCase, kActionOemToAnsi,
// kActionAnsiToOem). Does nothing without a selection or while read-only.
// Returns whether the text changed (the control then refreshes).
bool CaseCommand(EditorState& st, int32_t action);

// Block commands and sort kinds.
enum : int32_t {
  kBlockRemOut = 0,
  kBlockRemoveRemOut = 1,
  kBlockIndent = 2,
  kBlockOutdent = 3,
  kBlockSort = 4,
};
enum : int32_t {
  kSortAscending = 0,
  kSortAscendingNoCase = 1,
  kSortDescending = 2,
  kSortDescendingNoCase = 3,
};

// Applies a block command to the whole lines of the selection and selects the
// shifted range again. Nothing happens while read-only or on an empty text.
// Returns whether the text changed.
bool BlockCommand(EditorState& st, int32_t sortKind, int32_t command);

// Words of a text: runs starting with a letter; one-letter words count only
// when the letter is a vowel.
int64_t CountWords(std::string_view text);

}  // namespace mirt
