// Private profile files ("ini" files): sections in brackets and key=value
// lines, looked up without regard to case, in the manner of
// GetPrivateProfileString / WritePrivateProfileString. Every save replaces
// the whole file atomically (a temporary file renamed over the old one), so a
// crash or a full disk never leaves a half-written file. Pure C++.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

// Size of the value buffer the program reads into: values are cut to one
// byte less.
constexpr size_t kProfileValueBuffer = 260;
// The largest file Load reads (16 MiB): room for a history of many thousand
// searches, and a bound for a file that is not what it should be.
constexpr size_t kMaxProfileFileBytes = 16u << 20;

class ProfileFile {
 public:
  // Reads the file; false (and an empty profile) when it can't be read or is
  // not a regular file of at most kMaxProfileFileBytes (a FIFO, a device, a
  // folder), without blocking on it.
  bool Load(const std::string& path);
  // The value of key in section, trimmed of blanks and of one pair of
  // enclosing quotes, cut to kProfileValueBuffer - 1 bytes; def when absent.
  std::string Get(const std::string& section, const std::string& key, const std::string& def) const;
  bool Has(const std::string& section, const std::string& key) const;
  // Replaces the first key of that name in the section, or adds it at the
  // section's end; adds the section at the file's end when missing. Line
  // breaks in value become blanks; a value that Get would trim or unquote is
  // stored in quotes, so that Get returns it as it was set.
  void Set(const std::string& section, const std::string& key, const std::string& value);
  // The same as Set for each entry in order, in one pass over the file, so
  // that writing many keys (a long search history) stays linear.
  void SetKeys(const std::string& section, const std::vector<std::pair<std::string, std::string>>& entries);
  // The whole file as Save writes it: every line ended by CR LF.
  std::string Text() const;
  // Writes the whole file with CR LF line ends through a temporary file in
  // the same folder; on failure the old file is left as it was.
  bool Save(const std::string& path) const;
  const std::vector<std::string>& Lines() const { return lines_; }
  // Every key of a section with its value (read as Get reads it), keys in
  // upper case; the first of duplicate keys wins. One pass over the file,
  // for readers that look up many keys.
  std::unordered_map<std::string, std::string> SectionValues(const std::string& section) const;

 private:
  // Index of the section header line, or -1.
  long FindSection(const std::string& section) const;
  // Index of the key's line inside the section starting after header, or -1.
  long FindKey(long header, const std::string& key) const;
  std::vector<std::string> lines_;
};

std::string GetPrivateProfileString(const std::string& section, const std::string& key, const std::string& def,
                                    const std::string& path);
// One key written, the file replaced atomically. False when it can't be written.
bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& path);

// Writes data to path through a temporary file in the same folder and a
// rename, so readers see the old or the new file, never a part.
bool WriteFileAtomically(const std::string& path, const std::string& data);

}  // namespace platform
