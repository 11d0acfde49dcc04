#include "viewer/model/text_store.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "viewer/model/undo.h"

namespace mirt {

namespace {

constexpr size_t kSpareFlags = 127;
// Inserting at least this many lines at once puts their bytes into one shared
// block instead of one allocation per line.
constexpr int32_t kBlockThreshold = 16;

char* AllocBytes(size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  return static_cast<char*>(p);
}

void FreeLine(EditorState& st, int32_t k) {
  if (st.lineCap[k] > 0) std::free(st.lineText[k]);
  st.lineText[k] = nullptr;
  st.lineLen[k] = 0;
  st.lineCap[k] = 0;
}

// Makes line k writable for `needed` bytes, keeping its first `keep` bytes.
// Borrowed lines may be written inside their own bytes: no other line points
// there.
char* Reserve(EditorState& st, int32_t k, size_t needed, size_t keep) {
  size_t room = st.lineCap[k] > 0 ? static_cast<size_t>(st.lineCap[k]) : static_cast<size_t>(st.lineLen[k]);
  if (st.lineText[k] != nullptr && needed <= room) return st.lineText[k];
  size_t newCap = std::max<size_t>(needed + needed / 2, 16);
  if (newCap > static_cast<size_t>(INT32_MAX)) newCap = needed;
  char* p = AllocBytes(newCap);
  if (keep > 0) std::memcpy(p, st.lineText[k], keep);
  if (st.lineCap[k] > 0) std::free(st.lineText[k]);
  st.lineText[k] = p;
  st.lineCap[k] = static_cast<int32_t>(newCap);
  return p;
}

// Gives line k (currently empty, no buffer) a copy of bytes.
void AssignFresh(EditorState& st, int32_t k, const char* bytes, size_t n) {
  if (n == 0) return;
  char* p = AllocBytes(n);
  std::memcpy(p, bytes, n);
  st.lineText[k] = p;
  st.lineLen[k] = static_cast<int32_t>(n);
  st.lineCap[k] = static_cast<int32_t>(n);
}

void InsertInLine(EditorState& st, int32_t k, int32_t col, std::string_view text) {
  size_t len = static_cast<size_t>(st.lineLen[k]);
  size_t c = static_cast<size_t>(col);
  size_t needed = len + text.size();
  size_t room = st.lineCap[k] > 0 ? static_cast<size_t>(st.lineCap[k]) : len;
  if (st.lineText[k] != nullptr && needed <= room) {
    char* p = st.lineText[k];
    std::memmove(p + c + text.size(), p + c, len - c);
    std::memcpy(p + c, text.data(), text.size());
  } else {
    size_t newCap = std::max<size_t>(needed + needed / 2, 16);
    if (newCap > static_cast<size_t>(INT32_MAX)) newCap = needed;
    char* p = AllocBytes(newCap);
    if (c > 0) std::memcpy(p, st.lineText[k], c);
    std::memcpy(p + c, text.data(), text.size());
    if (len > c) std::memcpy(p + c + text.size(), st.lineText[k] + c, len - c);
    if (st.lineCap[k] > 0) std::free(st.lineText[k]);
    st.lineText[k] = p;
    st.lineCap[k] = static_cast<int32_t>(newCap);
  }
  st.lineLen[k] = static_cast<int32_t>(needed);
}

// Keeps lineFlags at least one byte per line, with the bytes past the last
// line zero, so that a caller that forgot a flag operation can never make a
// stale bookmark reappear or read past the buffer.
void NormalizeFlags(EditorState& st) {
  size_t lines = static_cast<size_t>(st.lastLine) + 1;
  if (st.lineFlags.size() < lines) {
    st.lineFlags.resize(lines + kSpareFlags, 0);
    return;
  }
  if (st.lineFlags.size() > lines + kSpareFlags) st.lineFlags.resize(lines + kSpareFlags);
  std::fill(st.lineFlags.begin() + static_cast<std::ptrdiff_t>(lines), st.lineFlags.end(), 0);
}

void PadFlags(EditorState& st) {
  size_t lines = static_cast<size_t>(st.lastLine) + 1;
  if (st.lineFlags.size() < lines) st.lineFlags.resize(lines + kSpareFlags, 0);
}

int32_t ClampLine(const EditorState& st, int32_t line) { return std::clamp<int32_t>(line, 0, st.lastLine); }

int32_t ClampCol(const EditorState& st, int32_t col, int32_t line) {
  return std::clamp<int32_t>(col, 0, st.lineLen[line]);
}

// Ordered, clamped range; returns false when it is empty.
struct Range {
  int32_t c1, l1, c2, l2;
};

Range OrderedClamped(const EditorState& st, int32_t c1, int32_t l1, int32_t c2, int32_t l2) {
  l1 = ClampLine(st, l1);
  l2 = ClampLine(st, l2);
  c1 = ClampCol(st, c1, l1);
  c2 = ClampCol(st, c2, l2);
  if (l2 < l1 || (l2 == l1 && c2 < c1)) {
    std::swap(c1, c2);
    std::swap(l1, l2);
  }
  return {c1, l1, c2, l2};
}

std::string ExtractRange(const EditorState& st, const Range& r) {
  std::string out;
  if (r.l1 == r.l2) {
    out.assign(st.lineText[r.l1] + r.c1, static_cast<size_t>(r.c2 - r.c1));
    return out;
  }
  out.reserve(static_cast<size_t>(DistanceBetween(st, r.c1, r.l1, r.c2, r.l2)));
  out.append(st.lineText[r.l1] + r.c1, static_cast<size_t>(st.lineLen[r.l1] - r.c1));
  for (int32_t k = r.l1 + 1; k < r.l2; ++k) {
    out.append("\r\n", 2);
    out.append(st.lineText[k], static_cast<size_t>(st.lineLen[k]));
  }
  out.append("\r\n", 2);
  out.append(st.lineText[r.l2], static_cast<size_t>(r.c2));
  return out;
}

int64_t CountCrLf(std::string_view text, size_t* lastBreakEnd) {
  int64_t n = 0;
  if (text.size() < 2) return 0;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
    if (cr == nullptr || cr + 1 >= end) break;
    if (cr[1] == '\n') {
      ++n;
      if (lastBreakEnd) *lastBreakEnd = static_cast<size_t>(cr + 2 - text.data());
      p = cr + 2;
    } else {
      p = cr + 1;
    }
  }
  return n;
}

// Deletes without the read-only check; undo and redo replay through it.
bool DeleteTextImpl(EditorState& st, int kind, bool record, int32_t action);

}  // namespace

