#include "import/importer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <unordered_set>

#include "archive/forum_files.h"
#include "archive/forum_names.h"
#include "archive/message_text.h"
#include "archive/store_map.h"
#include "import/mail_source.h"
#include "import/mail_text.h"
#include "import/mime_message.h"
#include "import/threading.h"

namespace mirt::import {

namespace {

const char kNoMemory[] = "not enough memory";

// "Topic: " + address + a blank line: what a topic's text begins with.
uint64_t TopicHeadBytes(const std::string& address) { return 9 + address.size(); }

// Joins the messages of a topic.
const std::string kReplyJoin = "\n" + std::string(kReplyMarker) + "\n";

std::string ByteCount(uint64_t bytes) {
  if (bytes % (uint64_t(1) << 20) == 0) return std::to_string(bytes >> 20) + " MB";
  return std::to_string(bytes) + " bytes";
}

// A file written through a buffer: the spool (a descriptor) or a staged
// archive file. Remembers a failure instead of failing each call.
class OutFile {
 public:
  ~OutFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Open(int fd) {
    fd_ = fd;
    return fd_ >= 0;
  }
  // Writes go to file, which the caller opened and finishes.
  void Stage(mirt::StagedFile* file) { staged_ = file; }
  void Write(std::string_view bytes) {
    size_ += bytes.size();
    if (buffer_.size() + bytes.size() > kBuffer) Flush();
    if (bytes.size() >= kBuffer)
      Put(bytes);
    else
      buffer_.append(bytes);
  }
  bool Flush() {
    Put(buffer_);
    buffer_.clear();
    return ok_;
  }
  uint64_t size() const { return size_; }
  int fd() const { return fd_; }
  bool ok() const { return ok_; }
  // Why the first failed write failed (staged files only).
  const mirt::FileError& error() const { return error_; }

 private:
  void Put(std::string_view bytes) {
    if (!ok_ || bytes.empty()) return;
    ok_ = staged_ ? staged_->Write(bytes, &error_) : mirt::WriteFully(fd_, bytes.data(), bytes.size());
  }
  static constexpr size_t kBuffer = 1 << 20;
  int fd_ = -1;
  mirt::StagedFile* staged_ = nullptr;
  bool ok_ = true;
  uint64_t size_ = 0;
  std::string buffer_;
  mirt::FileError error_;
};

// What stays in memory of an imported message.
struct Kept {
  uint64_t spoolAt = 0;
  uint64_t sectionBytes = 0;
  std::string subject, author, date, address;
};

class Importer {
 public:
  Importer(const ImportOptions& options, ImportReporter* reporter, ImportSummary& summary)
      : options_(options), reporter_(reporter ? reporter : &silent_), summary_(summary) {}

  bool Run() {
    std::vector<MailFile> files;
    std::string error;
    if (!ListMailFiles(options_.sources, files, error)) return Fail(error);
    for (const MailFile& f : files) bytesTotal_ += f.size;
    if (!OpenSpool()) return Fail("cannot write in " + options_.folder + ": " + std::strerror(errno));
    for (const MailFile& f : files) {
      if (Stopped()) return Cancelled();
      ReadFile(f);
      bytesBefore_ += f.size;
      bytesDone_ = bytesBefore_;
    }
    if (Stopped()) return Cancelled();
    if (!spool_.Flush()) return Fail("cannot write the work file in " + options_.folder);
    if (kept_.empty()) return Fail("no message could be imported");
    return Write();
  }

 private:
  bool Fail(const std::string& why) {
    summary_.error = why;
    return false;
  }

  // Whether the reporter asked to stop; once it has, the import stops.
  bool Stopped() {
    if (!cancelled_ && reporter_->CancelRequested()) cancelled_ = true;
    return cancelled_;
  }
  bool Cancelled() {
    summary_.cancelled = true;
    return Fail("the import was cancelled");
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

  void Skip(const std::string& location, const std::string& reason) {
    ++summary_.skipped[reason];
    reporter_->Skipped(location, reason);
  }

  void ReadFile(const MailFile& file) {
    const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
      Skip(file.path, std::string("cannot be read: ") + std::strerror(errno));
      if (fd >= 0) ::close(fd);
      return;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    if (size == 0) {
      ::close(fd);
      Skip(file.path, "empty file");
      return;
    }
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) {
      Skip(file.path, std::string("cannot be read: ") + std::strerror(errno));
      return;
    }
    ::madvise(map, size, MADV_SEQUENTIAL);
    if (!ReadMessagesOf(file, static_cast<const char*>(map), size))
      Skip(file.path, "cut short while it was read (changed by another program?); the rest of it is left out");
    ::munmap(map, size);
  }

