#include "import/forum_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "archive/appended_file.h"
#include "archive/file_commit.h"
#include "archive/file_error.h"
#include "archive/file_io.h"
#include "archive/file_step_hook.h"
#include "archive/forum_numbers.h"
#include "archive/forum_names.h"
#include "archive/topic_record.h"
#include "import/out_file.h"
#include "import/topic_text.h"

namespace mirt::import {

namespace {

class ForumWriter {
 public:
  ForumWriter(const ForumWrite& write, ImportReporter& reporter, const std::function<bool()>& stopped,
              ImportSummary& summary)
      : in_(write), reporter_(reporter), stopped_(stopped), summary_(summary) {}

  // The steps, in their order; each false with summary_.error set.
  bool Write() { return Open() && KeepOldLines() && WriteTopics() && Save() && Commit(); }

 private:
  // Stages the files (the store appended to on an add that keeps it) and
  // opens the import state's copy for the change.
  bool Open() {
    if (!indexFile_.Open(in_.indexPath, &error_) || !dbFile_.Open(in_.dbPath, &error_))
      return Fail("cannot write " + DescribeFileError(error_));
    if (in_.rewrite ? !storeStaged_.Open(in_.storePath, &error_)
                    : !storeAppended_.Open(marker_, in_.storePath, &error_))
      return Fail("cannot write " + DescribeFileError(error_));
    // The database: a copy of the one the forum has, or a new one.
    if (in_.adding) {
      const int from = OpenForReading(in_.dbPath);
      if (from < 0) return Fail("cannot read " + in_.dbPath + ": " + std::strerror(errno));
      std::string chunk(size_t(1) << 20, '\0');
      bool ok = true;
      for (int64_t at = 0;; at += static_cast<int64_t>(chunk.size())) {
        const size_t got = ReadFullyAt(from, chunk.data(), chunk.size(), at);
        if (got && !dbFile_.Write(std::string_view(chunk.data(), got), &error_)) ok = false;
        if (!ok || got < chunk.size()) break;
      }
      ::close(from);
      if (!ok) return Fail("cannot write " + DescribeFileError(error_));
    }
    std::string dbError;
    if (!db_.OpenForWriting(dbFile_.tempPath(), dbError)) return Fail("cannot write " + in_.dbPath + ": " + dbError);
    if (in_.rewrite)
      store_.Stage(&storeStaged_);
    else
      store_.Append(&storeAppended_);
    index_.Stage(&indexFile_);
    return true;
  }

  // The forum's lines that stay, in their order; a rewrite moves their texts.
  bool KeepOldLines() {
    if (in_.adding) {
      std::set<int64_t> gonePos;
      for (const OldTopic& o : oldTopics_)
        if (!o.kept) gonePos.insert(o.pos);
      for (const OldTopic& o : oldTopics_)
        if (!o.kept && !db_.DropTopic(o.id)) return dbFail();
      const std::string old = ReadWholeFile(in_.indexPath);
      std::string text;
      size_t start = 0;
      if (!in_.rewrite && gonePos.empty()) {  // every line stays as it is
        const size_t end = old.rfind('\n');
        if (end != std::string::npos) {
          index_.Write(std::string_view(old.data(), end + 1));
          lines_ = static_cast<uint64_t>(std::count(old.begin(), old.begin() + static_cast<long>(end) + 1, '\n'));
        }
        start = old.size();
      }
      for (size_t lf = old.find('\n', start); lf != std::string::npos; start = lf + 1, lf = old.find('\n', start)) {
        const std::string_view line(old.data() + start, lf - start);
        const int64_t pos = RecordPosition(line);
        if (gonePos.count(pos)) continue;
        if (in_.rewrite || !gonePos.empty()) {
          const int64_t len = RecordLength(line);
          const int64_t newPos = in_.rewrite ? static_cast<int64_t>(store_.size()) + 1 : pos;
          if (in_.rewrite) {
            text.resize(static_cast<size_t>(len));
            if (ReadFullyAt(in_.storeFd, text.data(), text.size(), pos - 1) != text.size())
              return Fail("cannot read " + in_.storePath + " back");
            store_.Write(text);
            if (newPos != pos && !db_.MoveTopic(pos, newPos)) return dbFail();
          }
          index_.Write(std::string(FieldOf(line, 1)) + "\t" + std::string(FieldOf(line, 2)) + "\t" +
                       std::string(FieldOf(line, 3)) + "\t" + std::to_string(lines_) + "\t" + std::to_string(newPos) +
                       "\t" + std::to_string(len) + "\n");
        } else {
          index_.Write(std::string_view(old.data() + start, lf - start + 1));
        }
        ++lines_;
        if (lines_ % 4096 == 0 && Stopped()) return Cancelled();
        reporter_.Writing(++topicsWritten_, in_.topicsToWrite, store_.size(), in_.bytesToWrite);
        if (!store_.ok()) return Fail("cannot write " + DescribeFileError(store_.error()));
        if (!index_.ok()) return Fail("cannot write " + DescribeFileError(index_.error()));
      }
    }
    return true;
  }

