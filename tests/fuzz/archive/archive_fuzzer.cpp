// Builds a one-forum archive (and a favorites pair) from the input, then loads,
// shows, searches, sorts and deletes on it. Search results must equal a plain
// reading of the rules; favorites must stay consistent with their store.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/favorites.h"
#include "archive/file_io.h"
#include "archive/locale_text.h"
#include "archive/message_text.h"
#include "archive/search.h"
#include "archive/text_fold.h"
#include "archive/topic_list.h"
#include "archive/topic_record.h"
#include "archive/topic_sort.h"

#include "../fuzz_support.h"

namespace {

// A scratch archive folder for the run, on a memory file system when there is
// one (the favorites are written with fsync), removed at exit.
const std::string& Folder() {
  static const std::string folder = [] {
    const std::string base = FuzzScratchBase();
    std::string name = base + "/mirt-archive-fuzz-XXXXXX";
    if (!::mkdtemp(name.data())) std::abort();
    return name + "/";
  }();
  return folder;
}

void RemoveFolder() {
  const std::string& folder = Folder();
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(dir))
      if (e->d_name[0] != '.') ::unlink((folder + e->d_name).c_str());
    ::closedir(dir);
  }
  ::rmdir(folder.c_str());
}

void Write(const std::string& path, const std::string& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(data.data(), 1, data.size(), f);
  std::fclose(f);
}

std::vector<std::string> Reference(const std::string& idx, const std::string& dat,
                                   const std::vector<std::string>& words, int mode) {
  std::vector<std::string> recs, out;
  size_t start = 0;
  for (size_t lf; (lf = idx.find('\n', start)) != std::string::npos; start = lf + 1)
    recs.push_back(idx.substr(start, lf - start) + "\t1");
  const int64_t size = static_cast<int64_t>(dat.size());
  for (size_t c = 0; c < recs.size(); c += 15) {
    int64_t chunkStart = mirt::RecordPosition(recs[c]);
    int64_t chunkEnd = c + 15 < recs.size() ? mirt::RecordPosition(recs[c + 15]) : size + 1;
    for (size_t i = c; i < std::min(recs.size(), c + 15); ++i) {
      int64_t p = mirt::RecordPosition(recs[i]), l = mirt::RecordLength(recs[i]);
      int64_t lo = std::max({p, chunkStart, int64_t(1)}), hi = std::min({p + l, chunkEnd, size + 1});
      std::string text = hi > lo ? dat.substr(static_cast<size_t>(lo - 1), static_cast<size_t>(hi - lo)) : "";
      if (mirt::MatchText(words, mode, mirt::FoldedUpper(text))) out.push_back(recs[i]);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (Folder(), std::atexit(RemoveFolder) == 0);
  (void)registered;
  if (size < 4) return 0;
  const int mode = data[0] % 3;
  const int field = (data[0] / 3) % 3;
  const int64_t favorite = data[1] % 8;
  size_t textLen = std::min<size_t>(data[2] % 16, size - 4);
  size_t idxLen = data[3];
  const uint8_t* p = data + 4;
  size_t left = size - 4;
  std::string text(reinterpret_cast<const char*>(p), textLen);
  p += textLen;
  left -= textLen;
  idxLen = std::min(idxLen * 4, left);
  std::string idx(reinterpret_cast<const char*>(p), idxLen);
  std::string dat(reinterpret_cast<const char*>(p + idxLen), left - idxLen);

  const std::string& folder = Folder();
  Write(folder + "FORUM1.IDX", idx);
  Write(folder + "FORUM1.DAT", dat);
  Write(folder + "Forum4.idx", idx);
  Write(folder + "Forum4.dat", dat);

  mirt::TopicList list;
  int64_t last = mirt::LoadTopicIndex(folder, 1, list);
  if (last != static_cast<int64_t>(std::count(idx.begin(), idx.end(), '\n')) - 1) std::abort();
  for (size_t i = 0; i < list.size() && i < 8; ++i) {
    std::string shown;
    // A line with six fields or fewer gets forum 1; a longer one names its
    // own, and only forums 1 and 4 have a store here.
    int forum = mirt::RecordForum(list[i]);
    mirt::TopicTextResult result = mirt::LoadTopicText(folder, list[i], shown);
    if ((result == mirt::TopicTextResult::kShown) != (forum == 1 || forum == 4)) std::abort();
    if (result != mirt::TopicTextResult::kShown) continue;
    if (shown.size() < 2 || shown.compare(shown.size() - 2, 2, "\r\n") != 0) std::abort();
    (void)mirt::TopicStatusText(shown);
  }

  // What the command-line tool writes of each record: an ISO date only for
  // a date that reads, JSON strings with no raw control byte, and terminal
  // text that reads back as the record's own bytes.
  static mirt::LocaleText utf8("UTF-8");
  for (size_t i = 0; i < list.size() && i < 8; ++i) {
    const std::string iso = mirt::IsoDateOf(mirt::FieldOf(list[i], mirt::kFieldDate));
    if (!iso.empty() && (iso.size() != 16 || iso[10] != 'T')) std::abort();
    std::string json;
    mirt::AppendJsonString(list[i], json);
    for (size_t k = 0; k < json.size(); ++k) {
      const unsigned char c = static_cast<unsigned char>(json[k]);
      if (c < 0x20 || c == 0x7F) std::abort();
      if (c == '\\')
        ++k;  // an escape's second byte
      else if (c == '"')
        std::abort();
    }
    std::string shownText, back;
    uint32_t missing = 0;
    utf8.AppendFromArchive(list[i], shownText);
    const bool assigned = std::none_of(list[i].begin(), list[i].end(), [](char c) {
      return mirt::Windows1252CodePoint(static_cast<unsigned char>(c)) == 0;
    });
    if (!utf8.ToArchive(shownText, back, missing) && assigned) std::abort();
    if (assigned && back != list[i]) std::abort();
  }

  mirt::SearchContext ctx;
  ctx.options.folder = folder;
  mirt::SearchRequest request{text, mode, field, 1, {true, true, true, true}};
  if (mirt::RunSearch(ctx, request, list) && field == mirt::kEntireMessage) {
    std::vector<std::string> got;
    for (size_t i = 0; i < ctx.results.size(); ++i) got.emplace_back(ctx.results[i]);
    if (got != Reference(idx, dat, mirt::SearchWordsFor(text, mode), mode)) std::abort();
  }
  request.searchScope = mirt::kSearchResults;
  mirt::RunSearch(ctx, request, list);

  mirt::SortTopics(list, static_cast<mirt::SortHeader>(data[1] % 4), data[0] & 1, 0);

  // After a delete, every favorite's range lies in the store, back to back.
  if (mirt::DeleteFavorite(folder, favorite) && mirt::FileExists(folder + "Forum4.idx")) {
    mirt::TopicList favorites;
    mirt::LoadTopicIndex(folder, 4, favorites);
    int64_t next = 1;
    for (size_t i = 0; i < favorites.size(); ++i) {
      if (mirt::RecordPosition(favorites[i]) != next) std::abort();
      if (mirt::BasicVal(mirt::FieldOf(favorites[i], 4)) != static_cast<int64_t>(i)) std::abort();
      next += mirt::RecordLength(favorites[i]);
    }
    if (next - 1 != mirt::FileSizeOf(folder + "Forum4.dat")) std::abort();
  }
  return 0;
}