EditorState::EditorState() { ResetTextStore(*this); }

EditorState::~EditorState() {
  for (size_t k = 0; k < lineCap.size(); ++k) {
    if (lineCap[k] > 0) std::free(lineText[k]);
  }
}

int32_t EffectiveTabSize(const EditorState& st) { return std::clamp<int32_t>(st.tabSize, 0, 1024); }

int64_t PositionToOffset(const EditorState& st, int32_t col, int32_t line) {
  col = std::max<int32_t>(col, 0);
  if (line <= 0) return col;
  line = std::min(line, st.lastLine);
  int64_t off = 0;
  for (int32_t k = 0; k < line; ++k) off += st.lineLen[k] + 2;
  return off + col;
}

void OffsetToPosition(const EditorState& st, int64_t offset, int32_t* col, int32_t* line) {
  offset = std::clamp<int64_t>(offset, 0, st.textLength);
  int64_t start = 0;
  int32_t k = 0;
  while (k < st.lastLine && start + st.lineLen[k] + 2 <= offset) {
    start += st.lineLen[k] + 2;
    ++k;
  }
  *line = k;
  *col = static_cast<int32_t>(offset - start);
}

int64_t DistanceBetween(const EditorState& st, int32_t c1, int32_t l1, int32_t c2, int32_t l2) {
  l1 = ClampLine(st, l1);
  l2 = ClampLine(st, l2);
  c1 = std::max(c1, 0);
  c2 = std::max(c2, 0);
  if (l2 < l1 || (l2 == l1 && c2 < c1)) {
    std::swap(c1, c2);
    std::swap(l1, l2);
  }
  int64_t d = 0;
  for (int32_t k = l1; k < l2; ++k) d += st.lineLen[k] + 2;
  return d - c1 + c2;
}

