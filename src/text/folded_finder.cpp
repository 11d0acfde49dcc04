// One file past 600 lines: the anchor's scan, the ASCII scan and the windows
// share the scan's state (Scan) and its checks, which stay private here; the
// vector code is apart, in folded_finder_ascii_scan.cpp.
#include "text/folded_finder.h"

#include <utf8proc.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "text/folded_finder_ascii_scan.h"
#include "text/folded_window.h"
#include "text/search_key.h"
#include "text/utf8.h"

namespace mirt {
namespace {

// For each code point that some other character's folded, decomposed form
// holds: those characters. Built once per process from utf8proc's tables
// (about 4,000 entries); the finder's candidates are these plus the code
// point itself.
const std::unordered_map<uint32_t, std::vector<uint32_t>>& FoldSources() {
  static std::unordered_map<uint32_t, std::vector<uint32_t>> table;
  static std::once_flag once;
  std::call_once(once, [] {
    int32_t buf[kMaxFoldExpansion];
    for (uint32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
      if (cp == 0xD800) cp = 0xE000;
      const utf8proc_property_t* p = utf8proc_get_property(static_cast<int32_t>(cp));
      if (p->category == UTF8PROC_CATEGORY_CN) continue;
      if (p->decomp_seqindex == UINT16_MAX && p->casefold_seqindex == UINT16_MAX && !(cp >= 0xAC00 && cp <= 0xD7A3))
        continue;
      const size_t n = FoldDecompose(cp, buf);
      for (size_t i = 0; i < n; ++i) {
        const uint32_t a = static_cast<uint32_t>(buf[i]);
        if (a == cp) continue;
        auto& list = table[a];
        if (list.empty() || list.back() != cp) list.push_back(cp);
      }
    }
    for (uint32_t c = 'A'; c <= 'Z'; ++c) table[c + 32].push_back(c);
  });
  return table;
}

// Rough share of each byte in mail text of many scripts, to pick the byte a
// scan meets least: Latin letters and spaces are common, the lead bytes of
// Cyrillic, Greek, CJK and Indic text more so than any one continuation byte.
double ByteShare(uint8_t b) {
  static const double kLatin[26] = {8.2, 1.5, 2.8, 4.3, 12.7, 2.2, 2.0, 6.1, 7.0, 0.2, 0.8, 4.0, 2.4,
                                    6.7, 7.5, 1.9, 0.1, 6.0, 6.3, 9.1, 2.8, 1.0, 2.4, 0.2, 2.0, 0.1};
  if (b >= 'a' && b <= 'z') return kLatin[b - 'a'] * 0.003;
  if (b >= 'A' && b <= 'Z') return kLatin[b - 'A'] * 0.0003;
  if (b == ' ') return 0.1;
  if (b < 0x80) return 0.002;
  if (b < 0xC0) return 0.006;
  if (b == 0xD0 || b == 0xD1) return 0.06;
  if (b == 0xCE || b == 0xCF || b == 0xE0 || b == 0xE3 || (b >= 0xE4 && b <= 0xE9)) return 0.03;
  if (b >= 0xC3 && b <= 0xC5) return 0.02;
  if (b == 0xD7 || b == 0xD8 || b == 0xD9 || b == 0xEA || b == 0xEB || b == 0xEC || b == 0xED) return 0.02;
  return 0.004;
}

bool InSorted(const std::vector<uint32_t>& v, uint32_t cp) { return std::binary_search(v.begin(), v.end(), cp); }

// The start of the character before position i (> floor), or i when the bytes
// before it are not one well-formed character.
size_t CharBefore(std::string_view text, size_t i, size_t floor, uint32_t& cp) {
  size_t q = i;
  for (int k = 0; k < 4 && q > floor; ++k) {
    --q;
    if (IsUtf8Lead(static_cast<unsigned char>(text[q]))) {
      const size_t n = DecodeUtf8(text, q, cp);
      return n == i - q ? q : i;
    }
  }
  return i;
}

}  // namespace

struct FoldedFinder::Scan {
  const FoldedFinder& f;
  std::string_view text;
  Sink sink;
  void* ctx;
  FoldedWindow window;
  size_t windowBegin = 0, windowEnd = 0;  // the last window searched
  size_t hitEnd = 0;     // where the last match ended
  // ... exactly: a match may end inside a character's key (the first s of
  // "ß"), so the next may begin there. The last point at or before its end
  // in the key, and how far past it; a window searches from there.
  size_t hitPoint = 0, hitExtra = 0;
  void Hit(TextRange r) {
    hitEnd = hitPoint = r.end;
    hitExtra = 0;
    if (!sink(ctx, r)) stopped = true;
  }
  bool stopped = false;

