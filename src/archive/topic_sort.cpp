#include "archive/topic_sort.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "archive/forum_names.h"
#include "archive/forum_numbers.h"
#include "archive/text_fold.h"
#include "archive/topic_record.h"

namespace mirt {

namespace {

const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};

// substr that tolerates a start past the end (BASIC MID$).
std::string_view Mid(std::string_view s, size_t start, size_t count) {
  if (start >= s.size()) return {};
  return s.substr(start, count);
}

// Appends the date key of s to key: p is the 1-based position of the first
// blank, 0 without one; the pieces are then taken from the start, as a missing
// blank leaves them.
void AppendDateKey(std::string_view s, std::string& key) {
  size_t blank = s.find(' ');
  size_t p = blank == std::string_view::npos ? 0 : blank + 1;
  std::string_view month = p ? s.substr(0, p - 1) : std::string_view();
  key.append(Mid(s, p + 4, 4));  // year
  bool named = false;
  for (int m = 0; m < 12 && !named; ++m) {
    if (month == kMonths[m]) {
      key += static_cast<char>('0' + (m + 1) / 10);
      key += static_cast<char>('0' + (m + 1) % 10);
      named = true;
    }
  }
  if (!named) key.append(month);
  key.append(Mid(s, p, 2));  // day
  const std::string_view half = s.size() >= 2 ? s.substr(s.size() - 2) : s;
  key.append(half);
  // On the 12-hour clock 12 comes first in its half-day (12:05 PM is five
  // minutes after noon, before 1:00 PM): it sorts as 00.
  std::string_view time = Mid(s, p + 9, 5);
  if ((half == "AM" || half == "PM") && time.substr(0, 2) == "12") {
    key.append("00");
    time.remove_prefix(2);
  }
  key.append(time);  // hh:mm
}

void AppendSortKey(std::string_view record, SortHeader header, const ForumNames* names, std::string& key) {
  switch (header) {
    case SortHeader::kTopic: key.append(FieldOf(record, kFieldSubject)); return;
    case SortHeader::kName: key.append(FieldOf(record, kFieldAuthor)); return;
    case SortHeader::kDate: AppendDateKey(FieldOf(record, kFieldDate), key); return;
    case SortHeader::kForum: {
      const int n = RecordForum(record);
      key.append(names ? names->Name(n) : ForumName(n));
      return;
    }
  }
}

uint64_t BigEndianWord(const std::string& key, size_t from) {
  uint64_t word = 0;
  for (size_t j = from; j < from + 8; ++j) word = (word << 8) | (j < key.size() ? static_cast<uint8_t>(key[j]) : 0);
  return word;
}

}  // namespace

std::string DateKey(std::string_view date) {
  std::string key;
  AppendDateKey(date, key);
  return key;
}

std::string SortKeyFor(std::string_view record, SortHeader header, const ForumNames* names) {
  std::string key;
  AppendSortKey(record, header, names, key);
  return key;
}

int64_t SortTopics(TopicList& list, SortHeader header, bool ascending, int64_t selected, const ForumNames* names) {
  const size_t count = list.size();
  std::string remembered;
  bool haveSelection = selected >= 0 && static_cast<size_t>(selected) < count;
  if (haveSelection) remembered = std::string(list[static_cast<size_t>(selected)]);
  if (count >= 2) {
    // Keys are folded once into one buffer; their first sixteen bytes, as
    // two big-endian words, decide nearly every comparison (a date key has
    // fifteen) without touching the buffer.
    struct Tag {
      uint64_t head, next;
      uint32_t index;
    };
    std::string flat, key;
    std::vector<uint64_t> keyStart(count + 1);
    std::vector<Tag> tags(count);
    for (size_t i = 0; i < count; ++i) {
      key.clear();
      AppendSortKey(list[i], header, names, key);
      for (char& c : key) c = static_cast<char>(FoldAZ(static_cast<uint8_t>(c)));
      keyStart[i] = flat.size();
      flat += key;
      tags[i] = Tag{BigEndianWord(key, 0), BigEndianWord(key, 8), static_cast<uint32_t>(i)};
    }
    keyStart[count] = flat.size();
    auto keyOf = [&](uint32_t i) {
      return std::string_view(flat.data() + keyStart[i], static_cast<size_t>(keyStart[i + 1] - keyStart[i]));
    };
    auto less = [&](const Tag& x, const Tag& y) {
      if (x.head != y.head) return x.head < y.head;
      if (x.next != y.next) return x.next < y.next;
      return keyOf(x.index) < keyOf(y.index);
    };
    if (ascending)
      std::sort(tags.begin(), tags.end(), less);
    else
      std::sort(tags.begin(), tags.end(), [&](const Tag& x, const Tag& y) { return less(y, x); });
    std::vector<uint32_t> order(count);
    for (size_t i = 0; i < count; ++i) order[i] = tags[i].index;
    list.Permute(order);
  }
  if (!haveSelection) return -1;
  for (size_t i = 0; i < count; ++i)
    if (list[i] == remembered) return static_cast<int64_t>(i);
  return -1;
}

}  // namespace mirt
