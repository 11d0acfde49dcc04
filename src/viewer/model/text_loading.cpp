#include "viewer/model/text_loading.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "viewer/model/text_store.h"
#include "viewer/model/undo.h"

namespace mirt {

namespace {

constexpr size_t kFileNameMax = 260;

bool IsFilteredControl(unsigned char c) { return c <= 8 || c == 11 || c == 12 || (c >= 14 && c <= 31); }

struct NormalizeOptions {
  int32_t tabSize = 4;
  bool eofAsBreak = false;  // byte 26 ends a line (BASIC sources)
  bool wrap = false;
  int32_t wrapWidth = 0;
};

// Index of the first byte below 32 at or after i, or n. Most text holds no
// control bytes between its line breaks, so this scans 16 or 8 bytes a step.
size_t FindControl(const unsigned char* p, size_t i, size_t n) {
#if defined(__SSE2__)
  const __m128i limit = _mm_set1_epi8(31);
  while (i + 16 <= n) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, limit), x));
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    i += 16;
  }
#endif
  while (i + 8 <= n) {
    uint64_t x;
    std::memcpy(&x, p + i, 8);
    uint64_t t = (x - 0x2020202020202020ULL) & ~x & 0x8080808080808080ULL;
    if (t != 0) return i + static_cast<size_t>(__builtin_ctzll(t) >> 3);
    i += 8;
  }
  while (i < n && p[i] >= 32) ++i;
  return i;
}

struct LineSink {
  std::vector<char*> text;
  std::vector<int32_t> len;
  void Push(char* p, size_t n) {
    text.push_back(p);
    len.push_back(static_cast<int32_t>(n));
  }
};

// The static word wrap of one finished line out[s .. e): the same breaks as
// StaticWrap, found with a backward search per break instead of a byte walk.
void WrapLine(char* out, size_t s, size_t e, int32_t widthOption, LineSink& lines) {
  const size_t width = static_cast<size_t>(std::max<int32_t>(widthOption, 0));
  while (e - s > width) {
    const void* b = memrchr(out + s, ' ', width + 1);
    if (b == nullptr) b = std::memchr(out + s + width + 1, ' ', e - (s + width + 1));
    if (b == nullptr) break;
    size_t bi = static_cast<size_t>(static_cast<const char*>(b) - out);
    out[bi] = '\r';
    lines.Push(out + s, bi - s);
    s = bi + 1;
  }
  lines.Push(out + s, e - s);
}

// One pass over the text: CR LF, lone CR and lone LF end a line, TAB becomes
// tabSize blanks, and with wrap on control bytes become blanks and each line
// is wrapped as soon as it is complete. Lines are recorded as they are made.
// `out` must hold in.size() + (tabs) * max(tabSize - 1, 0) bytes.
size_t Normalize(std::string_view in, char* out, const NormalizeOptions& opt, LineSink& lines) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(in.data());
  const size_t n = in.size();
  const size_t tab = static_cast<size_t>(opt.tabSize);
  size_t i = 0;
  size_t o = 0;
  size_t lineStart = 0;
  auto finishLine = [&]() {
    if (opt.wrap) {
      WrapLine(out, lineStart, o, opt.wrapWidth, lines);
    } else {
      lines.Push(out + lineStart, o - lineStart);
    }
  };
  while (true) {
    size_t j = FindControl(p, i, n);
    std::memcpy(out + o, p + i, j - i);
    o += j - i;
    i = j;
    if (i >= n) break;
    unsigned char c = p[i++];
    if (c == '\r' || c == '\n' || (c == 26 && opt.eofAsBreak)) {
      if (c == '\r' && i < n && p[i] == '\n') ++i;
      finishLine();
      out[o++] = '\r';
      lineStart = o;
    } else if (c == '\t') {
      std::memset(out + o, ' ', tab);
      o += tab;
    } else {
      out[o++] = (opt.wrap && IsFilteredControl(c)) ? ' ' : static_cast<char>(c);
    }
  }
  finishLine();
  return o;
}

// Size of Normalize's output buffer; false when it would not fit the store.
bool NormalizedSize(std::string_view in, int32_t tabSize, size_t* capacity) {
  size_t tabs = static_cast<size_t>(std::count(in.begin(), in.end(), '\t'));
  size_t extra = tabs * static_cast<size_t>(std::max<int32_t>(tabSize - 1, 0));
  size_t cap = in.size() + extra;
  if (cap > static_cast<size_t>(kMaxTextLength)) return false;
  *capacity = cap;
  return true;
}

