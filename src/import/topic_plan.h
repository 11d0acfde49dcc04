// What an import writes, as the importer plans it and the forum writer
// writes it: the messages (new ones in the spool, held ones in the store) and
// the topics, the forum's old ones and the ones to write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "import/threading.h"

namespace mirt::import {

// What stays in memory of a message: one read now (its section in the spool)
// or one the forum held, whose topic an add writes anew (its section in the
// store).
struct Kept {
  uint64_t seq = 0;  // input order across imports (the database's order)
  bool held = false;
  uint64_t at = 0;  // its section: a spool offset, or a store offset (0-based) when held
  uint64_t sectionBytes = 0;
  uint64_t key = 0;  // the dedup key
  int zoneMinutes = 0;  // the sender's offset east of UTC (new messages only)
  std::string subject, author, date, address;
};

// A topic of the forum as the database knows it.
struct OldTopic {
  int64_t id = 0, pos = 0, len = 0, thread = 0, lead = 0, part = 0;
  std::vector<uint64_t> seqs;  // its messages in text order
  bool kept = false;
};

// One topic (or part) to write.
struct NewTopic {
  TopicPart part;
  int64_t thread = 0;
  uint64_t textBytes = 0;
  int64_t pos = 0;  // 1-based, once placed
};

}  // namespace mirt::import
