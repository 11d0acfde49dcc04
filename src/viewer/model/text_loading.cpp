#include "viewer/model/text_loading.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "viewer/model/text_store.h"
#include "viewer/model/undo.h"

namespace mirt {

namespace {

constexpr size_t kFileNameMax = 260;

bool IsFilteredControl(unsigned char c) {
  return c <= 8 || c == 11 || c == 12 || (c >= 14 && c <= 31);
}

struct NormalizeOptions {
  int32_t tabSize = 4;
  bool eofAsBreak = false;  // byte 26 ends a line (BASIC sources)
  bool wrap = false;
  int32_t wrapWidth = 0;
};

// One pass over the text: CR LF, lone CR and lone LF become a lone CR, TAB
// becomes tabSize blanks, and with wrap on the static word wrap is applied as
// the bytes are written (it only ever looks back on the current line).
// `out` must hold in.size() + (tabs) * max(tabSize - 1, 0) bytes.
size_t Normalize(std::string_view in, char* out, const NormalizeOptions& opt) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(in.data());
  const size_t n = in.size();
  size_t o = 0;
  int64_t col = 0;
  int64_t lastBlank = -1;
  const size_t tab = static_cast<size_t>(opt.tabSize);
  auto lineBreak = [&]() {
    out[o++] = '\r';
    col = 0;
    lastBlank = -1;
  };
  auto put = [&](unsigned char c) {
    if (opt.wrap) {
      if (IsFilteredControl(c)) c = ' ';
      if (c == ' ') lastBlank = static_cast<int64_t>(o);
      out[o++] = static_cast<char>(c);
      ++col;
      if (col > opt.wrapWidth && lastBlank >= 0) {
        out[lastBlank] = '\r';
        col = static_cast<int64_t>(o) - 1 - lastBlank;
        lastBlank = -1;
      }
    } else {
      out[o++] = static_cast<char>(c);
    }
  };
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = p[i];
    if (c == '\r') {
      if (i + 1 < n && p[i + 1] == '\n') ++i;
      lineBreak();
    } else if (c == '\n' || (c == 26 && opt.eofAsBreak)) {
      lineBreak();
    } else if (c == '\t') {
      for (size_t t = 0; t < tab; ++t) put(' ');
    } else if (!opt.wrap) {
      // Copy the run of plain bytes up to the next special one at once.
      size_t j = i + 1;
      while (j < n && p[j] != '\r' && p[j] != '\n' && p[j] != '\t' && !(p[j] == 26 && opt.eofAsBreak)) ++j;
      std::memcpy(out + o, p + i, j - i);
      o += j - i;
      i = j - 1;
    } else {
      put(c);
    }
  }
  return o;
}

// Allocates the output for Normalize, or returns null when it would not fit.
std::unique_ptr<char[]> NormalizedBuffer(std::string_view in, int32_t tabSize, size_t* capacity) {
  size_t tabs = static_cast<size_t>(std::count(in.begin(), in.end(), '\t'));
  size_t extra = tabs * static_cast<size_t>(std::max<int32_t>(tabSize - 1, 0));
  size_t cap = in.size() + extra;
  if (cap > static_cast<size_t>(kMaxTextLength)) return nullptr;
  *capacity = cap;
  return std::unique_ptr<char[]>(new char[cap == 0 ? 1 : cap]);
}

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

void ResetAfterLoad(EditorState& st) {
  st.caretCol = st.preferredCol = st.caretLine = 0;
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
  ResetTextStore(st);
  if (!bytes.empty()) {
    std::string cleaned;
    if (std::memchr(bytes.data(), 0, bytes.size()) != nullptr) {
      st.readOnly = true;
      result.madeReadOnly = true;
      cleaned = ReplaceZeroBytes(bytes);
      bytes = cleaned;
    }
    st.language = LanguageForFileName(name);
    NormalizeOptions opt;
    opt.tabSize = EffectiveTabSize(st);
    opt.eofAsBreak = st.language == kLanguageBasic;
    size_t cap = 0;
    std::unique_ptr<char[]> buf = NormalizedBuffer(bytes, opt.tabSize, &cap);
    if (!buf) {
      result.outOfSpace = true;
      ResetAfterLoad(st);
      return result;
    }
    size_t n = Normalize(bytes, buf.get(), opt);
    AdoptCrSeparatedText(st, std::move(buf), n);
  }
  ResetAfterLoad(st);
  result.length = st.textLength;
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
  std::ifstream in(path, std::ios::binary);
  if (!in) return {-1, false, false};
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return {-1, false, false};
  st.fileName = path.substr(0, kFileNameMax);
  return LoadFileBytes(st, bytes, path);
}

bool SetEdm32editText(EditorState& st, std::string_view text) {
  ResetTextStore(st);
  bool ok = true;
  if (!text.empty()) {
    std::string cleaned;
    if (std::memchr(text.data(), 0, text.size()) != nullptr) {
      cleaned = ReplaceZeroBytes(text);
      text = cleaned;
    }
    NormalizeOptions opt;
    opt.tabSize = EffectiveTabSize(st);
    opt.wrap = st.wordWrap;
    opt.wrapWidth = st.visibleCols;
    size_t cap = 0;
    std::unique_ptr<char[]> buf = NormalizedBuffer(text, opt.tabSize, &cap);
    if (buf) {
      size_t n = Normalize(text, buf.get(), opt);
      AdoptCrSeparatedText(st, std::move(buf), n);
      // The text goes in as one unrecorded insertion at (0, 0), which leaves
      // the aimed-at column one right of the start.
      if (n > 0 && st.clampCaret) st.preferredCol = 1;
    } else {
      ok = false;
    }
  }
  st.caretCol = st.caretLine = 0;
  st.modified = false;
  st.paintHint = 0;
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
