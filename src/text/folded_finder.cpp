#include "text/folded_finder.h"

#include <utf8proc.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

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
  bool stopped = false;

  // Searches text[begin, end) (fold-run starts) for matches from hitEnd on.
  void Search(size_t begin, size_t end) {
    window.Fold(text, begin, end);
    size_t from = 0;
    if (hitEnd > begin) {
      auto p = std::lower_bound(window.points.begin(), window.points.end(), hitEnd,
                                [](const FoldPoint& pt, size_t t) { return pt.text < t; });
      from = p == window.points.end() ? window.key.size() : p->key;
    }
    const std::string& key = window.key;
    while (!stopped) {
      const size_t at = key.find(f.key_, from);
      if (at == std::string::npos) break;
      TextRange r;
      window.TextRangeOf(at, at + f.key_.size(), r.begin, r.end);
      hitEnd = std::max(hitEnd, r.end);
      if (!sink(ctx, r)) stopped = true;
      from = at + f.key_.size();
    }
    windowBegin = begin;
    windowEnd = end;
  }

  // A source character of the anchor at [cs, ce): search the window around
  // it that holds every match it can be part of, unless the last window did.
  void Candidate(size_t cs, size_t ce) {
    uint32_t cp;
    size_t end = ce;
    for (size_t k = 0; k <= f.after_ && end < text.size(); ++k) {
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
      if (k > f.before_) {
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

  // The key decomposed: the anchor is one of its starters (a character of a
  // match can only come from a text character whose folded, decomposed form
  // holds it), or one of its Hangul syllables, which come only from
  // themselves, their leading syllable or their leading jamo.
  std::vector<int32_t> d;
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
    // Each source by its lead or its last byte, whichever the others already
    // use or the text holds less of.
    std::vector<uint8_t> bytes;
    for (uint32_t s : sources) {
      std::string u;
      AppendUtf8(s, u);
      const uint8_t lead = static_cast<uint8_t>(u.front()), last = static_cast<uint8_t>(u.back());
      const bool haveLead = std::count(bytes.begin(), bytes.end(), lead) > 0;
      const bool haveLast = std::count(bytes.begin(), bytes.end(), last) > 0;
      if (haveLead || haveLast) continue;
      bytes.push_back(ByteShare(last) <= ByteShare(lead) ? last : lead);
    }
    if (bytes.size() > 8) continue;
    double cost = 0;
    for (uint8_t b : bytes) cost += ByteShare(b);
    cost += 0.0005 * static_cast<double>(sources.size());
    if (cost < best) {
      best = cost;
      anchor_ = a;
      sources_ = sources;
      scanBytes_ = bytes;
      before_ = index;
      after_ = d.size() - index;
      scanAll_ = false;
    }
  }
  isScanByte_.assign(256, false);
  for (uint8_t b : scanBytes_) isScanByte_[b] = true;
}

FoldedFinder::~FoldedFinder() = default;

void FoldedFinder::Run(std::string_view text, Sink sink, void* ctx) const {
  if (key_.empty() || text.empty()) return;
  Scan scan{*this, text, sink, ctx, {}, 0, 0, 0, false};
  if (scanAll_) {
    scan.Search(0, text.size());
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
    scan.Candidate(cs, cs + len);
  };
  size_t i = 0;
#if defined(__SSE2__)
  __m128i needles[8];
  const size_t k = scanBytes_.size();
  for (size_t j = 0; j < k; ++j) needles[j] = _mm_set1_epi8(static_cast<char>(scanBytes_[j]));
  for (; i + 16 <= n && !scan.stopped; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i any = _mm_cmpeq_epi8(block, needles[0]);
    for (size_t j = 1; j < k; ++j) any = _mm_or_si128(any, _mm_cmpeq_epi8(block, needles[j]));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(any));
    while (mask && !scan.stopped) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      mask &= mask - 1;
      candidate(at);
    }
  }
#endif
  for (; i < n && !scan.stopped; ++i)
    if (isScanByte_[p[i]]) candidate(i);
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
