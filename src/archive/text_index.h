// The optional trigram index of a forum's message store: which blocks of the
// store hold each folded three-byte sequence. It only narrows where the
// full-text search reads; the matcher still decides. Its file format is
// described in text_index.md beside this file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mirt {

// Store blocks are 1 << kTextIndexBlockShift bytes.
inline constexpr int kTextIndexBlockShift = 14;
// Smaller stores are scanned: the scan of a few megabytes is as fast.
inline constexpr int64_t kSmallestIndexedStore = int64_t(4) << 20;

// "FORUM<n>.NGX".
std::string TextIndexFileName(int n);
// The folder for the indexes of an archive whose folder cannot be written:
// $XDG_CACHE_HOME/mirt/<16 hex digits of a hash of its absolute path>/.
std::string TextIndexCacheFolder(const std::string& archiveFolder);
// Forum n's index beside the archive when there is one there, else the one
// in the cache folder (which need not exist).
std::string TextIndexPathForReading(const std::string& folder, int n);
// Where forum n's index is written: beside the archive when its folder can
// be written, else in the cache folder.
std::string TextIndexPathForWriting(const std::string& folder, int n);

// Which regions of a store may hold the searched words: a region that
// MayHold denies holds none of them the way the search mode asks. Built by
// TextIndex::Plan.
class TextRegions {
 public:
  // [lo, hi): 1-based store positions, as the search's chunks are given.
  bool MayHold(int64_t lo, int64_t hi) const;
  // The share of the store's blocks that may hold the words (0 to 1).
  double Coverage() const { return coverage_; }

 private:
  friend class TextIndex;
  bool AnyIn(const std::vector<uint64_t>& bits, int64_t b0, int64_t b1) const;

  int shift_ = kTextIndexBlockShift;
  bool any_ = false;                         // one word suffices
  std::vector<size_t> lengths_;              // each filtering word's length
  std::vector<std::vector<uint64_t>> bits_;  // per word: blocks where it may start
  double coverage_ = 1;
};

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

// An index file opened for one store, checked against it.
class TextIndex {
 public:
  TextIndex();
  ~TextIndex();
  TextIndex(const TextIndex&) = delete;
  TextIndex& operator=(const TextIndex&) = delete;

  // Opens the index at path for the store open as storeFd. False, with the
  // reason in why, when it is missing, damaged, of another version or byte
  // order, or built from another store (changed, replaced, cut short). A
  // store that only grew since keeps the index usable: its new blocks are
  // always candidates. notes gets such remarks.
  bool Open(const std::string& path, int storeFd, std::string* why, std::string* notes = nullptr);

  // The regions that may hold words (folded, as SearchWordsFor gives them)
  // in mode. False (why filled) when the index cannot narrow the search:
  // a word too short for trigrams, words so frequent that most of the store
  // would be read anyway, or damage found in the postings.
  bool Plan(const std::vector<std::string>& words, int mode, TextRegions& out, std::string* why);

  int64_t indexedSize() const;

 private:
  friend TextIndexBuild BuildTextIndex(const std::string&, const std::string&, const TextIndexOptions&, std::string*);
  struct Impl;
  Impl* impl_;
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
