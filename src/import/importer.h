// mirt-import's work: reads the messages of the sources, threads them into
// topics and writes them into one forum: replacing its index and store, or
// adding only what the forum does not hold yet.
//
// Messages are parsed one at a time; what a topic's text needs of each is
// written at once to a spool file (nameless), and only the short header
// values and thread keys stay in memory. What a later import needs (each
// message's keys and place, the topics, how far each source was read) goes
// to the forum's database FORUM<n>.DB (import/forum_db.h).
//
// The layers, each in its file: mail_reader.h reads the sources (mbox and
// message files behind one sink), mime_message.h parses a message,
// topic_text.h makes its topic section, threading.h groups the messages,
// forum_writer.h writes the three files, forum_db.h is the import state and
// the only code that speaks SQL. This file plans and orchestrates.
//
// One commit for all three files, the archive's (marker FORUM<n>.COMMIT):
// - A full import (or a compaction) writes a new store, index and database
//   under temporary names and renames them in together.
// - An add appends the new topic texts to the store in place, past its old
//   end, where no line of the old index points; the marker is written
//   undecided first (with the store's old size), so that a failure, a kill or
//   a full disk before the commit cuts the store back to that size. The new
//   index and a changed copy of the database are staged files; the marker's
//   rename decides the change, and the renames follow.
// A reader therefore sees the old forum or the new one, and the database
// always describes the forum beside it.
//
// An add keeps every topic whose messages did not change where it is. A topic
// that gains messages is written anew at the end of the store and its line
// moves to the end of the index: the full-text search reads the store in
// index order and needs each topic's text between those of its neighbours.
// Its old bytes are then unused; an import that would leave more than half of
// the store unused rewrites the forum without them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "archive/message_text.h"
#include "import/topic_text.h"  // TopicAddress, for the importer's callers

namespace mirt {
class ForumReservation;
}

namespace mirt::import {

// How an import treats a forum that is already there.
enum class ImportMode {
  kReplace,  // write the forum anew from the sources
  kAdd,      // add what it does not hold; refused for a forum without a database
  kAuto,     // add when the forum has a database (mirt-import wrote it), else replace
};

struct ImportOptions {
  ImportMode mode = ImportMode::kReplace;
  // Rewrite the forum without unused store bytes (an add does so by itself
  // when more than half would be unused). With no sources: only that.
  bool compact = false;
  std::string folder = "./";  // the archive folder, ending in "/"
  int forum = 3;              // 1 to 3 or 5 to 99
  bool setName = false;       // write name to the forum-names file
  std::string name;           // Windows-1252
  // Address of a message's page; "{msgid}" stands for its Message-ID. Empty:
  // "mid:" addresses.
  std::string urlTemplate;
  std::vector<std::string> sources;
  // The largest topic text the reader shows, in bytes: longer threads are cut
  // into topics "(part 2)", "(part 3)"..., a longer message is skipped.
  uint64_t largestTopic = static_cast<uint64_t>(kLargestShownTopic);
  // The caller's reservation of forum in folder (ForumReservation), held
  // until after the import. Without one the import reserves the forum itself.
  ForumReservation* reservation = nullptr;
};

struct ImportSummary {
  uint64_t messages = 0;  // imported (new)
  uint64_t topics = 0;    // in the forum after the import
  bool added = false;     // an add, not a full import
  uint64_t held = 0;      // read, but the forum already held them (added only)
  uint64_t topicsAdded = 0, topicsUpdated = 0, topicsMerged = 0;  // added only
  bool compacted = false;  // the store was rewritten without unused bytes
  bool refused = false;    // --add for a forum that mirt-import did not write
  bool busy = false;       // another live import holds the forum (error says so)
  std::map<std::string, uint64_t> skipped;  // reason -> count
  uint64_t duplicates = 0;                  // left out: their Message-ID was read before
  bool written = false;                     // the archive files were replaced
  bool cancelled = false;                   // stopped on CancelRequested
  std::string error;                        // why nothing was written, when it was not
};

// The stages of an import, in their order. Reading and writing report their
// counts (Progress, Writing); the others are short, but not on years of mail.
enum class ImportStage {
  kListing,   // the files of the sources are listed
  kReading,   // the messages are read
  kGrouping,  // they are grouped into topics (for an add, with the forum's)
  kWriting,   // the topics are written
  kSaving,    // the database's indexes, the files flushed and renamed in
};

// Told about the import as it goes; the defaults do nothing.
class ImportReporter {
 public:
  virtual ~ImportReporter() = default;
  // A message left out: where it is (file, or mbox and byte offset) and why.
  virtual void Skipped(const std::string& location, const std::string& reason) {
    (void)location;
    (void)reason;
  }
  // Something worth knowing about a source that is no failure.
  virtual void Noted(const std::string& location, const std::string& what) {
    (void)location;
    (void)what;
  }
  // A message left out because one with the same Message-ID was read before
  // (counted in ImportSummary::duplicates, not in skipped).
  virtual void Duplicate(const std::string& location, const std::string& messageId) {
    (void)location;
    (void)messageId;
  }
  // When the next stage begins.
  virtual void Stage(ImportStage stage) { (void)stage; }
  // After each message and each file read.
  virtual void Progress(uint64_t messages, uint64_t bytesDone, uint64_t bytesTotal) {
    (void)messages;
    (void)bytesDone;
    (void)bytesTotal;
  }
  // While the forum is written: its topics and their text bytes written so
  // far, of all (for an add that rewrites the store, the kept topics too).
  virtual void Writing(uint64_t topicsDone, uint64_t topicsTotal, uint64_t bytesDone, uint64_t bytesTotal) {
    (void)topicsDone;
    (void)topicsTotal;
    (void)bytesDone;
    (void)bytesTotal;
  }
  // The import's cancellation flag, asked between messages and before the
  // commit, from the importing thread: true stops the import with the forum
  // as it was and no temporary file left.
  virtual bool CancelRequested() { return false; }
};

// Messages larger than this are skipped ("message too large"). Their header
// lines and MIME parts are bounded too (import/message_bounds.h).
inline constexpr uint64_t kMaxMessageBytes = uint64_t(512) << 20;

// Imports options.sources into forum options.forum of options.folder. True when
// the archive was written (a full import: at least one message imported), or
// when an add found nothing new; otherwise summary.error says why and the
// folder is unchanged. The forum must be reserved for this import (the
// caller's options.reservation, else one taken here): a forum that another
// live import holds is refused at once, before anything is read, with
// summary.busy set. A pending change of the forum is completed first. The
// import installs no signal handler: a program that wants Ctrl+C or SIGTERM
// to leave no temporary file installs TempFileCleanupOnSignals
// (archive/signal_cleanup.h) in its main; the way to stop an import from within
// the process is the reporter's CancelRequested.
bool RunImport(const ImportOptions& options, ImportReporter* reporter, ImportSummary& summary);

}  // namespace mirt::import
