// Writing a forum: the planned topics' texts into its store, their lines into
// its index and what the next import needs into its import state, all three
// through the archive's one commit. A full write (or a compaction) stages a
// new store; an add appends to the old one (importer.h says how).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "import/forum_db.h"
#include "import/importer.h"
#include "import/topic_plan.h"

namespace mirt::import {

// What the importer gathered and decided; everything is the caller's and
// stays until WriteForum returns.
struct ForumWrite {
  std::string folder;  // ending in "/"
  int forum = 0;
  bool adding = false;   // the forum is there and its old lines stay
  bool rewrite = false;  // the store is written anew (else appended to)
  std::string storePath, indexPath, dbPath;
  const std::vector<Kept>* messages = nullptr;  // by number, as the topics name them
  const std::vector<ThreadInput>* threads = nullptr;
  const std::vector<OldTopic>* oldTopics = nullptr;           // the forum's topics the add reached
  const std::vector<NewTopic>* topics = nullptr;              // to write, in this order
  const std::unordered_set<uint64_t>* seenIds = nullptr;      // Message-IDs read now
  const std::unordered_set<uint64_t>* heldParents = nullptr;  // parents of new mail that the forum holds
  const std::map<std::string, MboxMark>* mboxes = nullptr;    // how far the sources were read
  const std::set<std::string>* files = nullptr;
  const std::vector<std::string>* sources = nullptr;         // as named to this import, real paths
  uint64_t nextSeq = 1;  // the counters after this import
  int64_t nextThread = 1;
  int64_t oldStoreSize = 0;
  int storeFd = -1;                              // the forum's store, read (an add)
  int spoolFd = -1;                              // the new messages' sections
  uint64_t topicsToWrite = 0, bytesToWrite = 0;  // for the progress
};

// Writes and commits the forum. True when the files were replaced (summary's
// topics and written set); otherwise summary.error says why (cancelled set
// when stopped() asked to stop) and the forum is as it was.
bool WriteForum(const ForumWrite& write, ImportReporter& reporter, const std::function<bool()>& stopped,
                ImportSummary& summary);

}  // namespace mirt::import