// The same clean-up for a text without zero bytes and without TABs (or with
// TABs of one blank), done on a copy in place; false when it meets a byte it
// cannot handle there. lines point into the copy between their breaks,
// so nothing moves after the one bulk copy.
bool NormalizeInPlace(char* buf, size_t n, const NormalizeOptions& opt, LineSink& lines) {
  unsigned char* p = reinterpret_cast<unsigned char*>(buf);
  size_t i = 0;
  size_t lineStart = 0;
  auto finishLine = [&](size_t end) {
    if (opt.wrap) {
      WrapLine(buf, lineStart, end, opt.wrapWidth, lines);
    } else {
      lines.Push(buf + lineStart, end - lineStart);
    }
  };
  while (true) {
    size_t j = FindControl(p, i, n);
    if (j >= n) break;
    unsigned char c = p[j];
    if (c == '\r' || c == '\n' || (c == 26 && opt.eofAsBreak)) {
      finishLine(j);
      i = j + ((c == '\r' && j + 1 < n && p[j + 1] == '\n') ? 2 : 1);
      lineStart = i;
    } else if (c == 0 || (c == '\t' && opt.tabSize != 1)) {
      return false;  // needs the zero-byte or TAB clean-up: the caller takes the long way
    } else {
      if (c == '\t' || (opt.wrap && IsFilteredControl(c))) p[j] = ' ';
      i = j + 1;
    }
  }
  finishLine(n);
  return true;
}

// What the long way of the clean-up must also do.
struct SlowPathRules {
  bool zeroBytesMakeReadOnly = false;  // files: shown read-only
  bool dropTabsFirst = false;          // message text with TABs of no blanks
};

// Cleans up `text` into a buffer (the old text's when it is large enough)
// and hands its lines to the store. Text with zero bytes or TABs goes the
// long way: zero bytes cleaned, then the copying clean-up. Returns false when
// the result would not fit.
bool CleanUpAndAdopt(EditorState& st, std::string_view text, const NormalizeOptions& opt, ReusableStorage&& reuse,
                     const SlowPathRules& rules, LoadResult* result) {
  LineSink lines;
  lines.text = std::move(reuse.lineText);
  lines.len = std::move(reuse.lineLen);
  lines.text.reserve(text.size() / 40 + 1);
  lines.len.reserve(text.size() / 40 + 1);
  TextBlock block;
  if (reuse.block.bytes && reuse.block.size >= text.size()) {
    block = std::move(reuse.block);
  } else {
    block = {std::unique_ptr<char[]>(new char[text.empty() ? 1 : text.size()]), text.size()};
  }
  std::memcpy(block.bytes.get(), text.data(), text.size());
  if (!NormalizeInPlace(block.bytes.get(), text.size(), opt, lines)) {
    lines.text.clear();
    lines.len.clear();
    std::string cleaned;
    if (std::memchr(text.data(), 0, text.size()) != nullptr) {
      if (rules.zeroBytesMakeReadOnly) {
        st.readOnly = true;
        if (result) result->madeReadOnly = true;
      }
      cleaned = ReplaceZeroBytes(text);
      text = cleaned;
    }
    if (rules.dropTabsFirst && std::memchr(text.data(), '\t', text.size()) != nullptr) {
      // Message text loses its TABs before line ends are joined, so CR TAB LF
      // must become one line break.
      if (cleaned.empty()) cleaned.assign(text.data(), text.size());
      cleaned.erase(std::remove(cleaned.begin(), cleaned.end(), '\t'), cleaned.end());
      text = cleaned;
    }
    size_t cap = 0;
    if (!NormalizedSize(text, opt.tabSize, &cap)) return false;
    if (block.size < cap) block = {std::unique_ptr<char[]>(new char[cap]), cap};
    Normalize(text, block.bytes.get(), opt, lines);
  }
  AdoptLines(st, std::move(block), std::move(lines.text), std::move(lines.len), std::move(reuse.lineCap));
  return true;
}

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

