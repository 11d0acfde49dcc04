// Reads a range of a store made of the input, shapes it as a shown message and
// puts it into the viewer model. Each step is held against a plain reading of
// its rule: the range against substr, the shaping against find-and-replace,
// the bookmarks against a line-by-line search for the separator.
//
// Input: flags, width, then 8-byte position and 8-byte length (little end
// first), then the store's bytes.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "archive/message_text.h"
#include "archive/topic_record.h"
#include "viewer/model/editor_state.h"
#include "viewer/model/text_loading.h"
#include "viewer/model/text_store.h"

#include "../fuzz_support.h"

namespace {

const std::string& StorePath() {
  static const std::string path = [] {
    const std::string base = FuzzScratchBase();
    std::string pattern = base + "/mirt-message-fuzz-XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) std::abort();
    ::close(fd);
    return pattern;
  }();
  return path;
}

void RemoveStore() { ::unlink(StorePath().c_str()); }

int64_t Int64At(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return static_cast<int64_t>(v);
}

// Positions and lengths as an index line can give them (0 to
// kMaxArchiveNumber), pushed towards the file's ends and the largest value.
int64_t Steer(int64_t raw, int64_t size) {
  const uint64_t bits = static_cast<uint64_t>(raw);
  switch (bits >> 62) {
    case 0: return static_cast<int64_t>(bits & 0xff);
    case 1: return std::max<int64_t>(size - static_cast<int64_t>(bits & 0xf), 0);
    case 2: return size + static_cast<int64_t>(bits & 0xf);
    default: return static_cast<int64_t>(bits % static_cast<uint64_t>(mirt::kMaxArchiveNumber + 1));
  }
}

std::string Reference(std::string_view stored) {
  std::string s(stored);
  const std::string marker(mirt::kReplyMarker);
  for (size_t at = s.find(marker); at != std::string::npos; at = s.find(marker, at + mirt::replyBanner.size()))
    s.replace(at, marker.size(), mirt::replyBanner);
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (StorePath(), std::atexit(RemoveStore) == 0);
  (void)registered;
  if (size < 18) return 0;
  const uint8_t flags = data[0];
  const int32_t width = data[1];
  const std::string_view store(reinterpret_cast<const char*>(data) + 18, size - 18);
  const int64_t fileSize = static_cast<int64_t>(store.size());
  const int64_t pos = Steer(Int64At(data + 2), fileSize);
  const int64_t len = Steer(Int64At(data + 10), fileSize);

  FILE* f = std::fopen(StorePath().c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(store.data(), 1, store.size(), f);
  std::fclose(f);

  // The range read: the bytes of [pos, pos + len) that lie in the file.
  const std::string stored = mirt::ReadFileRange(StorePath(), pos, len);
  const int64_t begin = std::max<int64_t>(pos, 1) - 1;
  const int64_t end = std::min(pos - 1 + len, fileSize);
  std::string expected =
      end > begin ? std::string(store.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin))) : "";
  CHECK(stored == expected);

  // Shaping: the whole store, so that every input byte reaches it.
  const std::string shown = mirt::ShapeTopicText(store);
  CHECK(shown == Reference(store));
  CHECK(shown.find(mirt::kReplyMarker) == std::string::npos);
  const std::string status = mirt::TopicStatusText(shown);
  CHECK(status.rfind("Len:  " + std::to_string(shown.size()) + "   Replies:  ", 0) == 0);

  // Into the viewer, with or without word wrap; the reply bookmarks.
  mirt::EditorState st;
  st.wordWrap = (flags & 1) != 0;
  st.visibleCols = width;
  st.tabSize = (flags >> 1) % 9;
  if (!mirt::SetEdm32editText(st, shown)) return 0;
  mirt::MarkReplyLines(st);
  int64_t total = 0;
  for (int32_t k = 0; k <= st.lastLine(); ++k) {
    total += mirt::LineLength(st, k);
    const std::string_view line = mirt::LineView(st, k);
    const bool reply = line.find(mirt::kReplySeparator) != std::string_view::npos;
    CHECK(mirt::IsBookmarked(st, k) == (st.lastLine() > 0 && (k == 0 || reply)));
  }
  CHECK(total + 2 * int64_t{st.lastLine()} == st.textLength());
  return 0;
}
