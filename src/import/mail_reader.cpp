#include "import/mail_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "archive/crc32c.h"
#include "archive/file_io.h"
#include "archive/store_map.h"
#include "archive/text_index.h"
#include "import/importer.h"
#include "import/mail_text.h"

namespace mirt::import {

namespace {

const char kNoMemory[] = "not enough memory";

// The last block of an mbox, whose checksum tells a file that only grew from
// one written anew (MboxMark).
constexpr uint64_t kTailBlock = 4096;

uint32_t TailChecksum(int fd, uint64_t size) {
  const uint64_t n = std::min(size, kTailBlock);
  std::string block(n, '\0');
  if (ReadFullyAt(fd, block.data(), n, static_cast<int64_t>(size - n)) != n) return 0;
  return Crc32c(0, block.data(), block.size());
}

// The name a message file is remembered by: a Maildir message by its folder
// and the unique part of its name (a mail client moves it from new/ to cur/
// and adds flags after the ":"), any other file by its real path.
std::string FileKey(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  std::string p = real ? real : path;
  std::free(real);
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos || slash == 0) return p;
  const size_t up = p.rfind('/', slash - 1);
  const std::string folder = p.substr(up + 1, slash - up - 1);
  if (up == std::string::npos || (folder != "cur" && folder != "new")) return p;
  std::string name = p.substr(slash + 1);
  name = name.substr(0, name.find(':'));
  return p.substr(0, up) + "/" + name;
}

std::string RealPath(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  std::string p = real ? real : path;
  std::free(real);
  return p;
}

enum class Copied { kAll, kNoMemory, kCutShort };

// Copies mapped bytes into to; kCutShort when the map faulted.
Copied CopyOut(std::string_view mapped, std::string& to) {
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

void ReleaseBefore(void* map, size_t offset) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t span = offset / page * page;
  if (span) ::madvise(map, span, MADV_DONTNEED);
}

}  // namespace

bool MailReader::Acceptable(const MailFile& file, std::string& why) {
  const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size == 0) {  // said when it is read
    if (fd >= 0) ::close(fd);
    return true;
  }
  const size_t size = static_cast<size_t>(st.st_size);
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (map == MAP_FAILED) return true;
  MailFileKind kind;
  auto classify = [&] { kind = ClassifyMailFile(std::string_view(static_cast<const char*>(map), size)); };
  const bool read = GuardedRun(classify);
  ::munmap(map, size);
  if (read && kind.kind == MailFileKind::kNotMail) {
    why = file.path + ": " + kind.why;
    return false;
  }
  return true;
}

void MailReader::Read(const MailFile& file) {
  // A message file read before is not read again; an mbox is read on from
  // where the last import stopped, unless it was written anew.
  const std::string fileKey = FileKey(file.path);
  const std::string mboxKey = RealPath(file.path);
  if (held_ && (held_->HoldsFile(fileKey) || files_.count(fileKey))) return;
  MboxMark mark;
  const bool marked = held_ && held_->MboxMarkOf(mboxKey, mark);
  const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    sink_.Skip(file.path, std::string("cannot be read: ") + std::strerror(errno));
    if (fd >= 0) ::close(fd);
    return;
  }
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  fileTime_ = static_cast<int64_t>(st.st_mtime);
  uint64_t from = 0;
  if (marked) {
    if (size >= mark.size && TailChecksum(fd, mark.size) == mark.tail) {
      from = mark.size;
    } else {
      sink_.Noted(file.path, "changed otherwise than by new mail at its end: read again whole");
    }
  }
  if (marked && from == size) {  // nothing appended
    ::close(fd);
    return;
  }
  if (size == 0) {
    ::close(fd);
    sink_.Skip(file.path, "empty file");
    return;
  }
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (map == MAP_FAILED) {
    ::close(fd);
    sink_.Skip(file.path, std::string("cannot be read: ") + std::strerror(errno));
    return;
  }
  ::madvise(map, size, MADV_SEQUENTIAL);
  bool mbox = marked;
  bool taken = false;
  if (!ReadMessagesOf(file, static_cast<const char*>(map), size, from, mbox, taken)) {
    sink_.Skip(file.path, "cut short while it was read (changed by another program?); the rest of it is left out");
  } else if (mbox) {
    MboxMark now{size, TailChecksum(fd, size)};
    mboxes_[mboxKey] = now;
    moved_ = true;
  } else if (taken) {
    // A file whose message was skipped is read again next time (it may
    // have been skipped for want of memory).
    files_.insert(fileKey);
    moved_ = true;
  }
  ::close(fd);
  ::munmap(map, size);
}

