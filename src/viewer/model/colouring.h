// Syntax colouring of one viewer line: the BASIC, HTML and resource-script
// scanners that turn a line into coloured runs, keyword case conversion, and
// the write-back of converted BASIC keywords while the user types.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/model/keywords.h"

namespace mirt {

// The values of EditorState::language.
enum class SyntaxLanguage : int { Plain = 1, Basic = 2, Html = 3, Resource = 4 };

// EditorState::keywordCase: how a found keyword is drawn.
enum class KeywordCase : int { AsTyped = 0, Upper = 1, Capitalized = 2, Lower = 3 };

// Which of the viewer's colour fields a run is drawn with.
enum class ColourRole : std::uint8_t { Keyword, String, Comment, Asm, Directive };

// The colour fields (COLORREF, 0x00BBGGRR) with their start values.
struct SyntaxColours {
  std::uint32_t clrKeyword = 0x00FF0000;    // RGB(0,0,255)
  std::uint32_t clrString = 0x000000FF;     // RGB(255,0,0)
  std::uint32_t clrComment = 0x00008000;    // RGB(0,128,0)
  std::uint32_t clrAsm = 0x000000FF;        // RGB(255,0,0)
  std::uint32_t clrDirective = 0x008000C0;  // RGB(192,0,128)
};

std::uint32_t ColourOfRole(ColourRole role, const SyntaxColours& colours);

// One token to draw over the plain line: `length` bytes from `column`, in
// the colour of `role`. The bytes to draw are ColouredLine::RunBytes(run).
struct ColourRun {
  int column = 0;
  int length = 0;
  ColourRole role = ColourRole::Keyword;
};

// The result of colouring one line. `text` has the line's length and holds
// the bytes to draw: the line as typed, except that keywords carry the
// keyword case and the words REM, ASM and #PBFORMS are spelled "REM", "ASM"
// and "#PBForms". Runs are in column order and never overlap. Reuse one
// object across lines to avoid allocations on every repaint.
struct ColouredLine {
  std::string text;
  std::vector<ColourRun> runs;
  std::string scan;  // scratch: the upper-cased copy that is scanned

  std::string_view RunBytes(const ColourRun& run) const {
    return std::string_view(text).substr(static_cast<std::size_t>(run.column), static_cast<std::size_t>(run.length));
  }
};

// The painter hands a colourer at most this many bytes of a line.
constexpr std::size_t kMaxColouredLineBytes = 32767;

// The scanners. `line` is the row's text as the painter draws it (at most
// kMaxColouredLineBytes bytes, after any whitespace substitution); each call
// replaces `out`'s contents. keywordCase is EditorState::keywordCase; values
// other than 1, 2 and 3 draw keywords as typed. Resource-script keywords are
// always drawn as typed. No state carries from one line to the next.
void ColourBasicLine(std::string_view line, const KeywordTable& basic, int keywordCase, ColouredLine& out);
void ColourHtmlLine(std::string_view line, const KeywordTable& html, int keywordCase, ColouredLine& out);
void ColourResourceLine(std::string_view line, const KeywordTable& resource, ColouredLine& out);

// Dispatches on EditorState::language (2 BASIC, 3 HTML, 4 resource script);
// plain text and unknown values give no runs. The painter calls this for
// each visible row when syntaxColor is on, then draws every run's bytes at
// x = textX + column * charWidth in ColourOfRole(run.role).
void ColourLine(int language, std::string_view line, const KeywordTables& tables, int keywordCase, ColouredLine& out);

// Wiring in the painter, per visible row r of line k = firstLine + r:
//   ColourLine(language, rowText, tables, keywordCase, coloured);
//   for each run: draw coloured.RunBytes(run) at x = textX + run.column * charWidth
//   if (typing && language == 2) WriteBackBasicKeywords(lineText[k], coloured, keywordCase);
//
// While EditorState::typing is set and keywordCase is 1, 2 or 3, the BASIC
// painter copies every converted keyword back into the stored line (without
// touching `modified` or the undo store). Call with the stored line being
// drawn (line firstLine + y / lineHeight) and the result of colouring it;
// only keyword runs are copied and only within the line. Returns true when
// the line changed.
bool WriteBackBasicKeywords(std::string& storedLine, const ColouredLine& painted, int keywordCase);

struct EditorState;

// The same for the viewer's own text: while st.typing is set, the language is
// BASIC and keywordCase is 1, 2 or 3, the keyword runs of line `line` as
// painted are written back into the text (WriteBackLineBytes: no undo record,
// `modified` untouched). Does nothing otherwise.
void WriteBackTypedKeywords(EditorState& st, int32_t line, const ColouredLine& painted);

// Colours the first kMaxColouredLineBytes bytes of `storedLine` as BASIC and
// writes the converted keywords back, for callers that have not painted it.
bool ApplyTypedKeywordCase(std::string& storedLine, const KeywordTable& basic, int keywordCase);

}  // namespace mirt
