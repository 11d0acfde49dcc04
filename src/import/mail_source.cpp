/*
 * Turns the sources named by the user into an ordered list of mail files, and judges and splits
 * the bytes of each file. ListMailFiles stats each source: a regular file is kept as given, a
 * Maildir is expanded by AddMaildir, and any other folder adds its visible regular files, with MH
 * numbers first. AddMaildir merges cur/ and new/, then adds the hidden Maildir++ sub-folders in
 * name order, and notes the trash and junk folders instead of adding them. ClassifyMailFile
 * decides from the bytes whether a file is an mbox, one message, empty or neither. MboxSplitter
 * then cuts an mbox one message at a time, using the same header-line test, and UnquoteFrom undoes
 * ">From " quoting.
 */
#include "import/mail_source.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "import/mail_date.h"
#include "import/mail_text.h"

namespace mirt::import {

namespace {

// stat follows symbolic links, so a link to a directory counts as one; a path that cannot be
// stat'ed reads as no directory.
bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Either cur/ or new/ is enough to make a Maildir; tmp/ alone does not count.
bool IsMaildir(const std::string& folder) { return IsDirectory(folder + "/cur") || IsDirectory(folder + "/new"); }

// Visible regular files of a folder with their sizes; with folders, the names
// of its sub-folders too (hidden ones when hidden is set, visible ones else).
std::vector<MailFile> FilesIn(const std::string& folder, std::vector<std::string>* folders = nullptr,
                              bool hidden = false) {
  // Entries come in readdir order, and callers sort them. An unreadable folder yields an empty
  // list and no error.
  std::vector<MailFile> out;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return out;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // A dot name is never taken as a file. With hidden set, only dot directories are collected
    // (Maildir++ sub-folders such as ".Sent"); without it, only visible ones are.
    const bool dot = name[0] == '.';
    const std::string path = folder + "/" + name;
    struct stat st;
    // An entry that vanishes or cannot be stat'ed between readdir and stat is passed over without
    // a word.
    if (::stat(path.c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode) && !dot) {
      MailFile f;
      f.path = path;
      f.size = static_cast<uint64_t>(st.st_size);
      out.push_back(std::move(f));
    } else if (S_ISDIR(st.st_mode) && folders && dot == hidden) {
      folders->push_back(name);
    }
  }
  ::closedir(dir);
  return out;
}

std::string BaseName(const std::string& path) {
  // "a/b/1" gives "1"; a path without a slash is its own base name.
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool AllDigits(const std::string& s) {
  // Limiting the name to at most 18 digits keeps the value within unsigned long long, so
  // std::stoull in ByNumberThenName cannot throw. A longer run of digits sorts as a plain name.
  return !s.empty() && s.size() < 19 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Maildir names begin with the delivery time, whether in cur/ or new/.
bool ByName(const MailFile& a, const MailFile& b) {
  // The full path breaks ties between equal base names, so the order is total and the same on
  // every run.
  const std::string x = BaseName(a.path), y = BaseName(b.path);
  return x != y ? x < y : a.path < b.path;
}

// MH numbers in number order, then everything else by name.
bool ByNumberThenName(const MailFile& a, const MailFile& b) {
  const std::string x = BaseName(a.path), y = BaseName(b.path);
  const bool nx = AllDigits(x), ny = AllDigits(y);
  // When exactly one name is a number, that one comes first: "10", "2" and "notes" sort as 2, 10,
  // notes.
  if (nx != ny) return nx;
  if (nx) {
    // Compares numerically, so "2" comes before "10". Equal values such as "7" and "007" fall
    // through to name order.
    const unsigned long long u = std::stoull(x), v = std::stoull(y);
    if (u != v) return u < v;
  }
  return x < y;
}

bool HeaderLine(std::string_view data, size_t at) {
  // Looks at no more than the first 200 bytes of the line. The field name before the colon must be
  // at least one printable non-space ASCII byte. "Subject: x" passes and ": x" fails; "Subject :
  // x" passes through the blank branch, while "hello world" fails because its blank is not
  // followed by a colon.
  size_t i = at;
  while (i < data.size() && i - at < 200) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if (c == ':') return i > at;
    if (c <= 0x20 || c >= 0x7F) {
      // "Name :" with blanks before the colon is obsolete but seen.
      size_t k = i;
      while (k < data.size() && (data[k] == ' ' || data[k] == '\t')) ++k;
      // Any other control byte or non-ASCII byte leaves k equal to i, so it fails.
      return k > i && k < data.size() && data[k] == ':' && i > at;
    }
    ++i;
  }
  return false;
}

// The folders where mail clients keep what their user threw away or never
// wanted; the first level of a sub-folder's name, in lower case.
bool TrashOrJunk(const std::string& name, std::string& kind) {
  // Only the first level counts: "Trash/Old" is trash, "Lists/trash" is not. Only ASCII letters
  // are lowered.
  std::string top = name.substr(0, name.find('/'));
  for (char& c : top)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  for (const char* trash : {"trash", "deleted items", "deleted messages"})
    if (top == trash) kind = "trash";
  for (const char* junk : {"junk", "junk e-mail", "junk email", "spam"})
    if (top == junk) kind = "junk mail";
  // kind is only ever set, never cleared, so the caller must pass it in empty.
  return !kind.empty();
}

// The files of a Maildir, then those of its Maildir++ sub-folders. Another
// Maildir inside it (a layout that nests folders) is noted, not entered.
void AddMaildir(const std::string& root, std::vector<MailFile>& files, std::vector<SourceNote>* notes) {
  // The lambda stamps each file with the folder it came from. Maildir names start with the
  // delivery time, so sorting cur/ and new/ together by base name puts the messages in delivery
  // order.
  auto add = [&files](const std::string& folder, const std::string& name) {
    std::vector<MailFile> found = FilesIn(folder + "/cur");
    std::vector<MailFile> fresh = FilesIn(folder + "/new");
    found.insert(found.end(), fresh.begin(), fresh.end());
    std::sort(found.begin(), found.end(), ByName);
    for (MailFile& f : found) f.folder = name;
    files.insert(files.end(), found.begin(), found.end());
  };
  add(root, "");
  std::vector<std::string> subs, others;
  // The root is read twice, once for hidden directories and once for visible ones; the file lists
  // these two calls return are thrown away.
  FilesIn(root, &subs, true);
  FilesIn(root, &others, false);
  std::sort(subs.begin(), subs.end());
  std::sort(others.begin(), others.end());
  for (const std::string& sub : subs) {
    const std::string path = root + "/" + sub;
    // A hidden directory with neither cur/ nor new/ is passed over and not noted.
    if (!IsMaildir(path)) continue;
    const std::string name = MaildirFolderName(sub);
    std::string kind;
    if (TrashOrJunk(name, kind)) {
      if (notes)
        notes->push_back({path, "the " + kind + " folder \"" + name +
                                    "\" is not imported with its Maildir; name it as a source to import it"});
      continue;
    }
    // MailFile.folder is Windows-1252, so the decoded UTF-8 name is converted and squeezed to one
    // line of at most 200 bytes.
    add(path, OneLineText(ToWindows1252(name), 200));
  }
  for (const std::string& other : others) {
    const std::string path = root + "/" + other;
    // cur, new and tmp belong to the Maildir itself. Any other visible directory that is no
    // Maildir is ignored silently.
    if (other == "cur" || other == "new" || other == "tmp" || !IsMaildir(path)) continue;
    if (notes) notes->push_back({path, "a Maildir inside the Maildir, not entered; name it as a source to import it"});
  }
}

// Returns -1 for every byte outside the alphabet, including "/" and "="; MaildirFolderName then
// keeps the name as it is.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == ',') return 63;  // modified UTF-7 writes "," for base64's "/"
  return -1;
}

// "From " begins a line, then a sender and a date, and a header field
// follows: the separator of a message in an mbox, as mail programs write
// it. Stricter than the splitter's test, as it decides that a file holds more
// than one message.
bool MboxSeparatorAt(std::string_view data, size_t at) {
  const size_t lf = data.find('\n', at);
  // The separator line must end in a newline within 400 bytes, so a last line without one never
  // counts.
  if (lf == std::string_view::npos || lf - at > 400) return false;
  std::string_view line = data.substr(at + 5, lf - at - 5);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  const size_t blank = line.find(' ');
  // Leading blanks and any CR are stripped first. The sender runs up to the first blank, and
  // everything after it must read as a date.
  if (blank == std::string_view::npos || !ReadsAsDate(line.substr(blank + 1))) return false;
  return HeaderLine(data, lf + 1);
}

// Whether a header block that names a message (its sender, subject, date or
// Message-ID) begins at at: what the parser needs of a message.
bool MailHeaderAt(std::string_view data, size_t at) {
  // After the first line passes HeaderLine, every line up to the first empty one is checked. The
  // field name is compared without case, and blanks before the colon are ignored.
  if (!HeaderLine(data, at)) return false;
  for (size_t line = at; line < data.size();) {
    const size_t lf = data.find('\n', line);
    const size_t end = lf == std::string_view::npos ? data.size() : lf;
    std::string_view text = data.substr(line, end - line);
    if (text.empty() || text == "\r") return false;  // the header ends
    const size_t colon = text.find(':');
    // A colon at position 40 or later cannot end one of the four names, so such a line is not
    // examined.
    if (colon != std::string_view::npos && colon < 40) {
      std::string name(text.substr(0, colon));
      while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
      for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      if (name == "from" || name == "subject" || name == "date" || name == "message-id") return true;
    }
    if (lf == std::string_view::npos) break;
    line = lf + 1;
  }
  return false;
}

bool QuotedFromAt(std::string_view s, size_t at) {
  size_t k = at;
  while (k < s.size() && s[k] == '>') ++k;
  // Needs at least one ">" before "From ": ">From " and ">>From " match, but a bare "From " does
  // not.
  return k > at && s.compare(k, 5, "From ") == 0;
}

}  // namespace

