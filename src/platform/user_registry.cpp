/*
 * Finds the settings file and reads it through ProfileFile, loading it afresh on every call, so
 * edits to the file show on the next read. Existence is decided by scanning section header lines
 * with an ASCII case-insensitive name match; values are read through ProfileFile.
 */
#include "platform/user_registry.h"

#include <cstdlib>

#include "platform/profile_file.h"

namespace platform {

namespace {
// Function-local static; empty means the default location is used.
std::string& OverridePath() {
  static std::string p;
  return p;
}
}  // namespace

// Order of choice: the test override, then $XDG_CONFIG_HOME when set and non-empty, then
// $HOME/.config, then ./.config when HOME is unset or empty.
std::string UserRegistryPath() {
  if (!OverridePath().empty()) return OverridePath();
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.config";
  }
  return base + "/mirt/registry.ini";
}

void SetUserRegistryPathForTest(const std::string& path) { OverridePath() = path; }

bool UserRegistryKeyExists(const std::string& keyPath) {
  ProfileFile f;
  if (!f.Load(UserRegistryPath())) return false;
  const std::string key = keyPath.substr(0, 259);
  // A section's presence is enough: an empty key still opens.
  for (const std::string& line : f.Lines()) {
    // Only lines whose first non-blank character is '[' are headers. The name runs to the first
    // ']', or to the end of the line when there is none.
    size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos || line[b] != '[') continue;
    size_t e = line.find(']', b);
    std::string name = line.substr(b + 1, e == std::string::npos ? std::string::npos : e - b - 1);
    // Names must have equal length and match letter by letter ignoring ASCII case, so "software\x"
    // finds "[Software\X]".
    if (name.size() == key.size()) {
      bool same = true;
      for (size_t i = 0; i < key.size() && same; ++i)
        same = std::toupper(static_cast<unsigned char>(name[i])) == std::toupper(static_cast<unsigned char>(key[i]));
      if (same) return true;
    }
  }
  return false;
}

std::optional<std::string> ReadUserRegistry(const std::string& keyPath, const std::string& valueName) {
  ProfileFile f;
  if (!f.Load(UserRegistryPath())) return std::nullopt;
  const std::string key = keyPath.substr(0, 259);
  if (!f.Has(key, valueName)) return std::nullopt;
  std::string v = f.Get(key, valueName, "");
  size_t nul = v.find('\0');
  // The text ends at the first NUL byte the value holds.
  if (nul != std::string::npos) v.resize(nul);
  return v;
}

}  // namespace platform
