/*
 * Implements ForumDb over SQLite with a creation schema, per-version upgrade steps, a table of SQL
 * texts indexed by Query, and a small Statement wrapper that binds, steps and resets one prepared
 * statement. Every lookup or change gets its statement through Prepared, which prepares it on
 * first use and caches it in statements_ until Close. Both open calls check the file's application
 * id and user version through CheckOurs. OpenForWriting also creates or upgrades the schema and
 * leaves a transaction open, and Commit builds the indexes and ends that transaction. Reads hand
 * each row to a callback while that row is current.
 */
#include "import/forum_db.h"

#include <sqlite3.h>

#include <cstring>
#include <vector>

namespace mirt::import {

namespace {

// Written as the application_id of a new file and compared by CheckOurs; a file with any other
// nonzero id is refused.
constexpr int kApplicationId = 0x4D495254;  // "MIRT"
// 1: the first; 2: messages.zone, the sender's offset (minutes east of UTC,
// NULL for messages an older version imported), and the sources named to the
// imports (an older version's are known by their mbox marks only).
constexpr int kSchemaVersion = 2;

// messages.flags: bit 0 a reply subject, bit 1 dated, bit 2 key is the
// Message-ID's hash (else a hash of the raw message, for messages without one).
constexpr int64_t kFlagReply = 1, kFlagDated = 2, kFlagKeyIsId = 4;

const char kSchema[] =
    "CREATE TABLE meta(name TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE messages(seq INTEGER PRIMARY KEY, key INTEGER NOT NULL, subject_key INTEGER NOT NULL,"
    " flags INTEGER NOT NULL, time INTEGER NOT NULL, parents BLOB, topic INTEGER NOT NULL, off INTEGER NOT NULL,"
    " bytes INTEGER NOT NULL, address TEXT NOT NULL, subject TEXT NOT NULL, author TEXT NOT NULL, date TEXT NOT NULL,"
    " zone INTEGER);"
    "CREATE TABLE refs(parent INTEGER NOT NULL, seq INTEGER NOT NULL);"
    "CREATE TABLE topics(id INTEGER PRIMARY KEY, pos INTEGER NOT NULL, len INTEGER NOT NULL,"
    " thread INTEGER NOT NULL, lead INTEGER NOT NULL, part INTEGER NOT NULL);"
    "CREATE TABLE mboxes(path TEXT PRIMARY KEY, size INTEGER NOT NULL, tail INTEGER NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE files(name TEXT PRIMARY KEY) WITHOUT ROWID;"
    "CREATE TABLE sources(path TEXT PRIMARY KEY) WITHOUT ROWID;"
    "INSERT INTO meta VALUES('next_seq', 1), ('next_thread', 1);";

// What brings a database of version n - 1 up to version n, by n.
const char* const kUpgrades[] = {
    nullptr,
    nullptr,
    "ALTER TABLE messages ADD COLUMN zone INTEGER; CREATE TABLE sources(path TEXT PRIMARY KEY) WITHOUT ROWID;",
};
// One entry per version from 0 to kSchemaVersion, so raising the version without adding its step
// fails to compile. Entries 0 and 1 are never read: CheckOurs admits only version 1 and up, so the
// first step taken is kUpgrades[2].
static_assert(sizeof(kUpgrades) / sizeof(kUpgrades[0]) == kSchemaVersion + 1);

// Made after a new database's rows are in: one sort each instead of an
// insert at a random place for every row.
const char kIndexes[] =
    "CREATE INDEX IF NOT EXISTS messages_key ON messages(key);"
    "CREATE INDEX IF NOT EXISTS messages_subject ON messages(subject_key) WHERE subject_key != 0;"
    "CREATE INDEX IF NOT EXISTS messages_topic ON messages(topic);"
    "CREATE INDEX IF NOT EXISTS refs_parent ON refs(parent);"
    "CREATE INDEX IF NOT EXISTS topics_thread ON topics(thread);"
    "CREATE INDEX IF NOT EXISTS topics_pos ON topics(pos);";

}  // namespace

// The statements, by Query; each is prepared once, on first use.
enum ForumDb::Query : int {
  // Each value indexes both kSql and statements_, so a new query must take the same place in both
  // lists, before kQueries.
  kHoldsMessage,
  kHoldsFile,
  kMboxMark,
  kTopicsOfId,
  kTopicsOfReplies,
  kTopicsOfSubject,
  kThreadOfTopic,
  kTopicsOfThread,
  kMessagesOfTopic,
  kDropTopic,
  kMoveTopic,
  kAddTopic,
  kAddMessage,
  kAddRef,
  kMoveMessage,
  kSetMbox,
  kAddFile,
  kSetMeta,
  kHoldsSource,
  kAddSource,
  kQueries
};

namespace {

// Listed in Query order; the static_assert checks only the count, not the order. kTopicsOfId keeps
// only rows with flag 4, so a raw-message hash that equals some Message-ID hash is not matched.
// kTopicsOfSubject repeats subject_key != 0 so that SQLite can use the partial messages_subject
// index.
const char* const kSql[] = {
    "SELECT 1 FROM messages WHERE key = ?1 LIMIT 1",
    "SELECT 1 FROM files WHERE name = ?1",
    "SELECT size, tail FROM mboxes WHERE path = ?1",
    "SELECT topic FROM messages WHERE key = ?1 AND (flags & 4) != 0",
    "SELECT m.topic FROM refs r JOIN messages m ON m.seq = r.seq WHERE r.parent = ?1",
    "SELECT DISTINCT topic FROM messages WHERE subject_key = ?1 AND subject_key != 0",
    "SELECT thread FROM topics WHERE id = ?1",
    "SELECT id, pos, len, lead, part FROM topics WHERE thread = ?1",
    "SELECT seq, key, subject_key, flags, time, parents, off, bytes, address, subject, author, date"
    " FROM messages WHERE topic = ?1 ORDER BY off",
    "DELETE FROM topics WHERE id = ?1",
    "UPDATE topics SET pos = ?1 WHERE pos = ?2",
    "INSERT INTO topics(pos, len, thread, lead, part) VALUES(?1, ?2, ?3, ?4, ?5)",
    "INSERT INTO messages(seq, key, subject_key, flags, time, parents, topic, off, bytes, address, subject, author,"
    " date, zone) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)",
    "INSERT INTO refs(parent, seq) VALUES(?1, ?2)",
    "UPDATE messages SET topic = ?1, off = ?2 WHERE seq = ?3",
    "INSERT OR REPLACE INTO mboxes(path, size, tail) VALUES(?1, ?2, ?3)",
    "INSERT OR IGNORE INTO files(name) VALUES(?1)",
    "INSERT OR REPLACE INTO meta(name, value) VALUES(?1, ?2)",
    "SELECT 1 FROM sources WHERE path = ?1",
    "INSERT OR IGNORE INTO sources(path) VALUES(?1)",
};

}  // namespace

// One prepared statement. Texts and blobs bound are not copied: they must
// stay until Run or Reset. A failure sticks until Reset.
class ForumDb::Statement {
 public:
  ~Statement() { Finalize(); }
  // Any earlier statement is finalized first, so ok_ reflects only this prepare.
  bool Prepare(sqlite3* db, const char* sql) {
    Finalize();
    ok_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) == SQLITE_OK;
    return ok_;
  }
  void Finalize() {
    if (stmt_) sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    ok_ = false;
  }
  // Once ok_ is false, later binds are skipped, so a chain of Binds ending in Run reports the
  // first failure.
  Statement& Bind(int i, int64_t v) {
    ok_ = ok_ && sqlite3_bind_int64(stmt_, i, v) == SQLITE_OK;
    return *this;
  }
  // The 64 bits are stored unchanged. A key of 2^63 or more reads back negative from Int, and the
  // readers' cast to uint64_t restores it.
  Statement& Bind(int i, uint64_t v) { return Bind(i, static_cast<int64_t>(v)); }
  Statement& Bind(int i, std::string_view v) {
    ok_ = ok_ && sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC) == SQLITE_OK;
    return *this;
  }
  Statement& BindBlob(int i, const void* data, size_t n) {
    // With a zero length an empty string is passed, so an empty parents list is stored as a
    // zero-length blob rather than the NULL a null pointer would bind.
    ok_ = ok_ && sqlite3_bind_blob(stmt_, i, n ? data : "", static_cast<int>(n), SQLITE_STATIC) == SQLITE_OK;
    return *this;
  }
  // True while a row is there; ok() says whether the statement ended well.
  bool Step() {
    if (!ok_) return false;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    // Any result other than a row or done, such as a busy or constraint error, leaves ok_ false
    // until Reset.
    ok_ = rc == SQLITE_DONE;
    return false;
  }
  // Steps to the end and resets; true when that went well.
  bool Run() {
    while (Step()) {
    }
    // Read before Reset, which sets ok_ back to true for a prepared statement.
    const bool good = ok_;
    Reset();
    return good;
  }
  void Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    ok_ = stmt_ != nullptr;
  }
  int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
  std::string Text(int col) const {
    const std::string_view t = TextView(col);
    return std::string(t);
  }
  // Points into SQLite's row buffer and is valid only until the next Step, Reset or Finalize; a
  // NULL column gives an empty view.
  std::string_view TextView(int col) const {
    const unsigned char* t = sqlite3_column_text(stmt_, col);
    return t ? std::string_view(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(stmt_, col)))
             : std::string_view();
  }
  std::string_view Blob(int col) const {
    const void* b = sqlite3_column_blob(stmt_, col);
    return b ? std::string_view(static_cast<const char*>(b), static_cast<size_t>(sqlite3_column_bytes(stmt_, col)))
             : std::string_view();
  }
  bool ok() const { return ok_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  bool ok_ = true;
};

