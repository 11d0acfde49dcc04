// Sorting the listed topics by a header column: the sort keys (the date key
// built from the date text), the a-z folded order and the direction state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "archive/topic_list.h"

namespace mirt {

class ForumNames;

enum class SortHeader { kTopic, kName, kDate, kForum };

// "March 05, 2002 03:45 PM" -> "20020305PM03:45"; a month name that is not one
// of the twelve (letter case counts) stays in the key as written. The hour 12
// of an AM or PM time is keyed 00, so that "12:30 PM" sorts before "01:00 PM".
std::string DateKey(std::string_view date);

// The forum column's key is the forum's name: names's when given, else the
// built-in one.
std::string SortKeyFor(std::string_view record, SortHeader header, const ForumNames* names = nullptr);

// The header buttons share one direction: each sort uses it and then flips it.
// A click with fewer than two topics listed sorts nothing and leaves it alone.
struct SortState {
  bool sortAscendingNext = false;  // false at start-up
  void ForumLoaded() { sortAscendingNext = true; }
  // Direction for the sort being made now; flips the state for the next one.
  bool TakeDirection() {
    bool ascending = sortAscendingNext;
    sortAscendingNext = !sortAscendingNext;
    return ascending;
  }
};

// Sorts list by the header's keys (bytes compared with a-z as A-Z). selected is
// the selected row or -1; returns the row where the first record equal to the
// selected one now stands, or -1. Records with equal keys keep no fixed order.
// names as for SortKeyFor.
int64_t SortTopics(TopicList& list, SortHeader header, bool ascending, int64_t selected,
                   const ForumNames* names = nullptr);

// The row the grid scrolls to so that row q is the third visible one.
inline int64_t TopIndexFor(int64_t q) { return q - 2; }

}  // namespace mirt
