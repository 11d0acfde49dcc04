#include "archive/topic_sort.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "archive/forum_files.h"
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

}  // namespace

std::string DateKey(std::string_view s) {
    // p is the 1-based position of the first blank, 0 without one; the pieces
    // are then taken from the start, as a missing blank leaves them.
    size_t blank = s.find(' ');
    size_t p = blank == std::string_view::npos ? 0 : blank + 1;
    std::string month(p ? s.substr(0, p - 1) : std::string_view());
    for (int m = 0; m < 12; ++m) {
        if (month == kMonths[m]) {
            char num[3] = {static_cast<char>('0' + (m + 1) / 10), static_cast<char>('0' + (m + 1) % 10), 0};
            month = num;
            break;
        }
    }
    std::string_view day = Mid(s, p, 2);
    std::string_view year = Mid(s, p + 4, 4);
    std::string_view time = Mid(s, p + 9, 5);
    std::string_view half = s.size() >= 2 ? s.substr(s.size() - 2) : s;
    std::string key;
    key.reserve(16 + month.size());
    key.append(year).append(month).append(day).append(half).append(time);
    return key;
}

std::string SortKeyFor(std::string_view record, SortHeader header) {
    switch (header) {
        case SortHeader::kTopic: return std::string(FieldOf(record, kFieldSubject));
        case SortHeader::kName: return std::string(FieldOf(record, kFieldAuthor));
        case SortHeader::kDate: return DateKey(FieldOf(record, kFieldDate));
        case SortHeader::kForum: return ForumName(RecordForum(record));
    }
    return {};
}

int64_t SortTopics(TopicList& list, SortHeader header, bool ascending, int64_t selected) {
    const size_t count = list.size();
    std::string remembered;
    bool haveSelection = selected >= 0 && static_cast<size_t>(selected) < count;
    if (haveSelection) remembered = std::string(list[static_cast<size_t>(selected)]);
    if (count >= 2) {
        // Keys are folded once; the first eight bytes, big-endian, decide most
        // comparisons without touching the strings.
        struct Tag {
            uint64_t prefix;
            uint32_t index;
        };
        std::vector<std::string> keys(count);
        std::vector<Tag> tags(count);
        for (size_t i = 0; i < count; ++i) {
            std::string key = SortKeyFor(list[i], header);
            for (char& c : key) c = static_cast<char>(FoldAZ(static_cast<uint8_t>(c)));
            uint64_t prefix = 0;
            for (size_t j = 0; j < 8; ++j)
                prefix = (prefix << 8) | (j < key.size() ? static_cast<uint8_t>(key[j]) : 0);
            keys[i] = std::move(key);
            tags[i] = Tag{prefix, static_cast<uint32_t>(i)};
        }
        auto less = [&](const Tag& x, const Tag& y) {
            if (x.prefix != y.prefix) return x.prefix < y.prefix;
            return keys[x.index] < keys[y.index];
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
