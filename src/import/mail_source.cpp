#include "import/mail_source.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace mirt::import {

namespace {

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Visible regular files of a folder with their sizes.
std::vector<MailFile> FilesIn(const std::string& folder) {
  std::vector<MailFile> out;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return out;
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const std::string path = folder + "/" + entry->d_name;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) out.push_back({path, static_cast<uint64_t>(st.st_size)});
  }
  ::closedir(dir);
  return out;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool AllDigits(const std::string& s) {
  return !s.empty() && s.size() < 19 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Maildir names begin with the delivery time, whether in cur/ or new/.
bool ByName(const MailFile& a, const MailFile& b) {
  const std::string x = BaseName(a.path), y = BaseName(b.path);
  return x != y ? x < y : a.path < b.path;
}

// MH numbers in number order, then everything else by name.
bool ByNumberThenName(const MailFile& a, const MailFile& b) {
  const std::string x = BaseName(a.path), y = BaseName(b.path);
  const bool nx = AllDigits(x), ny = AllDigits(y);
  if (nx != ny) return nx;
  if (nx) {
    const unsigned long long u = std::stoull(x), v = std::stoull(y);
    if (u != v) return u < v;
  }
  return x < y;
}

bool HeaderLine(std::string_view data, size_t at) {
  size_t i = at;
  while (i < data.size() && i - at < 200) {
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if (c == ':') return i > at;
    if (c <= 0x20 || c >= 0x7F) {
      // "Name :" with blanks before the colon is obsolete but seen.
      size_t k = i;
      while (k < data.size() && (data[k] == ' ' || data[k] == '\t')) ++k;
      return k > i && k < data.size() && data[k] == ':' && i > at;
    }
    ++i;
  }
  return false;
}

bool QuotedFromAt(std::string_view s, size_t at) {
  size_t k = at;
  while (k < s.size() && s[k] == '>') ++k;
  return k > at && s.compare(k, 5, "From ") == 0;
}

}  // namespace

bool ListMailFiles(const std::vector<std::string>& sources, std::vector<MailFile>& files, std::string& error) {
  for (std::string source : sources) {
    while (source.size() > 1 && source.back() == '/') source.pop_back();
    struct stat st;
    if (::stat(source.c_str(), &st) != 0) {
      error = source + ": " + std::strerror(errno);
      return false;
    }
    if (S_ISREG(st.st_mode)) {
      files.push_back({source, static_cast<uint64_t>(st.st_size)});
    } else if (S_ISDIR(st.st_mode)) {
      if (IsDirectory(source + "/cur") || IsDirectory(source + "/new")) {
        std::vector<MailFile> found = FilesIn(source + "/cur");
        std::vector<MailFile> fresh = FilesIn(source + "/new");
        found.insert(found.end(), fresh.begin(), fresh.end());
        std::sort(found.begin(), found.end(), ByName);
        files.insert(files.end(), found.begin(), found.end());
      } else {
        std::vector<MailFile> found = FilesIn(source);
        std::sort(found.begin(), found.end(), ByNumberThenName);
        files.insert(files.end(), found.begin(), found.end());
      }
    } else {
      error = source + ": not a file or folder";
      return false;
    }
  }
  return true;
}

bool LooksLikeMbox(std::string_view firstBytes) { return firstBytes.compare(0, 5, "From ") == 0; }

MboxSplitter::MboxSplitter(std::string_view data)
    : data_(data), separator_(LooksLikeMbox(data) ? 0 : std::string_view::npos) {}

size_t MboxSplitter::FindSeparator(size_t from) const {
  while (from < data_.size()) {
    const void* hit = ::memmem(data_.data() + from, data_.size() - from, "\nFrom ", 6);
    if (!hit) return std::string_view::npos;
    const size_t line = static_cast<size_t>(static_cast<const char*>(hit) - data_.data()) + 1;
    const size_t lf = data_.find('\n', line);
    if (lf == std::string_view::npos) return std::string_view::npos;
    if (HeaderLine(data_, lf + 1)) return line;
    from = line;
  }
  return std::string_view::npos;
}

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
  e.end = std::max(e.start, end);
  return true;
}

std::vector<MboxEntry> SplitMbox(std::string_view data) {
  std::vector<MboxEntry> out;
  MboxSplitter splitter(data);
  for (MboxEntry e; splitter.Next(e);) out.push_back(e);
  return out;
}

bool HasQuotedFrom(std::string_view message) {
  if (QuotedFromAt(message, 0)) return true;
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
    if (QuotedFromAt(message, lineStart)) ++lineStart;
    out.append(message.data() + lineStart, end - lineStart);
    lineStart = end;
  }
  return out;
}

}  // namespace mirt::import
