// Adding mail to a forum that mirt-import wrote: only what it does not hold
// goes in, threads grow where their mail arrives, the result is the forum a
// single import of all the mail gives, and a failure, a kill or a full disk at
// any step leaves the old forum or the new one with a database that agrees.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "archive/file_step_hook.h"
#include "archive/forum_numbers.h"
#include "archive/forum_preparation.h"
#include "archive/search.h"
#include "archive/topic_list.h"
#include "archive/topic_record.h"
#include "import/forum_db.h"
#include "import/importer.h"
#include "import/source_forum.h"
#include "support/kill_at_step.h"
#include "support/test_files.h"

namespace mirt::import {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadAll;
using testsupport::RunInterruptedAtStep;
using testsupport::RunKilledAtStep;
using testsupport::WriteAll;

// One message of an mbox; day orders them (distinct days: no ties).
std::string Mail(const std::string& id, const std::string& subject, int day, const std::string& extra = "",
                 const std::string& body = "") {
  return "From x@example.org Tue Mar  5 15:45:10 2002\nFrom: Writer " + id + " <w@example.org>\nSubject: " + subject +
         "\nDate: " + std::to_string(1 + day % 28) + " Mar " + std::to_string(2002 + day / 28) +
         " 15:45:10 +0000\nMessage-ID: <" + id + ">\n" + extra + "\n" +
         (body.empty() ? "Text of " + id + " about " + subject + ".\n" : body) + "\n";
}

// The same message as a file of its own (a Maildir's).
std::string MessageFile(const std::string& mbox) { return mbox.substr(mbox.find('\n') + 1); }

using Topic = std::tuple<std::string, std::string, std::string, std::string>;  // subject, author, date, text

struct ForumState {
  std::vector<Topic> topics;  // sorted: the order of the lines may differ
  std::vector<std::pair<int64_t, int64_t>> places;  // (position, length) in index order
  int64_t storeSize = 0;
};

ForumState ReadForum(const std::string& folder, int n = 3) {
  ForumState f;
  TopicList list;
  LoadTopicIndex(folder, n, list);
  const std::string store = ReadAll(folder + StoreFileName(n));
  f.storeSize = static_cast<int64_t>(store.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const int64_t pos = RecordPosition(list[i]), len = RecordLength(list[i]);
    f.places.emplace_back(pos, len);
    const std::string text = pos >= 1 && pos - 1 + len <= f.storeSize ? store.substr(pos - 1, len) : "(outside)";
    f.topics.emplace_back(FieldOf(list[i], 1), FieldOf(list[i], 2), FieldOf(list[i], 3), text);
  }
  std::sort(f.topics.begin(), f.topics.end());
  return f;
}

// Whether the database describes the forum beside it: its topics are the
// index's lines (same places, same order), its sizes the files', and each
// topic's messages fill its text. "" when it does, else what differs.
std::string DatabaseDisagrees(const std::string& folder, int n = 3) {
  sqlite3* db = nullptr;
  const std::string path = folder + DatabaseFileName(n);
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return "cannot open " + path;
  }
  std::string why;
  auto rows = [&](const char* sql) {
    std::vector<std::vector<int64_t>> out;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
      why = sqlite3_errmsg(db);
      return out;
    }
    while (sqlite3_step(s) == SQLITE_ROW) {
      out.emplace_back();
      for (int c = 0; c < sqlite3_column_count(s); ++c) out.back().push_back(sqlite3_column_int64(s, c));
    }
    sqlite3_finalize(s);
    return out;
  };
  const ForumState f = ReadForum(folder, n);
  const auto topics = rows("SELECT pos, len FROM topics ORDER BY pos");
  std::vector<std::pair<int64_t, int64_t>> places;
  for (const auto& r : topics) places.emplace_back(r[0], r[1]);
  if (why.empty() && places != f.places) why = "topics differ from the index lines";
  const auto sizes = rows("SELECT (SELECT value FROM meta WHERE name = 'store_size'),"
                          " (SELECT value FROM meta WHERE name = 'index_size')");
  if (why.empty() && (sizes.size() != 1 || sizes[0][0] != f.storeSize ||
                      sizes[0][1] != static_cast<int64_t>(fs::file_size(folder + IndexFileName(n)))))
    why = "recorded sizes differ from the files'";
  // Every message's section lies inside its topic's text, and the sections
  // of a topic with the joins between them fill it after its head.
  const auto fill = rows("SELECT t.len, count(*), sum(m.bytes), max(m.off + m.bytes) FROM messages m"
                         " JOIN topics t ON t.id = m.topic GROUP BY t.id");
  if (why.empty() && fill.size() != topics.size()) why = "a topic without messages, or a message without a topic";
  for (const auto& r : fill)
    if (why.empty() && r[3] != r[0]) why = "a topic's messages do not reach its end";
  sqlite3_close(db);
  return why;
}

