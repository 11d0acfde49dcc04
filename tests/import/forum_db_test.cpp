// The import state's store: what a change writes is what a later import reads
// back (flags, parents, texts, counters, sources), and a database of another
// program is refused.
#include "import/forum_db.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace mirt::import {
namespace {

namespace fs = std::filesystem;
using testsupport::MakeTestFolder;
using testsupport::WriteAll;

// Each test gets its own folder holding an empty FORUM3.DB, and TearDown removes the whole folder.
class ForumDbTest : public ::testing::Test {
 protected:
  // The importer changes a staged file: an empty one becomes a new database.
  void SetUp() override {
    dir_ = MakeTestFolder("forum_db");
    WriteAll(dir_ / "FORUM3.DB", "");
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path() const { return (dir_ / "FORUM3.DB").string(); }
  fs::path dir_;
};

TEST_F(ForumDbTest, AChangeReadsBackAsWritten) {
  struct Case {
    ThreadInput thread;
    std::string subject;
  };
  // Every flag alone and together, with and without parents.
  std::vector<Case> cases(4);
  cases[0].thread = {0x1111, {}, 0, false, false, 0};
  cases[1].thread = {0, {0xAAAA}, 0x55, true, false, 0};
  cases[2].thread = {0x3333, {0xAAAA, 0xBBBB, 0x1111}, 0x55, false, true, -86400};
  cases[3].thread = {0x4444, {0x3333}, 0x66, true, true, 1700000000};
  {
    ForumDb db;
    std::string error;
    ASSERT_TRUE(db.OpenForWriting(Path(), error)) << error;
    TopicRow topic{0, 1, 100, 7, 1, 1};
    // AddTopic fills in topic.id, checked to be positive, and every message below is stored under
    // that id.
    ASSERT_TRUE(db.AddTopic(topic));
    EXPECT_GT(topic.id, 0);
    for (size_t i = 0; i < cases.size(); ++i) {
      cases[i].subject = "subject " + std::to_string(i);
      MessageRow m;
      m.seq = i + 1;
      // A message with a thread id of 0 gets the key 0x9000 + i. Case 1 so stores 0x9001, which
      // HoldsMessage finds but TopicsOfMessageId does not.
      m.key = cases[i].thread.id ? cases[i].thread.id : 0x9000 + i;
      m.topic = topic.id;
      m.off = static_cast<int64_t>(i * 20);
      m.bytes = 20;
      m.address = "mid:x";
      m.subject = cases[i].subject;
      m.author = "A";
      m.date = "2024-01-01";
      ASSERT_TRUE(db.AddMessage(m, cases[i].thread));
    }
    // 0xBBBB is marked as a missing parent. The replies-to lookup below finds one topic for it and
    // none for 0xAAAA, which only appears among the threads' parents.
    ASSERT_TRUE(db.AddMissingParent(0xBBBB, 3));
    ASSERT_TRUE(db.SetMboxMark("/m/list.mbox", MboxMark{12345, 0xDEADBEEF}));
    ASSERT_TRUE(db.AddFile("/m/dir/1"));
    ASSERT_TRUE(db.SaveCounters(ForumCounters{5, 8, 4096, 77}));
    // The writing ForumDb goes out of scope after this block, before the file is opened again for
    // reading.
    ASSERT_TRUE(db.Commit()) << db.LastError();
  }
  ForumDb db;
  HeldForum held;
  std::string error;
  ASSERT_TRUE(db.OpenForReading(Path(), held, error)) << error;
  EXPECT_EQ(held.counters.nextSeq, 5u);
  EXPECT_EQ(held.counters.nextThread, 8);
  EXPECT_EQ(held.counters.storeSize, 4096);
  EXPECT_EQ(held.counters.indexSize, 77);
  EXPECT_EQ(held.topics, 1);
  // One topic was added, and usedBytes equals its length of 100.
  EXPECT_EQ(held.usedBytes, 100u);

  EXPECT_TRUE(db.HoldsMessage(0x3333));
  EXPECT_TRUE(db.HoldsMessage(0x9001));
  // 0xAAAA is only named as a parent and was never added as a message, so it is not held.
  EXPECT_FALSE(db.HoldsMessage(0xAAAA));
  EXPECT_TRUE(db.HoldsFile("/m/dir/1"));
  EXPECT_FALSE(db.HoldsFile("/m/dir/2"));
  MboxMark mark;
  ASSERT_TRUE(db.MboxMarkOf("/m/list.mbox", mark));
  EXPECT_EQ(mark.size, 12345u);
  EXPECT_EQ(mark.tail, 0xDEADBEEFu);
  EXPECT_FALSE(db.MboxMarkOf("/m/other.mbox", mark));

  // Only a key that is a Message-ID's hash finds its topic by id.
  std::set<int64_t> topics;
  const auto into = [&](int64_t t) { topics.insert(t); };
  EXPECT_EQ(db.TopicsOfMessageId(0x3333, into), 1);
  EXPECT_EQ(db.TopicsOfMessageId(0x9001, into), 0);
  EXPECT_EQ(db.TopicsOfRepliesTo(0xBBBB, into), 1);
  EXPECT_EQ(db.TopicsOfRepliesTo(0xAAAA, into), 0);
  EXPECT_EQ(db.TopicsOfSubject(0x55, into), 1);
  EXPECT_EQ(db.TopicsOfSubject(0x77, into), 0);
  // All three lookups add to the same set, and it holds a single id, so they all lead to the one
  // topic.
  ASSERT_EQ(topics.size(), 1u);
  int64_t thread = 0;
  ASSERT_EQ(db.ThreadOfTopic(*topics.begin(), thread), 1);
  EXPECT_EQ(thread, 7);
  std::vector<TopicRow> rows;
  EXPECT_TRUE(db.TopicsOfThread(7, [&](const TopicRow& t) { rows.push_back(t); }));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].pos, 1);
  EXPECT_EQ(rows[0].len, 100);

