/*
 * Holds a text as an array of lines, each with a byte pointer, a length and a capacity; the CR LF
 * between lines is never stored, but textLength_ counts two bytes for each break. A line with a
 * capacity above zero owns a malloc buffer, while one with capacity zero either has no bytes or
 * borrows them from one of the shared blocks in blocks_, which the line never frees. Insert splits
 * incoming text at its CR LF pairs and Delete joins lines, both through InsertEmptyLines and
 * RemoveLines, which keep the flag bytes sized to the line count. revision_ is bumped by content
 * and flag changes, lineLayout_ by changes to the set of lines, and Adopt and TakeReusable hand
 * whole storage in and out.
 */
#include "viewer/model/text_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace mirt {

namespace {

// Zeroed flag bytes kept past the last line, so that small line-count changes rarely need to grow
// flags_.
constexpr size_t kSpareFlags = 127;
constexpr size_t kInitialFlags = 128;
// Inserting at least this many lines at once puts their bytes into one shared
// block instead of one allocation per line.
constexpr int32_t kBlockThreshold = 16;

// Asks malloc for at least one byte, because malloc(0) may return null, which would be mistaken
// for a failed allocation; a real failure throws std::bad_alloc.
char* AllocBytes(size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<char*>(p);
}

}  // namespace

TextBuffer::TextBuffer() { Reset(); }

// Only owned lines (capacity above zero) are freed here; borrowed bytes belong to the entries of
// blocks_.
TextBuffer::~TextBuffer() {
  for (size_t k = 0; k < cap_.size(); ++k) {
    if (cap_[k] > 0) std::free(text_[k]);
  }
}

void TextBuffer::FreeLine(int32_t k) {
  if (cap_[k] > 0) std::free(text_[k]);
  text_[k] = nullptr;
  len_[k] = 0;
  cap_[k] = 0;
}

// Makes line k writable for `needed` bytes, keeping its first `keep` bytes.
// Borrowed lines may be written inside their own bytes: no other line points
// there.
char* TextBuffer::Reserve(int32_t k, size_t needed, size_t keep) {
  // A borrowed line's room is its own length, so it can be rewritten in place up to that size.
  // Growth is 1.5 times the need with a floor of 16: needed 20 gives 30, needed 4 gives 16. Above
  // INT32_MAX the exact need is used, because cap_ stores int32. A borrowed buffer is copied from
  // but not freed.
  size_t room = cap_[k] > 0 ? static_cast<size_t>(cap_[k]) : static_cast<size_t>(len_[k]);
  if (text_[k] != nullptr && needed <= room) return text_[k];
  size_t newCap = std::max<size_t>(needed + needed / 2, 16);
  if (newCap > static_cast<size_t>(INT32_MAX)) newCap = needed;
  char* p = AllocBytes(newCap);
  if (keep > 0) std::memcpy(p, text_[k], keep);
  if (cap_[k] > 0) std::free(text_[k]);
  text_[k] = p;
  cap_[k] = static_cast<int32_t>(newCap);
  return p;
}

// Gives line k (currently empty, no buffer) a copy of bytes.
void TextBuffer::AssignFresh(int32_t k, const char* bytes, size_t n) {
  if (n == 0) return;
  char* p = AllocBytes(n);
  std::memcpy(p, bytes, n);
  text_[k] = p;
  len_[k] = static_cast<int32_t>(n);
  cap_[k] = static_cast<int32_t>(n);
}

