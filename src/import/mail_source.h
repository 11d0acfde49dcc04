// Where messages come from: the files of the sources named on the command line
// in a fixed order, what each file is (an mbox, one message, or neither), and
// the splitting of mbox files at their "From " lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mirt::import {

struct MailFile {
  std::string path;
  uint64_t size = 0;
  bool given = false;  // named as a source itself, not found in a folder
  // The Maildir++ sub-folder the message lies in, as its user knows it
  // ("Sent", "Lists/dev"), Windows-1252; "" for the Maildir's own messages
  // and for every other source.
  std::string folder;
};

// A part of a source that is left out, and why (said to the user: nothing is
// skipped without a word).
struct SourceNote {
  std::string path;
  std::string what;
};

// Expands each source in order: a Maildir (its cur/ and new/ entries by name,
// then those of each Maildir++ sub-folder, ".Sent", ".Lists.dev", in name
// order, but for the trash and junk folders, which are noted), any other
// folder (its visible regular files, numbered MH messages in number order
// first, then the rest by name; a visible sub-folder is not entered, and
// noted), or a file. What a file is, is decided when it is read
// (ClassifyMailFile). False with a message when a source does not exist.
bool ListMailFiles(const std::vector<std::string>& sources, std::vector<MailFile>& files, std::string& error,
                   std::vector<SourceNote>* notes = nullptr);

// A Maildir++ sub-folder's name on disk (".Lists.dev", ".Entw&APw-rfe": dots
// between levels, IMAP's modified UTF-7 for letters beyond ASCII) as its user
// knows it, in UTF-8: "Lists/dev", "Entwürfe". A name that does not decode is
// kept as it is, less its leading dot.
std::string MaildirFolderName(std::string_view onDisk);

// An mbox starts with a "From " line.
bool LooksLikeMbox(std::string_view firstBytes);

// What a mail file holds, judged from its bytes. A UTF-8 byte order mark and
// blank lines before the first line are passed over, so that an mbox saved
// by an editor still reads as one.
struct MailFileKind {
  enum Kind {
    kMbox,     // a "From " line begins it
    kMessage,  // one message: header fields begin it, and no mbox separator follows
    kEmpty,    // nothing but blank lines
    kNotMail,  // neither; why says so
  };
  Kind kind = kEmpty;
  size_t start = 0;              // where the mbox's first "From " line or the message's header begins
  bool severalMessages = false;  // kNotMail: "From " lines further on begin messages (a mailbox cut at the top)
  std::string why;               // kNotMail: for the user, without the file's name
};
MailFileKind ClassifyMailFile(std::string_view data);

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