ForumDb::ForumDb() : statements_(new std::unique_ptr<Statement>[kQueries]) {}

ForumDb::~ForumDb() { Close(); }

std::string ForumDb::LastError() const { return db_ ? sqlite3_errmsg(db_) : "no database"; }

bool ForumDb::Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

void ForumDb::Close() {
  // Statements are finalized before the connection, so sqlite3_close_v2 closes it at once instead
  // of keeping it until they are gone.
  for (int q = 0; q < kQueries; ++q) statements_[q].reset();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

ForumDb::Statement* ForumDb::Prepared(Query query) {
  static_assert(sizeof(kSql) / sizeof(kSql[0]) == kQueries);
  std::unique_ptr<Statement>& s = statements_[query];
  if (!s) {
    auto fresh = std::make_unique<Statement>();
    // A failed prepare caches nothing, so the next call tries again; with no database open the
    // result is nullptr.
    if (!db_ || !fresh->Prepare(db_, kSql[query])) return nullptr;
    s = std::move(fresh);
  }
  return s.get();
}

bool ForumDb::OpenForReading(const std::string& path, HeldForum& held, std::string& error) {
  Close();
  // held is reset first, so any value the meta table lacks keeps its default; for example,
  // storeSize stays -1.
  held = HeldForum();
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    error = path + ": " + LastError();
    Close();
    return false;
  }
  int64_t app = 0, version = 0;
  if (!CheckOurs(path, false, &app, &version, error)) return false;
  Statement meta;
  if (!meta.Prepare(db_, "SELECT name, value FROM meta")) {
    error = path + ": " + LastError();
    return false;
  }
  while (meta.Step()) {
    const std::string_view name = meta.TextView(0);
    if (name == "next_seq") held.counters.nextSeq = static_cast<uint64_t>(meta.Int(1));
    if (name == "next_thread") held.counters.nextThread = meta.Int(1);
    if (name == "store_size") held.counters.storeSize = meta.Int(1);
    if (name == "index_size") held.counters.indexSize = meta.Int(1);
  }
  Statement count;
  // total() gives 0 rather than NULL when there are no topics. If this query fails, both values
  // stay 0 and the open still succeeds.
  if (count.Prepare(db_, "SELECT count(*), total(len) FROM topics") && count.Step()) {
    held.topics = count.Int(0);
    held.usedBytes = static_cast<uint64_t>(count.Int(1));
  }
  // The lookups every message and file asks: a database that cannot answer
  // them is refused now rather than taken for one that holds nothing.
  for (Query q : {kHoldsMessage, kHoldsFile, kMboxMark})
    if (!Prepared(q)) {
      error = path + ": " + LastError();
      return false;
    }
  return true;
}

