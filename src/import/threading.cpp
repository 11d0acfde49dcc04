/*
 * Hashes ids and subjects into compact keys, then threads with a union-find over each message's
 * rank in date order, so a set's root is its earliest message, and finally cuts topics into
 * size-bounded parts. Message numbers everywhere are positions in the caller's input list.
 */
#include "import/threading.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

namespace mirt::import {

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

struct DisjointSets {
  std::vector<uint32_t> parent;
  explicit DisjointSets(size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0u); }
  uint32_t Find(uint32_t x) {
    while (parent[x] != x) {
      parent[x] = parent[parent[x]];
      x = parent[x];
    }
    return x;
  }
  // The set keeps the smaller root: the earlier message in sort order.
  void Join(uint32_t a, uint32_t b) {
    a = Find(a);
    b = Find(b);
    if (a == b) return;
    if (a < b)
      parent[b] = a;
    else
      parent[a] = b;
  }
};

// Strips one prefix such as "Re:", "Re[3]:", "Re(2):" or "Fwd:" from s (no
// leading blanks); returns false when there is none.
bool StripPrefix(std::string_view& s, bool& replied) {
  static const struct {
    const char* word;
    bool reply;
  } kPrefixes[] = {{"re", true}, {"aw", true}, {"sv", true}, {"antw", true}, {"fwd", false}, {"fw", false}};
  for (const auto& p : kPrefixes) {
    const size_t n = std::string_view(p.word).size();
    if (s.size() <= n) continue;
    bool same = true;
    for (size_t k = 0; k < n; ++k) same = same && Lower(s[k]) == p.word[k];
    if (!same) continue;
    size_t k = n;
    // Example "Re[3]: x": "re" matches, k=2 is '[', digits run to k=4, ']' moves k to 5, and the
    // ':' there strips 6 bytes, leaving " x". An empty "[]" or blanks before the colon also pass.
    if (s[k] == '[' || s[k] == '(') {
      const char close = s[k] == '[' ? ']' : ')';
      ++k;
      while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k;
      if (k >= s.size() || s[k] != close) continue;
      ++k;
    }
    while (k < s.size() && s[k] == ' ') ++k;
    if (k < s.size() && s[k] == ':') {
      s.remove_prefix(k + 1);
      replied = replied || p.reply;
      return true;
    }
  }
  return false;
}

void TrimFront(std::string_view& s) {
  while (!s.empty() && (s[0] == ' ' || s[0] == '\t')) s.remove_prefix(1);
}

}  // namespace

uint64_t HashId(std::string_view id) {
  // FNV-1a, 64 bits; 0 is kept for "no id".
  uint64_t h = 14695981039346656037ull;
  for (char c : id) {
    h ^= static_cast<uint8_t>(c);
    h *= 1099511628211ull;
  }
  return h ? h : 1;
}

std::string SubjectKey(std::string_view subject, bool& replied) {
  replied = false;
  std::string_view s = subject;
  // The guard caps the passes at 64. Example "Re: [x] AW:  Hello   World ": the passes strip
  // "Re:", "[x]" and "AW:", then "Hello   World " ends the loop.
  for (int guard = 0; guard < 64; ++guard) {
    TrimFront(s);
    if (!s.empty() && s[0] == '[') {
      const size_t close = s.find(']');
      // A bracket tag is stripped only when text follows it, so a subject that is only "[x]" keeps
      // it; an unclosed '[' ends the loop.
      if (close != std::string_view::npos && close + 1 < s.size()) {
        s.remove_prefix(close + 1);
        continue;
      }
    }
    if (!StripPrefix(s, replied)) break;
  }
  std::string key;
  bool blank = false;
  for (char c : s) {
    if (c == ' ' || c == '\t') {
      // Blanks are only noted: a space is emitted before the next other byte, so leading and
      // trailing blanks vanish and a run becomes one space; the example above gives "hello world".
      blank = !key.empty();
      continue;
    }
    if (blank) key += ' ';
    blank = false;
    key += Lower(c);
  }
  return key;
}

