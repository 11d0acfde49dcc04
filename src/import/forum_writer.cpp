#include "import/forum_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "archive/forum_files.h"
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

  bool Write() {
    uint64_t topicsWritten = 0;
    const std::string marker = in_.folder + ForumMarkerName(in_.forum);

    FileError error;
    StagedFile indexFile, dbFile, storeStaged;
    AppendedFile storeAppended;
    if (!indexFile.Open(in_.indexPath, &error) || !dbFile.Open(in_.dbPath, &error))
      return Fail("cannot write " + DescribeFileError(error));
    if (in_.rewrite ? !storeStaged.Open(in_.storePath, &error) : !storeAppended.Open(marker, in_.storePath, &error))
      return Fail("cannot write " + DescribeFileError(error));
    // The database: a copy of the one the forum has, or a new one.
    if (in_.adding) {
      const int from = OpenForReading(in_.dbPath);
      if (from < 0) return Fail("cannot read " + in_.dbPath + ": " + std::strerror(errno));
      std::string chunk(size_t(1) << 20, '\0');
      bool ok = true;
      for (int64_t at = 0;; at += static_cast<int64_t>(chunk.size())) {
        const size_t got = ReadFullyAt(from, chunk.data(), chunk.size(), at);
        if (got && !dbFile.Write(std::string_view(chunk.data(), got), &error)) ok = false;
        if (!ok || got < chunk.size()) break;
      }
      ::close(from);
      if (!ok) return Fail("cannot write " + DescribeFileError(error));
    }
    ForumDb db;
    std::string dbError;
    if (!db.OpenForWriting(dbFile.tempPath(), dbError)) return Fail("cannot write " + in_.dbPath + ": " + dbError);
    auto dbFail = [&]() { return Fail("cannot write " + in_.dbPath + ": " + db.LastError()); };

    OutFile store, index;
    if (in_.rewrite)
      store.Stage(&storeStaged);
    else
      store.Append(&storeAppended);
    index.Stage(&indexFile);
    uint64_t lines = 0;
    // The forum's lines that stay, in their order; a in_.rewrite moves their texts.
    if (in_.adding) {
      std::set<int64_t> gonePos;
      for (const OldTopic& o : oldTopics_)
        if (!o.kept) gonePos.insert(o.pos);
      for (const OldTopic& o : oldTopics_)
        if (!o.kept && !db.DropTopic(o.id)) return dbFail();
      const std::string old = ReadWholeFile(in_.indexPath);
      std::string text;
      size_t start = 0;
      if (!in_.rewrite && gonePos.empty()) {  // every line stays as it is
        const size_t end = old.rfind('\n');
        if (end != std::string::npos) {
          index.Write(std::string_view(old.data(), end + 1));
          lines = static_cast<uint64_t>(std::count(old.begin(), old.begin() + static_cast<long>(end) + 1, '\n'));
        }
        start = old.size();
      }
      for (size_t lf = old.find('\n', start); lf != std::string::npos; start = lf + 1, lf = old.find('\n', start)) {
        const std::string_view line(old.data() + start, lf - start);
        const int64_t pos = RecordPosition(line);
        if (gonePos.count(pos)) continue;
        if (in_.rewrite || !gonePos.empty()) {
          const int64_t len = RecordLength(line);
          const int64_t newPos = in_.rewrite ? static_cast<int64_t>(store.size()) + 1 : pos;
          if (in_.rewrite) {
            text.resize(static_cast<size_t>(len));
            if (ReadFullyAt(in_.storeFd, text.data(), text.size(), pos - 1) != text.size())
              return Fail("cannot read " + in_.storePath + " back");
            store.Write(text);
            if (newPos != pos && !db.MoveTopic(pos, newPos)) return dbFail();
          }
          index.Write(std::string(FieldOf(line, 1)) + "\t" + std::string(FieldOf(line, 2)) + "\t" +
                      std::string(FieldOf(line, 3)) + "\t" + std::to_string(lines) + "\t" + std::to_string(newPos) +
                      "\t" + std::to_string(len) + "\n");
        } else {
          index.Write(std::string_view(old.data() + start, lf - start + 1));
        }
        ++lines;
        if (lines % 4096 == 0 && Stopped()) return Cancelled();
        reporter_.Writing(++topicsWritten, in_.topicsToWrite, store.size(), in_.bytesToWrite);
        if (!store.ok()) return Fail("cannot write " + DescribeFileError(store.error()));
        if (!index.ok()) return Fail("cannot write " + DescribeFileError(index.error()));
      }
    }
    const uint64_t base = in_.rewrite ? 0 : static_cast<uint64_t>(in_.oldStoreSize);
    std::string text, section;
    for (size_t t = 0; t < topics_.size(); ++t) {
      if (t % 256 == 0 && Stopped()) return Cancelled();
      const TopicPart& part = topics_[t].part;
      const Kept& first = messages_[part.messages[0]];
      const uint64_t pos = base + store.size() + 1;
      text = "Topic: " + first.address + "\n\n";
      TopicRow row;
      row.pos = static_cast<int64_t>(pos);
      row.len = static_cast<int64_t>(topics_[t].textBytes);
      row.thread = topics_[t].thread;
      row.lead = static_cast<int64_t>(messages_[part.lead].seq);
      row.part = static_cast<int64_t>(part.part);
      if (!db.AddTopic(row)) return dbFail();
      const int64_t topicId = row.id;
      for (size_t k = 0; k < part.messages.size(); ++k) {
        const uint32_t mi = part.messages[k];
        const Kept& m = messages_[mi];
        if (k > 0) text += kReplyJoin;
        const int64_t off = static_cast<int64_t>(text.size());
        if (!ReadSection(m, section)) return Fail("cannot read the work file back");
        text += section;
        if (m.held) {
          if (!db.MoveMessage(m.seq, topicId, off)) return dbFail();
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
        if (!db.AddMessage(message, in)) return dbFail();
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
          if (!db.AddMissingParent(p, m.seq)) return dbFail();
        }
      }
      if (text.size() != topics_[t].textBytes) return Fail("a topic's text came back with another length");
      store.Write(text);
      index.Write(PartSubject(part) + "\t" + first.author + "\t" + first.date + "\t" + std::to_string(lines++) + "\t" +
                  std::to_string(pos) + "\t" + std::to_string(text.size()) + "\n");
      if (!store.ok()) return Fail("cannot write " + DescribeFileError(store.error()));
      if (!index.ok()) return Fail("cannot write " + DescribeFileError(index.error()));
      reporter_.Writing(++topicsWritten, in_.topicsToWrite, store.size(), in_.bytesToWrite);
    }
    reporter_.Stage(ImportStage::kSaving);
    if (!store.Flush() || !(in_.rewrite ? storeStaged.Finish(&error) : storeAppended.Finish(&error)))
      return Fail("cannot write " + DescribeFileError(store.ok() ? error : store.error()));
    if (!index.Flush() || !indexFile.Finish(&error))
      return Fail("cannot write " + DescribeFileError(index.ok() ? error : index.error()));
    // Where each source was read up to, the counters, and the files' sizes
    // the database describes.
    for (const auto& [path, mark] : (*in_.mboxes))
      if (!db.SetMboxMark(path, mark)) return dbFail();
    for (const std::string& name : (*in_.files))
      if (!db.AddFile(name)) return dbFail();
    ForumCounters counters;
    counters.nextSeq = in_.nextSeq;
    counters.nextThread = in_.nextThread;
    counters.storeSize = static_cast<int64_t>(base + store.size());
    counters.indexSize = static_cast<int64_t>(index.size());
    if (!db.SaveCounters(counters)) return dbFail();
    // The database's own commit, into the staged copy.
    if (!FileStepAllowed(FileStep::kWrite, dbFile.tempPath())) {
      const int code = errno;
      return Fail("cannot write " + DescribeFileError(FileError{in_.dbPath, code}));
    }
    if (!db.Commit()) return dbFail();
    db.Close();
    if (!dbFile.Finish(&error)) return Fail("cannot write " + DescribeFileError(error));
    // The last moment a cancel can keep the old forum; the staged files go
    // with their owners, and the store is cut back.
    if (Stopped()) return Cancelled();
    std::vector<StagedFile*> staged = {&indexFile, &dbFile};
    if (in_.rewrite) staged.insert(staged.begin(), &storeStaged);
    if (!CommitStagedFiles(marker, staged, &error, in_.rewrite ? nullptr : &storeAppended))
      return Fail("cannot replace the archive files: " + DescribeFileError(error));
    summary_.topics = lines;
    summary_.written = true;
    return true;
  }


 private:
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
};

}  // namespace

bool WriteForum(const ForumWrite& write, ImportReporter& reporter, const std::function<bool()>& stopped,
                ImportSummary& summary) {
  return ForumWriter(write, reporter, stopped, summary).Write();
}

}  // namespace mirt::import