int64_t GetSelectionLength(const EditorState& st) {
  return DistanceBetween(st, st.selStartCol, st.selStartLine, st.selEndCol, st.selEndLine);
}

std::string GetEditorText(EditorState& st, bool selection) {
  if (!st.clampCaret) {
    int32_t cl = ClampLine(st, st.caretLine);
    if (st.caretCol > st.lineLen[cl]) {
      st.caretCol = st.lineLen[cl];
      bool endIsLater =
          st.selEndLine > st.selStartLine || (st.selEndLine == st.selStartLine && st.selEndCol >= st.selStartCol);
      if (endIsLater) {
        int32_t l = ClampLine(st, st.selEndLine);
        st.selEndCol = std::min(st.selEndCol, st.lineLen[l]);
      } else {
        int32_t l = ClampLine(st, st.selStartLine);
        st.selStartCol = std::min(st.selStartCol, st.lineLen[l]);
      }
    }
  }
  if (!selection) {
    std::string out;
    out.resize(static_cast<size_t>(st.textLength));
    char* p = out.data();
    for (int32_t k = 0; k <= st.lastLine; ++k) {
      if (st.lineLen[k] > 0) std::memcpy(p, st.lineText[k], static_cast<size_t>(st.lineLen[k]));
      p += st.lineLen[k];
      if (k < st.lastLine) {
        p[0] = '\r';
        p[1] = '\n';
        p += 2;
      }
    }
    return out;
  }
  return ExtractRange(st, OrderedClamped(st, st.selStartCol, st.selStartLine, st.selEndCol, st.selEndLine));
}

void InsertLineFlags(EditorState& st, int32_t at, int32_t n) {
  if (n <= 0) return;
  PadFlags(st);
  at = std::clamp<int32_t>(at, 0, static_cast<int32_t>(st.lineFlags.size()));
  st.lineFlags.insert(st.lineFlags.begin() + at, static_cast<size_t>(n), 0);
}

void RemoveLineFlags(EditorState& st, int32_t at, int32_t n) {
  int32_t size = static_cast<int32_t>(st.lineFlags.size());
  if (n <= 0 || at < 0 || at >= size) return;
  n = std::min(n, size - at);
  st.lineFlags.erase(st.lineFlags.begin() + at, st.lineFlags.begin() + at + n);
  PadFlags(st);
}

void InsertEmptyLines(EditorState& st, int32_t at, int32_t n) {
  if (n < 1) return;
  at = std::clamp<int32_t>(at, 0, st.lastLine + 1);
  st.lineText.insert(st.lineText.begin() + at, static_cast<size_t>(n), nullptr);
  st.lineLen.insert(st.lineLen.begin() + at, static_cast<size_t>(n), 0);
  st.lineCap.insert(st.lineCap.begin() + at, static_cast<size_t>(n), 0);
  st.lastLine += n;
  NormalizeFlags(st);
}

void RemoveLines(EditorState& st, int32_t at, int32_t n) {
  if (st.lastLine < 1) return;
  at = std::clamp<int32_t>(at, 1, st.lastLine);
  n = std::clamp<int32_t>(n, 1, st.lastLine - at + 1);
  for (int32_t k = at; k < at + n; ++k) FreeLine(st, k);
  st.lineText.erase(st.lineText.begin() + at, st.lineText.begin() + at + n);
  st.lineLen.erase(st.lineLen.begin() + at, st.lineLen.begin() + at + n);
  st.lineCap.erase(st.lineCap.begin() + at, st.lineCap.begin() + at + n);
  st.lastLine -= n;
  NormalizeFlags(st);
}

void SetLineText(EditorState& st, int32_t line, std::string_view bytes) {
  if (line < 0 || line > st.lastLine) return;
  st.textLength += static_cast<int64_t>(bytes.size()) - st.lineLen[line];
  char* p = Reserve(st, line, bytes.size(), 0);
  if (!bytes.empty()) std::memmove(p, bytes.data(), bytes.size());
  st.lineLen[line] = static_cast<int32_t>(bytes.size());
}