bool ListMailFiles(const std::vector<std::string>& sources, std::vector<MailFile>& files, std::string& error,
                   std::vector<SourceNote>* notes) {
  // Each source is copied so its trailing slashes can be trimmed; "/" itself is kept.
  for (std::string source : sources) {
    while (source.size() > 1 && source.back() == '/') source.pop_back();
    struct stat st;
    // The first source that cannot be stat'ed stops the listing. Files already appended stay in
    // files, and error names the source with strerror's text.
    if (::stat(source.c_str(), &st) != 0) {
      error = source + ": " + std::strerror(errno);
      return false;
    }
    if (S_ISREG(st.st_mode)) {
      MailFile f;
      f.path = source;
      f.size = static_cast<uint64_t>(st.st_size);
      f.given = true;
      files.push_back(std::move(f));
    } else if (S_ISDIR(st.st_mode)) {
      if (IsMaildir(source)) {
        AddMaildir(source, files, notes);
      } else {
        std::vector<std::string> subs;
        // For a plain folder only visible sub-folders are collected. Hidden ones are neither
        // entered nor noted.
        std::vector<MailFile> found = FilesIn(source, &subs);
        std::sort(found.begin(), found.end(), ByNumberThenName);
        files.insert(files.end(), found.begin(), found.end());
        std::sort(subs.begin(), subs.end());
        if (notes)
          for (const std::string& sub : subs)
            notes->push_back({source + "/" + sub, "a sub-folder, not entered; name it as a source to import it"});
      }
    } else {
      // Anything that is neither a regular file nor a directory stops the listing.
      error = source + ": not a file or folder";
      return false;
    }
  }
  return true;
}

