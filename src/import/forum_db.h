// The import state: what mirt-import remembers of a forum it wrote, so that a
// later import adds only new mail. FORUM<n>.DB beside the forum, an SQLite
// database of the messages (dedup key, threading keys, where each one's text
// lies in the store), the topics (store position, thread, part) and how far
// each source was read. This class is the only code that speaks SQL to it: it
// owns the schema, the statements and the one transaction of a change.
//
// It changes only through the forum's commit: a copy is staged, changed here
// and renamed in with the store and the index, so that it always agrees with
// them. A database is opened either to be read (the forum as it stands) or to
// be changed (the staged copy, or a new empty file that gets the tables).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "import/threading.h"

struct sqlite3;

namespace mirt::import {

// How far an mbox was read: its size then and a checksum of its last block,
// which tells a file that only grew from one written anew.
struct MboxMark {
  uint64_t size = 0;
  uint32_t tail = 0;
};

// The counters and the forum's file sizes kept with the rows.
struct ForumCounters {
  uint64_t nextSeq = 1;    // the input order number of the next new message
  int64_t nextThread = 1;  // the number of the next new thread
  int64_t storeSize = -1;  // the store's and the index's sizes the rows
  int64_t indexSize = -1;  // describe; -1 when the database does not say
};

// What an open database says of its forum as a whole.
struct HeldForum {
  ForumCounters counters;
  int64_t topics = 0;      // topics of the forum
  uint64_t usedBytes = 0;  // store bytes that topics take (the rest is unused)
};

// One topic (or part of a long thread) as the rows keep it.
struct TopicRow {
  int64_t id = 0;            // the row's id; given by AddTopic
  int64_t pos = 0, len = 0;  // its text in the store: 1-based position, bytes
  int64_t thread = 0;
  int64_t lead = 0;  // seq of the thread's first message
  int64_t part = 0;  // 1, 2, ... of a thread cut into parts
};

// One message as the rows keep it, besides its threading keys (whose time is
// the instant it was written, UTC seconds). The texts are views: on writing,
// of the caller's strings; on reading, valid only during the callback that
// receives them.
struct MessageRow {
  uint64_t seq = 0;  // input order across imports
  uint64_t key = 0;  // the dedup key: the Message-ID's hash, else the raw message's
  int64_t topic = 0;
  int64_t off = 0;     // where its section begins in the topic's text
  uint64_t bytes = 0;  // its section's length
  std::string_view address, subject, author, date;  // date: on the reader's clock of its import
  int zoneMinutes = 0;  // the sender's offset east of UTC; written, not read back
};

class ForumDb {
 public:
  ForumDb();
  ~ForumDb();
  ForumDb(const ForumDb&) = delete;
  ForumDb& operator=(const ForumDb&) = delete;

  // Opens path read-only, an existing database of ours (checked; one of an
  // older version too), and reads what it says of the forum. False, with
  // error set, when it cannot be read.
  bool OpenForReading(const std::string& path, HeldForum& held, std::string& error);

  // Opens path for a change (a staged copy, or a new empty file that gets the
  // tables) and begins it; Commit ends it. A staged copy of an older version
  // is brought up to this one first. A staged copy needs no journal of its
  // own: a failed change discards the file.
  bool OpenForWriting(const std::string& path, std::string& error);
  // Makes the lookup indexes (once a new database holds its rows: one sort
  // each instead of an insert at a random place for every row) and commits.
  bool Commit();
  // Closes the database, its statements first; also when the change is given up.
  void Close();
  // The database's last error, for messages (after a false return).
  std::string LastError() const;

  // --- What the forum holds (read) ---
  // Whether a message with this dedup key is in the forum.
  bool HoldsMessage(uint64_t key);
  // Whether a message file of this name was read before.
  bool HoldsFile(const std::string& name);
  // How far the mbox at path was read; false when it never was.
  bool MboxMarkOf(const std::string& path, MboxMark& mark);
  // Whether an import was given the source at path (its real path): an mbox,
  // a folder or a message file.
  bool HoldsSource(const std::string& path);

  // The topics that hold the message whose Message-ID hashes to id, the
  // messages that name id as a parent, or the messages with this subject key,
  // each passed to topic. 1 found, 0 none, -1 the database failed.
  int TopicsOfMessageId(uint64_t id, const std::function<void(int64_t)>& topic);
  int TopicsOfRepliesTo(uint64_t id, const std::function<void(int64_t)>& topic);
  int TopicsOfSubject(uint64_t subjectKey, const std::function<void(int64_t)>& topic);
  // The thread of a topic: 1 found, 0 no such topic, -1 the query failed
  // (LastError says why).
  int ThreadOfTopic(int64_t topic, int64_t& thread);
  // Each topic of a thread, each message of a topic in text order; false when
  // the database failed.
  bool TopicsOfThread(int64_t thread, const std::function<void(const TopicRow&)>& each);
  bool MessagesOfTopic(int64_t topic, const std::function<void(const MessageRow&, ThreadInput&)>& each);

  // --- A change (written) ---
  bool DropTopic(int64_t id);
  // The topic at store position from now lies at to.
  bool MoveTopic(int64_t from, int64_t to);
  // Adds a topic; sets topic.id.
  bool AddTopic(TopicRow& topic);
  // A new message; thread.parents are stored with it, thread.id tells
  // whether its key is its Message-ID's hash.
  bool AddMessage(const MessageRow& message, const ThreadInput& thread);
  // A parent that the forum lacks, named by message seq: when it arrives,
  // seq's topic joins its thread.
  bool AddMissingParent(uint64_t parent, uint64_t seq);
  // A held message that now lies in topic at off.
  bool MoveMessage(uint64_t seq, int64_t topic, int64_t off);
  bool SetMboxMark(const std::string& path, const MboxMark& mark);
  bool AddFile(const std::string& name);
  bool AddSource(const std::string& path);
  bool SaveCounters(const ForumCounters& counters);

 private:
  class Statement;
  enum Query : int;
  // The statement of query, prepared on first use; nullptr when it cannot be.
  Statement* Prepared(Query query);
  int CollectTopics(Query query, uint64_t value, const std::function<void(int64_t)>& topic);
  bool Exec(const char* sql);
  // Whether the open database is ours and of this version or an older one
  // (app: its application id, 0 for a new one, allowed when newAllowed;
  // version: its schema version). False, with error set and the database
  // closed, when it is not.
  bool CheckOurs(const std::string& path, bool newAllowed, int64_t* app, int64_t* version, std::string& error);

  sqlite3* db_ = nullptr;
  std::unique_ptr<std::unique_ptr<Statement>[]> statements_;  // by Query
};

}  // namespace mirt::import