void WriteBackLineBytes(EditorState& st, int32_t line, int32_t col, std::string_view bytes) {
  if (line < 0 || line > st.lastLine || col < 0 || col >= st.lineLen[line]) return;
  size_t n = std::min(bytes.size(), static_cast<size_t>(st.lineLen[line] - col));
  std::memcpy(st.lineText[line] + col, bytes.data(), n);
}

void InsertTextAt(EditorState& st, int32_t col, int32_t line, std::string_view text) {
  line = ClampLine(st, line);
  col = ClampCol(st, col, line);
  st.textLength += static_cast<int64_t>(text.size());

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
    InsertInLine(st, line, col, text);
    return;
  }
  int32_t len = st.lineLen[line];
  if (text.size() == 2) {  // exactly CR LF
    InsertEmptyLines(st, line + 1, 1);
    if (col == len) return;
    if (col == 0) {
      std::swap(st.lineText[line], st.lineText[line + 1]);
      std::swap(st.lineLen[line], st.lineLen[line + 1]);
      std::swap(st.lineCap[line], st.lineCap[line + 1]);
      return;
    }
    AssignFresh(st, line + 1, st.lineText[line] + col, static_cast<size_t>(len - col));
    st.lineLen[line] = col;
    return;
  }

  InsertEmptyLines(st, line + 1, k);
  // Last new line: text after the last break, then the old tail.
  {
    size_t segStart = breaks.back() + 2;
    std::string_view seg = text.substr(segStart);
    size_t tail = static_cast<size_t>(len - col);
    size_t n = seg.size() + tail;
    if (n > 0) {
      char* p = AllocBytes(n);
      std::memcpy(p, seg.data(), seg.size());
      if (tail > 0) std::memcpy(p + seg.size(), st.lineText[line] + col, tail);
      st.lineText[line + k] = p;
      st.lineLen[line + k] = static_cast<int32_t>(n);
      st.lineCap[line + k] = static_cast<int32_t>(n);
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
      st.lineText[line + i] = n > 0 ? dst : nullptr;
      st.lineLen[line + i] = static_cast<int32_t>(n);
      dst += n;
    }
    st.blocks.push_back({std::move(block), total});
  } else {
    for (int32_t i = 1; i < k; ++i) {
      size_t s = breaks[i - 1] + 2;
      AssignFresh(st, line + i, text.data() + s, breaks[i] - s);
    }
  }
  // First line: its head plus the text before the first break.
  {
    size_t seg = breaks.front();
    char* p = Reserve(st, line, static_cast<size_t>(col) + seg, static_cast<size_t>(col));
    std::memcpy(p + col, text.data(), seg);
    st.lineLen[line] = col + static_cast<int32_t>(seg);
  }
}

void DeleteRange(EditorState& st, int32_t c1, int32_t l1, int32_t c2, int32_t l2) {
  Range r = OrderedClamped(st, c1, l1, c2, l2);
  st.textLength -= DistanceBetween(st, r.c1, r.l1, r.c2, r.l2);
  if (r.l1 == r.l2) {
    char* p = st.lineText[r.l1];
    int32_t len = st.lineLen[r.l1];
    if (r.c2 > r.c1) std::memmove(p + r.c1, p + r.c2, static_cast<size_t>(len - r.c2));
    st.lineLen[r.l1] = len - (r.c2 - r.c1);
    return;
  }
  size_t rest = static_cast<size_t>(st.lineLen[r.l2] - r.c2);
  char* p = Reserve(st, r.l1, static_cast<size_t>(r.c1) + rest, static_cast<size_t>(r.c1));
  if (rest > 0) std::memcpy(p + r.c1, st.lineText[r.l2] + r.c2, rest);
  st.lineLen[r.l1] = r.c1 + static_cast<int32_t>(rest);
  RemoveLines(st, r.l1 + 1, r.l2 - r.l1);
}