// Same growth rule as Reserve, but the new buffer is filled as head, inserted text, tail, so the
// old bytes are copied once instead of being moved again after the copy.
void TextBuffer::InsertInLine(int32_t k, int32_t col, std::string_view text) {
  size_t len = static_cast<size_t>(len_[k]);
  size_t c = static_cast<size_t>(col);
  size_t needed = len + text.size();
  size_t room = cap_[k] > 0 ? static_cast<size_t>(cap_[k]) : len;
  if (text_[k] != nullptr && needed <= room) {
    char* p = text_[k];
    std::memmove(p + c + text.size(), p + c, len - c);
    std::memcpy(p + c, text.data(), text.size());
  } else {
    size_t newCap = std::max<size_t>(needed + needed / 2, 16);
    if (newCap > static_cast<size_t>(INT32_MAX)) newCap = needed;
    char* p = AllocBytes(newCap);
    if (c > 0) std::memcpy(p, text_[k], c);
    std::memcpy(p + c, text.data(), text.size());
    if (len > c) std::memcpy(p + c + text.size(), text_[k] + c, len - c);
    if (cap_[k] > 0) std::free(text_[k]);
    text_[k] = p;
    cap_[k] = static_cast<int32_t>(newCap);
  }
  len_[k] = static_cast<int32_t>(needed);
}

// Keeps flags_ at least one byte per line, with the bytes past the last line
// zero, so that a caller that forgot a flag operation can never make a stale
// bookmark reappear or read past the buffer.
void TextBuffer::NormalizeFlags() {
  // Growing adds kSpareFlags beyond the line count; shrinking trims to that size and zeroes every
  // byte past the last line. With 3 lines and 300 flag bytes, the vector drops to 130 and bytes 3
  // to 129 are set to 0.
  size_t lines = static_cast<size_t>(lastLine_) + 1;
  if (flags_.size() < lines) {
    flags_.resize(lines + kSpareFlags, 0);
    return;
  }
  if (flags_.size() > lines + kSpareFlags) flags_.resize(lines + kSpareFlags);
  std::fill(flags_.begin() + static_cast<std::ptrdiff_t>(lines), flags_.end(), 0);
}

void TextBuffer::PadFlags() {
  size_t lines = static_cast<size_t>(lastLine_) + 1;
  if (flags_.size() < lines) flags_.resize(lines + kSpareFlags, 0);
}

// Adds each earlier line's length plus 2 for its CR LF. For the lines "ab" and "cde", Offset(1, 1)
// is 2 + 2 + 1 = 5. The column is not clamped to the line's length.
int64_t TextBuffer::Offset(int32_t col, int32_t line) const {
  col = std::max<int32_t>(col, 0);
  if (line <= 0) return col;
  line = std::min(line, lastLine_);
  int64_t off = 0;
  for (int32_t k = 0; k < line; ++k) off += len_[k] + 2;
  return off + col;
}

void TextBuffer::Position(int64_t offset, int32_t* col, int32_t* line) const {
  offset = std::clamp<int64_t>(offset, 0, textLength_);
  int64_t start = 0;
  int32_t k = 0;
  while (k < lastLine_ && start + len_[k] + 2 <= offset) {
    start += len_[k] + 2;
    ++k;
  }
  *line = k;
  *col = static_cast<int32_t>(offset - start);
}

// The endpoints are ordered first, so the result does not depend on argument order. For "ab" and
// "cde", from (1, 0) to (2, 1) is (2 + 2) - 1 + 2 = 5.
int64_t TextBuffer::Distance(int32_t c1, int32_t l1, int32_t c2, int32_t l2) const {
  l1 = std::clamp<int32_t>(l1, 0, lastLine_);
  l2 = std::clamp<int32_t>(l2, 0, lastLine_);
  c1 = std::max(c1, 0);
  c2 = std::max(c2, 0);
  if (l2 < l1 || (l2 == l1 && c2 < c1)) {
    std::swap(c1, c2);
    std::swap(l1, l2);
  }
  int64_t d = 0;
  for (int32_t k = l1; k < l2; ++k) d += len_[k] + 2;
  return d - c1 + c2;
}

