// Reads a search index made from the input beside a fixed forum: opening it
// and planning through it never crash or read out of bounds, and a search
// through it finds exactly what the scan finds unless the input's postings
// were given matching checksums.
// The first input byte chooses the words and the mode, and whether the
// trailer is made to fit the store and the page checksums are made right,
// so that the fuzzer reaches the directory and posting lists behind them.
// With its high bit set the input is the forum's chunk table instead
// (beside a sound index), its trailer made to fit the topic index and its
// checksum made right in the same way.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/crc32c.h"
#include "archive/search.h"
#include "archive/text_index.h"
#include "archive/text_index_builder.h"

#include "../fuzz_support.h"

namespace {

// A forum of about 40 KB: ten 4096-byte blocks of the index's smallest size.
std::string StoreText() {
  const char* words[] = {"alpha ", "Beta ", "gamma\r\n", "d\xE9lta ", "->Next ", "rare3word ", "x", "the "};
  std::string dat;
  uint32_t r = 7;
  while (dat.size() < 40000) {
    r = r * 1103515245u + 12345u;
    dat += words[(r >> 16) % (r % 97 == 0 ? 8 : 7)];
  }
  return dat;
}

const std::string& Folder() {
  static const std::string folder = [] {
    std::string name = FuzzScratchBase() + "/mirt-text-index-fuzz-XXXXXX";
    if (!::mkdtemp(name.data())) std::abort();
    name += "/";
    const std::string dat = StoreText();
    std::string idx;
    for (size_t pos = 0, i = 0; pos < dat.size(); pos += 700, ++i)
      idx += "s\ta\td\t" + std::to_string(i) + "\t" + std::to_string(pos + 1) + "\t700\n";
    for (const auto& [file, text] :
         {std::pair<const char*, const std::string&>{"FORUM1.DAT", dat}, {"FORUM1.IDX", idx}}) {
      FILE* f = std::fopen((name + file).c_str(), "wb");
      if (!f) std::abort();
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    // A sound index and chunk table, kept for the inputs that replace the other.
    mirt::TextIndexOptions options;
    options.blockShift = 12;
    options.smallestStore = 0;
    if (mirt::BuildTextIndex(name + "FORUM1.DAT", name + "FORUM1.NGX", options, nullptr) !=
        mirt::TextIndexBuild::kBuilt)
      std::abort();
    return name;
  }();
  return folder;
}

std::string ReadAll(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) std::abort();
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
  std::fclose(f);
  return out;
}

void WriteAll(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void RemoveFolder() {
  for (const char* file : {"FORUM1.DAT", "FORUM1.IDX", "FORUM1.NGX", "FORUM1.NGT"}) ::unlink((Folder() + file).c_str());
  ::rmdir(Folder().c_str());
}

template <class T>
T Get(const std::string& s, size_t at) {
  T v;
  std::memcpy(&v, s.data() + at, sizeof v);
  return v;
}
template <class T>
void Set(std::string& s, size_t at, T v) {
  std::memcpy(&s[at], &v, sizeof v);
}

std::vector<std::string> Results(int mode, const std::string& text, bool useIndex) {
  mirt::SearchContext ctx;
  ctx.options.folder = Folder();
  ctx.options.threads = 1;
  ctx.options.useTextIndex = useIndex;
  mirt::RunSearch(ctx, {text, mode, mirt::kEntireMessage, 1, {true, true, true, true}}, mirt::TopicList());
  std::vector<std::string> out;
  for (size_t i = 0; i < ctx.results.size(); ++i) out.emplace_back(ctx.results[i]);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The folder first, so that it still exists when RemoveFolder runs at exit.
  static bool once = (Folder(), std::atexit(RemoveFolder), true);
  (void)once;
  static const std::string sound = ReadAll(Folder() + "FORUM1.NGX");
  static const std::string soundTable = ReadAll(Folder() + "FORUM1.NGT");
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  std::string index(reinterpret_cast<const char*>(data) + 1, size - 1);
  constexpr size_t kTrailer = 128;
  if (flags & 0x80) {
    std::string& table = index;
    if (table.size() >= kTrailer) {
      const size_t t = table.size() - kTrailer;
      if (flags & 1) {
        struct stat st;
        if (::stat((Folder() + "FORUM1.IDX").c_str(), &st) != 0) std::abort();
        Set<uint32_t>(table, t + 16, 15);
        Set<uint32_t>(table, t + 20, 1);
        Set<uint64_t>(table, t + 24, static_cast<uint64_t>(st.st_size));
        Set<int64_t>(table, t + 32, static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
        Set<int64_t>(table, t + 40, static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec);
        Set<uint64_t>(table, t + 48, static_cast<uint64_t>(st.st_ino));
        Set<uint64_t>(table, t + 56, static_cast<uint64_t>(st.st_dev));
        Set<uint64_t>(table, t + 88, static_cast<uint64_t>(t));
      }
      if (flags & 2) Set<uint32_t>(table, t + 68, mirt::Crc32c(0, table.data(), t));
      if (flags & 3) Set<uint32_t>(table, t + kTrailer - 4, mirt::Crc32c(0, table.data() + t, kTrailer - 4));
    }
    WriteAll(Folder() + "FORUM1.NGX", sound);
    WriteAll(Folder() + "FORUM1.NGT", table);
  } else if (index.size() >= kTrailer) {
    const size_t t = index.size() - kTrailer;
    if (flags & 1) {
      struct stat st;
      if (::stat((Folder() + "FORUM1.DAT").c_str(), &st) != 0) std::abort();
      Set<uint64_t>(index, t + 24, static_cast<uint64_t>(st.st_size));
      Set<int64_t>(index, t + 32, static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec);
      Set<uint64_t>(index, t + 40, static_cast<uint64_t>(st.st_ino));
    }
    if (flags & 2) {
      const uint64_t table = Get<uint64_t>(index, t + 64);
      const uint64_t pages = table / 4096;
      if (table % 4096 == 0 && table <= t && (t - table) / 4 == pages && (t - table) % 4 == 0)
        for (uint64_t p = 0; p < pages; ++p)
          Set<uint32_t>(index, static_cast<size_t>(table + p * 4), mirt::Crc32c(0, index.data() + p * 4096, 4096));
    }
    if (flags & 3) Set<uint32_t>(index, t + kTrailer - 4, mirt::Crc32c(0, index.data() + t, kTrailer - 4));
  }
  if (!(flags & 0x80)) {
    WriteAll(Folder() + "FORUM1.NGX", index);
    WriteAll(Folder() + "FORUM1.NGT", soundTable);
  }

  const char* texts[] = {"rare3word", "alpha ->next", "\xE9lta ->N", "the rare3word", "gamma", "zzzq alpha"};
  const std::string text = texts[(flags >> 2) % 6];
  const int mode = (flags >> 5) % 3;
  const std::vector<std::string> indexed = Results(mode, text, true);
  // With the page checksums (or the table's) made right the postings (or
  // the table's records) may be forged to say anything; then only the
  // reading itself is checked (bounds, no crash).
  if (!(flags & 2)) CHECK(indexed == Results(mode, text, false));
  return 0;
}