// A lone CR or LF in inserted text becomes CR LF: line bytes never hold either,
// so no CR LF pair can form where inserted bytes meet old ones.
bool HasLoneBreak(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n') return true;
    if (c == '\r') {
      if (i + 1 >= text.size() || text[i + 1] != '\n') return true;
      ++i;
    }
  }
  return false;
}

std::string CompleteLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out.append("\r\n", 2);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool InsertText(EditorState& st, std::string_view text, int32_t col, int32_t line, bool moveCaret, bool record,
                int32_t action) {
  std::string completed;
  if ((std::memchr(text.data(), '\r', text.size()) != nullptr ||
       std::memchr(text.data(), '\n', text.size()) != nullptr) &&
      HasLoneBreak(text)) {
    completed = CompleteLineBreaks(text);
    text = completed;
  }
  line = ClampLine(st, line);
  col = std::max<int32_t>(col, 0);
  std::string padded;
  bool hasSavedCol = false;
  int32_t savedCol = 0;
  int32_t len = st.lineLen[line];
  if (col > len) {
    if (!st.clampCaret) {
      // Caret in free space: fill the gap with blanks so that nothing is ever
      // inserted beyond a line's end.
      padded.assign(static_cast<size_t>(col - len), ' ');
      padded.append(text.data(), text.size());
      text = padded;
      savedCol = st.caretCol;
      hasSavedCol = true;
      st.caretCol = len;
    }
    col = len;
  }
  if (text.empty()) return false;
  if (st.textLength + static_cast<int64_t>(text.size()) > kMaxTextLength ||
      static_cast<int64_t>(len) + static_cast<int64_t>(text.size()) > INT32_MAX) {
    return false;
  }

  size_t lastBreakEnd = 0;
  int64_t n = CountCrLf(text, &lastBreakEnd);
  if (n > 0) {
    InsertLineFlags(st, col == 0 ? line : line + 1, static_cast<int32_t>(n));
    st.paintHint = 0;
  } else if (record) {
    st.paintHint = 1;
  }
  InsertTextAt(st, col, line, text);
  st.modified = true;

  int32_t c0 = col;
  int32_t l0 = line;
  int32_t endLine = l0 + static_cast<int32_t>(n);
  int32_t endCol = n > 0 ? static_cast<int32_t>(text.size() - lastBreakEnd) : c0 + static_cast<int32_t>(text.size());
  if (hasSavedCol || (text.size() > 1 && moveCaret)) {
    st.caretLine = endLine;
    st.caretCol = endCol;
    st.selStartCol = st.selEndCol = st.caretCol;
    st.selStartLine = st.selEndLine = st.caretLine;
    st.selLength = 0;
  } else if (!record) {
    st.caretCol = c0 + 1;
    st.caretLine = l0;
  } else {
    st.caretCol = c0;
    st.caretLine = l0;
  }
  if (st.clampCaret) st.preferredCol = std::max(st.caretCol, 0);

  if (record) {
    // The record always holds the true end of the insertion, so that undo
    // removes exactly what was inserted whatever the caret did.
    PushUndoRecord(st, kUndoInsertion, action, text, c0, l0, endCol, endLine);
    if (hasSavedCol) {
      st.undoRecords[static_cast<size_t>(st.undoCount - 1)].savedCol = savedCol;
      if (action == kActionInputText) st.caretCol -= 1;
    }
  }
  return true;
}

bool DeleteText(EditorState& st, int kind, bool record, int32_t action) {
  if (st.readOnly) return false;
  return DeleteTextImpl(st, kind, record, action);
}

bool DeleteSelectionForUndo(EditorState& st) { return DeleteTextImpl(st, kDeleteSelection, false, 0); }

