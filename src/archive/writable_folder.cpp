#include "archive/writable_folder.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace mirt {

namespace {

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string AbsolutePath(const std::string& folder) {
  if (folder.empty()) return folder;
  if (char* real = ::realpath(folder.c_str(), nullptr)) {
    std::string path = real;
    std::free(real);
    return path;
  }
  if (folder[0] == '/') return folder;
  char cwd[4096];
  return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + folder : folder;
}

// FNV-1a, 64 bits: the names come from the user's own paths, so a plain
// well-spread hash is enough to tell them apart.
uint64_t NameHash(const std::string& text) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// name as it is when it fits in a folder name, else its first part + "~" +
// 16 hex digits of its hash. The cut never splits an escape ("%2F") or a
// UTF-8 character.
std::string FittingFolderName(const std::string& name) {
  if (name.size() <= kLongestFolderName) return name;
  char hash[24];
  std::snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(NameHash(name)));
  size_t keep = kLongestFolderName - std::string(hash).size();
  auto inEscape = [&](size_t cut) { return (cut >= 1 && name[cut - 1] == '%') || (cut >= 2 && name[cut - 2] == '%'); };
  auto inCharacter = [&](size_t cut) { return (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80; };
  while (keep > 0 && (inEscape(keep) || inCharacter(keep))) --keep;
  return name.substr(0, keep) + hash;
}

}  // namespace

std::string XdgUserFolder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return WithSlash(value);
  const char* home = std::getenv("HOME");
  return WithSlash(home && *home ? home : "/") + WithSlash(fallback);
}

std::string PrivateFolderFor(const std::string& archiveFolder) {
  std::string name;
  for (char c : AbsolutePath(archiveFolder)) {
    if (c == '%')
      name += "%25";
    else if (c == '/')
      name += "%2F";
    else
      name += c;
  }
  while (name.size() > 3 && name.compare(name.size() - 3, 3, "%2F") == 0) name.resize(name.size() - 3);
  return XdgUserFolder("XDG_CONFIG_HOME", ".config") + "mirt/archives/" + FittingFolderName(name) + "/";
}

std::string FavoritesFolderFor(const std::string& archiveFolder) {
  const std::string archive = WithSlash(archiveFolder);
  return ::access(archive.c_str(), W_OK) == 0 ? archive : PrivateFolderFor(archive);
}

}  // namespace mirt
