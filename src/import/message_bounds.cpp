#include "import/message_bounds.h"

#include <cstring>

namespace mirt::import {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool StartsWithFolded(std::string_view line, std::string_view prefix) {
  if (line.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Lower(line[i]) != prefix[i]) return false;
  return true;
}

bool ContainsFolded(std::string_view line, std::string_view what) {
  for (size_t i = 0; i + what.size() <= line.size(); ++i)
    if (StartsWithFolded(line.substr(i), what)) return true;
  return false;
}

bool Passed(const MessageLoad& load, const MessageBounds& bounds) {
  return load.headerLines > bounds.headerLines || load.headerBytes > bounds.headerBytes || load.parts > bounds.parts;
}

}  // namespace

MessageLoad MeasureMessage(std::string_view raw, const MessageBounds& bounds) {
  MessageLoad load;
  bool inHeader = true;
  bool inContentType = false;   // the current header field is Content-Type
  bool multipart = false;       // some block declared a multipart type
  bool carriesMessage = false;  // the current block declared a message/ type
  for (size_t at = 0; at < raw.size() && !Passed(load, bounds);) {
    const char* lf = static_cast<const char*>(std::memchr(raw.data() + at, '\n', raw.size() - at));
    const size_t next = lf ? static_cast<size_t>(lf - raw.data()) + 1 : raw.size();
    std::string_view line = raw.substr(at, next - at);
    at = next;
    std::string_view text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (inHeader) {
      if (text.empty()) {
        // A message/rfc822 part (or message) is followed by the header block
        // of the message it carries.
        inHeader = carriesMessage;
        carriesMessage = false;
        inContentType = false;
        if (!inHeader && !multipart) break;  // the rest is body GMime does not parse
        continue;
      }
      ++load.headerLines;
      load.headerBytes += line.size();
      const bool folded = text[0] == ' ' || text[0] == '\t';
      if (!folded) inContentType = StartsWithFolded(text, "content-type");
      if (inContentType) {
        if (ContainsFolded(text, "multipart/")) multipart = true;
        if (ContainsFolded(text, "message/")) carriesMessage = true;
      }
    } else if (multipart && text.size() >= 2 && text[0] == '-' && text[1] == '-') {
      ++load.parts;
      inHeader = true;
    }
  }
  return load;
}

std::string ExceededBound(std::string_view raw, const MessageBounds& bounds) {
  const MessageLoad load = MeasureMessage(raw, bounds);
  if (load.headerLines > bounds.headerLines) return "more than " + std::to_string(bounds.headerLines) + " header lines";
  if (load.headerBytes > bounds.headerBytes)
    return "more than " + std::to_string(bounds.headerBytes) + " bytes of header lines";
  if (load.parts > bounds.parts) return "more than " + std::to_string(bounds.parts) + " MIME parts";
  return std::string();
}

}  // namespace mirt::import