class ImportAdd : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testsupport::MakeTestFolder("mirt-import-add"); }
  void TearDown() override {
    SetFileStepHookForTest(nullptr);
    fs::remove_all(dir_);
  }
  std::string Folder(const std::string& sub = "forum") const {
    fs::create_directories(dir_ / sub);
    return (dir_ / sub).string() + "/";
  }
  std::string Source(const std::string& name) const { return (dir_ / "src" / name).string(); }
  void Put(const std::string& name, const std::string& text) {
    fs::create_directories((dir_ / "src" / name).parent_path());
    WriteAll(dir_ / "src" / name, text);
  }
  bool Run(const std::string& folder, std::vector<std::string> sources, ImportSummary& s,
           ImportMode mode = ImportMode::kAuto, bool compact = false, uint64_t largest = 0) {
    ImportOptions o;
    o.folder = folder;
    o.mode = mode;
    o.compact = compact;
    for (std::string& src : sources) src = Source(src);
    o.sources = sources;
    if (largest) o.largestTopic = largest;
    return RunImport(o, nullptr, s);
  }
  // The topics one import of all the given mail writes into a clean folder.
  std::vector<Topic> OneImport(const std::string& mbox, uint64_t largest = 0) {
    Put("all.mbox", mbox);
    const std::string clean = Folder("clean-" + std::to_string(++clean_));
    ImportSummary s;
    EXPECT_TRUE(Run(clean, {"all.mbox"}, s, ImportMode::kReplace, false, largest)) << s.error;
    return ReadForum(clean).topics;
  }

  fs::path dir_;
  int clean_ = 0;
};