// Clamps both ends to real lines and columns and then orders them, so the callers below can index
// text_ without further checks.
void TextBuffer::ClampRange(int32_t& c1, int32_t& l1, int32_t& c2, int32_t& l2) const {
  l1 = std::clamp<int32_t>(l1, 0, lastLine_);
  l2 = std::clamp<int32_t>(l2, 0, lastLine_);
  c1 = std::clamp<int32_t>(c1, 0, len_[l1]);
  c2 = std::clamp<int32_t>(c2, 0, len_[l2]);
  if (l2 < l1 || (l2 == l1 && c2 < c1)) {
    std::swap(c1, c2);
    std::swap(l1, l2);
  }
}

// A single-line range takes no line breaks; otherwise a CR LF goes before each following line, and
// Distance gives the exact size to reserve.
std::string TextBuffer::Copy(int32_t c1, int32_t l1, int32_t c2, int32_t l2) const {
  ClampRange(c1, l1, c2, l2);
  std::string out;
  if (l1 == l2) {
    out.assign(text_[l1] + c1, static_cast<size_t>(c2 - c1));
    return out;
  }
  out.reserve(static_cast<size_t>(Distance(c1, l1, c2, l2)));
  out.append(text_[l1] + c1, static_cast<size_t>(len_[l1] - c1));
  for (int32_t k = l1 + 1; k < l2; ++k) {
    out.append("\r\n", 2);
    out.append(text_[k], static_cast<size_t>(len_[k]));
  }
  out.append("\r\n", 2);
  out.append(text_[l2], static_cast<size_t>(c2));
  return out;
}

std::string TextBuffer::CopyAll() const {
  std::string out;
  // The string is sized once from textLength_, which must match the line lengths plus two bytes
  // per break, or the writes below would run past the end.
  out.resize(static_cast<size_t>(textLength_));
  char* p = out.data();
  for (int32_t k = 0; k <= lastLine_; ++k) {
    if (len_[k] > 0) std::memcpy(p, text_[k], static_cast<size_t>(len_[k]));
    p += len_[k];
    if (k < lastLine_) {
      p[0] = '\r';
      p[1] = '\n';
      p += 2;
    }
  }
  return out;
}

// Reserve keeps none of the old bytes, and memmove is used because bytes may point into this
// line's own buffer.
void TextBuffer::ReplaceLine(int32_t line, std::string_view bytes) {
  if (line < 0 || line > lastLine_) return;
  ++revision_;
  textLength_ += static_cast<int64_t>(bytes.size()) - len_[line];
  char* p = Reserve(line, bytes.size(), 0);
  if (!bytes.empty()) std::memmove(p, bytes.data(), bytes.size());
  len_[line] = static_cast<int32_t>(bytes.size());
}

void TextBuffer::WriteBack(int32_t line, int32_t col, std::string_view bytes) {
  // Overwrites bytes in place and never changes the length: anything past the line's end is
  // dropped, and a column at or past the end does nothing.
  if (line < 0 || line > lastLine_ || col < 0 || col >= len_[line]) return;
  ++revision_;
  size_t n = std::min(bytes.size(), static_cast<size_t>(len_[line] - col));
  std::memcpy(text_[line] + col, bytes.data(), n);
}

