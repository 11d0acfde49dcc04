#include "import/importer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <new>
#include <numeric>
#include <set>
#include <unordered_set>

#include "archive/appended_file.h"
#include "archive/crc32c.h"
#include "archive/file_commit.h"
#include "archive/file_error.h"
#include "archive/file_io.h"
#include "archive/file_step_hook.h"
#include "archive/forum_names.h"
#include "archive/forum_numbers.h"
#include "archive/forum_preparation.h"
#include "archive/forum_reservation.h"
#include "import/forum_db.h"
#include "import/forum_writer.h"
#include "import/source_forum.h"
#include "import/mail_reader.h"
#include "import/mail_source.h"
#include "import/mail_text.h"
#include "import/mime_message.h"
#include "import/out_file.h"
#include "import/threading.h"
#include "import/topic_plan.h"
#include "import/topic_text.h"

namespace mirt::import {

namespace {

const char kNoMemory[] = "not enough memory";

std::string ByteCount(uint64_t bytes) {
  if (bytes % (uint64_t(1) << 20) == 0) return std::to_string(bytes >> 20) + " MB";
  return std::to_string(bytes) + " bytes";
}

class Importer : private MailSink {
 public:
  Importer(const ImportOptions& options, bool adding, ImportReporter* reporter, ImportSummary& summary)
      : options_(options),
        adding_(adding),
        reporter_(reporter ? reporter : &silent_),
        summary_(summary),
        reader_(adding ? &held_ : nullptr, *this) {}
  ~Importer() {
    if (storeFd_ >= 0) ::close(storeFd_);
  }

  bool Run() {
    const int n = options_.forum;
    dbPath_ = ArchiveFilePath(options_.folder, DatabaseFileName(n));
    storePath_ = ArchiveFilePath(options_.folder, StoreFileName(n));
    indexPath_ = ArchiveFilePath(options_.folder, IndexFileName(n));
    summary_.added = adding_;
    if (adding_ && !OpenHeld()) return false;
    reporter_->Stage(ImportStage::kListing);
    std::vector<MailFile> files;
    std::vector<SourceNote> notes;
    std::string error;
    if (!ListMailFiles(options_.sources, files, error, &notes)) return Fail(error);
    for (const SourceNote& note : notes) reporter_->Noted(note.path, note.what);
    for (const MailFile& f : files)
      if (f.given && !MailReader::Acceptable(f, error)) return Fail(error);
    for (const MailFile& f : files) bytesTotal_ += f.size;
    if (!OpenSpool()) return Fail("cannot write in " + options_.folder + ": " + std::strerror(errno));
    reporter_->Stage(ImportStage::kReading);
    for (const MailFile& f : files) {
      if (Stopped()) return Cancelled();
      reader_.Read(f);
      if (Stopped()) return Cancelled();
      bytesBefore_ += f.size;
      bytesDone_ = bytesBefore_;
      // Files read before (an add) hold no message to report.
      reporter_->Progress(summary_.messages, bytesDone_, bytesTotal_);
    }
    if (Stopped()) return Cancelled();
    if (!spool_.Flush()) return SpoolFailed();
    if (!adding_ && kept_.empty()) return Fail("no message could be imported");
    // Nothing new, nothing to compact and every source where it was: the
    // forum is up to date.
    if (adding_ && kept_.empty() && !options_.compact) {
      // Mail was read but none of it could be taken: as in a full import.
      if (!summary_.skipped.empty() && summary_.held == 0) return Fail("no message could be imported");
      if (!reader_.moved()) {
        summary_.topics = static_cast<uint64_t>(oldTopicCount_);
        if (options_.setName && !WriteForumName(options_.folder, options_.forum, options_.name))
          return Fail("the forum name could not be written (" + std::string(kForumNamesFileName) + ")");
        return true;
      }
    }
    return Write();
  }

 private:
  bool Fail(const std::string& why) {
    summary_.error = why;
    return false;
  }

