/*
 * Moves a search text to the top of the history, dropping its older copy rather than adding a
 * duplicate.
 */
#include "archive/search_history.h"

#include <algorithm>

namespace mirt {

void AddSearchHistory(std::vector<std::string>& history, const std::string& text) {
  if (text.empty()) return;
  const size_t count = history.size();
  auto same = std::find(history.begin(), history.end(), text);
  if (same != history.end()) history.erase(same);
  history.insert(history.begin(), text);
  // Only a new text grows the list. From 20 entries on, the oldest entry goes.
  if (count >= kSearchHistoryLimit && history.size() > count) history.erase(history.begin() + count);
}

}  // namespace mirt
