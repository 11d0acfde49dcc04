// FlowedToText of mail_text.h: format=flowed bodies, where the sender's
// client broke long lines and marked each break with a trailing blank.
#include <string>
#include <string_view>

#include "import/mail_text.h"

namespace mirt::import {

namespace {

// How many quote levels are shown as markers at most, as in HTML mail.
constexpr size_t kMaxQuoteMarks = 20;

void AppendQuotePrefix(size_t depth, bool empty, std::string& out) {
  if (depth > kMaxQuoteMarks) depth = kMaxQuoteMarks;
  for (size_t k = 0; k < depth; ++k) out += (empty && k + 1 == depth) ? ">" : "> ";
}

}  // namespace

std::string FlowedToText(std::string_view text, bool delSp) {
  std::string out;
  out.reserve(text.size());
  bool inParagraph = false;  // the last line written was flowed: this one continues it
  size_t paragraphDepth = 0;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find('\n', i);
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(i, end - i);
    i = next;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    size_t depth = 0;
    while (depth < line.size() && line[depth] == '>') ++depth;
    line.remove_prefix(depth);
    if (!line.empty() && line.front() == ' ') line.remove_prefix(1);  // space-stuffing
    const bool signature = line == "-- ";
    const bool flowed = !line.empty() && line.back() == ' ' && !signature;
    if (flowed && delSp) line.remove_suffix(1);

    // A change of quote depth ends a paragraph whatever its last line said.
    if (inParagraph && depth != paragraphDepth) {
      out += '\n';
      inParagraph = false;
    }
    if (!inParagraph) AppendQuotePrefix(depth, line.empty(), out);
    out.append(line.data(), line.size());
    if (flowed) {
      inParagraph = true;
      paragraphDepth = depth;
    } else {
      out += '\n';
      inParagraph = false;
    }
  }
  if (inParagraph) out += '\n';
  return out;
}

}  // namespace mirt::import