void ResetAfterLoad(EditorState& st) {
  st.SetCaret(0, 0);
  st.SetPreferredCol(0);
  st.modified = false;
  st.firstLine = 0;
  ResetUndo(st);
  HideSelection(st);
}

}  // namespace

std::string ReplaceZeroBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\0') {
      out.push_back(text[i]);
    } else if (i + 1 < text.size() && text[i + 1] == '\0') {
      out.append("  ", 2);
      ++i;
    }
  }
  return out;
}

int32_t LanguageForFileName(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  if (EndsWith(upper, ".TXT")) return kLanguagePlain;
  if (EndsWith(upper, ".BAS") || EndsWith(upper, ".INC")) return kLanguageBasic;
  if (EndsWith(upper, ".HTM") || EndsWith(upper, "HTML")) return kLanguageHtml;
  if (EndsWith(upper, ".BI")) return kLanguageBasic;
  if (EndsWith(upper, ".RC")) return kLanguageResource;
  return kLanguagePlain;
}

LoadResult LoadFileBytes(EditorState& st, std::string_view bytes, std::string_view name) {
  LoadResult result;
  ReusableStorage reuse = TakeReusableStorage(st);
  ResetTextStore(st);
  if (!bytes.empty()) {
    st.language = LanguageForFileName(name);
    NormalizeOptions opt;
    opt.tabSize = EffectiveTabSize(st);
    opt.eofAsBreak = st.language == kLanguageBasic;
    SlowPathRules rules;
    rules.zeroBytesMakeReadOnly = true;
    if (!CleanUpAndAdopt(st, bytes, opt, std::move(reuse), rules, &result)) {
      result.outOfSpace = true;
      ResetAfterLoad(st);
      return result;
    }
  }
  ResetAfterLoad(st);
  result.length = st.textLength();
  return result;
}

LoadResult LoadFile(EditorState& st, const std::string& path) {
  ResetTextStore(st);
  if (path.empty()) {
    ResetAfterLoad(st);
    return {};
  }
  std::string probe = path;
  if (probe.size() > 1 && (probe.back() == '\\' || probe.back() == '/')) probe.pop_back();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(probe, ec)) return {-1, false, false};
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {-1, false, false};
  // One sized read: reading through stream iterators costs most of a load.
  std::string bytes;
  const std::streamoff size = in.tellg();
  if (size > 0) {
    bytes.resize(static_cast<size_t>(size));
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (in.bad()) return {-1, false, false};
  } else {
    in.seekg(0);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return {-1, false, false};
  }
  st.fileName = path.substr(0, kFileNameMax);
  return LoadFileBytes(st, bytes, path);
}

bool SetEdm32editText(EditorState& st, std::string_view text) {
  // The new text may go into the old one's storage; everything else is reset.
  ReusableStorage reuse = TakeReusableStorage(st);
  ResetTextStore(st);
  bool ok = true;
  if (!text.empty()) {
    NormalizeOptions opt;
    opt.tabSize = EffectiveTabSize(st);
    opt.wrap = st.wordWrap;
    opt.wrapWidth = st.visibleCols;
    SlowPathRules rules;
    rules.dropTabsFirst = opt.tabSize == 0;
    ok = CleanUpAndAdopt(st, text, opt, std::move(reuse), rules, nullptr);
    // The text goes in as one unrecorded insertion at (0, 0), which leaves
    // the aimed-at column one right of the start.
    if (ok && (st.textLength() > 0 || st.lastLine() > 0) && st.clampCaret) st.SetPreferredCol(1);
  }
  st.SetCaret(0, 0);
  st.modified = false;
  st.paintHint = PaintHint::kFull;
  ResetUndo(st);
  HideSelection(st);
  return ok;
}

std::string StaticWrap(std::string text, int32_t width, bool filter) {
  int64_t col = 0;
  int64_t lastBlank = -1;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (filter && IsFilteredControl(c)) {
      c = ' ';
      text[i] = ' ';
    }
    if (c == '\r') {
      col = 0;
      lastBlank = -1;
      continue;
    }
    if (c == ' ') lastBlank = static_cast<int64_t>(i);
    ++col;
    if (col > width && lastBlank >= 0) {
      text[static_cast<size_t>(lastBlank)] = '\r';
      col = static_cast<int64_t>(i) - lastBlank;
      lastBlank = -1;
    }
  }
  return text;
}

}  // namespace mirt