// Each case: the sources of the first import, the changes before the last one
// and what the last one reports. Every case ends with the forum a single
// import of all its mail writes, a database that agrees, topics in store
// order (the full-text search needs it) and the last message found.
TEST_F(ImportAdd, AddsOnlyNewMailAndEndsAsOneImportWould) {
  const std::string a1 = Mail("a1@x", "Apples", 1), a2 = Mail("a2@x", "Re: Apples", 3, "In-Reply-To: <a1@x>\n");
  const std::string b1 = Mail("b1@x", "Bananas", 2), b2 = Mail("b2@x", "Re: Bananas", 4, "References: <b1@x>\n");
  const std::string c1 = Mail("c1@x", "Cherries", 5, "", "Zebra crossing near the cherries.\n");
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> first;  // file, text
    std::vector<std::pair<std::string, std::string>> then;   // written before the add
    std::vector<std::string> sources;                        // of both imports
    std::string all;                                         // the mail in one mbox
    uint64_t added, held, topicsAdded, topicsUpdated;
    std::string lastWord;  // found by the full-text search in one topic
  };
  const Case cases[] = {
      {"new thread", {{"m", a1 + b1}}, {{"m", a1 + b1 + c1}}, {"m"}, a1 + b1 + c1, 1, 0, 1, 0, "zebra"},
      {"reply to an old topic", {{"m", a1 + b1}}, {{"m", a1 + b1 + Mail("a2@x", "Re: Apples", 3, "In-Reply-To: <a1@x>\n", "Yak reply.\n")}},
       {"m"}, a1 + b1 + Mail("a2@x", "Re: Apples", 3, "In-Reply-To: <a1@x>\n", "Yak reply.\n"), 1, 0, 0, 1, "yak"},
      {"reply before its parent", {{"m", a2}}, {{"m", a2 + a1 + c1}}, {"m"}, a2 + a1 + c1, 2, 0, 1, 1, "zebra"},
      {"a duplicate Message-ID", {{"m", a1}, {"n", b1}}, {{"n", b1 + a1 + b2}}, {"m", "n"}, a1 + b1 + b2, 1, 1, 0, 1, "bananas"},
      {"the same mbox again", {{"m", a1 + a2 + b1}}, {}, {"m"}, a1 + a2 + b1, 0, 0, 0, 0, "apples"},
      {"a grown Maildir",
       {{"md/cur/1.x:2,S", MessageFile(a1)}, {"md/new/2.x", MessageFile(b1)}},
       {{"md/new/3.x", MessageFile(a2)}, {"md/new/4.x", MessageFile(c1)}},
       {"md"}, a1 + b1 + a2 + c1, 2, 0, 1, 1, "zebra"},
      {"an mbox written anew", {{"m", a1 + b1}}, {{"m", b1 + c1 + a1 + b2}}, {"m"}, a1 + b1 + c1 + b2, 2, 2, 1, 1, "zebra"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "src");
    fs::remove_all(dir_ / "forum");
    const std::string folder = Folder();
    for (const auto& [file, text] : c.first) Put(file, text);
    ImportSummary s;
    ASSERT_TRUE(Run(folder, c.sources, s)) << s.error;
    EXPECT_FALSE(s.added);
    ASSERT_EQ(DatabaseDisagrees(folder), "");
    for (const auto& [file, text] : c.then) Put(file, text);
    // A Maildir's reader moves mail from new/ to cur/ and flags it: the
    // message is the one read before.
    if (fs::exists(dir_ / "src/md/new/2.x")) fs::rename(dir_ / "src/md/new/2.x", dir_ / "src/md/cur/2.x:2,S");
    ASSERT_TRUE(Run(folder, c.sources, s)) << s.error;
    EXPECT_TRUE(s.added);
    EXPECT_EQ(s.messages, c.added);
    EXPECT_EQ(s.held, c.held);
    EXPECT_EQ(s.topicsAdded, c.topicsAdded);
    EXPECT_EQ(s.topicsUpdated, c.topicsUpdated);
    EXPECT_EQ(s.written, c.added > 0 || c.held > 0);
    const ForumState f = ReadForum(folder);
    EXPECT_EQ(f.topics, OneImport(c.all));
    EXPECT_EQ(DatabaseDisagrees(folder), "");
    for (size_t i = 1; i < f.places.size(); ++i)
      EXPECT_GE(f.places[i].first, f.places[i - 1].first + f.places[i - 1].second) << "line " << i;
    SearchContext ctx;
    ctx.options.folder = folder;
    ASSERT_TRUE(RunSearch(ctx, {c.lastWord, kFindAllWords, kEntireMessage, 3, {}}, TopicList()));
    EXPECT_EQ(ctx.results.size(), 1u) << c.lastWord;
    // And once more: nothing new.
    ASSERT_TRUE(Run(folder, c.sources, s)) << s.error;
    EXPECT_EQ(s.messages, 0u);
    EXPECT_FALSE(s.written);
  }
}

