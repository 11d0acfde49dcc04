#include "platform/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iterator>
#include <random>

namespace platform {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The name of a "[name]" line, or false when the line is no section header.
bool SectionName(const std::string& line, std::string& name) {
  size_t first = 0;
  while (first < line.size() && IsBlank(line[first])) ++first;
  if (first == line.size() || line[first] != '[') return false;
  std::string t = Trim(line);
  size_t close = t.find(']');
  name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
  return true;
}

bool KeyOf(const std::string& line, std::string& key) {
  size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  key = Trim(line.substr(0, eq));
  return true;
}

std::string ValueOf(const std::string& line) {
  std::string value = Trim(line.substr(line.find('=') + 1));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  if (value.size() > kProfileValueBuffer - 1) value.resize(kProfileValueBuffer - 1);
  return value;
}

// The text written after "key=" so that ValueOf gives value back: a value
// that reading would change (blanks at either end, or one pair of enclosing
// quotes, which reading strips) goes inside one more pair of quotes.
std::string StoredValue(const std::string& value) {
  if (value.empty()) return value;
  const bool blankEnd = IsBlank(value.front()) || IsBlank(value.back());
  const bool quoted =
      value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
  return blankEnd || quoted ? '"' + value + '"' : value;
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

}  // namespace

namespace {

// The file's bytes when it is a regular file of at most kMaxProfileFileBytes;
// false otherwise. Opened without blocking, so that a FIFO under the name
// cannot stop the caller, and read by size, so that a device cannot feed it
// for ever.
bool ReadRegularFile(const std::string& path, std::string& data) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
            static_cast<unsigned long long>(st.st_size) <= kMaxProfileFileBytes;
  if (ok) {
    // One byte more than allowed tells a file that grew since fstat.
    data.resize(static_cast<size_t>(st.st_size) + 1);
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n = ::read(fd, &data[done], data.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (done > kMaxProfileFileBytes) ok = false;
    data.resize(ok ? done : 0);
  }
  ::close(fd);
  return ok;
}

}  // namespace

bool ProfileFile::Load(const std::string& path) {
  lines_.clear();
  std::string data;
  if (!ReadRegularFile(path, data)) return false;
  size_t start = 0;
  while (start < data.size()) {
    size_t lf = data.find('\n', start);
    size_t end = lf == std::string::npos ? data.size() : lf;
    std::string line = data.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines_.push_back(std::move(line));
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  return true;
}

long ProfileFile::FindSection(const std::string& section) const {
  const std::string want = Trim(section);
  std::string name;
  for (size_t i = 0; i < lines_.size(); ++i)
    if (SectionName(lines_[i], name) && EqualNoCase(name, want)) return static_cast<long>(i);
  return -1;
}

long ProfileFile::FindKey(long header, const std::string& key) const {
  const std::string want = Trim(key);
  std::string name;
  for (size_t i = static_cast<size_t>(header) + 1; i < lines_.size(); ++i) {
    if (SectionName(lines_[i], name)) break;
    if (KeyOf(lines_[i], name) && EqualNoCase(name, want)) return static_cast<long>(i);
  }
  return -1;
}

bool ProfileFile::Has(const std::string& section, const std::string& key) const {
  long h = FindSection(section);
  return h >= 0 && FindKey(h, key) >= 0;
}

std::string ProfileFile::Get(const std::string& section, const std::string& key, const std::string& def) const {
  std::string value;
  long h = FindSection(section);
  long k = h >= 0 ? FindKey(h, key) : -1;
  if (k < 0) {
    value = Trim(def);
    if (value.size() > kProfileValueBuffer - 1) value.resize(kProfileValueBuffer - 1);
    return value;
  }
  return ValueOf(lines_[static_cast<size_t>(k)]);
}

std::unordered_map<std::string, std::string> ProfileFile::SectionValues(const std::string& section) const {
  std::unordered_map<std::string, std::string> out;
  long h = FindSection(section);
  if (h < 0) return out;
  std::string name;
  for (size_t i = static_cast<size_t>(h) + 1; i < lines_.size(); ++i) {
    if (SectionName(lines_[i], name)) break;
    if (KeyOf(lines_[i], name)) out.emplace(Upper(name), ValueOf(lines_[i]));
  }
  return out;
}

namespace {

// A line break inside a value would end its line and could make the rest
// read as keys or sections of their own.
std::string KeyLine(const std::string& key, const std::string& value) {
  std::string safe = value;
  for (char& c : safe)
    if (c == '\r' || c == '\n') c = ' ';
  return Trim(key) + "=" + StoredValue(safe);
}

}  // namespace

void ProfileFile::SetKeys(const std::string& section, const std::vector<std::pair<std::string, std::string>>& entries) {
  if (entries.empty()) return;
  long h = FindSection(section);
  if (h < 0) {
    lines_.push_back("[" + Trim(section) + "]");
    h = static_cast<long>(lines_.size()) - 1;
  }
  // Where each key of the section stands (the first of duplicates), and where
  // new keys go: after the section's last line that is not blank.
  std::unordered_map<std::string, size_t> where;
  size_t end = static_cast<size_t>(h) + 1;
  size_t insertAt = end;
  std::string name;
  for (; end < lines_.size() && !SectionName(lines_[end], name); ++end) {
    if (!Trim(lines_[end]).empty()) insertAt = end + 1;
    if (KeyOf(lines_[end], name)) where.emplace(Upper(name), end);
  }
  std::vector<std::string> added;
  std::unordered_map<std::string, size_t> addedAt;
  for (const auto& [key, value] : entries) {
    const std::string upper = Upper(Trim(key));
    std::string line = KeyLine(key, value);
    if (auto it = where.find(upper); it != where.end()) {
      lines_[it->second] = std::move(line);
    } else if (auto at = addedAt.find(upper); at != addedAt.end()) {
      added[at->second] = std::move(line);
    } else {
      addedAt.emplace(upper, added.size());
      added.push_back(std::move(line));
    }
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), std::make_move_iterator(added.begin()),
                std::make_move_iterator(added.end()));
}

void ProfileFile::Set(const std::string& section, const std::string& key, const std::string& value) {
  const std::string line = KeyLine(key, value);
  long h = FindSection(section);
  if (h < 0) {
    lines_.push_back("[" + Trim(section) + "]");
    lines_.push_back(line);
    return;
  }
  long k = FindKey(h, key);
  if (k >= 0) {
    lines_[static_cast<size_t>(k)] = line;
    return;
  }
  // After the section's last line that is not blank.
  size_t end = static_cast<size_t>(h) + 1;
  std::string name;
  size_t insertAt = end;
  for (; end < lines_.size() && !SectionName(lines_[end], name); ++end)
    if (!Trim(lines_[end]).empty()) insertAt = end + 1;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), line);
}

std::string ProfileFile::Text() const {
  size_t size = 0;
  for (const std::string& l : lines_) size += l.size() + 2;
  std::string data;
  data.reserve(size);
  for (const std::string& l : lines_) {
    data += l;
    data += "\r\n";
  }
  return data;
}

bool ProfileFile::Save(const std::string& path) const { return WriteFileAtomically(path, Text()); }

bool WriteFileAtomically(const std::string& path, const std::string& data) {
  std::random_device rd;
  const std::string tmp = path + ".tmp" + std::to_string(rd() % 1000000);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // Keep the permissions of the file being replaced.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
  size_t done = 0;
  bool ok = true;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

std::string GetPrivateProfileString(const std::string& section, const std::string& key, const std::string& def,
                                    const std::string& path) {
  ProfileFile f;
  f.Load(path);
  return f.Get(section, key, def);
}

bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& path) {
  ProfileFile f;
  struct stat st;
  // A file that exists but can't be read is not replaced by one key alone.
  if (!f.Load(path) && ::stat(path.c_str(), &st) == 0) return false;
  f.Set(section, key, value);
  return f.Save(path);
}

}  // namespace platform
