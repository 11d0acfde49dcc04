// The search text box's history: the newest text on top, no duplicates, at most
// the size the list already had once it reached 20 entries.
#pragma once

#include <string>
#include <vector>

namespace mirt {

inline constexpr size_t kSearchHistoryLimit = 20;

// Puts text (not empty) at the top of history; entry 0 is then the selected one.
void AddSearchHistory(std::vector<std::string>& history, const std::string& text);

}  // namespace mirt
