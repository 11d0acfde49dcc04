// What mirt-import remembers of a forum it wrote, so that a later import adds
// only new mail: FORUM<n>.DB beside the forum, an SQLite database of the
// messages (dedup key, threading keys, where each one's text lies in the
// store), the topics (store position, thread, part) and how far each source
// was read. It changes only through the forum's commit: a copy is staged,
// changed and renamed in with the store and the index, so that it always
// agrees with them.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace mirt::import {

// One open database; statements are prepared once and reused.
class ForumDb {
 public:
  ForumDb() = default;
  ~ForumDb() { Close(); }
  ForumDb(const ForumDb&) = delete;
  ForumDb& operator=(const ForumDb&) = delete;

  // Opens path read-only (an existing database of ours, checked) or for
  // writing (a staged copy, or a new empty file that gets the tables). A
  // staged copy needs no journal of its own: a failed change discards it.
  bool OpenForReading(const std::string& path, std::string& error);
  bool OpenForWriting(const std::string& path, std::string& error);
  void Close();
  bool Exec(const char* sql);
  // The lookup indexes, made once a new database holds its rows (a no-op
  // for one that has them).
  bool MakeIndexes();
  sqlite3* handle() const { return db_; }
  std::string LastError() const;

  class Statement {
   public:
    Statement() = default;
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool Prepare(sqlite3* db, const char* sql);
    // Texts and blobs are not copied: they must stay until Run or Reset.
    Statement& Bind(int i, int64_t v);
    Statement& Bind(int i, std::string_view v);
    Statement& BindBlob(int i, const void* data, size_t n);
    // True while a row is there; Done() says whether the statement ended well.
    bool Step();
    bool Run();  // steps to the end; true when that went well
    void Reset();
    void Finalize();  // before the database closes
    int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
    std::string Text(int col) const;
    std::string_view Blob(int col) const;
    bool ok() const { return ok_; }

   private:
    sqlite3_stmt* stmt_ = nullptr;
    bool ok_ = true;
  };

 private:
  // Reads the database's application id into app; false, with error set and
  // the database closed, when it is another program's or another version's
  // (or new, 0, unless newAllowed).
  bool CheckOurs(const std::string& path, bool newAllowed, int64_t* app, std::string& error);

  sqlite3* db_ = nullptr;
};

}  // namespace mirt::import