namespace {

bool DeleteTextImpl(EditorState& st, int kind, bool record, int32_t action) {
  if (st.textLength == 0) return false;
  st.paintHint = 0;
  int32_t cl = ClampLine(st, st.caretLine);
  int32_t cc = std::max<int32_t>(st.caretCol, 0);
  if (kind == kDeleteNext) {
    if (cc >= st.lineLen[cl]) {
      if (cl >= st.lastLine) return false;  // no line to join
      SetSelection(st, st.lineLen[cl], cl, 0, cl + 1);
    } else {
      SetSelection(st, cc, cl, cc + 1, cl);
      if (record) st.paintHint = 1;
    }
  } else if (kind == kDeletePrevious) {
    if (cc == 0) {
      if (cl == 0) return false;
      SetSelection(st, st.lineLen[cl - 1], cl - 1, 0, cl);
    } else {
      // In free space right of the line end there is no byte to delete.
      SetSelection(st, cc - 1, cl, cc, cl);
      if (record) st.paintHint = 1;
    }
  }
  Range r = OrderedClamped(st, st.selStartCol, st.selStartLine, st.selEndCol, st.selEndLine);
  if (r.l1 == r.l2 && r.c1 == r.c2) return false;
  if (kind == kDeleteSelection && r.l1 == r.l2 && record) st.paintHint = 1;
  std::string deleted;
  if (record) deleted = ExtractRange(st, r);
  DeleteRange(st, r.c1, r.l1, r.c2, r.l2);
  st.modified = true;
  st.caretCol = r.c1;
  st.caretLine = r.l1;
  if (st.clampCaret) st.preferredCol = std::max(st.caretCol, 0);
  if (record) PushUndoRecord(st, kUndoDeletion, action, deleted, r.c1, r.l1, r.c2, r.l2);
  HideSelection(st);
  return true;
}

}  // namespace

void AdoptCrSeparatedText(EditorState& st, std::unique_ptr<char[]> buffer, size_t size) {
  ResetTextStore(st);
  if (size == 0) return;
  std::vector<char*> text;
  std::vector<int32_t> len;
  char* p = buffer.get();
  char* end = p + size;
  while (true) {
    char* cr = static_cast<char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
    char* stop = cr ? cr : end;
    size_t n = static_cast<size_t>(stop - p);
    text.push_back(n > 0 ? p : nullptr);
    len.push_back(static_cast<int32_t>(n));
    if (cr == nullptr) break;
    p = cr + 1;
  }
  AdoptLines(st, {std::move(buffer), size}, std::move(text), std::move(len), {});
}

void AdoptLines(EditorState& st, TextBlock block, std::vector<char*>&& lineText, std::vector<int32_t>&& lineLen,
                std::vector<int32_t>&& lineCap) {
  ResetTextStore(st);
  if (lineText.empty() || lineText.size() != lineLen.size()) return;
  int64_t total = 0;
  for (int32_t n : lineLen) total += n;
  st.lineText = std::move(lineText);
  st.lineLen = std::move(lineLen);
  st.lineCap = std::move(lineCap);
  st.lineCap.assign(st.lineText.size(), 0);
  st.lastLine = static_cast<int32_t>(st.lineText.size() - 1);
  st.textLength = total + 2 * static_cast<int64_t>(st.lastLine);
  st.blocks.push_back(std::move(block));
  st.lineFlags.assign(st.lineText.size() + kSpareFlags, 0);
}

void BuildLines(EditorState& st, std::string_view text) {
  std::unique_ptr<char[]> buf(new char[text.size() + 1]);
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    buf[n++] = c == '\n' ? '\r' : c;
  }
  AdoptCrSeparatedText(st, std::move(buf), n);
}

ReusableStorage TakeReusableStorage(EditorState& st) {
  ReusableStorage r;
  for (size_t k = 0; k < st.lineCap.size(); ++k) {
    if (st.lineCap[k] > 0) std::free(st.lineText[k]);
    st.lineCap[k] = 0;
  }
  size_t best = st.blocks.size();
  for (size_t i = 0; i < st.blocks.size(); ++i) {
    if (best == st.blocks.size() || st.blocks[i].size > st.blocks[best].size) best = i;
  }
  if (best < st.blocks.size()) {
    r.block = std::move(st.blocks[best]);
    st.blocks.erase(st.blocks.begin() + static_cast<std::ptrdiff_t>(best));
  }
  r.lineText = std::move(st.lineText);
  r.lineLen = std::move(st.lineLen);
  r.lineCap = std::move(st.lineCap);
  r.lineText.clear();
  r.lineLen.clear();
  r.lineCap.clear();
  st.lineText.assign(1, nullptr);
  st.lineLen.assign(1, 0);
  st.lineCap.assign(1, 0);
  st.lastLine = 0;
  st.textLength = 0;
  return r;
}

