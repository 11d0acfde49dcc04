// Feeds arbitrary bytes, line by line, to the three colourers and the typed
// keyword write-back, and checks what the painter relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "viewer/model/colouring.h"

namespace {

// Lowercase ASCII letters and bytes 224 to 254 other than 247 move up by 32, e.g. 'a' (97) to 'A'
// (65) and 0xE9 to 0xC9; every other byte, 255 included, stays as it is.
unsigned char Up(unsigned char c) {
  return ((c >= 'a' && c <= 'z') || (c >= 224 && c <= 254 && c != 247)) ? static_cast<unsigned char>(c - 32) : c;
}

// Equal length and equal bytes after Up: the output may differ from the input only in the case of
// those letters.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Up(static_cast<unsigned char>(a[i])) != Up(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

// The runs must be non-empty, in column order without overlap, and end inside the line;
// previousEnd starting at 0 makes a negative first column fail.
void CheckRuns(std::string_view line, const mirt::ColouredLine& out) {
  Check(out.text.size() == line.size());
  Check(SameIgnoringCase(out.text, line));
  int previousEnd = 0;
  for (const mirt::ColourRun& run : out.runs) {
    Check(run.length > 0 && run.column >= previousEnd);
    Check(static_cast<std::size_t>(run.column) + static_cast<std::size_t>(run.length) <= line.size());
    previousEnd = run.column + run.length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const mirt::KeywordTables tables = mirt::BuildKeywordTables();
  if (size == 0) return 0;
  // The first byte picks one of five keyword cases; the lines come from the bytes after it.
  const int keywordCase = data[0] % 5;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  mirt::ColouredLine out;
  std::size_t start = 0;
  // The <= also colours the last piece after the final break. A CR LF gives an empty line between
  // CR and LF: "a\r\nb" is coloured as "a", "" and "b", and then start becomes size + 1 and the
  // loop ends.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    for (int language = 1; language <= 4; ++language) {
      // The same out serves all four languages, so the size check also fails if a call leaves text
      // from the previous line behind.
      mirt::ColourLine(language, line, tables, keywordCase, out);
      CheckRuns(line, out);
    }
    std::string stored(line);
    // The typed keyword write-back edits stored in place and, like the colourers, may change only
    // letter case.
    mirt::ApplyTypedKeywordCase(stored, tables.basic, keywordCase);
    Check(SameIgnoringCase(stored, line));
    start = end + 1;
  }
  return 0;
}