  // Searches text[begin, end) (fold-run starts) for matches from hitEnd on.
  void Search(size_t begin, size_t end) {
    window.Fold(text, begin, end);
    size_t from = 0;
    if (hitEnd > begin) {
      auto p = std::lower_bound(window.points.begin(), window.points.end(), hitPoint,
                                [](const FoldPoint& pt, size_t t) { return pt.text < t; });
      from = p == window.points.end() ? window.key.size() : p->key + (p->text == hitPoint ? hitExtra : 0);
    }
    const std::string& key = window.key;
    while (!stopped) {
      const size_t at = key.find(f.key_, from);
      if (at == std::string::npos) break;
      TextRange r;
      from = at + f.key_.size();
      window.TextRangeOf(at, from, r.begin, r.end);
      auto last = std::prev(std::upper_bound(window.points.begin(), window.points.end(), from,
                                             [](size_t k, const FoldPoint& pt) { return k < pt.key; }));
      hitEnd = std::max(hitEnd, r.end);
      hitPoint = last->text;
      hitExtra = from - last->key;
      if (!sink(ctx, r)) stopped = true;
    }
    windowBegin = begin;
    windowEnd = end;
  }

  // Whether cp folds alone to one code point and starts a fold run: then a
  // character that differs from the key's ends the check (when what follows
  // starts a run too). Remembered per code point, as text repeats itself.
  struct AloneEntry {
    uint32_t cp = 0xFFFFFFFF;
    bool alone = false;
  };
  AloneEntry aloneCache[256];
  bool FoldsAlone(uint32_t cp) {
    if (cp < 0x80) return true;
    AloneEntry& e = aloneCache[cp & 255];
    if (e.cp != cp) {
      int32_t buf[kMaxFoldExpansion];
      e.cp = cp;
      e.alone = StartsFoldRun(cp) && ComposeFolded(buf, FoldDecompose(cp, buf)) == 1;
    }
    return e.alone;
  }
  bool RunStartsAt(size_t i) {
    uint32_t cp;
    return i >= text.size() || DecodeUtf8(text, i, cp) == 0 || FoldsAlone(cp) || StartsFoldRun(cp);
  }

  // The check for text whose characters each stand alone, with the
  // candidate (at [cs, ce), one of alone_[index]) in the place of the key's
  // character index: 1 when it found the match and reported it, 0 when
  // there is none, -1 when the text around is not plain enough to tell.
  int Quick(size_t cs, size_t ce, size_t index) {
    const auto& alone = f.alone_;
    uint32_t cp;
    size_t begin = cs;
    for (size_t j = index; j-- > 0;) {
      const size_t q = CharBefore(text, begin, 0, cp);
      if (q == begin) return 0;
      if (!InSorted(alone[j], cp)) return FoldsAlone(cp) ? 0 : -1;
      begin = q;
    }
    size_t end = ce;
    for (size_t j = index + 1; j < alone.size(); ++j) {
      const size_t n = end < text.size() ? DecodeUtf8(text, end, cp) : 0;
      if (n == 0) return 0;
      if (!InSorted(alone[j], cp)) return FoldsAlone(cp) && RunStartsAt(end + n) ? 0 : -1;
      end += n;
    }
    if (!RunStartsAt(end)) return -1;
    if (begin >= hitEnd) Hit(TextRange{begin, end});
    return 1;
  }

  // The last character of cp's key, alone. Remembered per code point.
  struct LastEntry {
    uint32_t cp = 0xFFFFFFFF, last = 0;
  };
  LastEntry lastCache[64];
  uint32_t LastKeyChar(uint32_t cp) {
    LastEntry& e = lastCache[cp & 63];
    if (e.cp != cp) {
      int32_t buf[kMaxFoldExpansion];
      const size_t n = ComposeFolded(buf, FoldDecompose(cp, buf));
      e.cp = cp;
      e.last = static_cast<uint32_t>(buf[n - 1]);
    }
    return e.last;
  }