std::string MaildirFolderName(std::string_view onDisk) {
  std::string_view s = onDisk;
  if (!s.empty() && s.front() == '.') s.remove_prefix(1);
  // Fallback for any failed decode: the name less its leading dot, with its dots kept.
  const std::string asIs(s);
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '.') {
      out += '/';
      ++i;
      continue;
    }
    if (s[i] != '&') {
      out += s[i++];
      continue;
    }
    // "&" opens a base64 run that ends at the next "-". If no "-" follows, the name does not
    // decode.
    const size_t end = s.find('-', i + 1);
    if (end == std::string_view::npos) return asIs;
    if (end == i + 1) {  // "&-" is "&" itself
      out += '&';
      i = end + 1;
      continue;
    }
    // Base64 of UTF-16, big-endian.
    uint32_t bits = 0, high = 0;
    int count = 0;
    for (size_t k = i + 1; k < end; ++k) {
      const int v = Base64Value(s[k]);
      if (v < 0) return asIs;
      bits = (bits << 6) | static_cast<uint32_t>(v);
      count += 6;
      if (count < 16) continue;
      count -= 16;
      const uint32_t unit = (bits >> count) & 0xFFFF;
      // A high surrogate must be followed by a low one. A second high surrogate, a lone low one or
      // a NUL unit rejects the whole name.
      if (unit >= 0xD800 && unit < 0xDC00) {
        if (high) return asIs;
        high = unit;
      } else if (unit >= 0xDC00 && unit < 0xE000) {
        if (!high) return asIs;
        AppendUtf8(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00), out);
        high = 0;
      } else {
        if (high || unit == 0) return asIs;
        AppendUtf8(unit, out);
      }
    }
    // Also rejected: an unpaired high surrogate at the end, 6 or more unused bits (a whole extra
    // base64 letter), or padding bits that are not zero.
    if (high || count >= 6 || (bits & ((1u << count) - 1)) != 0) return asIs;
    i = end + 1;
  }
  return out;
}

