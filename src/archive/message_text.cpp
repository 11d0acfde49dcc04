/*
 * Reads a topic's stored bytes from its forum's store by 1-based position and length, cut to the
 * file, and shapes them for the viewer. Reply markers become banner lines, LF becomes CR LF, and a
 * final CR LF is added. LoadTopicText ties these steps together: it finds the store from the
 * record's forum, checks the cut length against a limit before anything is read, then reads and
 * shapes. The status helpers count reply separators in the shaped text and build status strings,
 * each shorter than the last.
 */
#include "archive/message_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#include "archive/file_io.h"
#include "archive/forum_numbers.h"
#include "archive/topic_record.h"

namespace mirt {

// The run of 28 '#' around " REPLY " holds kReplySeparator, so CountReplies counts each banner
// this writes.
const std::string replyBanner = "'" + std::string(28, '#') + " REPLY " + std::string(28, '#');

std::string ReadStoreRange(int fd, int64_t pos, int64_t len) {
  struct stat st;
  if (fd < 0 || len <= 0 || ::fstat(fd, &st) != 0) return {};
  int64_t size = static_cast<int64_t>(st.st_size);
  // Work in 0-based offsets [begin, end) clipped to the file.
  int64_t begin = std::max<int64_t>(pos - 1, 0);
  // Example: pos 0, len 10 and a 5-byte file give begin 0 and end 5, so 5 bytes; pos 8 gives begin
  // 7, end 5, and so "".
  int64_t end = std::min<int64_t>(pos - 1 + len, size);
  if (end <= begin) return {};
  std::string out(static_cast<size_t>(end - begin), '\0');
  // The string is cut to the count ReadFullyAt reports, so a short read yields fewer bytes.
  out.resize(ReadFullyAt(fd, out.data(), out.size(), begin));
  return out;
}

std::string ReadFileRange(const std::string& path, int64_t pos, int64_t len) {
  int fd = OpenForReading(path);
  if (fd < 0) return {};
  std::string out = ReadStoreRange(fd, pos, len);
  ::close(fd);
  return out;
}

std::string ShapeTopicText(std::string_view stored) {
  std::string out;
  out.reserve(stored.size() + stored.size() / 16 + 2);
  size_t i = 0;
  while (i < stored.size()) {
    char c = stored[i];
    // Testing the apostrophe first skips the compare for most bytes; compare clips at the end, so
    // a marker cut short near the end is copied as plain text.
    if (c == '\'' && stored.compare(i, kReplyMarker.size(), kReplyMarker) == 0) {
      out += replyBanner;
      i += kReplyMarker.size();
    } else if (c == '\n') {
      out += "\r\n";
      ++i;
    } else {
      out += c;
      ++i;
    }
  }
  // An empty store range still yields "\r\n".
  if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
  return out;
}

int64_t CountReplies(std::string_view shown) {
  int64_t count = 0;
  for (size_t at = shown.find(kReplySeparator); at != std::string_view::npos;
       at = shown.find(kReplySeparator, at + kReplySeparator.size()))
    ++count;
  return count;
}

std::string TopicStatusText(std::string_view shown) {
  return "Len:  " + std::to_string(shown.size()) + "   Replies:  " + std::to_string(CountReplies(shown));
}

std::vector<std::string> StatusTextForms(int64_t length, int64_t replies, int64_t hits) {
  const std::string n = std::to_string(length), r = std::to_string(replies), h = std::to_string(hits);
  // A negative hits count leaves the hits part out of every form.
  const bool withHits = hits >= 0;
  return {
      "Len:  " + n + "   Replies:  " + r + (withHits ? "   Hits:  " + h : ""),
      "Len: " + n + "  Replies: " + r + (withHits ? "  Hits: " + h : ""),
      "Len: " + n + "  Repl.: " + r + (withHits ? "  Hits: " + h : ""),
      n + " bytes  " + r + " repl." + (withHits ? "  " + h + " hits" : ""),
      n + " / " + r + (withHits ? " / " + h : ""),
  };
}

namespace {

// Bytes of [pos, pos + len) that lie in the file of fd.
int64_t BytesInFile(int fd, int64_t pos, int64_t len) {
  struct stat st;
  if (len <= 0 || ::fstat(fd, &st) != 0) return 0;
  const int64_t begin = std::max<int64_t>(pos - 1, 0);
  const int64_t end = std::min<int64_t>(pos - 1 + len, static_cast<int64_t>(st.st_size));
  return std::max<int64_t>(end - begin, 0);
}

}  // namespace

TopicTextResult LoadTopicText(const std::string& folder, std::string_view record, std::string& text,
                              const std::string& favoritesFolder, int64_t largest) {
  int64_t pos = 0, len = 0;
  PositionAndLength(record, pos, len);
  int forum = RecordForum(record);
  std::string path = ArchiveFilePath(ForumFolder(folder, favoritesFolder, forum), StoreFileName(forum));
  if (!FileExists(path)) return TopicTextResult::kStoreMissing;
  int fd = OpenForReading(path);
  if (fd < 0) return TopicTextResult::kUnreadable;
  // The cut length is tested rather than the record's own, so a length reaching past the file's
  // end is not refused for its claimed size.
  if (BytesInFile(fd, pos, len) > largest) {
    ::close(fd);
    return TopicTextResult::kTooLarge;
  }
  try {
    std::string stored = ReadStoreRange(fd, pos, len);
    ::close(fd);
    // Marked closed so that the handler below does not close it a second time.
    fd = -1;
    text = ShapeTopicText(stored);
  } catch (const std::bad_alloc&) {
    if (fd >= 0) ::close(fd);
    return TopicTextResult::kTooLarge;
  }
  return TopicTextResult::kShown;
}

}  // namespace mirt
