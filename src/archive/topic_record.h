// A topic record is one index line plus TAB and the forum number; these helpers
// take its fields apart the way every reader of the archive does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mirt {

// Field k (1-based) of a TAB-separated record: the text between the (k-1)-th and
// k-th TAB, "" when the record has fewer fields.
std::string_view FieldOf(std::string_view record, int k);

// Numbers in archive files: leading blanks skipped, then decimal digits up to the
// first other byte; no digits give 0. Values are clamped to kMaxArchiveNumber so
// that position + length arithmetic can never overflow.
inline constexpr int64_t kMaxArchiveNumber = int64_t(1) << 52;
int64_t BasicVal(std::string_view text);

// Field numbers with their meaning.
inline constexpr int kFieldSubject = 1;
inline constexpr int kFieldAuthor = 2;
inline constexpr int kFieldDate = 3;
inline constexpr int kFieldNumber = 4;
inline constexpr int kFieldPosition = 5;
inline constexpr int kFieldLength = 6;
inline constexpr int kFieldForum = 7;

inline int64_t RecordPosition(std::string_view record) { return BasicVal(FieldOf(record, kFieldPosition)); }
inline int64_t RecordLength(std::string_view record) { return BasicVal(FieldOf(record, kFieldLength)); }
// Forum number of a record as field 7 reads (0 when it is no number); callers
// check the range through ForumName.
int RecordForum(std::string_view record);

// Fields 5 and 6 in one pass (the full-text search reads them for every topic).
void PositionAndLength(std::string_view record, int64_t& pos, int64_t& len);

}  // namespace mirt
