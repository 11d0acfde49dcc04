// Line scanners for BASIC, HTML and resource scripts, producing coloured runs.
#include "viewer/model/colouring.h"

#include "viewer/model/char_classes.h"
#include "viewer/model/editor_state.h"
#include "viewer/model/text_store.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace mirt {
namespace {

// A compile-time copy of UpperByte for all 256 bytes, so that Begin upper-cases each byte with one
// lookup.
constexpr std::array<unsigned char, 256> MakeUpperTable() {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = UpperByte(static_cast<unsigned char>(c));
  return t;
}
constexpr std::array<unsigned char, 256> kUpper = MakeUpperTable();

// Word bytes of the upper-cased scan copy. HTML also counts the hyphen, so
// that attribute names such as HTTP-EQUIV are one word.
constexpr std::array<bool, 256> MakeWordBytes(bool withHyphen) {
  // Only ASCII letters count, and the scan copy turns Latin-1 letters into bytes from 192 up, so a
  // byte such as 0xC9 ends a word.
  std::array<bool, 256> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = true;
  for (int c = '0'; c <= '9'; ++c) t[c] = true;
  for (unsigned char c : {'#', '$', '%', '&', '?', '_'}) t[c] = true;
  if (withHyphen) t['-'] = true;
  return t;
}
constexpr std::array<bool, 256> kWordByte = MakeWordBytes(false);
constexpr std::array<bool, 256> kHtmlWordByte = MakeWordBytes(true);

// Both copies get the line's length, so a column found in scan indexes the same byte of text. The
// runs are cleared because out is reused across lines.
void Begin(std::string_view line, ColouredLine& out) {
  out.text.assign(line.data(), line.size());
  out.runs.clear();
  out.scan.resize(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    out.scan[i] = static_cast<char>(kUpper[static_cast<unsigned char>(line[i])]);
  }
}

void AddRun(ColouredLine& out, std::size_t column, std::size_t length, ColourRole role) {
  // Zero-length runs are dropped, so every stored run draws at least one byte.
  if (length == 0) return;
  out.runs.push_back(ColourRun{static_cast<int>(column), static_cast<int>(length), role});
}

// These bytes keep a word going without starting one: the letters, 255, the apostrophe (39), the
// hyphen (45), 146 and 180.
bool IsCapitalizeWordByte(unsigned char c) {
  return IsLowerLetter(c) || IsUpperLetter(c) || c == 255 || c == 39 || c == 45 || c == 146 || c == 180;
}

// The capitalize-words rule: every word gets a capital first letter and
// lower-case other letters; digits and punctuation split words.
void CapitalizeInPlace(char* bytes, std::size_t n) {
  bool inWord = false;
  for (std::size_t i = 0; i < n; ++i) {
    // Every byte is lowered first, and digits and other non-letters reset inWord. So "pRINT"
    // becomes "Print" and "a1b" becomes "A1B".
    unsigned char c = LowerByte(static_cast<unsigned char>(bytes[i]));
    const bool letter = IsLowerLetter(c) || c == 255;
    if (letter) {
      if (!inWord) {
        c = UpperByte(c);
        inWord = true;
      }
    } else if (!IsCapitalizeWordByte(c)) {
      inWord = false;
    }
    bytes[i] = static_cast<char>(c);
  }
}

// Rewrites out.text[start, end) per keywordCase; out.scan holds the upper case.
void ApplyKeywordCase(ColouredLine& out, std::size_t start, std::size_t end, int keywordCase) {
  // Upper copies the already upper-cased bytes from scan. AsTyped and any other value leave text
  // unchanged. start and end must lie within text.
  char* bytes = &out.text[start];
  const std::size_t n = end - start;
  switch (static_cast<KeywordCase>(keywordCase)) {
    case KeywordCase::Upper: std::memcpy(bytes, out.scan.data() + start, n); break;
    case KeywordCase::Capitalized: CapitalizeInPlace(bytes, n); break;
    case KeywordCase::Lower:
      for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(LowerByte(static_cast<unsigned char>(bytes[i])));
      break;
    default: break;
  }
}

void Spell(ColouredLine& out, std::size_t start, std::string_view spelling) {
  // Overwrites exactly spelling.size() bytes, so each spelling passed must be as long as the
  // matched word: 3 for REM and ASM, 8 for #PBFORMS.
  std::memcpy(&out.text[start], spelling.data(), spelling.size());
}

// Draws [start, len) in clrAsm up to the first byte of `stops` after `from`
// and in clrComment from there on.
void AsmThenComment(ColouredLine& out, std::string_view line, std::size_t start, std::size_t from,
                    std::string_view stops) {
  // Searching from `from` keeps stop bytes before it out of play. With ASM, from is the word's
  // end, so "ASM mov ax,1 ; x" is Asm up to the ';' and Comment from it.
  const std::size_t stop = line.find_first_of(stops, from);
  if (stop == std::string_view::npos) {
    AddRun(out, start, line.size() - start, ColourRole::Asm);
  } else {
    AddRun(out, start, stop - start, ColourRole::Asm);
    AddRun(out, stop, line.size() - stop, ColourRole::Comment);
  }
}

constexpr std::size_t kNoWord = static_cast<std::size_t>(-1);

}  // namespace

