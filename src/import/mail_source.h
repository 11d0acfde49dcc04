// Where messages come from: the files of the sources named on the command line
// in a fixed order, and the splitting of mbox files at their "From " lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mirt::import {

struct MailFile {
  std::string path;
  uint64_t size = 0;
};

// Expands each source in order: a Maildir (its cur/ and new/ entries by name),
// any other folder (its visible regular files, numbered MH messages in number
// order first, then the rest by name; sub-folders are not entered), or a file.
// Whether a file is an mbox or one message is decided when it is read
// (LooksLikeMbox). False with a message when a source does not exist.
bool ListMailFiles(const std::vector<std::string>& sources, std::vector<MailFile>& files, std::string& error);

// An mbox starts with a "From " line; anything else is one message.
bool LooksLikeMbox(std::string_view firstBytes);

struct MboxEntry {
  size_t start = 0;      // first byte after the separator line
  size_t end = 0;        // one past the last byte (the blank line before the next separator left out)
  size_t separator = 0;  // where the "From " line begins
};

// The messages of an mbox, one at a time, reading no further into the data
// than the next separator. A "From " line at the start of a line separates
// messages when it begins the file or the next line is a header field, so that
// an unquoted "From " in a body of a sloppy mbox stays body text.
class MboxSplitter {
 public:
  explicit MboxSplitter(std::string_view data);
  // The next message; false after the last.
  bool Next(MboxEntry& entry);

 private:
  size_t FindSeparator(size_t from) const;
  std::string_view data_;
  size_t separator_;  // of the message Next returns; npos when none is left
};

// All messages of an mbox at once.
std::vector<MboxEntry> SplitMbox(std::string_view data);

// Whether a message of an mbox holds quoted lines (">From ", ">>From ", ...).
bool HasQuotedFrom(std::string_view message);
// Takes one ">" off each such line (mboxrd; mboxo quotes only "From " lines,
// which this also restores).
std::string UnquoteFrom(std::string_view message);

}  // namespace mirt::import
