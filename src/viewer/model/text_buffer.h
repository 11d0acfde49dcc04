// The viewer's line store: the lines of the text without their breaks, the
// shared blocks that loaded lines borrow their bytes from, and one flag byte
// per line (bit 0 = bookmark). The editing primitives of text_store.h are built
// on its operations; nothing else owns or frees line bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mirt {

// A shared block of line bytes and its size.
struct TextBlock {
  std::unique_ptr<char[]> bytes;
  size_t size = 0;
};

// What replacing the whole text may reuse of the old one: its largest shared
// block and its line arrays (emptied).
struct ReusableStorage {
  TextBlock block;
  std::vector<char*> lineText;
  std::vector<int32_t> lineLen;
  std::vector<int32_t> lineCap;
};

class TextBuffer {
 public:
  TextBuffer();  // one empty line, 128 zero flag bytes
  ~TextBuffer();
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  // Index of the last line; there is always at least one line.
  int32_t lastLine() const { return lastLine_; }
  // Length of the whole text with CR LF between lines.
  int64_t textLength() const { return textLength_; }

  // A line's bytes without the break; empty for a line outside 0..lastLine.
  // The view is valid until the next change to the buffer.
  std::string_view Line(int32_t line) const {
    if (line < 0 || line > lastLine_) return {};
    return std::string_view(text_[line], static_cast<size_t>(len_[line]));
  }
  int32_t LineLength(int32_t line) const { return (line < 0 || line > lastLine_) ? 0 : len_[line]; }

  // Changes whenever lines come or go or the whole text is replaced, never
  // when bytes change within lines: a painter that keeps rows drawn compares
  // it with the value at its last paint to know whether they still show
  // the lines they showed.
  uint64_t LineLayout() const { return lineLayout_; }

  // Changes with every change to the buffer: bytes, lines, flags, a whole
  // new text. A view, hit list or cache that keeps a position or a result
  // notes it and knows the text moved on when it differs.
  uint64_t Revision() const { return revision_; }

  // Offsets count CR LF between lines. Offset() clamps the line to the text
  // and a negative column to 0; Position() clamps the offset to the text and
  // gives the last line starting at or before it; Distance() is the byte
  // count between two positions in either order (columns not clamped to
  // their lines) and costs the lines between them.
  int64_t Offset(int32_t col, int32_t line) const;
  void Position(int64_t offset, int32_t* col, int32_t* line) const;
  int64_t Distance(int32_t c1, int32_t l1, int32_t c2, int32_t l2) const;

  // The bytes between two positions (ordered and clamped to their lines),
  // lines joined with CR LF; the whole text.
  std::string Copy(int32_t c1, int32_t l1, int32_t c2, int32_t l2) const;
  std::string CopyAll() const;

  // Replaces a line's bytes (no CR or LF); ignored outside 0..lastLine.
  void ReplaceLine(int32_t line, std::string_view bytes);
  // Overwrites bytes of a line in place; its length never changes, bytes past
  // the line end are dropped.
  void WriteBack(int32_t line, int32_t col, std::string_view bytes);
  // Inserts text at (col, line), both clamped; each CR LF in it splits the
  // line. A lone CR or LF is kept as a byte: callers complete them first.
  void Insert(int32_t col, int32_t line, std::string_view text);
  // Deletes between two positions (ordered and clamped), joining the first
  // line with what is left of the last.
  void Delete(int32_t c1, int32_t l1, int32_t c2, int32_t l2);

  // Flag bytes. Line operations do not move them: callers that insert or
  // remove lines insert or remove their flag bytes too (the buffer keeps at
  // least one byte per line, and clears those past the text when lines come
  // or go). Lines outside the text read 0.
  uint8_t Flags(int32_t line) const;
  void SetFlags(int32_t line, uint8_t flags);  // ignored outside 0..lastLine
  void InsertFlags(int32_t at, int32_t n);     // n zero bytes before index at
  void RemoveFlags(int32_t at, int32_t n);     // the n bytes from index at
  void ClearFlags();
  size_t FlagStorageSize() const { return flags_.size(); }

  // Drops every line, block and flag; one empty line remains.
  void Reset();
  // Replaces the text by lines already split inside `block`: line k is
  // lineText[k][0 .. lineLen[k]), all borrowed from the block. lineCap is
  // scratch storage that becomes the capacity array. Arrays of different or
  // zero length leave the buffer reset.
  void Adopt(TextBlock block, std::vector<char*>&& lineText, std::vector<int32_t>&& lineLen,
             std::vector<int32_t>&& lineCap);
  // Frees owned lines and hands out the largest block and the emptied line
  // arrays; the buffer is left with one empty line (flags untouched).
  ReusableStorage TakeReusable();
  size_t SharedBlockCount() const { return blocks_.size(); }

  // Checks every invariant below; "" when they hold, else the first broken
  // one. For tests and fuzzers: it walks the whole buffer.
  std::string CheckInvariants() const;

 private:
  // Puts both ends inside the text, and the earlier one first.
  void ClampRange(int32_t& c1, int32_t& l1, int32_t& c2, int32_t& l2) const;

  // Steps of Insert and Delete: they leave textLength_ to their caller.
  // InsertEmptyLines puts n >= 1 empty lines before `at` (clamped to
  // 0..lastLine + 1); RemoveLines removes at .. at + n - 1 with `at` clamped
  // to 1..lastLine and n to what is there.
  void InsertEmptyLines(int32_t at, int32_t n);
  void RemoveLines(int32_t at, int32_t n);
  void FreeLine(int32_t k);
  char* Reserve(int32_t k, size_t needed, size_t keep);
  void AssignFresh(int32_t k, const char* bytes, size_t n);
  void InsertInLine(int32_t k, int32_t col, std::string_view text);
  void NormalizeFlags();
  void PadFlags();

  // Line k is text_[k][0 .. len_[k]). It owns a malloc'd buffer of cap_[k]
  // bytes when cap_[k] > 0, else it borrows its bytes from one of blocks_
  // (or is empty with a null pointer); no two lines share bytes. The three
  // arrays hold lastLine_ + 1 entries, flags_ at least as many bytes, and
  // textLength_ = sum of len_ + 2 x lastLine_.
  std::vector<char*> text_;
  std::vector<int32_t> len_;
  std::vector<int32_t> cap_;
  std::vector<TextBlock> blocks_;
  std::vector<uint8_t> flags_;
  int32_t lastLine_ = 0;
  int64_t textLength_ = 0;
  uint64_t lineLayout_ = 0;
  uint64_t revision_ = 0;
};

}  // namespace mirt