  // The messages of a mapped file, one after another. Another program may
  // shorten the file meanwhile (a mail client compacting its mbox), and
  // touching the pages it lost raises SIGBUS: only the splitting and the copy
  // of each message read the map, under the archive's guard, and everything
  // else works on the copy. False when the file was cut short.
  bool ReadMessagesOf(const MailFile& file, const char* map, size_t size) {
    const std::string_view data(map, size);
    bool mbox = false;
    auto sniff = [&] { mbox = LooksLikeMbox(data); };
    if (!GuardedRun(sniff)) return false;
    if (!mbox) {
      if (size > kMaxMessageBytes) {
        Skip(file.path, "message too large");
        return true;
      }
      const Copied copied = CopyOut(data, raw_);
      if (copied == Copied::kCutShort) return false;
      if (copied == Copied::kNoMemory)
        Skip(file.path, kNoMemory);
      else
        Message(raw_, file.path, false, std::string_view());
      return true;
    }
    MboxSplitter splitter(data);
    MboxEntry e;
    bool more = false;
    auto next = [&] { more = splitter.Next(e); };
    for (size_t k = 0;; ++k) {
      if (Stopped()) return true;
      if (!GuardedRun(next)) return false;
      if (!more) return true;
      const std::string location =
          file.path + ", message " + std::to_string(k + 1) + " (byte " + std::to_string(e.separator) + ")";
      if (e.end - e.start > kMaxMessageBytes) {
        Skip(location, "message too large");
      } else {
        // Of the separator line only the date is used.
        Copied copied = CopyOut(data.substr(e.separator, std::min<size_t>(e.start - e.separator, 256)), separator_);
        if (copied == Copied::kAll) copied = CopyOut(data.substr(e.start, e.end - e.start), raw_);
        if (copied == Copied::kCutShort) return false;
        if (copied == Copied::kNoMemory)
          Skip(location, kNoMemory);
        else
          Message(raw_, location, true, separator_);
      }
      // Pages already read need not stay in memory, nor a large copy.
      if (k % 256 == 255) ReleaseBefore(const_cast<char*>(map), e.end);
      if (raw_.capacity() > (size_t(64) << 20)) std::string().swap(raw_);
      bytesDone_ = bytesBefore_ + e.end;
    }
  }

  enum class Copied { kAll, kNoMemory, kCutShort };

  // Copies mapped bytes into to; kCutShort when the map faulted.
  static Copied CopyOut(std::string_view mapped, std::string& to) {
    try {
      to.resize(mapped.size());
    } catch (const std::bad_alloc&) {
      std::string().swap(to);
      return Copied::kNoMemory;
    }
    auto copy = [&] {
      if (!mapped.empty()) std::memcpy(to.data(), mapped.data(), mapped.size());
    };
    return GuardedRun(copy) ? Copied::kAll : Copied::kCutShort;
  }

  static void ReleaseBefore(void* map, size_t offset) {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    const size_t span = offset / page * page;
    if (span) ::madvise(map, span, MADV_DONTNEED);
  }

