// A parsed message turned into what a topic of the forum shows of it: its
// index-line values (subject, author, date, address), its section of the
// topic's text (header lines, a blank line, the body) and the keys threading
// groups it by. Topics join their messages' sections with the reply marker.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "archive/message_text.h"
#include "import/mail_date.h"
#include "import/mime_message.h"
#include "import/threading.h"

namespace mirt::import {

// Between two messages of a topic's text.
inline const std::string kReplyJoin = "\n" + std::string(kReplyMarker) + "\n";

// "Topic: " + address + a blank line: the bytes a topic's text begins with.
inline uint64_t TopicHeadBytes(const std::string& address) { return 9 + address.size(); }

// The text of a message's topic address: Archived-At when given, otherwise the
// template with the percent-encoded Message-ID, otherwise "mid:" and the
// encoded id; "(no address)" without a Message-ID. A reply marker in it has
// its apostrophe percent-encoded.
std::string TopicAddress(const std::string& archivedAt, const std::string& messageId, const std::string& urlTemplate);

// The date of an mbox separator line "From sender Thu Mar  5 15:45:10 2002"
// (the sender is left out: an address like may@... must not read as May).
std::optional<MailDate> SeparatorDate(std::string_view line);

// One message as a topic shows it.
struct TopicMessage {
  ThreadInput thread;  // thread.time: the instant it was written (UTC seconds)
  int zoneMinutes = 0;  // the sender's offset east of UTC
  uint64_t key = 0;                            // the dedup key: the Message-ID's hash, else a hash of the raw bytes
  std::string subject, author, date, address;  // as the index line and the topic head show them
  std::string head;                            // the section's header lines and the blank line; the body follows
};

// m (parsed from raw) as its topic shows it, its date on the reader's clock.
// A missing or unreadable Date header is stood in for by the first Received
// header's date, then the mbox's "From " line (separator, "" for none), then
// fileTime (the file's modification time, UTC seconds). folder: the Maildir++
// sub-folder it lies in, shown in its header lines ("" for none). Throws
// std::bad_alloc when memory runs out.
void MakeTopicMessage(ParsedMessage& m, std::string_view raw, std::string_view separator, int64_t fileTime,
                      const std::string& folder, const std::string& urlTemplate, TopicMessage& out);

}  // namespace mirt::import