  // Whether the reporter asked to stop; once it has, the import stops.
  bool Stopped() override {
    if (!cancelled_ && reporter_->CancelRequested()) cancelled_ = true;
    return cancelled_;
  }
  bool Cancelled() {
    summary_.cancelled = true;
    return Fail("the import was cancelled");
  }

  // The database of the forum as it stands, read for what it holds.
  bool OpenHeld() {
    std::string error;
    HeldForum held;
    if (!held_.OpenForReading(dbPath_, held, error)) return Fail(error);
    nextSeq_ = held.counters.nextSeq;
    nextThread_ = held.counters.nextThread;
    oldTopicCount_ = held.topics;
    oldUsed_ = held.usedBytes;
    // A forum changed behind the database's back (another program, a copy
    // from elsewhere) cannot be added to: the places it knows are not there.
    oldStoreSize_ = FileSizeOf(storePath_);
    if (held.counters.storeSize != oldStoreSize_ || held.counters.indexSize != FileSizeOf(indexPath_))
      return Fail(DatabaseFileName(options_.forum) +
                  " does not describe the forum's files (were they changed by another program?): import again "
                  "with --replace");
    return true;
  }

  bool OpenSpool() {
    // A file without a name is never left behind, however the process ends.
    int fd = ::open(options_.folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
      std::string name = options_.folder + ".mirt-import-XXXXXX";
      fd = ::mkstemp(name.data());
      if (fd >= 0) ::unlink(name.c_str());
    }
    return fd >= 0 && spool_.Open(fd);
  }

  void Skip(const std::string& location, const std::string& reason) override {
    ++summary_.skipped[reason];
    reporter_->Skipped(location, reason);
  }

  void Noted(const std::string& location, const std::string& what) override { reporter_->Noted(location, what); }

  void Read(uint64_t bytes) override { bytesDone_ = bytesBefore_ + bytes; }

  // folder: the Maildir++ sub-folder it came from, shown in its header lines.
  bool Message(std::string_view raw, const std::string& location, bool fromMbox, std::string_view separator,
               const std::string& folder, int64_t fileTime) override {
    reporter_->Progress(summary_.messages, bytesDone_, bytesTotal_);
    if (raw.size() > kMaxMessageBytes) {
      Skip(location, "message too large");
      return false;
    }
    // Memory for one message's parts may run out: then that message is
    // skipped. Nothing of it is kept before it is read whole; should the
    // shared lists find no more room, RunImport stops with the archive as
    // it was.
    ParsedMessage m;
    TopicMessage tm;
    try {
      std::string unquoted;
      if (fromMbox && HasQuotedFrom(raw)) {
        unquoted = UnquoteFrom(raw);
        raw = unquoted;
      }
      std::string reason;
      if (!parser_.Parse(raw, m, reason)) {
        Skip(location, reason);
        return false;
      }
      MakeTopicMessage(m, raw, separator, fileTime, folder, options_.urlTemplate, tm);
    } catch (const std::bad_alloc&) {
      Skip(location, kNoMemory);
      return false;
    }
    // A topic of this message alone must be one the reader can show.
    if (TopicHeadBytes(tm.address) + tm.head.size() + m.body.size() > options_.largestTopic) {
      Skip(location, "larger than the reader shows (" + ByteCount(options_.largestTopic) + ")");
      return false;
    }
    Kept k;
    k.key = tm.key;
    k.subject = std::move(tm.subject);
    k.author = std::move(tm.author);
    k.date = std::move(tm.date);
    k.zoneMinutes = tm.zoneMinutes;
    k.address = std::move(tm.address);
    ThreadInput& t = tm.thread;
    if (adding_ && held_.HoldsMessage(k.key)) {
      ++summary_.held;
      return true;
    }
    if (t.id && !seenIds_.insert(t.id).second) {
      ++summary_.duplicates;
      reporter_->Duplicate(location, m.messageId);
      return false;
    }
    threads_.push_back(std::move(t));
    k.seq = nextSeq_ + kept_.size();
    k.at = spool_.size();
    spool_.Write(tm.head);
    spool_.Write(m.body);
    k.sectionBytes = spool_.size() - k.at;
    kept_.push_back(std::move(k));
    ++summary_.messages;
    return true;
  }