// The messages of a mapped file from byte from on, one after another.
// Another program may shorten the file meanwhile (a mail client compacting
// its mbox), and touching the pages it lost raises SIGBUS: only the
// splitting and the copy of each message read the map, under the archive's
// guard, and everything else works on the copy. False when the file was
// cut short. mbox: known to be one (else found out here, and told).
bool MailReader::ReadMessagesOf(const MailFile& file, const char* map, size_t size, size_t from, bool& mbox,
                                bool& taken) {
  const std::string_view whole(map, size);
  std::string_view data = whole.substr(from);
  // What was appended to an mbox starts with its next "From " line, after
  // any blank lines; anything else there means the file changed otherwise.
  // Read from its start, a file is an mbox, one message or neither.
  MailFileKind kind;
  auto sniff = [&] {
    if (from > 0) {
      size_t blank = 0;
      while (blank < data.size() && (data[blank] == '\n' || data[blank] == '\r')) ++blank;
      if (LooksLikeMbox(data.substr(blank))) {
        from += blank;
      } else {
        sink_.Noted(file.path, "changed otherwise than by new mail at its end: read again whole");
        from = 0;
      }
      data = whole.substr(from);
    }
    if (from == 0) {
      kind = ClassifyMailFile(data);
      mbox = kind.kind == MailFileKind::kMbox;
      from = kind.start;
      data = whole.substr(from);
    }
  };
  if (!GuardedRun(sniff)) return false;
  if (!mbox) {
    if (kind.kind == MailFileKind::kEmpty) {
      sink_.Skip(file.path, "empty file");
      return true;
    }
    if (kind.severalMessages) {
      sink_.Skip(file.path, "several messages, but no \"From \" line begins the file");
      return true;
    }
    if (size > kMaxMessageBytes) {
      sink_.Skip(file.path, "message too large");
      return true;
    }
    const Copied copied = CopyOut(data, raw_);
    if (copied == Copied::kCutShort) return false;
    if (copied == Copied::kNoMemory)
      sink_.Skip(file.path, kNoMemory);
    else
      taken = sink_.Message(raw_, file.path, false, std::string_view(), file.folder, fileTime_);
    return true;
  }
  MboxSplitter splitter(data);
  MboxEntry e;
  bool more = false;
  auto next = [&] { more = splitter.Next(e); };
  for (size_t k = 0;; ++k) {
    if (sink_.Stopped()) return true;
    if (!GuardedRun(next)) return false;
    if (!more) return true;
    const std::string location =
        file.path + ", message " + std::to_string(k + 1) + " (byte " + std::to_string(from + e.separator) + ")";
    if (e.end - e.start > kMaxMessageBytes) {
      sink_.Skip(location, "message too large");
    } else {
      // Of the separator line only the date is used.
      Copied copied = CopyOut(data.substr(e.separator, std::min<size_t>(e.start - e.separator, 256)), separator_);
      if (copied == Copied::kAll) copied = CopyOut(data.substr(e.start, e.end - e.start), raw_);
      if (copied == Copied::kCutShort) return false;
      if (copied == Copied::kNoMemory)
        sink_.Skip(location, kNoMemory);
      else
        sink_.Message(raw_, location, true, separator_, file.folder, fileTime_);
    }
    // Pages already read need not stay in memory, nor a large copy.
    if (k % 256 == 255) ReleaseBefore(const_cast<char*>(map), from + e.end);
    if (raw_.capacity() > (size_t(64) << 20)) std::string().swap(raw_);
    sink_.Read(from + e.end);
  }
}

}  // namespace mirt::import