// A thread of mixed links (references, lost references found by subject,
// replies before their parents) and long enough to be cut into parts: one
// import and the same mail in three give the same topics.
TEST_F(ImportAdd, OneImportAndThreeGiveTheSameTopics) {
  std::vector<std::string> mail;
  for (int t = 0; t < 6; ++t) {
    const std::string root = "t" + std::to_string(t) + "@x", subject = "Thread " + std::to_string(t);
    mail.push_back(Mail(root, subject, t * 10));
    for (int r = 1; r < 7; ++r) {
      const std::string id = "t" + std::to_string(t) + "r" + std::to_string(r) + "@x";
      const std::string parent = r == 1 ? root : "t" + std::to_string(t) + "r" + std::to_string(r - 1) + "@x";
      // Every third reply lost its references and is found by its subject.
      const std::string link = r % 3 == 0 ? "" : "References: <" + root + "> <" + parent + ">\n";
      mail.push_back(Mail(id, "Re: " + subject, t * 10 + r, link, std::string(40 + 13 * r, 'a' + r) + "\n"));
    }
  }
  // Spread over three mboxes so that replies often come before their parents.
  std::string part[3], all;
  for (size_t i = 0; i < mail.size(); ++i) {
    part[(i * 7) % 3] += mail[i];
  }
  for (const std::string& p : part) all += p;
  for (const uint64_t largest : {uint64_t(0), uint64_t(700)}) {
    SCOPED_TRACE("largest topic " + std::to_string(largest));
    fs::remove_all(dir_ / "forum");
    const std::string folder = Folder();
    ImportSummary s;
    for (int i = 0; i < 3; ++i) {
      Put("p" + std::to_string(i), part[i]);
      ASSERT_TRUE(Run(folder, {"p" + std::to_string(i)}, s, ImportMode::kAuto, false, largest)) << s.error;
      ASSERT_EQ(DatabaseDisagrees(folder), "") << "after import " << i;
    }
    const std::vector<Topic> one = OneImport(all, largest);
    EXPECT_EQ(ReadForum(folder).topics, one);
    if (largest) {
      bool parts = false;
      for (const Topic& t : one) parts = parts || std::get<0>(t).find("(part 2)") != std::string::npos;
      EXPECT_TRUE(parts) << "the case must cut threads";
      for (const Topic& t : ReadForum(folder).topics) EXPECT_LE(std::get<3>(t).size(), largest);
    }
  }
}

TEST_F(ImportAdd, CompactKeepsTheTopicsAndDropsUnusedBytes) {
  const std::string folder = Folder();
  std::string mbox = Mail("r@x", "Root", 0);
  Put("m", mbox);
  ImportSummary s;
  ASSERT_TRUE(Run(folder, {"m"}, s)) << s.error;
  for (int i = 1; i <= 3; ++i) {  // each reply writes the thread anew
    mbox += Mail("r" + std::to_string(i) + "@x", "Re: Root", i, "In-Reply-To: <r@x>\n");
    mbox += Mail("o" + std::to_string(i) + "@x", "Other " + std::to_string(i), 10 + i, "",
                 std::string(400, 'o') + "\n");
    Put("m", mbox);
    ASSERT_TRUE(Run(folder, {"m"}, s)) << s.error;
    EXPECT_FALSE(s.compacted);
  }
  const ForumState before = ReadForum(folder);
  int64_t used = 0;
  for (const auto& p : before.places) used += p.second;
  ASSERT_LT(used, before.storeSize);
  ImportOptions o;
  o.folder = folder;
  o.mode = ImportMode::kAdd;
  o.compact = true;
  ASSERT_TRUE(RunImport(o, nullptr, s)) << s.error;
  EXPECT_TRUE(s.compacted);
  const ForumState after = ReadForum(folder);
  EXPECT_EQ(after.topics, before.topics);
  EXPECT_EQ(after.storeSize, used);
  int64_t next = 1;
  for (const auto& p : after.places) {
    EXPECT_EQ(p.first, next);
    next += p.second;
  }
  EXPECT_EQ(DatabaseDisagrees(folder), "");
  // The forum goes on taking mail after it.
  mbox += Mail("r9@x", "Re: Root", 9, "In-Reply-To: <r@x>\n");
  Put("m", mbox);
  ASSERT_TRUE(Run(folder, {"m"}, s)) << s.error;
  EXPECT_EQ(s.messages, 1u);
  EXPECT_EQ(ReadForum(folder).topics, OneImport(mbox));
  // A thread rewritten again and again leaves more than half of the store
  // unused at some point: the add then compacts by itself.
  bool compacted = false;
  for (int i = 10; i < 20 && !compacted; ++i) {
    mbox += Mail("r" + std::to_string(i) + "@x", "Re: Root", i + 20, "In-Reply-To: <r@x>\n");
    Put("m", mbox);
    ASSERT_TRUE(Run(folder, {"m"}, s)) << s.error;
    compacted = s.compacted;
  }
  EXPECT_TRUE(compacted);
  const ForumState last = ReadForum(folder);
  int64_t lastUsed = 0;
  for (const auto& p : last.places) lastUsed += p.second;
  EXPECT_EQ(last.storeSize, lastUsed);
  EXPECT_EQ(last.topics, OneImport(mbox));
  EXPECT_EQ(DatabaseDisagrees(folder), "");
}