// Reads application_id first. A zero id is accepted at once as a new file when newAllowed, without
// reading the version. Otherwise the id must be ours and the version between 1 and kSchemaVersion:
// a version 3 file is refused, while a version 1 file passes and OpenForWriting upgrades it.
bool ForumDb::CheckOurs(const std::string& path, bool newAllowed, int64_t* app, int64_t* version,
                        std::string& error) {
  Statement s;
  *app = 0;
  *version = 0;
  if (s.Prepare(db_, "PRAGMA application_id") && s.Step()) *app = s.Int(0);
  if (*app == 0 && newAllowed) return true;
  Statement v;
  if (v.Prepare(db_, "PRAGMA user_version") && v.Step()) *version = v.Int(0);
  if (*app != kApplicationId || *version < 1 || *version > kSchemaVersion) {
    error = path + ": not a forum database of this version of mirt-import";
    Close();
    return false;
  }
  return true;
}

bool ForumDb::OpenForWriting(const std::string& path, std::string& error) {
  Close();
  auto failed = [&] {
    error = path + ": " + LastError();
    Close();
    return false;
  };
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
    return failed();
  // The file is a staged copy: no journal, no syncs (the commit flushes it).
  if (!Exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;"
            "PRAGMA cache_size=-65536; PRAGMA temp_store=MEMORY"))
    return failed();
  int64_t app = 0, version = 0;
  if (!CheckOurs(path, true, &app, &version, error)) return false;
  if (app == 0) {
    const std::string create = std::string(kSchema) + "PRAGMA application_id=" + std::to_string(kApplicationId) +
                               "; PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";";
    if (!Exec("BEGIN") || !Exec(create.c_str()) || !Exec("COMMIT")) return failed();
  } else if (version < kSchemaVersion) {
    // The staged copy of an older import's database, brought up to this
    // version; a change that fails discards the copy, the old file stays.
    std::string upgrade = "BEGIN;";
    // From version 1 this appends only kUpgrades[2]. Each later version would add its own step,
    // taken in order, all inside one transaction that also sets the new user_version.
    for (int64_t n = version + 1; n <= kSchemaVersion; ++n) upgrade += kUpgrades[n];
    upgrade += "PRAGMA user_version=" + std::to_string(kSchemaVersion) + "; COMMIT;";
    if (!Exec(upgrade.c_str())) return failed();
  }
  // The whole change is one transaction (Commit).
  if (!Exec("BEGIN")) {
    error = LastError();
    return false;
  }
  return true;
}

