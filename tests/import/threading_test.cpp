// Threads into topics: references, lost references, dates.
#include <gtest/gtest.h>

#include "import/threading.h"

namespace mirt::import {
namespace {

ThreadInput Msg(const char* id, std::vector<const char*> parents, const char* subject, int64_t time) {
  ThreadInput t;
  t.id = *id ? HashId(id) : 0;
  for (const char* p : parents) t.parents.push_back(HashId(p));
  const std::string key = SubjectKey(subject, t.replySubject);
  t.subjectKey = key.empty() ? 0 : HashId(key);
  t.dated = time >= 0;
  t.time = time;
  return t;
}

using Topics = std::vector<std::vector<uint32_t>>;

TEST(Threading, SubjectKey) {
  const struct {
    const char* subject;
    const char* key;
    bool reply;
  } cases[] = {
      {"Hello  World", "hello world", false},
      {"Re: Hello World", "hello world", true},
      {"RE[2]: re:Fwd: [list-l] Re(3): Hello World", "hello world", true},
      {"Fwd: Hello", "hello", false},
      {"AW: SV: Antw: x", "x", true},
      {"Rewrite: plan", "rewrite: plan", false},
      {"[tag]", "[tag]", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    bool reply = false;
    EXPECT_EQ(SubjectKey(c.subject, reply), c.key) << c.subject;
    EXPECT_EQ(reply, c.reply) << c.subject;
  }
}

TEST(Threading, ReferencesMakeTopicsInDateOrder) {
  const std::vector<ThreadInput> m = {
      Msg("c", {"a", "b"}, "Re: first", 30),   // 0: reply to b (refs a, b)
      Msg("a", {}, "first", 10),               // 1
      Msg("d", {}, "second", 5),               // 2: its own topic, earliest
      Msg("b", {"a"}, "Re: first", 20),        // 3
      Msg("e", {"b"}, "changed subject", 25),  // 4: references win over the subject
  };
  EXPECT_EQ(GroupTopics(m), (Topics{{2}, {1, 3, 4, 0}}));
}

TEST(Threading, LostReferencesFallBackToTheSubject) {
  const std::vector<ThreadInput> m = {
      Msg("a", {}, "Build fails", 10),        Msg("b", {"gone@x"}, "Re: Build fails", 20),  // parent not in the archive
      Msg("c", {}, "Re: build  FAILS", 30),                                                 // no references at all
      Msg("d", {}, "Build fails", 40),         // same subject, not a reply: a new topic
      Msg("e", {}, "Re: unknown thread", 50),  // nothing to join
  };
  EXPECT_EQ(GroupTopics(m), (Topics{{0, 1, 2}, {3}, {4}}));
}

TEST(Threading, UndatedLastCyclesAndTies) {
  const std::vector<ThreadInput> m = {
      Msg("a", {"b"}, "x", -1),                            // a and b reference each other
      Msg("b", {"a"}, "x", 50), Msg("", {}, "y", 50),      // same time as b, later in the input
      Msg("", {}, "z", -1),     Msg("c", {"c"}, "w", 10),  // references itself
  };
  EXPECT_EQ(GroupTopics(m), (Topics{{4}, {1, 0}, {2}, {3}}));
  EXPECT_TRUE(GroupTopics({}).empty());
}

TEST(Threading, SplitLongTopicsWithinTheLimit) {
  // Message m has a head of 10 + m bytes (its address) and a section of 100.
  const std::vector<uint64_t> head = {10, 11, 12, 13, 14, 15};
  const std::vector<uint64_t> section = {100, 100, 100, 100, 100, 400};
  struct Part {
    std::vector<uint32_t> messages;
    uint32_t lead, part;
    bool operator==(const TopicPart& p) const { return messages == p.messages && lead == p.lead && part == p.part; }
  };
  const struct {
    const char* name;
    Topics topics;
    uint64_t largest;
    std::vector<Part> parts;
  } cases[] = {
      {"fits whole", {{0, 1, 2}, {3}}, 1000, {{{0, 1, 2}, 0, 1}, {{3}, 3, 1}}},
      // 10 + 100 + 2 * (5 + 100) = 320 exactly: the limit itself is allowed.
      {"exactly the limit", {{0, 1, 2}}, 320, {{{0, 1, 2}, 0, 1}}},
      {"one byte less: cut, the part named after the lead", {{0, 1, 2}}, 319, {{{0, 1}, 0, 1}, {{2}, 0, 2}}},
      // A later part begins with its own first message's head.
      {"parts of two", {{2, 0, 1, 3}, {4}}, 220, {{{2, 0}, 2, 1}, {{1, 3}, 2, 2}, {{4}, 4, 1}}},
      {"a message too large alone still has its part", {{0, 5, 1}}, 300, {{{0}, 0, 1}, {{5}, 0, 2}, {{1}, 0, 3}}},
      {"nothing", {}, 100, {}},
  };
  for (const auto& c : cases) {
    const std::vector<TopicPart> got = SplitLongTopics(c.topics, head, section, 5, c.largest);
    ASSERT_EQ(got.size(), c.parts.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(c.parts[i] == got[i]) << c.name << ", part " << i;
  }
}

}  // namespace
}  // namespace mirt::import