// Runs sql on a database file; "" when it went well, else the error.
std::string ExecSql(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  std::string why;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    why = "cannot open " + path;
  } else {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) why = error ? error : "failed";
    sqlite3_free(error);
  }
  sqlite3_close(db);
  return why;
}

// Each row's values of a query, as text ("NULL" for none).
std::vector<std::string> QueryRows(const std::string& path, const char* sql) {
  std::vector<std::string> out;
  sqlite3* db = nullptr;
  sqlite3_stmt* s = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK) {
    while (sqlite3_step(s) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(s); ++c) {
        const unsigned char* v = sqlite3_column_text(s, c);
        row += (c ? " " : "") + (v ? std::string(reinterpret_cast<const char*>(v)) : std::string("NULL"));
      }
      out.push_back(row);
    }
  } else {
    out.push_back(std::string("error: ") + sqlite3_errmsg(db));
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return out;
}

// A forum whose database an earlier version wrote (without the senders'
// offsets) is still read and added to; the add brings it up to date and
// keeps the offsets of the new mail.
TEST_F(ImportAdd, AnOlderDatabaseIsAddedToAndUpgraded) {
  const std::string folder = Folder();
  const std::string db = folder + DatabaseFileName(3);
  Put("m", Mail("a1@x", "Apples", 1) + Mail("b1@x", "Bananas", 2));
  ImportSummary s;
  ASSERT_TRUE(Run(folder, {"m"}, s)) << s.error;
  ASSERT_EQ(ExecSql(db, "ALTER TABLE messages DROP COLUMN zone; DROP TABLE sources; PRAGMA user_version=1;"), "");
  {
    ForumDb old;
    HeldForum held;
    std::string error;
    ASSERT_TRUE(old.OpenForReading(db, held, error)) << error;
    EXPECT_EQ(held.topics, 2);
  }
  // Its mbox is known by how far it was read.
  EXPECT_EQ(ForumsOfSources(folder, {Source("m")}), std::vector<int>{3});
  EXPECT_EQ(ForumsOfSources(folder, {Source("other")}), std::vector<int>{});
  std::string c1 = Mail("c1@x", "Cherries", 5);
  c1.replace(c1.find("+0000"), 5, "-0330");
  Put("m", Mail("a1@x", "Apples", 1) + Mail("b1@x", "Bananas", 2) + c1);
  ASSERT_TRUE(Run(folder, {"m"}, s)) << s.error;
  EXPECT_TRUE(s.added);
  EXPECT_EQ(s.messages, 1u);
  EXPECT_EQ(s.held, 0u);
  EXPECT_EQ(DatabaseDisagrees(folder), "");
  EXPECT_EQ(QueryRows(db, "PRAGMA user_version"), std::vector<std::string>{"2"});
  EXPECT_EQ(QueryRows(db, "SELECT path FROM sources"), std::vector<std::string>{SourceKey(Source("m"))});
  EXPECT_EQ(QueryRows(db, "SELECT subject, zone FROM messages ORDER BY seq"),
            (std::vector<std::string>{"Apples NULL", "Bananas NULL", "Cherries -210"}));
  // A database of a later version is not taken for one of ours.
  ASSERT_EQ(ExecSql(db, "PRAGMA user_version=3;"), "");
  ForumDb later;
  HeldForum held;
  std::string error;
  EXPECT_FALSE(later.OpenForReading(db, held, error));
}