  size_t n = 0;
  // The callback is expected to see the messages in the order they were added. n pairs each one
  // with its case, and the check after the call confirms that all four were seen.
  EXPECT_TRUE(db.MessagesOfTopic(rows[0].id, [&](const MessageRow& m, ThreadInput& t) {
    ASSERT_LT(n, cases.size());
    const ThreadInput& want = cases[n].thread;
    EXPECT_EQ(m.seq, n + 1);
    EXPECT_EQ(m.off, static_cast<int64_t>(n * 20));
    EXPECT_EQ(m.subject, cases[n].subject);
    EXPECT_EQ(t.id, want.id) << n;
    EXPECT_EQ(t.parents, want.parents) << n;
    EXPECT_EQ(t.subjectKey, want.subjectKey) << n;
    EXPECT_EQ(t.replySubject, want.replySubject) << n;
    EXPECT_EQ(t.dated, want.dated) << n;
    EXPECT_EQ(t.time, want.time) << n;
    ++n;
  }));
  EXPECT_EQ(n, cases.size());
}

TEST_F(ForumDbTest, ADatabaseOfAnotherProgramIsRefused) {
  {
    // An SQLite file that is not ours: OpenForWriting takes only a new one.
    ForumDb db;
    std::string error;
    // This commits an empty, valid database at Path, which is opened for reading at the end.
    ASSERT_TRUE(db.OpenForWriting(Path(), error)) << error;
    ASSERT_TRUE(db.Commit());
  }
  ForumDb db;
  HeldForum held;
  std::string error;
  EXPECT_FALSE(db.OpenForReading((dir_ / "missing.db").string(), held, error));
  WriteAll(dir_ / "other.db", "SQLite format 3");
  // Cleared so that the check below sees only the message from the refused foreign file.
  error.clear();
  EXPECT_FALSE(db.OpenForReading((dir_ / "other.db").string(), held, error));
  EXPECT_FALSE(error.empty());
  // The same ForumDb opens its own database after two refused opens.
  EXPECT_TRUE(db.OpenForReading(Path(), held, error)) << error;
}

}  // namespace
}  // namespace mirt::import