std::uint32_t ColourOfRole(ColourRole role, const SyntaxColours& colours) {
  switch (role) {
    case ColourRole::Keyword: return colours.clrKeyword;
    case ColourRole::String: return colours.clrString;
    case ColourRole::Comment: return colours.clrComment;
    case ColourRole::Asm: return colours.clrAsm;
    case ColourRole::Directive: return colours.clrDirective;
  }
  return colours.clrKeyword;
}

void ColourBasicLine(std::string_view line, const KeywordTable& basic, int keywordCase, ColouredLine& out) {
  Begin(line, out);
  const std::size_t len = line.size();
  // Words are matched in the upper-cased copy, so "rem", "Rem" and "REM" all match. Quotes are
  // searched in `line`, which has them at the same columns.
  const std::string_view up(out.scan);
  std::size_t wordStart = kNoWord;

  // Ends the pending word at `end`. Returns true when the word coloured the
  // rest of the line and scanning must stop.
  auto finishWord = [&](std::size_t end) -> bool {
    if (wordStart == kNoWord) return false;
    const std::size_t start = wordStart;
    wordStart = kNoWord;
    const std::string_view word = up.substr(start, end - start);
    // The comment run covers the word itself and everything after it. Scanning must end here so
    // that no later run overlaps it.
    if (word == "REM") {
      Spell(out, start, "REM");
      AddRun(out, start, len - start, ColourRole::Comment);
      return true;
    }
    if (word == "ASM") {
      Spell(out, start, "ASM");
      AsmThenComment(out, line, start, end, ";");
      return true;
    }
    // '#' is a word byte, so "#pbforms" arrives as one word. It is respelled "#PBForms" before the
    // rest of the line turns Directive.
    if (word == "#PBFORMS") {
      Spell(out, start, "#PBForms");
      AddRun(out, start, len - start, ColourRole::Directive);
      return true;
    }
    if (IsKeyword(word, basic)) {
      ApplyKeywordCase(out, start, end, keywordCase);
      AddRun(out, start, end - start, ColourRole::Keyword);
    }
    return false;
  };

  for (std::size_t i = 0; i <= len; ++i) {
    if (i == len) {  // the end of the line separates like any other byte
      finishWord(i);
      break;
    }
    const unsigned char c = static_cast<unsigned char>(up[i]);
    if (kWordByte[c]) {
      // Inside a word any word byte continues it, so "MY_VAR" is one word. Only a '_' that would
      // start a word is a continuation mark.
      if (wordStart != kNoWord) continue;
      if (c == '_') {  // a continuation mark: the rest is a comment
        AddRun(out, i, len - i, ColourRole::Comment);
        return;
      }
      wordStart = i;
      continue;
    }
    if (c == '"') {
      // A pending word is finished first, so in PRINT"x" the word PRINT is still coloured. An
      // unclosed string runs to the line end. Setting i = end - 1 lets the loop's ++i resume after
      // the closing quote.
      if (finishWord(i)) return;
      const std::size_t close = line.find('"', i + 1);
      const std::size_t end = close == std::string_view::npos ? len : close + 1;
      AddRun(out, i, end - i, ColourRole::String);
      i = end - 1;
      continue;
    }
    if (c == '\'') {
      if (finishWord(i)) return;
      AddRun(out, i, len - i, ColourRole::Comment);
      return;
    }
    if (c == '!') {
      // Elsewhere '!' is skipped without ending a pending word, so "X!" is looked up as the single
      // word "X!".
      if (i == 0 || line[i - 1] == ' ') {
        // No word can be pending here: a blank has just ended it.
        AsmThenComment(out, line, i, i, ";'");
        return;
      }
      continue;  // a type suffix inside a name stays part of the word
    }
    // Any other byte ends a word. The scan stops only when that word was REM, ASM or #PBFORMS.
    if (finishWord(i)) return;
  }
}

