// The text library on any bytes. The input up to its first NUL is a search
// query, the rest the text (all of it when there is no NUL). Checked: the
// lenient decoder always advances and yields well-formed UTF-8; Windows-1252
// survives a round trip; cluster steps move within bounds and agree both
// ways; every match of the finder covers whole well-formed characters, and
// on inputs small enough for the plain reading, the matches equal its
// (except inside fold runs longer than the finder maps, see folded_window.h).
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "../fuzz_support.h"
#include "text/display_width.h"
#include "text/folded_finder.h"
#include "text/folded_reference.h"
#include "text/folded_window.h"
#include "text/grapheme.h"
#include "text/search_key.h"
#include "text/utf8.h"
#include "text/windows1252.h"

// Whether a fold run is longer than the finder maps inside (a letter under
// dozens of marks): there its matches cover the whole run, by design.
static bool HasLongFoldRun(std::string_view text) {
  size_t run = 0;
  for (size_t i = 0; i < text.size();) {
    uint32_t cp;
    const size_t n = mirt::DecodeUtf8(text, i, cp);
    run = n == 0 || mirt::StartsFoldRun(cp) ? 1 : run + 1;
    if (run > mirt::FoldedWindow::kMaxMappedRun) return true;
    i += n ? n : 1;
  }
  return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const size_t nul = all.find('\0');
  const std::string_view query = nul == std::string_view::npos ? std::string_view() : all.substr(0, nul);
  const std::string_view text = nul == std::string_view::npos ? all : all.substr(nul + 1);

  for (size_t i = 0; i < text.size();) {
    uint32_t cp;
    const size_t n = mirt::DecodeUtf8Lenient(text, i, cp);
    CHECK(n >= 1 && n <= 4 && i + n <= text.size());
    i += n;
  }
  const std::string valid = mirt::ToValidUtf8(text);
  CHECK(mirt::IsValidUtf8(valid));
  CHECK(mirt::IsValidUtf8(text) == (valid == text));

  std::string back;
  CHECK(mirt::Utf8ToWindows1252(mirt::Windows1252ToUtf8(text), back));
  CHECK(back == text);
  mirt::Utf8ToWindows1252(text, back);

  size_t prev = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t next = mirt::NextClusterBoundary(text, i);
    CHECK(next > i && next <= text.size());
    const size_t p = mirt::PreviousClusterBoundary(text, next);
    CHECK(p < next);
    if (next - prev < mirt::kMaxClusterLookBack) CHECK(p == i);
    CHECK(mirt::ClusterWidth(text, i, next) <= 2);
    prev = i;
    i = next;
  }
  mirt::TextWidth(text);
  mirt::SearchKey(text);

  const mirt::FoldedFinder finder(query);
  const std::vector<mirt::TextRange> hits = finder.FindAll(text);
  size_t lastBegin = 0;
  for (const mirt::TextRange& r : hits) {
    CHECK(r.begin < r.end && r.end <= text.size() && r.begin >= lastBegin);
    CHECK(mirt::IsValidUtf8(text.substr(r.begin, r.end - r.begin)));
    lastBegin = r.begin;
  }
  CHECK(finder.Contains(text) == !hits.empty());
  if (text.size() <= 256 && query.size() <= 32 && !HasLongFoldRun(text)) CHECK(hits == mirt::ReferenceFind(query, text));
  return 0;
}