void TextBuffer::Insert(int32_t col, int32_t line, std::string_view text) {
  ++revision_;
  line = std::clamp<int32_t>(line, 0, lastLine_);
  col = std::clamp<int32_t>(col, 0, len_[line]);
  textLength_ += static_cast<int64_t>(text.size());

  // Split points: the CR LF pairs of the text.
  std::vector<size_t> breaks;
  {
    const char* base = text.data();
    const char* p = base;
    const char* end = base + text.size();
    while (p < end) {
      const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
      if (cr == nullptr || cr + 1 >= end) break;
      if (cr[1] == '\n') {
        breaks.push_back(static_cast<size_t>(cr - base));
        p = cr + 2;
      } else {
        p = cr + 1;
      }
    }
  }
  int32_t k = static_cast<int32_t>(breaks.size());
  if (k == 0) {
    InsertInLine(line, col, text);
    return;
  }
  int32_t len = len_[line];
  // Splitting at the end of the line only adds an empty line after it. Splitting at column 0 swaps
  // the old line into the new slot, which is cheaper than copying it. For "abc" split at column 1,
  // line + 1 gets "bc" and the line keeps "a".
  if (text.size() == 2) {  // exactly CR LF
    InsertEmptyLines(line + 1, 1);
    if (col == len) return;
    if (col == 0) {
      std::swap(text_[line], text_[line + 1]);
      std::swap(len_[line], len_[line + 1]);
      std::swap(cap_[line], cap_[line + 1]);
      return;
    }
    AssignFresh(line + 1, text_[line] + col, static_cast<size_t>(len - col));
    len_[line] = col;
    return;
  }

  // The last new line is built before the first line is rewritten, because its tail is read from
  // text_[line] + col, and Reserve below may replace that buffer keeping only col bytes.
  InsertEmptyLines(line + 1, k);
  // Last new line: text after the last break, then the old tail.
  {
    size_t segStart = breaks.back() + 2;
    std::string_view seg = text.substr(segStart);
    size_t tail = static_cast<size_t>(len - col);
    size_t n = seg.size() + tail;
    if (n > 0) {
      char* p = AllocBytes(n);
      std::memcpy(p, seg.data(), seg.size());
      if (tail > 0) std::memcpy(p + seg.size(), text_[line] + col, tail);
      text_[line + k] = p;
      len_[line + k] = static_cast<int32_t>(n);
      cap_[line + k] = static_cast<int32_t>(n);
    }
  }
  // Middle lines.
  if (k - 1 >= kBlockThreshold) {
    size_t total = breaks.back() - (breaks.front() + 2);  // bytes incl. inner CR LF
    std::unique_ptr<char[]> block(new char[total == 0 ? 1 : total]);
    char* dst = block.get();
    for (int32_t i = 1; i < k; ++i) {
      size_t s = breaks[i - 1] + 2;
      size_t n = breaks[i] - s;
      std::memcpy(dst, text.data() + s, n);
      text_[line + i] = n > 0 ? dst : nullptr;
      len_[line + i] = static_cast<int32_t>(n);
      dst += n;
    }
    blocks_.push_back({std::move(block), total});
  } else {
    for (int32_t i = 1; i < k; ++i) {
      size_t s = breaks[i - 1] + 2;
      AssignFresh(line + i, text.data() + s, breaks[i] - s);
    }
  }
  // First line: its head plus the text before the first break.
  {
    size_t seg = breaks.front();
    // Keeps the head of the line (col bytes) and makes room for the text before the first break.
    char* p = Reserve(line, static_cast<size_t>(col) + seg, static_cast<size_t>(col));
    std::memcpy(p + col, text.data(), seg);
    len_[line] = col + static_cast<int32_t>(seg);
  }
}

void TextBuffer::Delete(int32_t c1, int32_t l1, int32_t c2, int32_t l2) {
  ++revision_;
  ClampRange(c1, l1, c2, l2);
  textLength_ -= Distance(c1, l1, c2, l2);
  // Within one line the tail is moved left over the deleted bytes, with no allocation.
  if (l1 == l2) {
    char* p = text_[l1];
    int32_t len = len_[l1];
    if (c2 > c1) std::memmove(p + c1, p + c2, static_cast<size_t>(len - c2));
    len_[l1] = len - (c2 - c1);
    return;
  }
  size_t rest = static_cast<size_t>(len_[l2] - c2);
  char* p = Reserve(l1, static_cast<size_t>(c1) + rest, static_cast<size_t>(c1));
  if (rest > 0) std::memcpy(p + c1, text_[l2] + c2, rest);
  len_[l1] = c1 + static_cast<int32_t>(rest);
  RemoveLines(l1 + 1, l2 - l1);
}

