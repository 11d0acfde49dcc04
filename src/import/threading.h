// Groups messages into topics the way mail clients thread: by Message-ID,
// In-Reply-To and References, and by subject for replies whose references are
// lost. A topic lists its messages in date order; topics come in the date
// order of their first message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mirt::import {

// What threading needs of one message. Ids are hashed (HashId) so that
// hundreds of thousands of messages take little memory.
struct ThreadInput {
  uint64_t id = 0;                // 0: the message has no Message-ID
  std::vector<uint64_t> parents;  // References, then In-Reply-To (nearest last)
  uint64_t subjectKey = 0;        // hash of SubjectKey(), 0 for an empty subject
  bool replySubject = false;      // the subject began with "Re:" or a like prefix
  bool dated = false;
  int64_t time = 0;  // UTC seconds when dated
};

// Hash of a message id (without angle brackets; never 0).
uint64_t HashId(std::string_view id);

// The subject as threading compares it: reply and forward prefixes ("Re:",
// "RE[2]:", "Fwd:", "AW:", "SV:", "Antw:"), list tags in brackets at the front
// and blank runs removed, a-z folded. replied tells whether a reply prefix was
// there.
std::string SubjectKey(std::string_view subject, bool& replied);

// Topics as lists of message numbers (positions in messages). Every message is
// in exactly one topic. Messages without a date sort after the dated ones;
// equal times keep the input order, so the result depends on nothing else.
std::vector<std::vector<uint32_t>> GroupTopics(const std::vector<ThreadInput>& messages);

// A run of a topic's messages that makes one topic of the archive.
struct TopicPart {
  std::vector<uint32_t> messages;  // in the topic's order
  uint32_t lead = 0;               // the topic's first message, whose subject names every part
  uint32_t part = 1;               // 1 for the first part (or the whole topic), then 2, 3, ...
};

// Cuts topics whose text would pass largest bytes. A part's text is
// headBytes[m] of its first message m, then the sectionBytes of its messages
// with joinBytes between two. Each part takes as many of the following
// messages as fit; a message too large for a part of its own still gets one
// (the importer skips such messages before). Parts follow in topic order.
std::vector<TopicPart> SplitLongTopics(const std::vector<std::vector<uint32_t>>& topics,
                                       const std::vector<uint64_t>& headBytes,
                                       const std::vector<uint64_t>& sectionBytes, uint64_t joinBytes, uint64_t largest);

}  // namespace mirt::import
