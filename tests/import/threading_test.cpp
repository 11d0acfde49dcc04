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

}  // namespace
}  // namespace mirt::import
