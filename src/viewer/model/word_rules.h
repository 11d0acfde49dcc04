// Word and procedure rules of the viewer: which bytes end a word, word edges
// for Ctrl+arrow and word drags, and the double-click selections of a word
// (in the text) and of a BASIC SUB or FUNCTION block (in the margin).
#pragma once

#include <cstdint>

#include "viewer/model/editor_state.h"

namespace mirt {

// Bytes that end a word: 0-32 " ( ) * + , . / : ; < = > [ \ ] ^ 123-191 215 247.
bool IsWordDelimiter(unsigned char c);

// The column of the start (toLeft) or end of the word or punctuation run at
// column n of a line. Brackets never form runs.
int32_t FindWordEdge(const EditorState& st, bool toLeft, int32_t n, int32_t line);

// Selects the word at the caret on the caret line (a double-click just right
// of a word selects that word; "--" splits words). The caret goes to its end.
void SelectWordAt(EditorState& st);

// Selects the SUB or FUNCTION block around the caret line (margin
// double-click), or just the caret line with its line break when the line is
// in no procedure. Returns the line the view should start at (the header three
// lines from the top), or -1 when the view stays.
int32_t SelectProcedureAt(EditorState& st);

}  // namespace mirt