  void Message(std::string_view raw, const std::string& location, bool fromMbox, std::string_view separator) {
    reporter_->Progress(summary_.messages, bytesDone_, bytesTotal_);
    if (raw.size() > kMaxMessageBytes) {
      Skip(location, "message too large");
      return;
    }
    // Memory for one message's parts may run out: then that message is
    // skipped. Nothing of it is kept before it is read whole; should the
    // shared lists find no more room, RunImport stops with the archive as
    // it was.
    ParsedMessage m;
    ThreadInput t;
    Kept k;
    std::string section;
    try {
      std::string unquoted;
      if (fromMbox && HasQuotedFrom(raw)) {
        unquoted = UnquoteFrom(raw);
        raw = unquoted;
      }
      std::string reason;
      if (!parser_.Parse(raw, m, reason)) {
        Skip(location, reason);
        return;
      }
      if (!m.messageId.empty()) t.id = HashId(m.messageId);
      if (!m.hasDateHeader && !separator.empty()) m.date = SeparatorDate(separator);
      for (const std::string& r : m.references) t.parents.push_back(HashId(r));
      const std::string key = SubjectKey(m.subject, t.replySubject);
      t.subjectKey = key.empty() ? 0 : HashId(key);
      if (m.date) {
        t.dated = true;
        t.time = m.date->UtcSeconds();
      }
      k.subject = m.subject.empty() ? "(no subject)" : m.subject;
      k.author = !m.authorName.empty() ? m.authorName : !m.authorAddress.empty() ? m.authorAddress : "(unknown)";
      k.date = m.date ? ArchiveDateText(*m.date) : std::string();
      k.address = TopicAddress(m.archivedAt, m.messageId, options_.urlTemplate);
      // The reader takes the author up to the first comma of this line.
      section = "Subject: " + k.subject + "\nAuthor:  " + k.author + ", " +
                (m.authorAddress.empty() ? std::string("(no address)") : "<" + m.authorAddress + ">") +
                "\nDate:    " + k.date + "\n\n";
    } catch (const std::bad_alloc&) {
      Skip(location, kNoMemory);
      return;
    }
    // A topic of this message alone must be one the reader can show.
    if (TopicHeadBytes(k.address) + section.size() + m.body.size() > options_.largestTopic) {
      Skip(location, "larger than the reader shows (" + ByteCount(options_.largestTopic) + ")");
      return;
    }
    if (t.id && !seenIds_.insert(t.id).second) {
      Skip(location, "duplicate Message-ID");
      return;
    }
    threads_.push_back(std::move(t));
    k.spoolAt = spool_.size();
    spool_.Write(section);
    spool_.Write(m.body);
    k.sectionBytes = spool_.size() - k.spoolAt;
    kept_.push_back(std::move(k));
    ++summary_.messages;
  }

  // The date of an mbox separator line "From sender Thu Mar  5 15:45:10 2002"
  // (the sender is left out: an address like may@... must not read as May).
  static std::optional<MailDate> SeparatorDate(std::string_view line) {
    line.remove_prefix(5);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    return ParseMailDate(line.substr(blank + 1));
  }

  // The topics of the messages, cut where the reader could not show them.
  std::vector<TopicPart> ShowableTopics() const {
    std::vector<uint64_t> headBytes, sectionBytes;
    headBytes.reserve(kept_.size());
    sectionBytes.reserve(kept_.size());
    for (const Kept& k : kept_) {
      headBytes.push_back(TopicHeadBytes(k.address));
      sectionBytes.push_back(k.sectionBytes);
    }
    return SplitLongTopics(GroupTopics(threads_), headBytes, sectionBytes, kReplyJoin.size(), options_.largestTopic);
  }

  std::string PartSubject(const TopicPart& p) const {
    const std::string& subject = kept_[p.lead].subject;
    return p.part == 1 ? subject : subject + " (part " + std::to_string(p.part) + ")";
  }