  // The planned topics, their texts after the store's end (base bytes in).
  bool WriteTopics() {
    std::string text, section;
    for (size_t t = 0; t < topics_.size(); ++t) {
      if (t % 256 == 0 && Stopped()) return Cancelled();
      const TopicPart& part = topics_[t].part;
      const Kept& first = messages_[part.messages[0]];
      const uint64_t pos = base_ + store_.size() + 1;
      text = "Topic: " + first.address + "\n\n";
      TopicRow row;
      row.pos = static_cast<int64_t>(pos);
      row.len = static_cast<int64_t>(topics_[t].textBytes);
      row.thread = topics_[t].thread;
      row.lead = static_cast<int64_t>(messages_[part.lead].seq);
      row.part = static_cast<int64_t>(part.part);
      if (!db_.AddTopic(row)) return dbFail();
      const int64_t topicId = row.id;
      for (size_t k = 0; k < part.messages.size(); ++k) {
        const uint32_t mi = part.messages[k];
        const Kept& m = messages_[mi];
        if (k > 0) text += kReplyJoin;
        const int64_t off = static_cast<int64_t>(text.size());
        if (!ReadSection(m, section)) return Fail("cannot read the work file back");
        text += section;
        if (m.held) {
          if (!db_.MoveMessage(m.seq, topicId, off)) return dbFail();
          continue;
        }
        const ThreadInput& in = threads_[mi];
        MessageRow message;
        message.seq = m.seq;
        message.key = m.key;
        message.topic = topicId;
        message.off = off;
        message.bytes = m.sectionBytes;
        message.address = m.address;
        message.subject = m.subject;
        message.author = m.author;
        message.date = m.date;
        message.zoneMinutes = m.zoneMinutes;
        if (!db_.AddMessage(message, in)) return dbFail();
        // Only references to messages the forum lacks are looked up later
        // (when such a message arrives, its replies join it); a parent that
        // is there has its reply in its thread already. In-Reply-To mostly
        // repeats the last reference: each parent once.
        for (size_t i = 0; i < in.parents.size(); ++i) {
          const uint64_t p = in.parents[i];
          if (seenIds_.count(p) || heldParents_.count(p) ||
              std::find(in.parents.begin(), in.parents.begin() + static_cast<long>(i), p) !=
                  in.parents.begin() + static_cast<long>(i))
            continue;
          if (!db_.AddMissingParent(p, m.seq)) return dbFail();
        }
      }
      if (text.size() != topics_[t].textBytes) return Fail("a topic's text came back with another length");
      store_.Write(text);
      index_.Write(PartSubject(part) + "\t" + first.author + "\t" + first.date + "\t" + std::to_string(lines_++) +
                   "\t" + std::to_string(pos) + "\t" + std::to_string(text.size()) + "\n");
      if (!store_.ok()) return Fail("cannot write " + DescribeFileError(store_.error()));
      if (!index_.ok()) return Fail("cannot write " + DescribeFileError(index_.error()));
      reporter_.Writing(++topicsWritten_, in_.topicsToWrite, store_.size(), in_.bytesToWrite);
    }
    return true;
  }