  // The forum's topics that the new messages reach: the topics of their
  // parents, of the messages that name them as parents, and of the messages
  // with their subjects; then every topic of those topics' threads, and their
  // messages, which join kept_ (in input order with the new ones). Grouping
  // these alone gives what grouping the whole forum would: a thread that none
  // of these reach has no link that changed.
  bool LoadReachedTopics() {
    std::set<int64_t> topics;
    std::unordered_set<uint64_t> asked;
    const auto reached = [&](int64_t topic) { topics.insert(topic); };
    for (const ThreadInput& t : threads_) {
      bool ok = true;
      for (uint64_t p : t.parents)
        if (asked.insert(p * 4 + 1).second) {
          const int found = held_.TopicsOfMessageId(p, reached);
          ok = ok && found >= 0;
          if (found > 0) heldParents_.insert(p);
        }
      if (t.id && asked.insert(t.id * 4 + 2).second) ok = ok && held_.TopicsOfRepliesTo(t.id, reached) >= 0;
      if (t.subjectKey && asked.insert(t.subjectKey * 4 + 3).second)
        ok = ok && held_.TopicsOfSubject(t.subjectKey, reached) >= 0;
      if (!ok) return Fail(dbPath_ + ": " + held_.LastError());
    }
    std::set<int64_t> threads;
    for (int64_t topic : topics) {
      int64_t thread = 0;
      const int found = held_.ThreadOfTopic(topic, thread);
      if (found < 0) return Fail(dbPath_ + ": " + held_.LastError());
      if (found > 0) threads.insert(thread);
    }
    std::vector<Kept> heldMessages;
    std::vector<ThreadInput> heldThreads;
    for (int64_t thread : threads) {
      const bool ok = held_.TopicsOfThread(thread, [&](const TopicRow& row) {
        OldTopic o;
        o.id = row.id;
        o.pos = row.pos;
        o.len = row.len;
        o.thread = row.thread;
        o.lead = row.lead;
        o.part = row.part;
        oldTopics_.push_back(std::move(o));
      });
      if (!ok) return Fail(dbPath_ + ": " + held_.LastError());
    }
    for (OldTopic& o : oldTopics_) {
      const bool ok = held_.MessagesOfTopic(o.id, [&](const MessageRow& row, ThreadInput& t) {
        Kept k;
        k.seq = row.seq;
        k.held = true;
        k.key = row.key;
        k.at = static_cast<uint64_t>(o.pos - 1 + row.off);
        k.sectionBytes = row.bytes;
        k.address = row.address;
        k.subject = row.subject;
        k.author = row.author;
        k.date = row.date;
        o.seqs.push_back(k.seq);
        heldMessages.push_back(std::move(k));
        heldThreads.push_back(std::move(t));
      });
      if (!ok) return Fail(dbPath_ + ": " + held_.LastError());
    }
    // All in input order: the held ones came before every new one.
    std::vector<uint32_t> order(heldMessages.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return heldMessages[a].seq < heldMessages[b].seq; });
    std::vector<Kept> kept;
    std::vector<ThreadInput> threads_in;
    kept.reserve(order.size() + kept_.size());
    threads_in.reserve(order.size() + kept_.size());
    for (uint32_t i : order) {
      kept.push_back(std::move(heldMessages[i]));
      threads_in.push_back(std::move(heldThreads[i]));
    }
    newFrom_ = kept.size();
    for (size_t i = 0; i < kept_.size(); ++i) {
      kept.push_back(std::move(kept_[i]));
      threads_in.push_back(std::move(threads_[i]));
    }
    kept_ = std::move(kept);
    threads_ = std::move(threads_in);
    return true;
  }