void TextBuffer::InsertEmptyLines(int32_t at, int32_t n) {
  if (n < 1) return;
  ++lineLayout_;
  at = std::clamp<int32_t>(at, 0, lastLine_ + 1);
  // New lines have no bytes and capacity zero. at may equal lastLine_ + 1, which appends.
  text_.insert(text_.begin() + at, static_cast<size_t>(n), nullptr);
  len_.insert(len_.begin() + at, static_cast<size_t>(n), 0);
  cap_.insert(cap_.begin() + at, static_cast<size_t>(n), 0);
  lastLine_ += n;
  NormalizeFlags();
}

void TextBuffer::RemoveLines(int32_t at, int32_t n) {
  if (lastLine_ < 1) return;
  ++lineLayout_;
  at = std::clamp<int32_t>(at, 1, lastLine_);
  n = std::clamp<int32_t>(n, 1, lastLine_ - at + 1);
  for (int32_t k = at; k < at + n; ++k) FreeLine(k);
  text_.erase(text_.begin() + at, text_.begin() + at + n);
  len_.erase(len_.begin() + at, len_.begin() + at + n);
  cap_.erase(cap_.begin() + at, cap_.begin() + at + n);
  lastLine_ -= n;
  NormalizeFlags();
}

uint8_t TextBuffer::Flags(int32_t line) const {
  if (line < 0 || line > lastLine_ || static_cast<size_t>(line) >= flags_.size()) return 0;
  return flags_[line];
}

void TextBuffer::SetFlags(int32_t line, uint8_t flags) {
  if (line < 0 || line > lastLine_) return;
  ++revision_;
  PadFlags();
  flags_[line] = flags;
}

// Shifts flag bytes to follow a line insertion; unlike InsertEmptyLines it does not trim or zero
// the bytes past the last line.
void TextBuffer::InsertFlags(int32_t at, int32_t n) {
  if (n <= 0) return;
  ++revision_;
  PadFlags();
  at = std::clamp<int32_t>(at, 0, static_cast<int32_t>(flags_.size()));
  flags_.insert(flags_.begin() + at, static_cast<size_t>(n), 0);
}

void TextBuffer::RemoveFlags(int32_t at, int32_t n) {
  int32_t size = static_cast<int32_t>(flags_.size());
  if (n <= 0 || at < 0 || at >= size) return;
  ++revision_;
  n = std::min(n, size - at);
  flags_.erase(flags_.begin() + at, flags_.begin() + at + n);
  PadFlags();
}

void TextBuffer::ClearFlags() {
  ++revision_;
  // Keeps at least kInitialFlags bytes, or the line count plus the spare, whichever is larger.
  flags_.assign(std::max<size_t>(kInitialFlags, static_cast<size_t>(lastLine_) + 1 + kSpareFlags), 0);
}

void TextBuffer::Reset() {
  ++revision_;
  ++lineLayout_;
  for (size_t k = 0; k < cap_.size(); ++k) {
    if (cap_[k] > 0) std::free(text_[k]);
  }
  // Swapping with fresh vectors releases the old arrays' memory, which clear() would keep.
  std::vector<char*>(1, nullptr).swap(text_);
  std::vector<int32_t>(1, 0).swap(len_);
  std::vector<int32_t>(1, 0).swap(cap_);
  blocks_.clear();
  flags_.assign(kInitialFlags, 0);
  textLength_ = 0;
  lastLine_ = 0;
}