  bool Write() {
    if (!spool_.Flush()) return Fail("cannot write the work file in " + options_.folder);
    const std::vector<TopicPart> topics = ShowableTopics();
    threads_.clear();
    threads_.shrink_to_fit();
    const int n = options_.forum;
    // Both files are written under temporary names beside the archive and go
    // in together through the archive's commit: a reader sees the old pair or
    // the new one, whenever the import stops.
    StagedFile storeFile, indexFile;
    FileError error;
    if (!storeFile.Open(ArchiveFilePath(options_.folder, StoreFileName(n)), &error) ||
        !indexFile.Open(ArchiveFilePath(options_.folder, IndexFileName(n)), &error))
      return Fail("cannot write " + DescribeFileError(error));
    OutFile store, index;
    store.Stage(&storeFile);
    index.Stage(&indexFile);
    std::string text, section;
    for (size_t t = 0; t < topics.size(); ++t) {
      if (t % 256 == 0 && Stopped()) return Cancelled();
      const Kept& first = kept_[topics[t].messages[0]];
      text = "Topic: " + first.address + "\n\n";
      for (size_t k = 0; k < topics[t].messages.size(); ++k) {
        const Kept& m = kept_[topics[t].messages[k]];
        if (k > 0) text += kReplyJoin;
        section.resize(m.sectionBytes);
        if (ReadFullyAt(spool_.fd(), section.data(), section.size(), static_cast<int64_t>(m.spoolAt)) != section.size())
          return Fail("cannot read the work file back");
        text += section;
      }
      const uint64_t pos = store.size() + 1;
      store.Write(text);
      index.Write(PartSubject(topics[t]) + "\t" + first.author + "\t" + first.date + "\t" + std::to_string(t) + "\t" +
                  std::to_string(pos) + "\t" + std::to_string(text.size()) + "\n");
      if (!store.ok()) return Fail("cannot write " + DescribeFileError(store.error()));
      if (!index.ok()) return Fail("cannot write " + DescribeFileError(index.error()));
    }
    if (!store.Flush() || !storeFile.Finish(&error))
      return Fail("cannot write " + DescribeFileError(store.ok() ? error : store.error()));
    if (!index.Flush() || !indexFile.Finish(&error))
      return Fail("cannot write " + DescribeFileError(index.ok() ? error : index.error()));
    // The last moment a cancel can keep the old forum; the staged files go
    // with their owners.
    if (Stopped()) return Cancelled();
    if (!CommitStagedFiles(options_.folder + ForumMarkerName(n), {&storeFile, &indexFile}, &error))
      return Fail("cannot replace the archive files: " + DescribeFileError(error));
    summary_.topics = topics.size();
    summary_.written = true;
    if (options_.setName && !WriteForumName(options_.folder, n, options_.name))
      return Fail("the archive was written, but not the forum name (" + std::string(kForumNamesFileName) + ")");
    return true;
  }

  const ImportOptions& options_;
  ImportReporter silent_;
  ImportReporter* reporter_;
  ImportSummary& summary_;
  OutFile spool_;
  MessageParser parser_;
  std::vector<Kept> kept_;
  std::vector<ThreadInput> threads_;
  std::unordered_set<uint64_t> seenIds_;
  std::string raw_, separator_;  // the message being read, copied out of its file's map
  uint64_t bytesTotal_ = 0, bytesBefore_ = 0, bytesDone_ = 0;
  bool cancelled_ = false;
};

}  // namespace

namespace {

// The reader turns the reply marker anywhere in a text into a reply banner,
// the address line too: its apostrophe is written percent-encoded, which an
// address reads the same.
std::string DefusedAddress(std::string url) {
  for (size_t p = url.find(kReplyMarker); p != std::string::npos; p = url.find(kReplyMarker, p + 3))
    url.replace(p, 1, "%27");
  return url;
}

}  // namespace

std::string TopicAddress(const std::string& archivedAt, const std::string& messageId, const std::string& urlTemplate) {
  if (!archivedAt.empty()) return DefusedAddress(archivedAt);
  if (messageId.empty()) return "(no address)";
  const std::string id = PercentEncode(messageId);
  if (!urlTemplate.empty()) {
    std::string url = urlTemplate;
    const std::string_view mark = "{msgid}";
    for (size_t p = url.find(mark); p != std::string::npos; p = url.find(mark, p + id.size()))
      url.replace(p, mark.size(), id);
    return DefusedAddress(url);
  }
  return DefusedAddress("mid:" + id);
}

bool RunImport(const ImportOptions& options, ImportReporter* reporter, ImportSummary& summary) {
  summary = ImportSummary();
  ImportOptions o = options;
  if (o.folder.empty()) o.folder = "./";
  if (o.folder.back() != '/') o.folder += '/';
  if (!IsMessageForum(o.forum)) {
    summary.error = "the forum must be 1 to 3 or 5 to 99";
    return false;
  }
  // What an earlier import left half done is completed or removed first.
  FileError error;
  if (!PrepareForum(o.folder, o.forum, &error)) {
    summary.error = "cannot complete an earlier change of the forum: " + DescribeFileError(error);
    return false;
  }
  // Ctrl+C or a SIGTERM while the archive files are written leaves nothing.
  TempFileCleanupOnSignals cleanup;
  try {
    return Importer(o, reporter, summary).Run();
  } catch (const std::bad_alloc&) {
    // Only what all messages share gets here (their lists, the work file's
    // buffer): before the archive is written it stays as it was.
    summary.error = "not enough memory to go on";
    return false;
  }
}

}  // namespace mirt::import
