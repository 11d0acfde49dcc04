// Reading a mail source: each file the sources list (an mbox, or one message
// of a Maildir, an MH folder or a message file) is mapped and cut into raw
// messages, handed one at a time to a MailSink. On an add it asks the forum's
// import state what was read before: a message file read then is passed over,
// an mbox that only grew is read on from where that import stopped; and it
// keeps how far each source is read now, for the next import.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "import/forum_db.h"
#include "import/mail_source.h"

namespace mirt::import {

// Where the messages of the sources go, and what the reader reports.
class MailSink {
 public:
  virtual ~MailSink() = default;
  // One message's raw bytes (a copy of the file's, valid during the call).
  // fromMbox: its ">From " lines are quoted; separator: the start of its mbox
  // "From " line ("" for a message file); folder: the Maildir++ sub-folder;
  // fileTime: the file's modification time (UTC seconds), the date of last
  // resort. True when the message was taken (imported now, or held by the
  // forum).
  virtual bool Message(std::string_view raw, const std::string& location, bool fromMbox, std::string_view separator,
                       const std::string& folder, int64_t fileTime) = 0;
  // A message or file left out, and why.
  virtual void Skip(const std::string& location, const std::string& reason) = 0;
  // Something worth knowing about a source that is no failure.
  virtual void Noted(const std::string& location, const std::string& what) = 0;
  // Asked between messages: true stops the reading of the file.
  virtual bool Stopped() = 0;
  // The bytes of the file being read that the messages handed on so far span.
  virtual void Read(uint64_t bytes) = 0;
};

class MailReader {
 public:
  // held: the forum's import state on an add, else nullptr (read everything).
  MailReader(ForumDb* held, MailSink& sink) : held_(held), sink_(sink) {}

  // A file named as a source is read when it is an mbox or one message (or
  // empty). Anything else is refused before anything is read: an mbox cut
  // above its first "From " line would become one message holding the whole
  // mailbox. False, with why, when refused.
  static bool Acceptable(const MailFile& file, std::string& why);

  // Hands the messages of file to the sink; what cannot be read is skipped
  // (and said).
  void Read(const MailFile& file);

  // How far the sources were read now: mboxes (by real path) up to their
  // marks, message files (by FileKey) whose message was taken.
  const std::map<std::string, MboxMark>& mboxes() const { return mboxes_; }
  const std::set<std::string>& files() const { return files_; }
  // Whether a source was read further than the forum's import state says.
  bool moved() const { return moved_; }

 private:
  bool ReadMessagesOf(const MailFile& file, const char* map, size_t size, size_t from, bool& mbox, bool& taken);

  ForumDb* held_;
  MailSink& sink_;
  std::string raw_, separator_;  // the message being read, copied out of its file's map
  int64_t fileTime_ = 0;         // the modification time of the file being read
  std::map<std::string, MboxMark> mboxes_;
  std::set<std::string> files_;
  bool moved_ = false;
};

}  // namespace mirt::import