void TextBuffer::Adopt(TextBlock block, std::vector<char*>&& lineText, std::vector<int32_t>&& lineLen,
                       std::vector<int32_t>&& lineCap) {
  Reset();
  // Every adopted line is marked as borrowed (capacity zero), so its bytes must lie in block,
  // which blocks_ then keeps alive. textLength_ adds two bytes per break.
  if (lineText.empty() || lineText.size() != lineLen.size()) return;
  int64_t total = 0;
  for (int32_t n : lineLen) total += n;
  text_ = std::move(lineText);
  len_ = std::move(lineLen);
  cap_ = std::move(lineCap);
  cap_.assign(text_.size(), 0);
  lastLine_ = static_cast<int32_t>(text_.size() - 1);
  textLength_ = total + 2 * static_cast<int64_t>(lastLine_);
  blocks_.push_back(std::move(block));
  flags_.assign(text_.size() + kSpareFlags, 0);
}

ReusableStorage TextBuffer::TakeReusable() {
  ++revision_;
  ++lineLayout_;
  ReusableStorage r;
  for (size_t k = 0; k < cap_.size(); ++k) {
    if (cap_[k] > 0) std::free(text_[k]);
    cap_[k] = 0;
  }
  // Takes the largest block so that the caller can refill it; the owned line buffers have already
  // been freed, and the emptied arrays keep their capacity for reuse.
  size_t best = blocks_.size();
  for (size_t i = 0; i < blocks_.size(); ++i) {
    if (best == blocks_.size() || blocks_[i].size > blocks_[best].size) best = i;
  }
  if (best < blocks_.size()) {
    r.block = std::move(blocks_[best]);
    blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(best));
  }
  r.lineText = std::move(text_);
  r.lineLen = std::move(len_);
  r.lineCap = std::move(cap_);
  r.lineText.clear();
  r.lineLen.clear();
  r.lineCap.clear();
  text_.assign(1, nullptr);
  len_.assign(1, 0);
  cap_.assign(1, 0);
  lastLine_ = 0;
  textLength_ = 0;
  return r;
}

// Returns an empty string when every rule holds, otherwise a message naming the first broken rule
// and its line. Owned buffers must be distinct, and borrowed ranges must lie inside a block and
// must not overlap once sorted by start.
std::string TextBuffer::CheckInvariants() const {
  const size_t lines = static_cast<size_t>(lastLine_) + 1;
  if (lastLine_ < 0) return "lastLine is negative";
  if (text_.size() != lines || len_.size() != lines || cap_.size() != lines) return "line arrays differ from lastLine";
  if (flags_.size() < lines) return "fewer flag bytes than lines";
  int64_t total = 0;
  std::vector<std::pair<const char*, const char*>> borrowed;
  std::vector<const char*> owned;
  for (size_t k = 0; k < lines; ++k) {
    const std::string at = " (line " + std::to_string(k) + ")";
    if (len_[k] < 0) return "negative line length" + at;
    if (cap_[k] < 0) return "negative capacity" + at;
    total += len_[k];
    if (cap_[k] > 0) {
      if (text_[k] == nullptr) return "owned line without bytes" + at;
      if (len_[k] > cap_[k]) return "line longer than its buffer" + at;
      owned.push_back(text_[k]);
      continue;
    }
    if (len_[k] == 0) continue;
    if (text_[k] == nullptr) return "line without bytes" + at;
    const char* b = text_[k];
    const char* e = b + len_[k];
    bool inBlock = false;
    for (const TextBlock& blk : blocks_) {
      const char* s = blk.bytes.get();
      if (s != nullptr && b >= s && e <= s + blk.size) inBlock = true;
    }
    if (!inBlock) return "borrowed line outside the shared blocks" + at;
    borrowed.emplace_back(b, e);
  }
  if (total + 2 * static_cast<int64_t>(lastLine_) != textLength_) return "textLength differs from the lines";
  std::sort(owned.begin(), owned.end());
  if (std::adjacent_find(owned.begin(), owned.end()) != owned.end()) return "two lines own one buffer";
  std::sort(borrowed.begin(), borrowed.end());
  for (size_t i = 1; i < borrowed.size(); ++i) {
    if (borrowed[i].first < borrowed[i - 1].second) return "two lines borrow the same bytes";
  }
  return {};
}

}  // namespace mirt