  // The topics to write: every part of the threads that the grouping gives,
  // less those an add finds unchanged in the forum (same lead, part number and
  // messages), which stay as they are.
  std::vector<NewTopic> PlanTopics() {
    std::vector<uint64_t> headBytes, sectionBytes;
    headBytes.reserve(kept_.size());
    sectionBytes.reserve(kept_.size());
    for (const Kept& k : kept_) {
      headBytes.push_back(TopicHeadBytes(k.address));
      sectionBytes.push_back(k.sectionBytes);
    }
    std::vector<TopicPart> parts =
        SplitLongTopics(GroupTopics(threads_), headBytes, sectionBytes, kReplyJoin.size(), options_.largestTopic);
    std::map<std::vector<uint64_t>, size_t> oldBySignature;
    for (size_t i = 0; i < oldTopics_.size(); ++i) {
      std::vector<uint64_t> signature = oldTopics_[i].seqs;
      signature.push_back(static_cast<uint64_t>(oldTopics_[i].lead));
      signature.push_back(static_cast<uint64_t>(oldTopics_[i].part));
      oldBySignature.emplace(std::move(signature), i);
    }
    // A thread (its lead message) keeps the number of a topic it kept.
    std::map<uint32_t, int64_t> threadOfLead;
    std::vector<bool> keep(parts.size(), false);
    for (size_t i = 0; i < parts.size(); ++i) {
      std::vector<uint64_t> signature;
      for (uint32_t m : parts[i].messages) signature.push_back(kept_[m].seq);
      signature.push_back(kept_[parts[i].lead].seq);
      signature.push_back(parts[i].part);
      auto it = oldBySignature.find(signature);
      if (it == oldBySignature.end()) continue;
      keep[i] = true;
      oldTopics_[it->second].kept = true;
      threadOfLead[parts[i].lead] = oldTopics_[it->second].thread;
    }
    std::vector<NewTopic> out;
    for (size_t i = 0; i < parts.size(); ++i) {
      if (keep[i]) continue;
      NewTopic t;
      auto [it, fresh] = threadOfLead.emplace(parts[i].lead, 0);
      if (fresh) it->second = nextThread_++;
      t.thread = it->second;
      t.textBytes = headBytes[parts[i].messages[0]];
      for (size_t k = 0; k < parts[i].messages.size(); ++k)
        t.textBytes += (k ? kReplyJoin.size() : 0) + sectionBytes[parts[i].messages[k]];
      t.part = std::move(parts[i]);
      out.push_back(std::move(t));
    }
    // Count: a written topic replaces a topic of the same thread that went,
    // else it is added; topics that went beyond those were merged into others.
    std::map<int64_t, int64_t> writtenOfThread;
    for (const NewTopic& t : out) ++writtenOfThread[t.thread];
    uint64_t gone = 0;
    for (const OldTopic& o : oldTopics_)
      if (!o.kept) ++gone;
    // The old topics a written thread took over: its messages' old topics.
    std::map<uint64_t, int64_t> oldTopicOfSeq;
    for (const OldTopic& o : oldTopics_)
      if (!o.kept)
        for (uint64_t s : o.seqs) oldTopicOfSeq[s] = o.id;
    std::map<int64_t, std::set<int64_t>> replacedOfThread;
    std::set<int64_t> claimed;
    for (const NewTopic& t : out)
      for (uint32_t m : t.part.messages) {
        auto it = oldTopicOfSeq.find(kept_[m].seq);
        if (it != oldTopicOfSeq.end() && claimed.insert(it->second).second) replacedOfThread[t.thread].insert(it->second);
      }
    uint64_t updated = 0;
    for (const auto& [thread, written] : writtenOfThread)
      updated += std::min<uint64_t>(written, replacedOfThread[thread].size());
    summary_.topicsUpdated = updated;
    summary_.topicsAdded = out.size() - updated;
    summary_.topicsMerged = gone - updated;
    return out;
  }