TEST_F(ImportAdd, AForumWithoutDatabaseIsReplacedButNotAddedTo) {
  const std::string folder = Folder();
  WriteAll(folder + "FORUM3.IDX", "Theirs\tSomeone\tMarch 05, 2002 03:45 PM\t0\t1\t5\n");
  WriteAll(folder + "FORUM3.DAT", "hello");
  Put("m", Mail("a1@x", "Apples", 1));
  ImportSummary s;
  EXPECT_FALSE(Run(folder, {"m"}, s, ImportMode::kAdd));
  EXPECT_TRUE(s.refused);
  EXPECT_NE(s.error.find("not written by mirt-import"), std::string::npos) << s.error;
  EXPECT_EQ(ReadAll(folder + "FORUM3.DAT"), "hello");
  EXPECT_FALSE(fs::exists(folder + "FORUM3.DB"));
  ASSERT_TRUE(Run(folder, {"m"}, s, ImportMode::kAuto)) << s.error;
  EXPECT_FALSE(s.added);
  EXPECT_EQ(ReadForum(folder).topics, OneImport(Mail("a1@x", "Apples", 1)));
  EXPECT_EQ(DatabaseDisagrees(folder), "");
  // A forum changed behind its database's back is not added to either.
  WriteAll(folder + "FORUM3.DAT", ReadAll(folder + "FORUM3.DAT") + "x");
  Put("n", Mail("b1@x", "Bananas", 2));
  EXPECT_FALSE(Run(folder, {"n"}, s, ImportMode::kAdd));
  EXPECT_NE(s.error.find("--replace"), std::string::npos) << s.error;
}

// The crash-safety cases: an add that appends in place, and one that
// compacts (its store is a staged file).
class AddCommit : public ImportAdd, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ImportAdd::SetUp();
    compact_ = GetParam();
    folder_ = Folder();
    Put("m", Mail("a1@x", "Apples", 1) + Mail("b1@x", "Bananas", 2));
    ImportSummary s;
    ASSERT_TRUE(Run(folder_, {"m"}, s)) << s.error;
    Put("m", Mail("a1@x", "Apples", 1) + Mail("b1@x", "Bananas", 2) +
                 Mail("a2@x", "Re: Apples", 3, "In-Reply-To: <a1@x>\n") + Mail("c1@x", "Cherries", 4));
    before_ = Files();
    ASSERT_TRUE(Add(s)) << s.error;
    ASSERT_TRUE(s.added);
    ASSERT_EQ(s.compacted, compact_);
    after_ = Files();
    ASSERT_NE(before_, after_);
    Restore();
  }
  bool Add(ImportSummary& s) { return Run(folder_, {"m"}, s, ImportMode::kAdd, compact_); }
  std::vector<std::string> Files() const {
    std::vector<std::string> out;
    for (const char* name : {"FORUM3.IDX", "FORUM3.DAT", "FORUM3.DB"}) out.push_back(ReadAll(folder_ + name));
    return out;
  }
  std::set<std::string> Names() const {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder_)) out.insert(e.path().filename().string());
    return out;
  }
  void Restore() {
    for (const std::string& name : Names()) fs::remove(folder_ + name);
    const char* names[] = {"FORUM3.IDX", "FORUM3.DAT", "FORUM3.DB"};
    for (size_t i = 0; i < 3; ++i) WriteAll(folder_ + names[i], before_[i]);
  }
  // What the next reader finds: the old forum or the new one, whole, its
  // database with it, and no file of the import's left.
  void ExpectWhole(const std::string& where) {
    ASSERT_TRUE(PrepareForum(folder_, 3)) << where;
    const std::vector<std::string> now = Files();
    EXPECT_TRUE(now == before_ || now == after_) << where << "\nindex:\n" << now[0];
    EXPECT_EQ(DatabaseDisagrees(folder_), "") << where;
    EXPECT_EQ(Names(), (std::set<std::string>{"FORUM3.DAT", "FORUM3.DB", "FORUM3.IDX"})) << where;
  }

  bool compact_ = false;
  std::string folder_;
  std::vector<std::string> before_, after_;
};