// The indexes are built inside the open transaction just before COMMIT; IF NOT EXISTS makes this a
// no-op where they already exist.
bool ForumDb::Commit() { return Exec(kIndexes) && Exec("COMMIT"); }

// Any row means the message is held. The statement is reset at once so the next lookup can reuse
// it.
bool ForumDb::HoldsMessage(uint64_t key) {
  Statement* s = Prepared(kHoldsMessage);
  if (!s) return false;
  s->Bind(1, key);
  const bool held = s->Step();
  s->Reset();
  return held;
}

bool ForumDb::HoldsFile(const std::string& name) {
  Statement* s = Prepared(kHoldsFile);
  if (!s) return false;
  s->Bind(1, name);
  const bool seen = s->Step();
  s->Reset();
  return seen;
}

bool ForumDb::MboxMarkOf(const std::string& path, MboxMark& mark) {
  Statement* s = Prepared(kMboxMark);
  if (!s) return false;
  s->Bind(1, path);
  const bool found = s->Step();
  if (found) {
    mark.size = static_cast<uint64_t>(s->Int(0));
    mark.tail = static_cast<uint32_t>(s->Int(1));
  }
  s->Reset();
  return found;
}

// Shared by the three topic lookups. Each matching row's topic is passed on before the result is
// known, so a caller may already have received topics when -1 comes back. For example, rows 5 and
// 9 followed by an error give two callbacks and -1.
int ForumDb::CollectTopics(Query query, uint64_t value, const std::function<void(int64_t)>& topic) {
  Statement* s = Prepared(query);
  if (!s) return -1;
  s->Bind(1, value);
  bool found = false;
  while (s->Step()) {
    topic(s->Int(0));
    found = true;
  }
  const bool ok = s->ok();
  s->Reset();
  return ok ? (found ? 1 : 0) : -1;
}

