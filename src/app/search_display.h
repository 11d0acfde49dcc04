// What a running search may do to the main window: list what it has found so
// far, show the count on the Topic header, name the forums, and give the hook
// that may cancel it its turn. The search observer holds only this.
#pragma once

#include <cstdint>
#include <string>

#include "archive/topic_list.h"

namespace mirt {

class SearchDisplay {
 public:
  // The grid lists results 0 to last (reading them as results grows; results
  // must live until the search's list replaces it). Refresh shows them.
  virtual void ListResults(const TopicList& results, int64_t last) = 0;
  virtual void RefreshResults() = 0;
  // The Topic header's text, painted now or with the next paint.
  virtual void SetTopicCount(const std::string& text, bool paintNow) = 0;
  // The name the window shows for forum n.
  virtual std::string ForumName(int n) const = 0;
  // A 15-topic chunk of a full-text search is done: the moment at which the
  // search may be cancelled from outside (tests and the benchmark do).
  virtual void SearchChunkDone() = 0;

 protected:
  ~SearchDisplay() = default;
};

}  // namespace mirt
