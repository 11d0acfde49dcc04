// One mail message parsed with GMime into what the archive keeps of it: the
// header values as Windows-1252 lines and the readable body text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/mail_date.h"

namespace mirt::import {

struct ParsedMessage {
  std::string messageId;                // without angle brackets; "" when missing
  std::vector<std::string> references;  // References, then In-Reply-To
  std::string subject;                  // one line, Windows-1252; "" when missing
  std::string authorName;               // one line, no commas
  std::string authorAddress;            // one line
  bool hasDateHeader = false;
  std::optional<MailDate> date;  // nothing when missing or unreadable
  std::string received;          // the first Received header, "" without one
  std::string archivedAt;        // an http(s) address or ""
  std::string body;              // ShapeBodyText form, attachments listed
};

// Parses one message (the raw bytes of a file, or of an mbox entry without its
// separator line). False, with a reason, when the bytes hold no mail message,
// pass the bounds of import/message_bounds.h or find no memory for GMime's
// copy; std::bad_alloc when memory runs out while the text is taken out.
bool ParseMessage(std::string_view raw, ParsedMessage& out, std::string& reason);

// The same for many messages in a row: keeps one GMime parser for all.
class MessageParser {
 public:
  MessageParser();
  ~MessageParser();
  MessageParser(const MessageParser&) = delete;
  MessageParser& operator=(const MessageParser&) = delete;
  bool Parse(std::string_view raw, ParsedMessage& out, std::string& reason);

 private:
  void* parser_;  // GMimeParser
};

}  // namespace mirt::import