int ForumDb::TopicsOfMessageId(uint64_t id, const std::function<void(int64_t)>& topic) {
  return CollectTopics(kTopicsOfId, id, topic);
}

int ForumDb::TopicsOfRepliesTo(uint64_t id, const std::function<void(int64_t)>& topic) {
  return CollectTopics(kTopicsOfReplies, id, topic);
}

int ForumDb::TopicsOfSubject(uint64_t subjectKey, const std::function<void(int64_t)>& topic) {
  return CollectTopics(kTopicsOfSubject, subjectKey, topic);
}

int ForumDb::ThreadOfTopic(int64_t topic, int64_t& thread) {
  Statement* s = Prepared(kThreadOfTopic);
  if (!s) return -1;
  s->Bind(1, topic);
  const bool found = s->Step();
  if (found) thread = s->Int(0);
  s->Reset();
  return found ? 1 : 0;
}

// The thread column is not selected; each row gets the thread that was asked for.
bool ForumDb::TopicsOfThread(int64_t thread, const std::function<void(const TopicRow&)>& each) {
  Statement* s = Prepared(kTopicsOfThread);
  if (!s) return false;
  s->Bind(1, thread);
  while (s->Step()) {
    TopicRow t;
    t.id = s->Int(0);
    t.pos = s->Int(1);
    t.len = s->Int(2);
    t.thread = thread;
    t.lead = s->Int(3);
    t.part = s->Int(4);
    each(t);
  }
  const bool ok = s->ok();
  s->Reset();
  return ok;
}

bool ForumDb::MessagesOfTopic(int64_t topic, const std::function<void(const MessageRow&, ThreadInput&)>& each) {
  Statement* s = Prepared(kMessagesOfTopic);
  if (!s) return false;
  s->Bind(1, topic);
  while (s->Step()) {
    MessageRow m;
    ThreadInput t;
    m.seq = static_cast<uint64_t>(s->Int(0));
    m.key = static_cast<uint64_t>(s->Int(1));
    t.subjectKey = static_cast<uint64_t>(s->Int(2));
    // Undoes the packing in AddMessage: with flag 4 set, t.id takes the stored key; otherwise it
    // stays 0.
    const int64_t flags = s->Int(3);
    t.replySubject = flags & kFlagReply;
    t.dated = flags & kFlagDated;
    t.id = (flags & kFlagKeyIsId) ? m.key : 0;
    t.time = s->Int(4);
    const std::string_view parents = s->Blob(5);
    // The blob is read as 8-byte values in the machine's byte order, as AddMessage wrote them, and
    // a trailing piece shorter than 8 bytes is dropped. For example, a 24-byte blob gives three
    // parents.
    for (size_t i = 0; i + 8 <= parents.size(); i += 8) {
      uint64_t p;
      std::memcpy(&p, parents.data() + i, 8);
      t.parents.push_back(p);
    }
    m.topic = topic;
    m.off = s->Int(6);
    m.bytes = static_cast<uint64_t>(s->Int(7));
    m.address = s->TextView(8);
    m.subject = s->TextView(9);
    m.author = s->TextView(10);
    m.date = s->TextView(11);
    each(m, t);
  }
  const bool ok = s->ok();
  s->Reset();
  return ok;
}

bool ForumDb::DropTopic(int64_t id) {
  Statement* s = Prepared(kDropTopic);
  return s && s->Bind(1, id).Run();
}

