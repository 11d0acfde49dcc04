// Which forums of an archive folder earlier imports read a source into, so
// that importing the same mailbox or folder again adds to its forum instead
// of making a second one. A source is known by its real path.
#pragma once

#include <string>
#include <vector>

namespace mirt::import {

// The key the import state keeps a source by: its real path (the path as
// given when it cannot be resolved).
std::string SourceKey(const std::string& path);

// The forums (in number order) whose import state holds one of sources. A
// forum whose state cannot be read is passed over.
std::vector<int> ForumsOfSources(const std::string& folder, const std::vector<std::string>& sources);

}  // namespace mirt::import
