// What a PDF file says, read back with poppler's pdfinfo and pdftotext, for
// the printing tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "test_files.h"

namespace testsupport {

// The page count pdfinfo gives, -1 when it gives none.
inline int PdfPages(const std::filesystem::path& pdf) {
  const std::string info = CommandOutput("pdfinfo '" + pdf.string() + "' 2>/dev/null");
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// Page page's lines as laid out, without trailing blanks and form feeds and
// without the empty lines after the last text.
inline std::vector<std::string> PdfPageLines(const std::filesystem::path& pdf, int page) {
  const std::string text = CommandOutput("pdftotext -layout -f " + std::to_string(page) + " -l " +
                                         std::to_string(page) + " '" + pdf.string() + "' - 2>/dev/null");
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    if (lf == std::string::npos) lf = text.size();
    std::string line = text.substr(start, lf - start);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\f')) line.pop_back();
    while (!line.empty() && line.front() == '\f') line.erase(0, 1);
    lines.push_back(line);
    start = lf + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace testsupport