// Data shorter than 5 bytes compares unequal, so it is no mbox.
bool LooksLikeMbox(std::string_view firstBytes) { return firstBytes.compare(0, 5, "From ") == 0; }

MailFileKind ClassifyMailFile(std::string_view data) {
  MailFileKind k;
  // A byte order mark and blank lines first.
  size_t at = data.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  size_t start = data.size();
  for (size_t i = at; i < data.size(); ++i) {
    const char c = data[i];
    if (c == '\n') {
      at = i + 1;
    } else if (c != ' ' && c != '\t' && c != '\r') {
      start = at;
      break;
    }
  }
  // Text that is only blanks, or only a byte order mark, is kEmpty with start 0.
  if (start >= data.size()) return k;  // kEmpty
  k.start = start;
  if (LooksLikeMbox(data.substr(start))) {
    k.kind = MailFileKind::kMbox;
    return k;
  }
  size_t separators = 0, first = 0;
  for (size_t from = start; from < data.size();) {
    const void* hit = ::memmem(data.data() + from, data.size() - from, "\nFrom ", 6);
    if (!hit) break;
    const size_t line = static_cast<size_t>(static_cast<const char*>(hit) - data.data()) + 1;
    // Counts the later lines that pass the stricter separator test and records where the first one
    // begins. The search resumes at the "F" of that line.
    if (MboxSeparatorAt(data, line) && separators++ == 0) first = line;
    from = line;
  }
  const bool header = MailHeaderAt(data, start);
  // One message needs a naming header at start and no strict separator anywhere after it.
  if (header && separators == 0) {
    k.kind = MailFileKind::kMessage;
    return k;
  }
  k.kind = MailFileKind::kNotMail;
  k.severalMessages = separators > 0;
  // List servers offer their archives compressed for download.
  const std::pair<std::string_view, const char*> packed[] = {{"\x1F\x8B", "gzip"},
                                                             {"BZh", "bzip2"},
                                                             {std::string_view("\xFD"
                                                                               "7zXZ\0",
                                                                               6),
                                                              "xz"},
                                                             {"\x28\xB5\x2F\xFD", "zstd"},
                                                             {"PK\x03\x04", "zip"}};
  // The magic is checked at byte 0, not at start. A match overrides the several-messages finding,
  // since separators counted inside compressed bytes mean nothing.
  for (const auto& [magic, format] : packed)
    if (data.compare(0, magic.size(), magic) == 0) {
      k.severalMessages = false;
      k.why =
          std::string("a compressed file (") + format + "), neither an mbox nor a mail message: uncompress it first";
      return k;
    }
  // With 1234 separators the count reads "1,234 lines further on begin messages".
  if (k.severalMessages)
    k.why = "no \"From \" line begins it, so it is not an mbox, yet " + GroupedCount(separators) +
            (separators == 1 ? " line further on begins a message" : " lines further on begin messages") +
            " (the first at byte " + std::to_string(first) +
            "): a mailbox cut at the top? Put a \"From \" line before its first message to import it";
  else
    k.why = std::string("neither an mbox (no \"From \" line begins it) nor a mail message (") +
            (HeaderLine(data, start) ? "its header names no sender, subject, date or Message-ID"
                                     : "no header field begins it") +
            ")";
  return k;
}