  bool SpoolFailed() {
    return Fail("cannot write the work file in " + options_.folder + ": " +
                std::strerror(spool_.error().code ? spool_.error().code : EIO));
  }

  bool Write() {
    if (!spool_.Flush()) return SpoolFailed();
    reporter_->Stage(ImportStage::kGrouping);
    if (adding_) {
      storeFd_ = OpenForReading(storePath_);
      if (storeFd_ < 0) return Fail("cannot read " + storePath_ + ": " + std::strerror(errno));
      if (!kept_.empty() && !LoadReachedTopics()) return false;
    }
    std::vector<NewTopic> topics = PlanTopics();
    const int n = options_.forum;
    // Whether the forum is written anew: always for a full import; for an add
    // when asked, or when more than half of the store would be unused.
    uint64_t removedBytes = 0, newBytes = 0;
    for (const OldTopic& o : oldTopics_)
      if (!o.kept) removedBytes += static_cast<uint64_t>(o.len);
    for (const NewTopic& t : topics) newBytes += t.textBytes;
    const uint64_t storeAfter = static_cast<uint64_t>(oldStoreSize_) + newBytes;
    const uint64_t usedAfter = oldUsed_ - removedBytes + newBytes;
    const bool rewrite = !adding_ || options_.compact || (storeAfter - usedAfter) * 2 > storeAfter;
    summary_.compacted = adding_ && rewrite;
    // What the progress counts: the topics written, and the kept ones when
    // their texts move.
    uint64_t keptTopics = 0;
    if (adding_) {
      keptTopics = static_cast<uint64_t>(oldTopicCount_);
      for (const OldTopic& o : oldTopics_)
        if (!o.kept && keptTopics > 0) --keptTopics;
    }
    const uint64_t topicsToWrite = keptTopics + topics.size();
    const uint64_t bytesToWrite = newBytes + (adding_ && rewrite ? oldUsed_ - removedBytes : 0);
    reporter_->Stage(ImportStage::kWriting);
    reporter_->Writing(0, topicsToWrite, 0, bytesToWrite);
    // What the forum's database said is in memory now.
    held_.Close();
    ForumWrite w;
    w.folder = options_.folder;
    w.forum = n;
    w.adding = adding_;
    w.rewrite = rewrite;
    w.storePath = storePath_;
    w.indexPath = indexPath_;
    w.dbPath = dbPath_;
    w.messages = &kept_;
    w.threads = &threads_;
    w.oldTopics = &oldTopics_;
    w.topics = &topics;
    w.seenIds = &seenIds_;
    w.heldParents = &heldParents_;
    w.mboxes = &reader_.mboxes();
    w.files = &reader_.files();
    std::vector<std::string> sourceKeys;
    for (const std::string& source : options_.sources) sourceKeys.push_back(SourceKey(source));
    w.sources = &sourceKeys;
    w.nextSeq = nextSeq_ + summary_.messages;
    w.nextThread = nextThread_;
    w.oldStoreSize = oldStoreSize_;
    w.storeFd = storeFd_;
    w.spoolFd = spool_.fd();
    w.topicsToWrite = topicsToWrite;
    w.bytesToWrite = bytesToWrite;
    if (!WriteForum(w, *reporter_, [this] { return Stopped(); }, summary_)) return false;
    if (options_.setName && !WriteForumName(options_.folder, n, options_.name))
      return Fail("the archive was written, but not the forum name (" + std::string(kForumNamesFileName) + ")");
    return true;
  }

  const ImportOptions& options_;
  const bool adding_;
  ImportReporter silent_;
  ImportReporter* reporter_;
  ImportSummary& summary_;
  OutFile spool_;
  MessageParser parser_;
  std::vector<Kept> kept_;
  std::vector<ThreadInput> threads_;
  std::unordered_set<uint64_t> seenIds_;
  uint64_t bytesTotal_ = 0, bytesBefore_ = 0, bytesDone_ = 0;
  bool cancelled_ = false;