std::vector<std::vector<uint32_t>> GroupTopics(const std::vector<ThreadInput>& messages) {
  const size_t n = messages.size();
  // Sort order: dated messages by time, then undated; ties by input order.
  std::vector<uint32_t> order(n);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const ThreadInput& x = messages[a];
    const ThreadInput& y = messages[b];
    // Dated before undated; two undated compare equal, so the stable sort keeps their input order.
    if (x.dated != y.dated) return x.dated;
    return x.dated && x.time < y.time;
  });
  // Work in sort ranks, so that a set's root is its earliest message.
  std::unordered_map<uint64_t, uint32_t> byId;
  byId.reserve(n);
  for (uint32_t r = 0; r < n; ++r) {
    const uint64_t id = messages[order[r]].id;
    if (id) byId.emplace(id, r);
  }
  DisjointSets sets(n);
  std::vector<bool> linked(n, false);
  for (uint32_t r = 0; r < n; ++r) {
    for (uint64_t p : messages[order[r]].parents) {
      auto it = byId.find(p);
      // A reference to the message's own id is ignored. linked marks only messages that found a
      // parent, not the ones that were found.
      if (it != byId.end() && it->second != r) {
        sets.Join(r, it->second);
        linked[r] = true;
      }
    }
  }
  // A reply whose references lead nowhere joins the earliest message with the
  // same subject.
  std::unordered_map<uint64_t, uint32_t> bySubject;
  bySubject.reserve(n);
  for (uint32_t r = 0; r < n; ++r) {
    const ThreadInput& m = messages[order[r]];
    if (!m.subjectKey) continue;
    auto [it, added] = bySubject.emplace(m.subjectKey, r);
    // The first message with a key is its anchor and never joins here; a later one joins it only
    // when no reference was found and it looks like a reply, by prefix or by having references.
    if (!added && !linked[r] && (m.replySubject || !m.parents.empty())) sets.Join(r, it->second);
  }
  std::vector<std::vector<uint32_t>> topics;
  std::vector<int64_t> topicOf(n, -1);
  // Since a set's root is its smallest rank and ranks run upward, a topic is created at its
  // earliest message, so topics and their members both come out in sort order.
  for (uint32_t r = 0; r < n; ++r) {
    const uint32_t root = sets.Find(r);
    if (topicOf[root] < 0) {
      topicOf[root] = static_cast<int64_t>(topics.size());
      topics.emplace_back();
    }
    topics[static_cast<size_t>(topicOf[root])].push_back(order[r]);
  }
  return topics;
}

std::vector<TopicPart> SplitLongTopics(const std::vector<std::vector<uint32_t>>& topics,
                                       const std::vector<uint64_t>& headBytes,
                                       const std::vector<uint64_t>& sectionBytes, uint64_t joinBytes,
                                       uint64_t largest) {
  std::vector<TopicPart> parts;
  parts.reserve(topics.size());
  for (const std::vector<uint32_t>& topic : topics) {
    if (topic.empty()) continue;
    uint64_t bytes = 0;
    for (size_t k = 0; k < topic.size(); ++k) {
      const uint32_t m = topic[k];
      const uint64_t more = joinBytes + sectionBytes[m];
      // more > largest is tested first, so largest - more cannot wrap. Example with largest 100,
      // joinBytes 5, headBytes 10 and sections of 40: the part holds 50, then 95, and a third
      // message starts part 2 at 50.
      if (k == 0 || more > largest || bytes > largest - more) {
        TopicPart next;
        next.lead = topic[0];
        next.part = k == 0 ? 1 : parts.back().part + 1;
        parts.push_back(std::move(next));
        bytes = headBytes[m] + sectionBytes[m];
      } else {
        bytes += more;
      }
      parts.back().messages.push_back(m);
    }
  }
  return parts;
}

}  // namespace mirt::import
