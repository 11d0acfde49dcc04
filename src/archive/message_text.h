// Reading a topic's message from its forum's store and shaping it for the
// viewer: reply banners, CR LF line ends, the status-field text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mirt {

inline constexpr std::string_view kReplyMarker = "'FOLLOW-UP";
inline constexpr std::string_view kReplySeparator = "## REPLY ##";
// An apostrophe, 28 '#', " REPLY ", 28 '#': 64 bytes, a BASIC comment line.
extern const std::string replyBanner;

// The bytes at 1-based positions pos .. pos+len-1 of the open file fd that
// exist: a range reaching before position 1 or past the end is cut to the file,
// a zero length or a range wholly outside gives "".
std::string ReadStoreRange(int fd, int64_t pos, int64_t len);
// Same for a file by path ("" when it does not open).
std::string ReadFileRange(const std::string& path, int64_t pos, int64_t len);

// Markers to banners, LF to CR LF, and a final CR LF when the text lacks one.
std::string ShapeTopicText(std::string_view stored);

// Number of reply separators in a shown text (banners wherever they stand).
int64_t CountReplies(std::string_view shown);

// "Len:  1234   Replies:  3" for the status field.
std::string TopicStatusText(std::string_view shown);

// The status field's text for a shown text of length bytes with replies
// replies and, when hits >= 0, that many hits: the field's own form first
// (TopicStatusText, then HitStatusText), then shorter and shorter ones for a
// field too narrow for it. Every form holds every number.
std::vector<std::string> StatusTextForms(int64_t length, int64_t replies, int64_t hits);

enum class TopicTextResult {
  kShown,         // text holds the shaped message
  kStoreMissing,  // "This forum could not be opened." case
  kUnreadable,    // store present but not readable: nothing changes
  kTooLarge,      // more than the viewer takes, or no memory for it
};

// The largest stored message the viewer is given, in bytes. Shaping can
// double a text (a line end per byte becomes CR LF), and the stored bytes,
// the shaped text and the viewer's lines are all held while it is loaded, so
// a 256 MiB message can take about 1.5 GB at that moment; the viewer's line
// lengths and columns are 32-bit, which a larger text could also overrun.
inline constexpr int64_t kLargestShownTopic = int64_t(256) << 20;

// The message of a topic record as the viewer receives it; a favorite's
// store is read from favoritesFolder when that is not "". A message larger
// than largest (after cutting its range to the file) is not read.
TopicTextResult LoadTopicText(const std::string& folder, std::string_view record, std::string& text,
                              const std::string& favoritesFolder = "", int64_t largest = kLargestShownTopic);

// The message box text for kTooLarge.
inline constexpr const char* kTooLargeText =
    "This message is too large to show.\r\nThe viewer shows messages of up to 256 MB.";

}  // namespace mirt
