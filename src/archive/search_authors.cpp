/*
 * Finds the authors of a topic's replies in its stored text, and reads topic texts from a store in
 * large windows. ForEachReplyAuthor visits each reply marker that begins a line and stands alone
 * on it, and hands the first "Author:" name in the header lines below to a callback. ReplyAuthors
 * collects every such name, and ReplyAuthorMatches stops at the first one the matcher accepts.
 * TopicTextReader keeps one window of the file and refills it from the asked start when a range
 * falls outside.
 */
#include "archive/search_authors.h"

#include <algorithm>
#include <new>

#include "archive/file_io.h"
#include "archive/message_text.h"
#include "archive/search_scanner.h"

namespace mirt {

namespace {

constexpr std::string_view kAuthorLabel = "Author:";
constexpr size_t kLabelWidth = 9;

// The line of text starting at start, without its LF (and a CR before it).
std::string_view LineAt(std::string_view text, size_t start, size_t& next) {
  size_t end = text.find('\n', start);
  // next is one past the LF, or the text's end when there is none, so a last line without LF is
  // still returned.
  next = end == std::string_view::npos ? text.size() : end + 1;
  if (end == std::string_view::npos) end = text.size();
  std::string_view line = text.substr(start, end - start);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Calls take(name) for each reply's author until it returns true.
template <typename Take>
bool ForEachReplyAuthor(std::string_view text, Take take) {
  for (size_t p = text.find(kReplyMarker); p != std::string_view::npos; p = text.find(kReplyMarker, p + 1)) {
    // The marker must begin a line; the next check then requires it to fill the line, with any CR
    // already dropped.
    if (p > 0 && text[p - 1] != '\n') continue;
    size_t next;
    if (LineAt(text, p, next).size() != kReplyMarker.size()) continue;
    for (int k = 0; k < kReplyHeaderLines && next < text.size(); ++k) {
      const std::string_view line = LineAt(text, next, next);
      if (line.empty() || line == kReplyMarker) break;
      if (line.substr(0, kAuthorLabel.size()) != kAuthorLabel) continue;
      // With the 9-character label, "Author:  Ann, x" gives "Ann"; a name with no comma is kept
      // whole.
      std::string_view name = line.substr(std::min(kLabelWidth, line.size()));
      name = name.substr(0, name.find(','));
      if (take(name)) return true;
      // Only the first "Author:" line under a marker counts, even if take rejected it.
      break;
    }
  }
  return false;
}

}  // namespace

std::vector<std::string_view> ReplyAuthors(std::string_view text) {
  std::vector<std::string_view> names;
  ForEachReplyAuthor(text, [&](std::string_view name) {
    names.push_back(name);
    return false;
  });
  return names;
}

bool ReplyAuthorMatches(const Matcher& matcher, std::string_view text) {
  return ForEachReplyAuthor(text, [&](std::string_view name) { return matcher.Match(name); });
}

std::string_view TopicTextReader::Text(int64_t pos, int64_t len) {
  // The range cut to the file, as the listed-topics search cuts it.
  const int64_t lo = std::clamp<int64_t>(pos, 1, fileSize_ + 1) - 1;
  // For pos 1, len 100 and fileSize 50: lo is 0 and hi is 50. A len of 0 or less gives an empty
  // text.
  const int64_t hi = len > 0 ? std::clamp<int64_t>(pos - 1 + std::min(len, kLargestShownTopic), lo, fileSize_) : lo;
  const size_t n = static_cast<size_t>(hi - lo);
  if (n == 0) return {};
  if (lo >= bufStart_ && hi <= bufStart_ + static_cast<int64_t>(bufSize_))
    return std::string_view(buf_.get() + (lo - bufStart_), n);
  // A fresh window from lo: the topics after this one come along.
  const size_t want = static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(kPieceBytes, hi - lo), fileSize_ - lo));
  // The buffer only grows; after a failed allocation the capacity is 0, so the next call tries
  // again.
  if (want > capacity_) {
    buf_.reset(new (std::nothrow) char[want]);
    capacity_ = buf_ ? want : 0;
    bufSize_ = 0;
    if (!buf_) return {};
  }
  bufStart_ = lo;
  bufSize_ = ReadFullyAt(fd_, buf_.get(), want, lo);
  // A short read yields fewer than n bytes rather than failing.
  return std::string_view(buf_.get(), std::min(n, bufSize_));
}

}  // namespace mirt