void ResetTextStore(EditorState& st) {
  for (int32_t k = 0; k < static_cast<int32_t>(st.lineCap.size()); ++k) {
    if (st.lineCap[k] > 0) std::free(st.lineText[k]);
  }
  std::vector<char*>(1, nullptr).swap(st.lineText);
  std::vector<int32_t>(1, 0).swap(st.lineLen);
  std::vector<int32_t>(1, 0).swap(st.lineCap);
  st.blocks.clear();
  ResetUndo(st);
  st.lineFlags.assign(128, 0);
  st.textLength = 0;
  st.lastLine = 0;
  st.caretCol = st.caretLine = 0;
  st.firstLine = 0;
  st.selStartCol = st.selStartLine = st.selEndCol = st.selEndLine = 0;
  st.selLength = 0;
}

bool IsBookmarked(const EditorState& st, int32_t line) {
  if (line < 0 || line > st.lastLine || static_cast<size_t>(line) >= st.lineFlags.size()) return false;
  return (st.lineFlags[line] & 1) != 0;
}

void SetBookmark(EditorState& st, int32_t line, bool on) {
  if (line < 0 || line > st.lastLine) return;
  PadFlags(st);
  if (on) {
    st.lineFlags[line] |= 1;
  } else {
    st.lineFlags[line] &= static_cast<uint8_t>(~1u);
  }
}

void ClearAllBookmarks(EditorState& st) {
  st.lineFlags.assign(std::max<size_t>(128, static_cast<size_t>(st.lastLine) + 1 + kSpareFlags), 0);
}

void MarkReplyLines(EditorState& st) {
  if (st.lastLine < 1) return;
  SetBookmark(st, 0, true);
  constexpr std::string_view kSeparator = "## REPLY ##";
  for (int32_t k = 0; k <= st.lastLine; ++k) {
    if (LineView(st, k).find(kSeparator) != std::string_view::npos) SetBookmark(st, k, true);
  }
}

void HideSelection(EditorState& st) {
  st.selStartCol = st.selEndCol = st.caretCol;
  st.selStartLine = st.selEndLine = st.caretLine;
  st.selLength = 0;
}

void SetSelection(EditorState& st, int32_t c1, int32_t l1, int32_t c2, int32_t l2) {
  st.selStartCol = c1;
  st.selStartLine = l1;
  st.selEndCol = c2;
  st.selEndLine = l2;
  st.selLength = GetSelectionLength(st);
}

bool ClearSelection(EditorState& st, bool all) {
  if (st.readOnly) return false;
  if (all) {
    SetSelection(st, 0, 0, st.lineLen[st.lastLine], st.lastLine);
  }
  Range r = OrderedClamped(st, st.selStartCol, st.selStartLine, st.selEndCol, st.selEndLine);
  if (r.l1 == r.l2 && r.c1 == r.c2) {
    if (all) ClearAllBookmarks(st);
    HideSelection(st);
    return false;
  }
  if (all || DistanceBetween(st, r.c1, r.l1, r.c2, r.l2) == st.textLength) ClearAllBookmarks(st);
  if (r.l1 != r.l2) RemoveLineFlags(st, r.l1, r.l2 - r.l1);
  if (!st.clampCaret) {
    int32_t cl = ClampLine(st, st.caretLine);
    if (st.caretCol > st.lineLen[cl]) st.caretCol = st.lineLen[cl];
  }
  st.selStartCol = r.c1;
  st.selStartLine = r.l1;
  st.selEndCol = r.c2;
  st.selEndLine = r.l2;
  bool deleted = DeleteText(st, kDeleteSelection, true, kActionDelete);
  HideSelection(st);
  return deleted;
}

void JoinNewestUndoRecord(EditorState& st) {
  if (st.undoPos > 1) st.undoRecords[static_cast<size_t>(st.undoPos - 1)].group = 1;
}

}  // namespace mirt