TEST_P(AddCommit, AFailureAtAnyStepLeavesTheOldForumOrTheNew) {
  int k = 0, unchanged = 0;
  bool sawDatabase = false;
  for (;; ++k) {
    Restore();
    int calls = 0;
    SetFileStepHookForTest([&](FileStep, const std::string& path) {
      if (calls == k && path.find("FORUM3.DB.tmp-") != std::string::npos) sawDatabase = true;
      return calls++ == k ? ENOSPC : 0;
    });
    ImportSummary s;
    const bool done = Add(s);
    SetFileStepHookForTest(nullptr);
    const std::string where = "failing step " + std::to_string(k);
    if (calls <= k) {
      EXPECT_TRUE(done) << where << ": " << s.error;
      EXPECT_EQ(Files(), after_) << where;
      break;
    }
    if (!done) {
      EXPECT_NE(s.error.find(std::strerror(ENOSPC)), std::string::npos) << where << ": " << s.error;
      EXPECT_FALSE(s.written) << where;
      // The import undoes its own change: no reader needed.
      if (Files() == before_) ++unchanged;
    }
    ExpectWhole(where);
  }
  EXPECT_TRUE(sawDatabase);  // the database's own commit was among the steps
  EXPECT_GE(unchanged, 10);
}

TEST_P(AddCommit, AKillAtAnyStepLeavesTheOldForumOrTheNew) {
  int k = 0, sawOld = 0, sawNew = 0;
  for (;; ++k) {
    Restore();
    const int status = RunKilledAtStep(k, [&] {
      ImportSummary s;
      return Add(s) ? 0 : 1;
    });
    ASSERT_GE(status, 0);
    const std::string where = "killed at step " + std::to_string(k);
    ExpectWhole(where);
    if (!WIFSIGNALED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << where;
      EXPECT_EQ(Files(), after_) << where;
      break;
    }
    ++(Files() == before_ ? sawOld : sawNew);
  }
  EXPECT_GE(sawOld, 10);
  EXPECT_GE(sawNew, 2);
}

// Ctrl+C or SIGTERM at any step: the import itself undoes its change (the
// store cut back, the marker and its files gone) before the signal ends it.
TEST_P(AddCommit, AnInterruptedAddLeavesNothingBehind) {
  for (int sig : {SIGINT, SIGTERM}) {
    int interrupted = 0;
    for (int k = 0;; ++k) {
      Restore();
      // With the cleanup a program's main installs (mirt-import's does).
      const int status = RunInterruptedAtStep(k, sig, [&] {
        ImportSummary s;
        return Add(s) ? 0 : 1;
      });
      ASSERT_GE(status, 0);
      const std::string where = std::string(strsignal(sig)) + " at step " + std::to_string(k);
      // No reader has run.
      EXPECT_EQ(Names(), (std::set<std::string>{"FORUM3.DAT", "FORUM3.DB", "FORUM3.IDX"})) << where;
      const std::vector<std::string> now = Files();
      EXPECT_TRUE(now == before_ || now == after_) << where;
      EXPECT_EQ(DatabaseDisagrees(folder_), "") << where;
      if (!WIFSIGNALED(status)) {
        EXPECT_EQ(now, after_) << where;
        break;
      }
      EXPECT_EQ(WTERMSIG(status), sig) << where;
      ++interrupted;
    }
    EXPECT_GE(interrupted, 10) << strsignal(sig);
  }
}

// While one import appends, another of the same forum is turned away and a
// reader sees the old forum.
class AddInProgress : public AddCommit {};

