// The Name search over every author of a topic, not only its first: the
// first author is the record's field 2; each reply's author stands in the
// header lines right after its reply marker, as "Author:" padded to a
// 9-character label, then the name up to the first comma.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "archive/search_matcher.h"

namespace mirt {

// The header lines after a reply marker that may hold its author (subject,
// author, date, folder as the importer writes them); a blank line ends them
// sooner.
inline constexpr int kReplyHeaderLines = 4;

// The authors of the replies in a stored topic text, in order: for each line
// that is the reply marker alone, the name of the first "Author:" line among
// the header lines below it. A reply without one has none.
std::vector<std::string_view> ReplyAuthors(std::string_view text);

// Whether one reply's author in text holds the words as matcher asks (each
// author on its own, as the first author is matched).
bool ReplyAuthorMatches(const Matcher& matcher, std::string_view text);

// Reads topic texts of a store with few large reads: topics lie back to back,
// so a walk in index order reads the file in order.
class TopicTextReader {
 public:
  // fd is an open regular file of fileSize bytes, the caller's.
  TopicTextReader(int fd, int64_t fileSize) : fd_(fd), fileSize_(fileSize) {}

  // The text at the 1-based position pos of length len, cut to the file (and
  // to its first kLargestShownTopic bytes, the most the viewer shows); valid
  // until the next call. "" when it cannot be read.
  std::string_view Text(int64_t pos, int64_t len);

 private:
  const int fd_;
  const int64_t fileSize_;
  std::unique_ptr<char[]> buf_;
  size_t capacity_ = 0;
  int64_t bufStart_ = 0;  // file offset (0-based) of buf_[0]
  size_t bufSize_ = 0;    // valid bytes in buf_
};

}  // namespace mirt