void ColourHtmlLine(std::string_view line, const KeywordTable& html, int keywordCase, ColouredLine& out) {
  Begin(line, out);
  const std::size_t len = line.size();
  const std::string_view up(out.scan);
  std::size_t wordStart = kNoWord;
  // Set by '<' and cleared by '>'. Words start only while it is set, so text between tags is never
  // coloured.
  bool inTag = false;

  for (std::size_t i = 0; i <= len; ++i) {
    // At the line's end c is 0, which falls through to finish a pending word.
    const unsigned char c = i < len ? static_cast<unsigned char>(up[i]) : 0;
    if (i < len) {
      if (c == '<') {
        inTag = true;
        continue;
      }
      if (kHtmlWordByte[c]) {
        if (wordStart == kNoWord && inTag) wordStart = i;
        continue;
      }
      if (c == '"') {
        // Inside a tag a closed string is coloured, and a word running straight into it is dropped
        // uncoloured. An unclosed quote, or any quote outside a tag, is skipped.
        if (inTag) {
          const std::size_t close = line.find('"', i + 1);
          if (close != std::string_view::npos) {
            AddRun(out, i, close + 1 - i, ColourRole::String);
            wordStart = kNoWord;
            i = close;
          }
        }
        continue;
      }
    }
    if (wordStart != kNoWord) {
      if (IsKeyword(up.substr(wordStart, i - wordStart), html)) {
        ApplyKeywordCase(out, wordStart, i, keywordCase);
        AddRun(out, wordStart, i - wordStart, ColourRole::Keyword);
      }
      wordStart = kNoWord;
    }
    // '>' is checked after the word is finished, so in "<B>" the word B is still coloured.
    if (c == '>') inTag = false;
  }
}

void ColourResourceLine(std::string_view line, const KeywordTable& resource, ColouredLine& out) {
  Begin(line, out);
  const std::size_t len = line.size();
  const std::string_view up(out.scan);
  std::size_t wordStart = kNoWord;

  for (std::size_t i = 0; i <= len; ++i) {
    if (i < len) {
      const unsigned char c = static_cast<unsigned char>(up[i]);
      if (kWordByte[c]) {
        // Unlike HTML, words start anywhere on the line, and the keyword case is never applied.
        if (wordStart == kNoWord) wordStart = i;
        continue;
      }
      if (c == '"') {
        const std::size_t close = line.find('"', i + 1);
        if (close != std::string_view::npos) {
          AddRun(out, i, close + 1 - i, ColourRole::String);
          wordStart = kNoWord;
          i = close;
          continue;
        }
        // An unpaired quote ends a word like any other byte.
      } else if (c == '/') {
        if (i + 1 < len && line[i + 1] == '/') {
          AddRun(out, i, len - i, ColourRole::Comment);
          return;
        }
        // So "A/B" is looked up as the single word "A/B".
        continue;  // a single slash neither ends nor starts a word
      }
    }
    if (wordStart != kNoWord) {
      if (IsKeyword(up.substr(wordStart, i - wordStart), resource)) {
        AddRun(out, wordStart, i - wordStart, ColourRole::Keyword);
      }
      wordStart = kNoWord;
    }
  }
}

void ColourLine(int language, std::string_view line, const KeywordTables& tables, int keywordCase, ColouredLine& out) {
  switch (static_cast<SyntaxLanguage>(language)) {
    case SyntaxLanguage::Basic: ColourBasicLine(line, tables.basic, keywordCase, out); return;
    case SyntaxLanguage::Html: ColourHtmlLine(line, tables.html, keywordCase, out); return;
    case SyntaxLanguage::Resource: ColourResourceLine(line, tables.resource, out); return;
    default:
      out.text.assign(line.data(), line.size());
      out.runs.clear();
      return;
  }
}

bool WriteBackBasicKeywords(std::string& storedLine, const ColouredLine& painted, int keywordCase) {
  if (keywordCase < 1 || keywordCase > 3) return false;
  bool changed = false;
  for (const ColourRun& run : painted.runs) {
    if (run.role != ColourRole::Keyword) continue;
    const std::size_t column = static_cast<std::size_t>(run.column);
    // Runs that start past the stored line, or reach past the painted text, are skipped. n trims a
    // run to the stored line's end, and replacing n bytes with n bytes keeps the line's length.
    if (column >= storedLine.size() || column + run.length > painted.text.size()) continue;
    const std::size_t n = std::min(static_cast<std::size_t>(run.length), storedLine.size() - column);
    // Only differing bytes are rewritten, so true means the stored line really changed.
    if (storedLine.compare(column, n, painted.text, column, n) != 0) {
      storedLine.replace(column, n, painted.text, column, n);
      changed = true;
    }
  }
  return changed;
}

bool ApplyTypedKeywordCase(std::string& storedLine, const KeywordTable& basic, int keywordCase) {
  if (keywordCase < 1 || keywordCase > 3) return false;
  ColouredLine painted;
  // Only the bytes the painter would hand over are coloured. Keywords beyond kMaxColouredLineBytes
  // stay as typed.
  const std::string_view shown = std::string_view(storedLine).substr(0, kMaxColouredLineBytes);
  ColourBasicLine(shown, basic, keywordCase, painted);
  return WriteBackBasicKeywords(storedLine, painted, keywordCase);
}

void WriteBackTypedKeywords(EditorState& st, int32_t line, const ColouredLine& painted) {
  if (!st.typing || st.language != kLanguageBasic || st.keywordCase < 1 || st.keywordCase > 3) return;
  // Each keyword run's painted bytes are written at its own column of line `line`.
  for (const ColourRun& run : painted.runs)
    if (run.role == ColourRole::Keyword) WriteBackLineBytes(st, line, run.column, painted.RunBytes(run));
}

}  // namespace mirt
