// Builds and extends a forum's trigram index (text_index.h) and the chunk
// table that goes with it (search_chunk_table.h), in one commit of the two
// files (file_commit.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "archive/text_index.h"

namespace mirt {

// What BuildTextIndex did.
enum class TextIndexBuild { kBuilt, kExtended, kUpToDate, kSkipped, kFailed };

struct TextIndexOptions {
  int blockShift = kTextIndexBlockShift;
  int64_t smallestStore = kSmallestIndexedStore;  // smaller stores are skipped
  // (block, trigram) pairs held in memory at once; each batch becomes a
  // segment of the file.
  size_t segmentPairs = size_t(24) << 20;
  bool rebuild = false;                  // never extend
  int64_t readBytes = int64_t(4) << 20;  // the store is read in pieces of about this size
  // Called now and then with the store bytes indexed so far and their total.
  std::function<void(int64_t done, int64_t total)> progress;
};

// Builds or extends the index at indexPath for the store at storePath. An
// index of the same store that only grew is extended from its last block
// (its last segment is indexed again when it is smaller than the new text,
// so that the segments stay few); an index that is up to date is kept. The
// file is replaced atomically. message says what happened or why it failed.
TextIndexBuild BuildTextIndex(const std::string& storePath, const std::string& indexPath,
                              const TextIndexOptions& options, std::string* message);

// BuildTextIndex for forum n of the archive in folder (ending in "/"): the
// favorites and stores under options.smallestStore are skipped, the index
// goes where TextIndexPathForWriting says.
TextIndexBuild BuildForumTextIndex(const std::string& folder, int n, const TextIndexOptions& options,
                                   std::string* message);

}  // namespace mirt
