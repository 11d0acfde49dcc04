// Read-only per-user settings of other programs, kept the way a registry
// keeps them: key paths such as "Software\BasicCompiler\6.10\Editor" with
// named values. On this system they live in an ini file in the user's
// configuration folder, one section per key path. Pure C++.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The file: $XDG_CONFIG_HOME/mirt/registry.ini (or ~/.config/...).
std::string UserRegistryPath();
// For tests: read from another file ("" restores the default).
void SetUserRegistryPathForTest(const std::string& path);

// Whether the key path exists (the section is present).
bool UserRegistryKeyExists(const std::string& keyPath);
// The value's text; nullopt when the key or the value is missing. The key
// path is cut to 259 characters, and the value to 259 bytes and at its
// first NUL, as a 260-byte buffer would hold it.
std::optional<std::string> ReadUserRegistry(const std::string& keyPath, const std::string& valueName);

}  // namespace platform