bool ForumDb::MoveTopic(int64_t from, int64_t to) {
  Statement* s = Prepared(kMoveTopic);
  // The SQL takes the new position as ?1 and the old one as ?2, hence to is bound before from.
  return s && s->Bind(1, to).Bind(2, from).Run();
}

bool ForumDb::AddTopic(TopicRow& topic) {
  Statement* s = Prepared(kAddTopic);
  if (!s ||
      !s->Bind(1, topic.pos).Bind(2, topic.len).Bind(3, topic.thread).Bind(4, topic.lead).Bind(5, topic.part).Run())
    return false;
  // topics.id is an INTEGER PRIMARY KEY, so the rowid of this insert is the new topic's id.
  topic.id = sqlite3_last_insert_rowid(db_);
  return true;
}

bool ForumDb::AddMessage(const MessageRow& m, const ThreadInput& t) {
  Statement* s = Prepared(kAddMessage);
  if (!s) return false;
  // A nonzero t.id marks the key as a Message-ID hash; an id of 0 counts as none.
  const int64_t flags = (t.replySubject ? kFlagReply : 0) | (t.dated ? kFlagDated : 0) | (t.id ? kFlagKeyIsId : 0);
  // parents are written as their raw values, 8 bytes each, and zoneMinutes fills the zone column,
  // which MessagesOfTopic does not read.
  return s->Bind(1, m.seq)
      .Bind(2, m.key)
      .Bind(3, t.subjectKey)
      .Bind(4, flags)
      .Bind(5, t.time)
      .BindBlob(6, t.parents.data(), t.parents.size() * 8)
      .Bind(7, m.topic)
      .Bind(8, m.off)
      .Bind(9, m.bytes)
      .Bind(10, m.address)
      .Bind(11, m.subject)
      .Bind(12, m.author)
      .Bind(13, m.date)
      .Bind(14, int64_t(m.zoneMinutes))
      .Run();
}

bool ForumDb::AddMissingParent(uint64_t parent, uint64_t seq) {
  Statement* s = Prepared(kAddRef);
  return s && s->Bind(1, parent).Bind(2, seq).Run();
}

bool ForumDb::MoveMessage(uint64_t seq, int64_t topic, int64_t off) {
  Statement* s = Prepared(kMoveMessage);
  return s && s->Bind(1, topic).Bind(2, off).Bind(3, seq).Run();
}

bool ForumDb::SetMboxMark(const std::string& path, const MboxMark& mark) {
  Statement* s = Prepared(kSetMbox);
  return s && s->Bind(1, path).Bind(2, mark.size).Bind(3, int64_t(mark.tail)).Run();
}

bool ForumDb::HoldsSource(const std::string& path) {
  MboxMark mark;
  // An mbox read by any import, including those of the first version, has a mark, so it counts as
  // held before the sources table is asked.
  if (MboxMarkOf(path, mark)) return true;
  // A database of the first version has no sources table.
  Statement* s = Prepared(kHoldsSource);
  if (!s) return false;
  s->Bind(1, path);
  const bool held = s->Step();
  s->Reset();
  return held;
}

bool ForumDb::AddSource(const std::string& path) {
  Statement* s = Prepared(kAddSource);
  // INSERT OR IGNORE makes adding a path already there a success that changes nothing.
  return s && s->Bind(1, path).Run();
}

bool ForumDb::AddFile(const std::string& name) {
  Statement* s = Prepared(kAddFile);
  return s && s->Bind(1, name).Run();
}

bool ForumDb::SaveCounters(const ForumCounters& c) {
  Statement* s = Prepared(kSetMeta);
  if (!s) return false;
  // Each counter becomes a name/value row of meta through the one statement, which each Run
  // resets; the names match those OpenForReading looks for.
  const std::pair<const char*, int64_t> values[] = {
      {"next_seq", static_cast<int64_t>(c.nextSeq)},
      {"next_thread", c.nextThread},
      {"store_size", c.storeSize},
      {"index_size", c.indexSize},
  };
  for (const auto& [name, value] : values)
    if (!s->Bind(1, std::string_view(name)).Bind(2, value).Run()) return false;
  return true;
}

}  // namespace mirt::import