TEST_P(AddInProgress, KeepsOthersOut) {
  int atWrite[2], go[2];
  ASSERT_EQ(::pipe(atWrite), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool told = false;
    SetFileStepHookForTest([&](FileStep step, const std::string& path) {
      if (!told && step == FileStep::kWrite && path.size() > 10 && path.compare(path.size() - 10, 10, "FORUM3.DAT") == 0) {
        told = true;
        char c = 'w';
        if (::write(atWrite[1], &c, 1) != 1 || ::read(go[0], &c, 1) != 1) ::_exit(3);
      }
      return 0;
    });
    ImportSummary s;
    ::_exit(Add(s) ? 0 : 1);
  }
  char c;
  ASSERT_EQ(::read(atWrite[0], &c, 1), 1);
  ASSERT_TRUE(PrepareForum(folder_, 3));
  EXPECT_EQ(Files(), before_);  // the reader leaves the live change alone
  // Turned away at once, before reading anything, whether it would add or
  // replace.
  struct Counting : ImportReporter {
    int progress = 0;
    void Progress(uint64_t, uint64_t, uint64_t) override { ++progress; }
  };
  for (const ImportMode mode : {ImportMode::kAdd, ImportMode::kReplace}) {
    ImportSummary s;
    ImportOptions o;
    o.folder = folder_;
    o.mode = mode;
    o.sources = {Source("m")};
    Counting counting;
    EXPECT_FALSE(RunImport(o, &counting, s));
    EXPECT_TRUE(s.busy);
    EXPECT_EQ(s.error, "forum 3 is busy: another import is adding to it");
    EXPECT_EQ(counting.progress, 0);
    EXPECT_EQ(Files(), before_);
  }
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  for (int fd : {atWrite[0], atWrite[1], go[0], go[1]}) ::close(fd);
  EXPECT_EQ(Files(), after_);
  EXPECT_EQ(DatabaseDisagrees(folder_), "");
}

INSTANTIATE_TEST_SUITE_P(AppendOrCompact, AddCommit, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Compacting" : "Appending"; });
// A compaction appends nothing.
INSTANTIATE_TEST_SUITE_P(Appending, AddInProgress, ::testing::Values(false));

// A real full disk: a small tmpfs when the test may mount one.
TEST_F(ImportAdd, AFullDiskLeavesTheOldForum) {
  const fs::path mnt = dir_ / "small";
  fs::create_directories(mnt);
  if (::geteuid() != 0 || ::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs (needs root); the injected ENOSPC of AddCommit covers the steps";
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{mnt};
  const std::string folder = mnt.string() + "/";
  std::string mbox;
  for (int i = 0; i < 20; ++i) mbox += Mail("m" + std::to_string(i) + "@x", "Small " + std::to_string(i), i);
  Put("m", mbox);
  ImportSummary s;
  ASSERT_TRUE(Run(folder, {"m"}, s)) << s.error;
  std::vector<std::string> before;
  for (const char* name : {"FORUM3.IDX", "FORUM3.DAT", "FORUM3.DB"}) before.push_back(ReadAll(folder + name));
  // New mail that fits in the work file, but not in the store after it.
  for (int i = 20; i < 50; ++i)
    mbox += Mail("m" + std::to_string(i) + "@x", "Re: Small 3", i, "In-Reply-To: <m3@x>\n",
                 std::string(20000, 'a' + i % 26) + "\n");
  Put("m", mbox);
  EXPECT_FALSE(Run(folder, {"m"}, s));
  EXPECT_NE(s.error.find(std::strerror(ENOSPC)), std::string::npos) << s.error;
  EXPECT_NE(s.error.find("FORUM3."), std::string::npos) << s.error;  // the forum's write, not the work file's
  ASSERT_TRUE(PrepareForum(folder, 3));
  std::vector<std::string> now;
  for (const char* name : {"FORUM3.IDX", "FORUM3.DAT", "FORUM3.DB"}) now.push_back(ReadAll(folder + name));
  EXPECT_EQ(now, before);
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(mnt)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"FORUM3.DAT", "FORUM3.DB", "FORUM3.IDX"}));
  EXPECT_EQ(DatabaseDisagrees(folder), "");
}

}  // namespace
}  // namespace mirt::import
