#include "import/forum_db.h"


namespace mirt::import {

namespace {

constexpr int kApplicationId = 0x4D495254;  // "MIRT"
constexpr int kSchemaVersion = 1;

// messages.flags: bit 0 a reply subject, bit 1 dated, bit 2 key is the
// Message-ID's hash (else a hash of the raw message, for messages without one).
const char kSchema[] =
    "CREATE TABLE meta(name TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE messages(seq INTEGER PRIMARY KEY, key INTEGER NOT NULL, subject_key INTEGER NOT NULL,"
    " flags INTEGER NOT NULL, time INTEGER NOT NULL, parents BLOB, topic INTEGER NOT NULL, off INTEGER NOT NULL,"
    " bytes INTEGER NOT NULL, address TEXT NOT NULL, subject TEXT NOT NULL, author TEXT NOT NULL, date TEXT NOT NULL);"
    "CREATE TABLE refs(parent INTEGER NOT NULL, seq INTEGER NOT NULL);"
    "CREATE TABLE topics(id INTEGER PRIMARY KEY, pos INTEGER NOT NULL, len INTEGER NOT NULL,"
    " thread INTEGER NOT NULL, lead INTEGER NOT NULL, part INTEGER NOT NULL);"
    "CREATE TABLE mboxes(path TEXT PRIMARY KEY, size INTEGER NOT NULL, tail INTEGER NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE files(name TEXT PRIMARY KEY) WITHOUT ROWID;"
    "INSERT INTO meta VALUES('next_seq', 1), ('next_thread', 1);";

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

bool ForumDb::MakeIndexes() { return Exec(kIndexes); }

std::string ForumDb::LastError() const { return db_ ? sqlite3_errmsg(db_) : "no database"; }

bool ForumDb::Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

void ForumDb::Close() {
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

bool ForumDb::OpenForReading(const std::string& path, std::string& error) {
  Close();
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    error = path + ": " + LastError();
    Close();
    return false;
  }
  int64_t app = 0;
  return CheckOurs(path, false, &app, error);
}

bool ForumDb::CheckOurs(const std::string& path, bool newAllowed, int64_t* app, std::string& error) {
  Statement s;
  *app = 0;
  if (s.Prepare(db_, "PRAGMA application_id") && s.Step()) *app = s.Int(0);
  if (*app == 0 && newAllowed) return true;
  Statement v;
  int64_t version = 0;
  if (v.Prepare(db_, "PRAGMA user_version") && v.Step()) version = v.Int(0);
  if (*app != kApplicationId || version != kSchemaVersion) {
    error = path + ": not a forum database of this version of mirt-import";
    Close();
    return false;
  }
  return true;
}

bool ForumDb::OpenForWriting(const std::string& path, std::string& error) {
  Close();
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    error = path + ": " + LastError();
    Close();
    return false;
  }
  // The file is a staged copy: no journal, no syncs (the commit flushes it).
  if (!Exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;"
            "PRAGMA cache_size=-65536; PRAGMA temp_store=MEMORY")) {
    error = path + ": " + LastError();
    Close();
    return false;
  }
  int64_t app = 0;
  if (!CheckOurs(path, true, &app, error)) return false;
  if (app == 0) {
    const std::string create = std::string(kSchema) + "PRAGMA application_id=" + std::to_string(kApplicationId) +
                               "; PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";";
    if (!Exec("BEGIN") || !Exec(create.c_str()) || !Exec("COMMIT")) {
      error = path + ": " + LastError();
      Close();
      return false;
    }
  }
  return true;
}

ForumDb::Statement::~Statement() { Finalize(); }

void ForumDb::Statement::Finalize() {
  if (stmt_) sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  ok_ = false;
}

bool ForumDb::Statement::Prepare(sqlite3* db, const char* sql) {
  if (stmt_) sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  ok_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) == SQLITE_OK;
  return ok_;
}

ForumDb::Statement& ForumDb::Statement::Bind(int i, int64_t v) {
  ok_ = ok_ && sqlite3_bind_int64(stmt_, i, v) == SQLITE_OK;
  return *this;
}

ForumDb::Statement& ForumDb::Statement::Bind(int i, std::string_view v) {
  ok_ = ok_ && sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_STATIC) == SQLITE_OK;
  return *this;
}

ForumDb::Statement& ForumDb::Statement::BindBlob(int i, const void* data, size_t n) {
  ok_ = ok_ && sqlite3_bind_blob(stmt_, i, n ? data : "", static_cast<int>(n), SQLITE_STATIC) == SQLITE_OK;
  return *this;
}

bool ForumDb::Statement::Step() {
  if (!ok_) return false;
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  ok_ = rc == SQLITE_DONE;
  return false;
}

bool ForumDb::Statement::Run() {
  while (Step()) {
  }
  const bool good = ok_;
  Reset();
  return good;
}

void ForumDb::Statement::Reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  ok_ = stmt_ != nullptr;
}

std::string ForumDb::Statement::Text(int col) const {
  const unsigned char* t = sqlite3_column_text(stmt_, col);
  return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(stmt_, col)))
           : std::string();
}

std::string_view ForumDb::Statement::Blob(int col) const {
  const void* b = sqlite3_column_blob(stmt_, col);
  return b ? std::string_view(static_cast<const char*>(b), static_cast<size_t>(sqlite3_column_bytes(stmt_, col)))
           : std::string_view();
}

}  // namespace mirt::import
