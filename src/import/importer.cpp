#include "import/importer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "archive/forum_files.h"
#include "archive/forum_names.h"
#include "import/mail_source.h"
#include "import/mail_text.h"
#include "import/mime_message.h"
#include "import/threading.h"

namespace mirt::import {

namespace {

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
      ReadFile(f);
      bytesBefore_ += f.size;
      bytesDone_ = bytesBefore_;
    }
    if (!spool_.Flush()) return Fail("cannot write the work file in " + options_.folder);
    if (kept_.empty()) return Fail("no message could be imported");
    return Write();
  }

 private:
  bool Fail(const std::string& why) {
    summary_.error = why;
    return false;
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
    std::string_view data(static_cast<const char*>(map), size);
    if (LooksLikeMbox(data)) {
      MboxSplitter splitter(data);
      MboxEntry e;
      for (size_t k = 0; splitter.Next(e); ++k) {
        const std::string location =
            file.path + ", message " + std::to_string(k + 1) + " (byte " + std::to_string(e.separator) + ")";
        Message(data.substr(e.start, e.end - e.start), location, true, data.substr(e.separator, e.start - e.separator));
        // Pages already read need not stay in memory.
        if (k % 256 == 255) ReleaseBefore(map, e.end);
        bytesDone_ = bytesBefore_ + e.end;
      }
    } else {
      Message(data, file.path, false, std::string_view());
    }
    ::munmap(map, size);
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
    std::string unquoted;
    if (fromMbox && HasQuotedFrom(raw)) {
      unquoted = UnquoteFrom(raw);
      raw = unquoted;
    }
    ParsedMessage m;
    std::string reason;
    if (!parser_.Parse(raw, m, reason)) {
      Skip(location, reason);
      return;
    }
    uint64_t id = 0;
    if (!m.messageId.empty()) {
      id = HashId(m.messageId);
      if (!seenIds_.insert(id).second) {
        Skip(location, "duplicate Message-ID");
        return;
      }
    }
    if (!m.hasDateHeader && !separator.empty()) m.date = SeparatorDate(separator);

    ThreadInput t;
    t.id = id;
    for (const std::string& r : m.references) t.parents.push_back(HashId(r));
    const std::string key = SubjectKey(m.subject, t.replySubject);
    t.subjectKey = key.empty() ? 0 : HashId(key);
    if (m.date) {
      t.dated = true;
      t.time = m.date->UtcSeconds();
    }
    threads_.push_back(std::move(t));

    Kept k;
    k.subject = m.subject.empty() ? "(no subject)" : m.subject;
    k.author = !m.authorName.empty() ? m.authorName : !m.authorAddress.empty() ? m.authorAddress : "(unknown)";
    k.date = m.date ? ArchiveDateText(*m.date) : std::string();
    k.address = TopicAddress(m.archivedAt, m.messageId, options_.urlTemplate);
    // The reader takes the author up to the first comma of this line.
    std::string section = "Subject: " + k.subject + "\nAuthor:  " + k.author + ", " +
                          (m.authorAddress.empty() ? std::string("(no address)") : "<" + m.authorAddress + ">") +
                          "\nDate:    " + k.date + "\n\n";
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

  bool Write() {
    if (!spool_.Flush()) return Fail("cannot write the work file in " + options_.folder);
    const std::vector<std::vector<uint32_t>> topics = GroupTopics(threads_);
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
      const Kept& first = kept_[topics[t][0]];
      text = "Topic: " + first.address + "\n\n";
      for (size_t k = 0; k < topics[t].size(); ++k) {
        const Kept& m = kept_[topics[t][k]];
        if (k > 0) text += "\n'FOLLOW-UP\n";
        section.resize(m.sectionBytes);
        if (ReadFullyAt(spool_.fd(), section.data(), section.size(), static_cast<int64_t>(m.spoolAt)) != section.size())
          return Fail("cannot read the work file back");
        text += section;
      }
      const uint64_t pos = store.size() + 1;
      store.Write(text);
      index.Write(first.subject + "\t" + first.author + "\t" + first.date + "\t" + std::to_string(t) + "\t" +
                  std::to_string(pos) + "\t" + std::to_string(text.size()) + "\n");
      if (!store.ok()) return Fail("cannot write " + DescribeFileError(store.error()));
      if (!index.ok()) return Fail("cannot write " + DescribeFileError(index.error()));
    }
    if (!store.Flush() || !storeFile.Finish(&error))
      return Fail("cannot write " + DescribeFileError(store.ok() ? error : store.error()));
    if (!index.Flush() || !indexFile.Finish(&error))
      return Fail("cannot write " + DescribeFileError(index.ok() ? error : index.error()));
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
  uint64_t bytesTotal_ = 0, bytesBefore_ = 0, bytesDone_ = 0;
};

}  // namespace

std::string TopicAddress(const std::string& archivedAt, const std::string& messageId, const std::string& urlTemplate) {
  if (!archivedAt.empty()) return archivedAt;
  if (messageId.empty()) return "(no address)";
  const std::string id = PercentEncode(messageId);
  if (!urlTemplate.empty()) {
    std::string url = urlTemplate;
    const std::string_view mark = "{msgid}";
    for (size_t p = url.find(mark); p != std::string::npos; p = url.find(mark, p + id.size()))
      url.replace(p, mark.size(), id);
    return url;
  }
  return "mid:" + id;
}

bool RunImport(const ImportOptions& options, ImportReporter* reporter, ImportSummary& summary) {
  summary = ImportSummary();
  ImportOptions o = options;
  if (o.folder.empty()) o.folder = "./";
  if (o.folder.back() != '/') o.folder += '/';
  if (o.forum < 1 || o.forum > 3) {
    summary.error = "the forum must be 1, 2 or 3";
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
  return Importer(o, reporter, summary).Run();
}

}  // namespace mirt::import
