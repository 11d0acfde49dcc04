// The optional trigram index of a forum's message store: which blocks of the
// store hold each folded three-byte sequence. It only narrows where the
// full-text search reads; the matcher still decides. This file: where the
// index lives and how a search asks it. Its builder is text_index_builder.h,
// its file format text_index_format.h (described in text_index.md).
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
  // The bytes of posting lists the plan read.
  uint64_t PostingBytes() const { return postingBytes_; }

 private:
  friend class TextIndex;
  bool AnyIn(const std::vector<uint64_t>& bits, int64_t b0, int64_t b1) const;

  int shift_ = kTextIndexBlockShift;
  bool any_ = false;                         // one word suffices
  std::vector<size_t> lengths_;              // each filtering word's length
  std::vector<std::vector<uint64_t>> bits_;  // per word: blocks where it may start
  double coverage_ = 1;
  uint64_t postingBytes_ = 0;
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
  struct Impl;
  Impl* impl_;
};

}  // namespace mirt