  // Whether the key of cp alone holds the key character that the anchor is
  // part of ("n" in the key of "N", not in that of "ń"; "ź" in that of
  // "Ź" for the anchor "z" of "ź"). Remembered per code point.
  AloneEntry anchorCache[64];
  bool KeyHoldsAnchor(uint32_t cp) {
    AloneEntry& e = anchorCache[cp & 63];
    if (e.cp != cp) {
      int32_t buf[kMaxFoldExpansion];
      const size_t n = ComposeFolded(buf, FoldDecompose(cp, buf));
      e.cp = cp;
      e.alone = std::find(buf, buf + n, static_cast<int32_t>(f.anchorKeyChar_)) != buf + n;
    }
    return e.alone;
  }

  // A source character of the anchor at [cs, ce): search the window around
  // it that holds every match it can be part of, unless the last window did.
  // anyPlace: the character may stand for any character of the key, not only
  // the anchor's (the ASCII key's scan).
  void Candidate(size_t cs, size_t ce, uint32_t anchorChar, bool anyPlace = false) {
    uint32_t cp;
    const size_t before = anyPlace ? f.keyChars_ : f.before_;
    const size_t after = anyPlace ? f.keyChars_ : f.after_;
    if (cs >= windowEnd && !anyPlace) {
      if (!f.alone_.empty() && InSorted(f.alone_[f.anchorIndex_], anchorChar) && Quick(cs, ce, f.anchorIndex_) >= 0)
        return;
      // A source that starts a run with a run after it keys as it does alone:
      // when that lacks the anchor ("ń" for the anchor "n"), no match holds it.
      if (StartsFoldRun(anchorChar) && RunStartsAt(ce) && !KeyHoldsAnchor(anchorChar)) return;
    }
    size_t end = ce;
    for (size_t k = 0; k <= after && end < text.size(); ++k) {
      const size_t n = DecodeUtf8(text, end, cp);
      if (n == 0) break;
      end += n;
    }
    // The last window ends at a run start, so this one would end there too.
    if (end <= windowEnd && cs >= windowBegin) return;
    while (end < text.size()) {
      const size_t n = DecodeUtf8(text, end, cp);
      if (n == 0 || StartsFoldRun(cp)) break;
      end += n;
    }
    size_t begin = cs;
    for (size_t k = 0;; ++k) {
      if (k > before) {
        DecodeUtf8(text, begin, cp);
        if (StartsFoldRun(cp)) break;
      }
      // Not bounded by the last window: a match may begin inside it and
      // hold this anchor. Runs are short, and a long one is crossed at most
      // once per character of the query.
      const size_t q = CharBefore(text, begin, 0, cp);
      if (q == begin) break;
      begin = q;
    }
    Search(begin, end);
  }
};

FoldedFinder::FoldedFinder(std::string_view query) {
  if (query.empty() || !IsValidUtf8(query)) return;
  key_ = SearchKey(query);
  if (key_.empty()) return;
  if (std::all_of(key_.begin(), key_.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    PrepareAsciiScan();

  // The key decomposed: the anchor is one of its starters (a character of a
  // match can only come from a text character whose folded, decomposed form
  // holds it), or one of its Hangul syllables, which come only from
  // themselves, their leading syllable or their leading jamo.
  std::vector<int32_t> d;
  std::vector<size_t> keyIndexOf;                    // of each entry of d
  size_t keyChars = 0;
  std::vector<std::pair<uint32_t, size_t>> anchors;  // code point, index in d
  for (size_t i = 0; i < key_.size();) {
    uint32_t cp;
    i += DecodeUtf8Lenient(key_, i, cp);
    if (cp >= 0xAC00 && cp <= 0xD7A3) anchors.push_back({cp, d.size()});
    int32_t buf[kMaxFoldExpansion];
    const size_t n = FoldDecompose(cp, buf);
    for (size_t k = 0; k < n; ++k) {
      if (utf8proc_get_property(buf[k])->combining_class == 0 && !(cp >= 0xAC00 && cp <= 0xD7A3))
        anchors.push_back({static_cast<uint32_t>(buf[k]), d.size() + k});
    }
    d.insert(d.end(), buf, buf + n);
    keyIndexOf.insert(keyIndexOf.end(), n, keyChars++);
  }

  double best = 1e9;
  for (const auto& [a, index] : anchors) {
    std::vector<uint32_t> sources{a};
    if (a >= 0xAC00 && a <= 0xD7A3) {
      const uint32_t s = a - 0xAC00;
      sources.push_back(0x1100 + s / 588);
      if (s % 28) sources.push_back(a - s % 28);
    } else {
      auto it = FoldSources().find(a);
      if (it != FoldSources().end()) sources.insert(sources.end(), it->second.begin(), it->second.end());
    }
    std::sort(sources.begin(), sources.end());
    sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
    // Each source by its last two bytes (its only byte when ASCII); when
    // that makes too many, the multi-byte ones by their lead byte alone.
    std::vector<ScanPair> pairs;
    double cost = 0;
    for (int pass = 0; pass < 2; ++pass) {
      pairs.clear();
      cost = 0;
      for (uint32_t s : sources) {
        std::string u;
        AppendUtf8(s, u);
        const size_t len = u.size();
        ScanPair sp{static_cast<uint8_t>(u[len - 1]), len > 1 ? static_cast<uint8_t>(u[len - 2]) : uint8_t{0}, len == 1};
        if (pass == 1 && len > 1) sp = {static_cast<uint8_t>(u[0]), 0, true};
        if (std::find(pairs.begin(), pairs.end(), sp) != pairs.end()) continue;
        pairs.push_back(sp);
        cost += sp.anyPrev ? ByteShare(sp.byte) : ByteShare(sp.byte) * ByteShare(sp.prev) * 20;
      }
      if (pairs.size() <= 8) break;
    }
    if (pairs.size() > 8) continue;
    cost += 0.0005 * static_cast<double>(sources.size());
    if (cost < best) {
      best = cost;
      anchor_ = a;
      sources_ = sources;
      scan_ = pairs;
      before_ = index;
      after_ = d.size() - index;
      scanAll_ = false;
    }
  }
  if (scanAll_) {
    after_ = d.size();  // each character as a match's first
    if (!asciiKey_) PrepareAsciiScan();
    return;
  }
  for (size_t i = 0, k = 0; i < key_.size(); ++k) {
    uint32_t cp;
    i += DecodeUtf8Lenient(key_, i, cp);
    if (k == keyIndexOf[before_]) anchorKeyChar_ = cp;
  }
  PrepareQuickCheck(keyIndexOf[before_]);
  // A common ASCII anchor (the "s" of "się") has dozens of accented sources,
  // most of them frequent in the languages that write it: the ASCII stretch
  // around it is the better thing to look for.
  if (!asciiKey_ && anchor_ < 0x80) PrepareAsciiScan();
}

// Which text characters fold, alone, to each key character.
void FoldedFinder::PrepareQuickCheck(size_t anchorIndex) {
  std::vector<uint32_t> key;
  for (size_t i = 0; i < key_.size();) {
    uint32_t cp;
    i += DecodeUtf8Lenient(key_, i, cp);
    key.push_back(cp);
  }
  std::vector<std::vector<uint32_t>> alone;
  for (size_t j = 0; j < key.size(); ++j) {
    const uint32_t q = key[j];
    if (!StartsFoldRun(q)) return;
    int32_t buf[kMaxFoldExpansion];
    FoldDecompose(q, buf);
    std::vector<uint32_t> from{q, static_cast<uint32_t>(buf[0])};
    auto it = FoldSources().find(static_cast<uint32_t>(buf[0]));
    if (it != FoldSources().end()) from.insert(from.end(), it->second.begin(), it->second.end());
    std::vector<uint32_t> v;
    for (uint32_t c : from) {
      int32_t f[kMaxFoldExpansion];
      const size_t n = ComposeFolded(f, FoldDecompose(c, f));
      if (n == 1 && static_cast<uint32_t>(f[0]) == q && StartsFoldRun(c)) v.push_back(c);
    }
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    alone.push_back(v);
  }
  alone_ = std::move(alone);
  anchorIndex_ = anchorIndex;
}

// Characters other than ASCII come into an ASCII key's match only through
// their own key: a character whose key, alone, lacks a key byte still lacks it
// under any marks that follow (the marks sort after those it decomposed to,
// so its letter composes as before), and decomposed text has the ASCII letter
// itself. The rest of an ASCII match is ASCII, byte for byte, either case.
void FoldedFinder::PrepareAsciiScan() {
  // The longest stretch of ASCII in the key (the whole key, or the "si" of
  // "się"): every match holds it, as ASCII bytes or special characters.
  size_t runAt = 0, runLen = 0;
  for (size_t i = 0; i < key_.size();) {
    size_t j = i;
    while (j < key_.size() && static_cast<unsigned char>(key_[j]) < 0x80) ++j;
    if (j - i > runLen) runAt = i, runLen = j - i;
    i = j == i ? i + 1 : j;
  }
  if (runLen == 0) return;
  const std::string_view run(key_.data() + runAt, runLen);
  size_t keyChars = 0;  // decomposed, which bounds the characters of a match
  for (size_t i = 0; i < key_.size();) {
    uint32_t cp;
    i += DecodeUtf8Lenient(key_, i, cp);
    int32_t buf[kMaxFoldExpansion];
    keyChars += FoldDecompose(cp, buf);
  }
  // After a stretch that does not end the key comes a character other than
  // ASCII: in the text its own bytes (0x80 and up) or its ASCII base letter
  // with marks after it.
  uint8_t nextBase = 0;
  uint32_t nextFirst = 0, prevChar = 0;
  if (runAt + runLen < key_.size()) {
    uint32_t cp;
    DecodeUtf8Lenient(key_, runAt + runLen, cp);
    int32_t buf[kMaxFoldExpansion];
    FoldDecompose(cp, buf);
    nextFirst = static_cast<uint32_t>(buf[0]);
    if (buf[0] < 0x80) nextBase = static_cast<uint8_t>(buf[0]);
  }
  if (runAt > 0) CharBefore(key_, runAt, 0, prevChar);
  size_t runIndex = 0;  // key characters before the stretch
  for (size_t i = 0; i < runAt; ++i) runIndex += IsUtf8Lead(static_cast<unsigned char>(key_[i]));
  std::vector<uint32_t> specials;
  for (unsigned char c : run) {
    auto it = FoldSources().find(c);
    if (it == FoldSources().end()) continue;
    for (uint32_t s : it->second) {
      if (s < 0x80) continue;
      int32_t buf[kMaxFoldExpansion];
      const size_t n = ComposeFolded(buf, FoldDecompose(s, buf));
      if (!StartsFoldRun(s) || std::find(buf, buf + n, static_cast<int32_t>(c)) != buf + n) specials.push_back(s);
    }
  }
  std::sort(specials.begin(), specials.end());
  specials.erase(std::unique(specials.begin(), specials.end()), specials.end());
  std::vector<ScanPair> scan;
  for (uint32_t s : specials) {
    std::string u;
    AppendUtf8(s, u);
    const ScanPair sp{static_cast<uint8_t>(u[u.size() - 1]), static_cast<uint8_t>(u[u.size() - 2]), false};
    if (std::find(scan.begin(), scan.end(), sp) == scan.end()) scan.push_back(sp);
  }
  if (scan.size() > 8) return;  // the anchor's scan, then

  // The two positions whose bytes occur least together; neighbours are
  // counted twice as likely, as letter pairs go together ("th", "ie").
  auto share = [](unsigned char c) { return ByteShare(c) + ((c >= 'a' && c <= 'z') ? ByteShare(c - 32) : 0); };
  double best = 1e9;
  auto blocks = std::make_unique<AsciiBlockScan>();
  for (size_t a = 0; a < run.size(); ++a) {
    for (size_t b = a; b < run.size(); ++b) {
      if (b == a && run.size() > 1) continue;
      const double cost = b == a ? share(run[a]) : share(run[a]) * share(run[b]) * (b == a + 1 ? 2 : 1);
      if (cost < best) {
        best = cost;
        blocks->at[0] = a;
        blocks->at[1] = b;
      }
    }
  }
  for (int j = 0; j < 2; ++j) {
    const uint8_t c = static_cast<uint8_t>(run[blocks->at[j]]);
    blocks->want[j] = c;
    blocks->fold[j] = c >= 'a' && c <= 'z' ? 0x20 : 0;
  }
  // Pairs with the same byte before and last bytes close together make one
  // range (what it lets through, the character's check drops).
  for (const ScanPair& sp : scan) {
    size_t j = 0;
    while (j < blocks->specials &&
           !(blocks->prev[j] == sp.prev && std::max<int>(blocks->lastHigh[j], sp.byte) -
                                                   std::min<int>(blocks->last[j], sp.byte) < 8))
      ++j;
    if (j == blocks->specials) {
      blocks->prev[j] = sp.prev;
      blocks->last[j] = blocks->lastHigh[j] = sp.byte;
      ++blocks->specials;
    }
    blocks->last[j] = std::min(blocks->last[j], sp.byte);
    blocks->lastHigh[j] = std::max(blocks->lastHigh[j], sp.byte);
  }
  // The checks of the bytes around a stretch (below, in RunAscii) that
  // vectors can make too.
  blocks->highBefore = runAt > 0;
  blocks->checkAfter = runAt + runLen < key_.size();
  blocks->afterAt = runLen;
  blocks->afterAscii = nextBase != 0;
  blocks->afterWant = nextBase;
  blocks->afterFold = nextBase >= 'a' && nextBase <= 'z' ? 0x20 : 0;
  blocks->Prepare();
  blocks_ = std::move(blocks);
  specials_ = std::move(specials);
  specialScan_ = std::move(scan);
  keyChars_ = keyChars;
  runAt_ = runAt;
  runLen_ = runLen;
  nextBase_ = nextBase;
  nextFirst_ = nextFirst;
  runIndex_ = runIndex;
  prevChar_ = prevChar;
  asciiKey_ = true;
}

FoldedFinder::~FoldedFinder() = default;

void FoldedFinder::RunAscii(Scan& scan) const {
  const std::string_view text = scan.text;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  const size_t len = runLen_;
  const uint8_t* key = reinterpret_cast<const uint8_t*>(key_.data()) + runAt_;
  const bool whole = len == key_.size();
  auto sameLetter = [](uint8_t b, uint8_t c) { return b == c || ((b | 0x20) == c && c >= 'a' && c <= 'z'); };
  // A start q where the ASCII stretch's bytes are. For a key of ASCII only,
  // a match unless the character after them does not start a fold run (a
  // mark on the last letter), when the window decides. Otherwise the window
  // decides when the bytes around can be the key's characters around.
  auto ascii = [&](size_t q) {
    if ((whole && q < scan.hitEnd) || q + len > n) return;
    for (size_t k = 0; k < len; ++k)
      if (!sameLetter(p[q + k], key[k])) return;
    const size_t end = q + len;
    if (!whole) {
      uint32_t cp;
      if (runAt_ > 0) {
        // The character before, when it stands alone, keys to what ends
        // with the key's character before the stretch.
        if (q == 0 || p[q - 1] < 0x80) return;
        const size_t c = CharBefore(text, q, 0, cp);
        if (c < q && StartsFoldRun(cp) && scan.LastKeyChar(cp) != prevChar_) return;
      }
      if (runAt_ + len < key_.size()) {
        // The character after begins the key's next one: its base letter
        // with marks after it, or a character whose own key begins so.
        if (end == n) return;
        if (p[end] < 0x80) {
          if (!nextBase_ || !sameLetter(p[end], nextBase_) || end + 1 == n || p[end + 1] < 0x80) return;
        } else if (DecodeUtf8(text, end, cp) != 0 && StartsFoldRun(cp)) {
          int32_t buf[kMaxFoldExpansion];
          FoldDecompose(cp, buf);
          if (static_cast<uint32_t>(buf[0]) != nextFirst_) return;
        }
      }
      // Mostly plain text around: the characters read one by one, as for
      // an anchor, before any window.
      if (!alone_.empty() && q >= scan.windowEnd && scan.Quick(q, q + 1, runIndex_) >= 0) return;
      scan.Candidate(q, q + 1, p[q], true);
      return;
    }
    uint32_t cp;
    if (end < n && p[end] >= 0x80 && DecodeUtf8(text, end, cp) != 0 && !StartsFoldRun(cp)) {
      scan.Candidate(q, q + 1, p[q], true);
      return;
    }
    scan.Hit(TextRange{q, end});
  };
  // The last byte of a character at i: one of the special characters?
  auto special = [&](size_t i) {
    size_t cs = i;
    while (cs > 0 && i - cs < 3 && !IsUtf8Lead(p[cs])) --cs;
    uint32_t cp;
    const size_t clen = DecodeUtf8(text, cs, cp);
    if (clen == 0 || cs + clen != i + 1 || !InSorted(specials_, cp)) return;
    scan.Candidate(cs, cs + clen, cp, true);
  };
  auto specialAt = [&](size_t i) {
    for (const ScanPair& sp : specialScan_)
      if (p[i] == sp.byte && i > 0 && p[i - 1] == sp.prev) return true;
    return false;
  };
  if (n > 0 && specialAt(0)) special(0);
  ascii(0);
  size_t i = 1;
  uint64_t starts = 0, ends = 0;
  while (!scan.stopped && blocks_->Next(p, n, i, starts, ends)) {
    // In text order (a special character ending at a byte comes before a
    // match starting there, which then fails, as the byte is not ASCII).
    for (uint64_t mask = starts | ends; mask && !scan.stopped; mask &= mask - 1) {
      const unsigned bit = static_cast<unsigned>(__builtin_ctzll(mask));
      if (ends >> bit & 1) special(i + bit);
      if (starts >> bit & 1 && !scan.stopped) ascii(i + bit);
    }
    i += blocks_->Width();
  }
  for (; i < n && !scan.stopped; ++i) {
    if (specialAt(i)) special(i);
    ascii(i);
  }
}

void FoldedFinder::Run(std::string_view text, Sink sink, void* ctx) const {
  if (key_.empty() || text.empty()) return;
  Scan scan{*this, text, sink, ctx, {}, 0, 0, 0, false, 0, 0, {}, {}, {}};
  if (asciiKey_) return RunAscii(scan);
  if (scanAll_) {
    // No anchor to look for: every character starts a candidate match (the
    // windows then merge, so the text is folded about once, in pieces).
    for (size_t i = 0; i < text.size() && !scan.stopped;) {
      uint32_t cp;
      const size_t n = DecodeUtf8(text, i, cp);
      if (n != 0) scan.Candidate(i, i + n, cp);
      i += n ? n : 1;
    }
    return;
  }
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  // A byte at i is a candidate; the character it belongs to is checked
  // against the anchor's sources and searched around when it is one.
  auto candidate = [&](size_t i) {
    size_t cs = i;
    while (cs > 0 && i - cs < 3 && !IsUtf8Lead(p[cs])) --cs;
    uint32_t cp;
    const size_t len = DecodeUtf8(text, cs, cp);
    if (len == 0 || cs + len <= i || !InSorted(sources_, cp)) return;
    scan.Candidate(cs, cs + len, cp);
  };
  size_t i = 1;  // a pair's first byte is at i - 1
  if (n > 0 && ScanMatches(p, 0)) candidate(0);
#if defined(__SSE2__)
  const size_t k = scan_.size();
  __m128i bytes[8], prevs[8], anyPrev[8];
  for (size_t j = 0; j < k; ++j) {
    bytes[j] = _mm_set1_epi8(static_cast<char>(scan_[j].byte));
    prevs[j] = _mm_set1_epi8(static_cast<char>(scan_[j].prev));
    anyPrev[j] = _mm_set1_epi8(scan_[j].anyPrev ? char(-1) : 0);
  }
  for (; i + 16 <= n && !scan.stopped; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i - 1));
    __m128i any = _mm_setzero_si128();
    for (size_t j = 0; j < k; ++j) {
      const __m128i prevOk = _mm_or_si128(_mm_cmpeq_epi8(before, prevs[j]), anyPrev[j]);
      any = _mm_or_si128(any, _mm_and_si128(_mm_cmpeq_epi8(block, bytes[j]), prevOk));
    }
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(any));
    while (mask && !scan.stopped) {
      candidate(i + static_cast<size_t>(__builtin_ctz(mask)));
      mask &= mask - 1;
    }
  }
#endif
  for (; i < n && !scan.stopped; ++i)
    if (ScanMatches(p, i)) candidate(i);
}

bool FoldedFinder::ScanMatches(const uint8_t* p, size_t i) const {
  for (const ScanPair& sp : scan_)
    if (p[i] == sp.byte && (sp.anyPrev || (i > 0 && p[i - 1] == sp.prev))) return true;
  return false;
}

std::vector<TextRange> FoldedFinder::FindAll(std::string_view text) const {
  std::vector<TextRange> hits;
  Run(text, [](void* ctx, TextRange r) {
    static_cast<std::vector<TextRange>*>(ctx)->push_back(r);
    return true;
  }, &hits);
  return hits;
}

bool FoldedFinder::Contains(std::string_view text) const {
  bool found = false;
  Run(text, [](void* ctx, TextRange) {
    *static_cast<bool*>(ctx) = true;
    return false;
  }, &found);
  return found;
}

size_t FoldedFinder::Count(std::string_view text) const {
  size_t count = 0;
  Run(text, [](void* ctx, TextRange) {
    ++*static_cast<size_t*>(ctx);
    return true;
  }, &count);
  return count;
}

}  // namespace mirt