  // Finishes the store and the index, and writes into the import state how
  // far each source was read, the counters and the files' sizes it describes.
  bool Save() {
    reporter_.Stage(ImportStage::kSaving);
    if (!store_.Flush() || !(in_.rewrite ? storeStaged_.Finish(&error_) : storeAppended_.Finish(&error_)))
      return Fail("cannot write " + DescribeFileError(store_.ok() ? error_ : store_.error()));
    if (!index_.Flush() || !indexFile_.Finish(&error_))
      return Fail("cannot write " + DescribeFileError(index_.ok() ? error_ : index_.error()));
    for (const auto& [path, mark] : (*in_.mboxes))
      if (!db_.SetMboxMark(path, mark)) return dbFail();
    for (const std::string& name : (*in_.files))
      if (!db_.AddFile(name)) return dbFail();
    if (in_.sources)
      for (const std::string& path : (*in_.sources))
        if (!db_.AddSource(path)) return dbFail();
    ForumCounters counters;
    counters.nextSeq = in_.nextSeq;
    counters.nextThread = in_.nextThread;
    counters.storeSize = static_cast<int64_t>(base_ + store_.size());
    counters.indexSize = static_cast<int64_t>(index_.size());
    if (!db_.SaveCounters(counters)) return dbFail();
    // The database's own commit, into the staged copy.
    if (!FileStepAllowed(FileStep::kWrite, dbFile_.tempPath())) {
      const int code = errno;
      return Fail("cannot write " + DescribeFileError(FileError{in_.dbPath, code}));
    }
    if (!db_.Commit()) return dbFail();
    db_.Close();
    if (!dbFile_.Finish(&error_)) return Fail("cannot write " + DescribeFileError(error_));
    return true;
  }

  // Renames the staged files in together, behind the marker.
  bool Commit() {
    // The last moment a cancel can keep the old forum; the staged files go
    // with their owners, and the store is cut back.
    if (Stopped()) return Cancelled();
    std::vector<StagedFile*> staged = {&indexFile_, &dbFile_};
    if (in_.rewrite) staged.insert(staged.begin(), &storeStaged_);
    if (!CommitStagedFiles(marker_, staged, &error_, in_.rewrite ? nullptr : &storeAppended_))
      return Fail("cannot replace the archive files: " + DescribeFileError(error_));
    summary_.topics = lines_;
    summary_.written = true;
    return true;
  }

  bool dbFail() { return Fail("cannot write " + in_.dbPath + ": " + db_.LastError()); }
  bool Fail(const std::string& why) {
    summary_.error = why;
    return false;
  }
  bool Stopped() { return stopped_(); }
  bool Cancelled() {
    summary_.cancelled = true;
    return Fail("the import was cancelled");
  }

  std::string PartSubject(const TopicPart& p) const {
    const std::string& subject = messages_[p.lead].subject;
    return p.part == 1 ? subject : subject + " (part " + std::to_string(p.part) + ")";
  }

  // Reads a message's section: from the spool, or from the store when held.
  bool ReadSection(const Kept& m, std::string& section) {
    section.resize(m.sectionBytes);
    const int fd = m.held ? in_.storeFd : in_.spoolFd;
    return ReadFullyAt(fd, section.data(), section.size(), static_cast<int64_t>(m.at)) == section.size();
  }

  const ForumWrite& in_;
  const std::vector<Kept>& messages_ = *in_.messages;
  const std::vector<ThreadInput>& threads_ = *in_.threads;
  const std::vector<OldTopic>& oldTopics_ = *in_.oldTopics;
  const std::vector<NewTopic>& topics_ = *in_.topics;
  const std::unordered_set<uint64_t>& seenIds_ = *in_.seenIds;
  const std::unordered_set<uint64_t>& heldParents_ = *in_.heldParents;
  ImportReporter& reporter_;
  const std::function<bool()>& stopped_;
  ImportSummary& summary_;

  const std::string marker_ = in_.folder + ForumMarkerName(in_.forum);
  // Where the new texts go in the store: after its old end, unless rewritten.
  const uint64_t base_ = in_.rewrite ? 0 : static_cast<uint64_t>(in_.oldStoreSize);
  FileError error_;  // of the last file step that failed
  // Declared before what writes into them: they go last, removing what a
  // failed write staged and cutting the appended store back.
  StagedFile indexFile_, dbFile_, storeStaged_;
  AppendedFile storeAppended_;
  ForumDb db_;  // the staged copy of the import state
  OutFile store_, index_;
  uint64_t lines_ = 0;          // of the new index so far
  uint64_t topicsWritten_ = 0;  // for the progress
};

}  // namespace

bool WriteForum(const ForumWrite& write, ImportReporter& reporter, const std::function<bool()>& stopped,
                ImportSummary& summary) {
  return ForumWriter(write, reporter, stopped, summary).Write();
}

}  // namespace mirt::import
