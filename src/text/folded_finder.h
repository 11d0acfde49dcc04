// Case- and normalisation-insensitive substring search in UTF-8 text: finds
// where a query's search key occurs in the text's search key (search_key.h)
// and reports each match as the byte range of the original text that covers
// it, whole characters only. Ill-formed bytes in the text never match.
//
// How it is fast: the query's "anchor", the character whose possible sources
// in the text are rarest, is looked for byte-wise (each source character by
// its rarest byte, with vector compares); only around a source character is
// text folded, in a window that reaches to fold-run starts on both sides, so
// a window's key is exactly the slice of the whole text's key.
//
// A key of ASCII characters only (the Latin-letter words) is searched another
// way: two of its bytes at their distance, either case, then the bytes
// between; plus the few other characters whose key holds an ASCII character
// of the query (KELVIN SIGN, LONG S, ligatures), which are folded in windows.
// So is the longest ASCII stretch of a key whose anchor would be an ASCII
// letter ("si" of "się"), each find then checked in a window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mirt {

struct AsciiBlockScan;

struct TextRange {
  size_t begin = 0, end = 0;
  bool operator==(const TextRange& o) const { return begin == o.begin && end == o.end; }
};

class FoldedFinder {
 public:
  // An empty query, or one that is not well-formed UTF-8, finds nothing.
  explicit FoldedFinder(std::string_view query);
  ~FoldedFinder();
  FoldedFinder(const FoldedFinder&) = delete;
  FoldedFinder& operator=(const FoldedFinder&) = delete;

  bool FindsNothing() const { return key_.empty(); }
  const std::string& Key() const { return key_; }

  // Every match, left to right, not overlapping in the key (the next search
  // starts where a match ends, as a find loop does). Two matches inside one
  // character (the query "s" in "ß") report the same range twice; a match
  // inside a fold run of more than FoldedWindow::kMaxMappedRun characters
  // (a letter under dozens of marks) covers the whole run.
  std::vector<TextRange> FindAll(std::string_view text) const;
  bool Contains(std::string_view text) const;
  size_t Count(std::string_view text) const;

  // The anchor chosen, for the benchmark to report.
  uint32_t AnchorCodePoint() const { return anchor_; }

 private:
  struct Scan;
  // Calls sink(ctx, range) per match until it returns false.
  using Sink = bool (*)(void* ctx, TextRange range);
  void Run(std::string_view text, Sink sink, void* ctx) const;

  std::string key_;
  uint32_t anchor_ = 0;
  uint32_t anchorKeyChar_ = 0;         // the key character the anchor is part of
  bool scanAll_ = true;                // no usable anchor: every character is a candidate
  size_t before_ = 0, after_ = 0;      // characters a match may hold before and after the anchor's
  std::vector<uint32_t> sources_;      // characters whose folded, decomposed form holds the anchor, sorted
  // The scan looks for a byte, and where prev is set for the byte before it
  // too (the last two bytes of a source character): at most 8 of them.
  struct ScanPair {
    uint8_t byte, prev;
    bool anyPrev;
    bool operator==(const ScanPair& o) const { return byte == o.byte && prev == o.prev && anyPrev == o.anyPrev; }
  };
  std::vector<ScanPair> scan_;
  bool ScanMatches(const uint8_t* p, size_t i) const;

  // The ASCII key's scan: the two key positions looked for, and the
  // characters other than ASCII whose key can hold a key byte, with the
  // last two bytes of each to scan for (empty when there are none).
  bool asciiKey_ = false;
  size_t keyChars_ = 0;             // the key's decomposed length
  size_t runAt_ = 0, runLen_ = 0;   // the ASCII stretch of the key looked for
  uint8_t nextBase_ = 0;            // the ASCII base of the character after it, if any
  uint32_t nextFirst_ = 0;          // ... the first of that character decomposed
  uint32_t prevChar_ = 0;           // the key's character before the stretch
  size_t runIndex_ = 0;             // the stretch's first character's index in the key
  std::vector<uint32_t> specials_;
  std::vector<ScanPair> specialScan_;
  std::unique_ptr<AsciiBlockScan> blocks_;
  void PrepareAsciiScan();
  void RunAscii(Scan& scan) const;

  // The quick check, for a key of characters that each stand alone (start a
  // fold run and fold to one code point): the text characters that fold to
  // each key character and do so alone, sorted. Empty when the key has
  // another kind of character; then every candidate is folded in a window.
  std::vector<std::vector<uint32_t>> alone_;
  size_t anchorIndex_ = 0;  // the index in the key of the character holding the anchor
  void PrepareQuickCheck(size_t anchorIndex);
};

}  // namespace mirt
