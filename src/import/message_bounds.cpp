#include "import/message_bounds.h"

#include <cstring>
#include <vector>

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

// A Content-Type value is kept this far for its boundary; a longer one whose
// boundary comes later counts any "--" line as a part opener.
constexpr size_t kKeptTypeBytes = 4096;
constexpr size_t kMaxBoundaries = 64;

// Adds the boundary parameters of a Content-Type value; false when one is
// there that cannot be read simply (encoded as name*=, empty) or none is.
bool AddBoundaries(std::string_view value, std::vector<std::string>& boundaries) {
  bool found = false;
  const std::string_view name = "boundary";
  for (size_t i = 0; i + name.size() <= value.size(); ++i) {
    if (!StartsWithFolded(value.substr(i), name)) continue;
    size_t k = i + name.size();
    while (k < value.size() && (value[k] == ' ' || value[k] == '\t')) ++k;
    if (k < value.size() && value[k] == '*') return false;
    if (k >= value.size() || value[k] != '=') continue;
    ++k;
    while (k < value.size() && (value[k] == ' ' || value[k] == '\t')) ++k;
    size_t end;
    if (k < value.size() && value[k] == '"') {
      end = value.find('"', ++k);
      if (end == std::string_view::npos) return false;
    } else {
      end = k;
      while (end < value.size() && value[end] != ';' && value[end] != ' ' && value[end] != '\t') ++end;
    }
    if (end == k) return false;
    boundaries.emplace_back(value.substr(k, end - k));
    found = true;
  }
  return found;
}

// Whether a body line may open a part: "--" and a declared boundary (GMime
// takes a line that begins so as a boundary line).
bool OpensPart(std::string_view line, bool anyDash, const std::vector<std::string>& boundaries) {
  if (line.size() < 2 || line[0] != '-' || line[1] != '-') return false;
  if (anyDash) return true;
  line.remove_prefix(2);
  for (const std::string& b : boundaries)
    if (line.compare(0, b.size(), b) == 0) return true;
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
  std::string contentType;      // its value so far, up to kKeptTypeBytes
  bool multipart = false;       // some block declared a multipart type
  bool anyDash = false;         // a multipart whose boundary is not known: any "--" line may open a part
  bool carriesMessage = false;  // the current block declared a message/ type
  std::vector<std::string> boundaries;
  auto declare = [&] {
    if (!inContentType) return;
    inContentType = false;
    if (ContainsFolded(contentType, "message/")) carriesMessage = true;
    if (!ContainsFolded(contentType, "multipart/")) return;
    multipart = true;
    if (!AddBoundaries(contentType, boundaries) || boundaries.size() > kMaxBoundaries) anyDash = true;
  };
  for (size_t at = 0; at < raw.size() && !Passed(load, bounds);) {
    const char* lf = static_cast<const char*>(std::memchr(raw.data() + at, '\n', raw.size() - at));
    const size_t next = lf ? static_cast<size_t>(lf - raw.data()) + 1 : raw.size();
    std::string_view line = raw.substr(at, next - at);
    at = next;
    std::string_view text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (inHeader) {
      const bool folded = !text.empty() && (text[0] == ' ' || text[0] == '\t');
      if (!folded) declare();
      if (text.empty()) {
        // A message/rfc822 part (or message) is followed by the header block
        // of the message it carries.
        inHeader = carriesMessage;
        carriesMessage = false;
        if (!inHeader && !multipart) break;  // the rest is body GMime does not parse
        continue;
      }
      ++load.headerLines;
      load.headerBytes += line.size();
      if (!folded && StartsWithFolded(text, "content-type")) {
        inContentType = true;
        contentType.clear();
      }
      if (inContentType && contentType.size() < kKeptTypeBytes)
        contentType.append(text.substr(0, kKeptTypeBytes - contentType.size()));
    } else if (multipart && OpensPart(text, anyDash, boundaries)) {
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