  // The forum's files and what its database says (an add).
  std::string dbPath_, storePath_, indexPath_;
  ForumDb held_;
  uint64_t nextSeq_ = 1;
  int64_t nextThread_ = 1;
  int64_t oldTopicCount_ = 0, oldStoreSize_ = 0;
  uint64_t oldUsed_ = 0;
  int storeFd_ = -1;
  std::vector<OldTopic> oldTopics_;
  std::unordered_set<uint64_t> heldParents_;  // parents of new mail that the forum holds
  size_t newFrom_ = 0;  // kept_[newFrom_...] were read now
  MailReader reader_;  // after held_, which it asks
};

}  // namespace

bool RunImport(const ImportOptions& options, ImportReporter* reporter, ImportSummary& summary) {
  summary = ImportSummary();
  ImportOptions o = options;
  if (o.folder.empty()) o.folder = "./";
  if (o.folder.back() != '/') o.folder += '/';
  if (!IsMessageForum(o.forum)) {
    summary.error = "the forum must be 1 to 3 or 5 to 99";
    return false;
  }
  // The forum is this import's alone from here on: another one that holds it
  // turns this one away before anything is read or written.
  FileError error;
  ForumReservation own;
  ForumReservation* reservation = o.reservation;
  if (reservation && !reservation->Holds(o.folder, o.forum)) {
    summary.error = "forum " + std::to_string(o.forum) + " is not reserved for this import";
    return false;
  }
  if (!reservation) {
    const ForumReservation::Result reserved = own.Reserve(o.folder, o.forum, &error);
    if (reserved == ForumReservation::Result::kBusy) {
      summary.busy = true;
      summary.error = ForumBusyMessage(o.forum, own.otherAdds());
      return false;
    }
    if (reserved != ForumReservation::Result::kReserved) {
      summary.error = "cannot reserve forum " + std::to_string(o.forum) + ": " + DescribeFileError(error);
      return false;
    }
    reservation = &own;
  }
  // What an earlier import left half done is completed or removed first.
  if (!PrepareForum(o.folder, o.forum, &error)) {
    summary.error = "cannot complete an earlier change of the forum: " + DescribeFileError(error);
    return false;
  }
  // Add to a forum that an import wrote (its database says what it holds);
  // a forum that another program wrote is only ever replaced.
  const int n = o.forum;
  const bool hasDb = FileExists(ArchiveFilePath(o.folder, DatabaseFileName(n)));
  const bool hasForum = FileExists(ArchiveFilePath(o.folder, IndexFileName(n))) ||
                        FileExists(ArchiveFilePath(o.folder, StoreFileName(n)));
  const std::string forum = "forum " + std::to_string(n);
  bool adding = false;
  if (o.mode == ImportMode::kAuto) adding = hasDb && hasForum;
  if (o.mode == ImportMode::kAdd) {
    if (hasForum && !hasDb) {
      summary.refused = true;
      summary.error = forum + " was not written by mirt-import (it has no " + DatabaseFileName(n) +
                      "), so nothing can be added to it; import without --add to replace it";
      return false;
    }
    adding = hasForum;
  }
  reservation->SetAdding(adding);
  if (o.sources.empty() && !(o.compact && adding)) {
    summary.refused = o.compact;
    summary.error = o.compact ? forum + " has no " + DatabaseFileName(n) + " of mirt-import: nothing to compact"
                              : "no source given";
    return false;
  }
  // No signal handler here: a program's main installs the cleanup on
  // SIGINT/SIGTERM (TempFileCleanupOnSignals), which removes the files this
  // import stages; a caller that wants to stop it uses CancelRequested.
  try {
    return Importer(o, adding, reporter, summary).Run();
  } catch (const std::bad_alloc&) {
    // Only what all messages share gets here (their lists, the work file's
    // buffer): before the archive is written it stays as it was.
    summary.error = "not enough memory to go on";
    return false;
  }
}

}  // namespace mirt::import