MboxSplitter::MboxSplitter(std::string_view data)
    : data_(data), separator_(LooksLikeMbox(data) ? 0 : std::string_view::npos) {}

size_t MboxSplitter::FindSeparator(size_t from) const {
  while (from < data_.size()) {
    const void* hit = ::memmem(data_.data() + from, data_.size() - from, "\nFrom ", 6);
    if (!hit) return std::string_view::npos;
    const size_t line = static_cast<size_t>(static_cast<const char*>(hit) - data_.data()) + 1;
    const size_t lf = data_.find('\n', line);
    if (lf == std::string_view::npos) return std::string_view::npos;
    // Looser than MboxSeparatorAt: only the next line must be a header field. A "From " line with
    // no newline after it ends the search, so it stays in the current message.
    if (HeaderLine(data_, lf + 1)) return line;
    from = line;
  }
  return std::string_view::npos;
}

// For "From a\nX: 1\n\nbody\n\nFrom b\nY: 2\n", the first message starts at 7, and the next
// separator is at 19. The end drops the blank line at 18, so the first message is bytes 7 to 18.
// The second message starts at 26 and runs to the end, keeping its final newline.
bool MboxSplitter::Next(MboxEntry& e) {
  if (separator_ == std::string_view::npos) return false;
  e.separator = separator_;
  const size_t lf = data_.find('\n', separator_);
  e.start = lf == std::string_view::npos ? data_.size() : lf + 1;
  separator_ = FindSeparator(e.start);
  size_t end = separator_ == std::string_view::npos ? data_.size() : separator_;
  // The blank line before a separator belongs to the mbox, not the message.
  if (separator_ != std::string_view::npos && end > e.start && data_[end - 1] == '\n') {
    --end;
    if (end > e.start && data_[end - 1] == '\r') --end;
  }
  // std::max guards the case of a separator line with no newline, where start already equals the
  // data's size.
  e.end = std::max(e.start, end);
  return true;
}

// Entries are offsets into data, which must outlive them.
std::vector<MboxEntry> SplitMbox(std::string_view data) {
  std::vector<MboxEntry> out;
  MboxSplitter splitter(data);
  for (MboxEntry e; splitter.Next(e);) out.push_back(e);
  return out;
}

bool HasQuotedFrom(std::string_view message) {
  if (QuotedFromAt(message, 0)) return true;
  // Checks the message's first line and every line after a "\n>".
  for (size_t p = message.find("\n>"); p != std::string_view::npos; p = message.find("\n>", p + 1))
    if (QuotedFromAt(message, p + 1)) return true;
  return false;
}

std::string UnquoteFrom(std::string_view message) {
  std::string out;
  out.reserve(message.size());
  size_t lineStart = 0;
  while (lineStart < message.size()) {
    size_t lf = message.find('\n', lineStart);
    const size_t end = lf == std::string_view::npos ? message.size() : lf + 1;
    // Takes one ">" off each quoted line, so ">>From " becomes ">From ". Other lines and all line
    // endings are copied unchanged.
    if (QuotedFromAt(message, lineStart)) ++lineStart;
    out.append(message.data() + lineStart, end - lineStart);
    lineStart = end;
  }
  return out;
}

}  // namespace mirt::import
