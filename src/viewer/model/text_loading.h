// Putting text into the viewer: loading a file (line-break and tab clean-up,
// language by file name), setting a message text with optional static word
// wrap, and StaticWrap itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "viewer/model/editor_state.h"

namespace mirt {

struct LoadResult {
  // Bytes of the text as built (CR LF view); 0 for an empty file or path;
  // -1 when the file does not exist or cannot be read.
  int64_t length = 0;
  // The file held zero bytes and the viewer was made read-only; the control
  // also drops its caret as for EDM_SETREADONLY.
  bool madeReadOnly = false;
  // The text would not fit the store; the control notifies EN_ERRSPACE.
  bool outOfSpace = false;
};

// The colouring language chosen by a file name's ending.
int32_t LanguageForFileName(std::string_view name);

// The text processing of EDM_LOADFILE. The old text is dropped first, even
// when the file then cannot be read. The control hides the selection and
// refreshes afterwards.
LoadResult LoadFile(EditorState& st, const std::string& path);

// The same processing for bytes already in memory, with `name` choosing the
// language (used by LoadFile and by tests and fuzzing).
LoadResult LoadFileBytes(EditorState& st, std::string_view bytes, std::string_view name);

// Replaces the whole text with a message text, wrapping it at visibleCols when
// wordWrap is on. Returns false when the text would not fit the store (the
// control then notifies EN_ERRSPACE; the viewer keeps an empty text).
bool SetEdm32editText(EditorState& st, std::string_view text);

// Breaks lines longer than width at their last blank. CR is the only line
// break of `text`. With filter on, control bytes other than TAB, LF and CR
// become blanks first.
std::string StaticWrap(std::string text, int32_t width, bool filter);

// Zero-byte clean-up shared by loading and pasting: each pair of zero bytes
// becomes two blanks and the remaining zero bytes are dropped.
std::string ReplaceZeroBytes(std::string_view text);

}  // namespace mirt
