#include "archive/search.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

#include "archive/file_io.h"
#include "archive/forum_names.h"
#include "archive/forum_numbers.h"
#include "archive/forum_preparation.h"
#include "archive/message_text.h"
#include "archive/search_authors.h"
#include "archive/search_chunk_table.h"
#include "archive/search_index_stream.h"
#include "archive/search_matcher.h"
#include "archive/search_pipeline.h"
#include "archive/search_scanner.h"
#include "archive/text_fold.h"
#include "archive/text_index.h"
#include "archive/topic_record.h"

namespace mirt {

int MachineThreads() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

namespace {

// The forums a search may read, ascending: 1 to 4, then those an import added.
std::vector<int> SearchableForums(const std::string& folder) {
  std::vector<int> forums = MessageForums(folder);
  forums.insert(forums.begin() + (kFavoritesForum - 1), kFavoritesForum);
  return forums;
}

}  // namespace

int64_t MarkedForumsSize(const std::string& folder, const ForumMarks& marked, const std::string& favoritesFolder) {
  int64_t total = 0;
  for (int i : SearchableForums(folder)) {
    if (!marked.Has(i)) continue;
    std::string path = ArchiveFilePath(ForumFolder(folder, favoritesFolder, i), StoreFileName(i));
    if (FileExists(path)) total += FileSizeOf(path);
  }
  return total;
}

namespace {

void AddRecord(SearchObserver* observer, TopicList& results, std::string_view record, ResultKind kind) {
  results.Append(record);
  if (observer) observer->ResultAdded(results, kind);
}

void AddLine(SearchObserver* observer, TopicList& results, std::string_view line, std::string_view suffix,
             ResultKind kind) {
  results.AppendWithSuffix(line, suffix);
  if (observer) observer->ResultAdded(results, kind);
}

// The regions of forum n's store (open as storeFd) that its trigram index
// says can hold the words; false when the store is to be scanned whole.
// indexPath gets the index's path, note what the index did.
bool PlanRegions(const SearchOptions& options, const SearchQuery& query, int n, int storeFd, TextRegions& regions,
                 std::string& indexPath, std::string& note) {
  std::string why, notes;
  bool narrowed = false;
  if (!options.useTextIndex) {
    why = "the index is not used (--no-index)";
  } else if (n == kFavoritesForum) {
    why = "the favorites are scanned";
  } else {
    TextIndex index;
    const std::string& folder = ForumFolder(options.folder, options.favoritesFolder, n);
    indexPath = TextIndexPathForReading(folder, n);
    narrowed =
        index.Open(indexPath, storeFd, &why, &notes) && index.Plan(query.searchWords, query.searchMode, regions, &why);
  }
  char share[64];
  std::snprintf(share, sizeof share, "%.2f%%", 100.0 * regions.Coverage());
  note = narrowed ? std::string("the index narrows the search to ") + share + " of the store (" +
                        std::to_string(regions.PostingBytes()) + " bytes of postings read)" +
                        (notes.empty() ? "" : "; " + notes)
                  : "scanned: " + why;
  return narrowed;
}

// The index-backed search's topics from the chunk table beside the trigram
// index at indexPath, when it fits the topic index; false (note told why)
// when the whole topic index is to be walked.
bool PlanChunks(const SearchProgress& progress, int n, int indexFd, const std::string& indexPath,
                const TextRegions& regions, int64_t storeSize, int64_t progressStep, ChunkTableSource& source,
                std::string& note) {
  ChunkTable table;
  std::string why;
  if (!table.Open(ChunkTablePathFor(indexPath), indexFd, n, &why) ||
      !source.Plan(table, indexFd, n, regions, storeSize, progress, progressStep, &why)) {
    note += "; the whole topic index is read: " + why;
    return false;
  }
  note += "; the chunk table leaves " + std::to_string(source.chunksRead()) + " of " + std::to_string(table.chunks()) +
          " topic chunks to read";
  return true;
}

// The author search over every author of forum n: a topic whose first author
// (its index line's) does not match has its text read for its replies'
// authors, unless the trigram index shows the words are nowhere in it. The
// results, their order and the pump points are those of the index search.
void SearchEveryAuthor(const SearchOptions& options, const SearchQuery& query, const Matcher& matcher,
                       TopicList& results, int n, int indexFd, const std::string& storePath,
                       const std::string& suffix) {
  const std::string_view forumText = std::string_view(suffix).substr(1);
  int fd = OpenForReading(storePath);
  if (fd < 0) return;
  FileCloser closeStore(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return;
  TextRegions regions;
  std::string indexPath, note;
  const bool narrowed = PlanRegions(options, query, n, fd, regions, indexPath, note);
  if (options.indexNote) options.indexNote(n, note);
  TopicTextReader store(fd, static_cast<int64_t>(st.st_size));
  IndexBlockReader index(indexFd, n, 1, false);
  IndexBlock block;
  for (index.Next(block); block.count > 0; index.Next(block)) {
    for (size_t i = 0; i < block.count; ++i) {
      std::string_view line = block.Line(i);
      bool matched = matcher.Match(IndexLineField(line, forumText, kFieldAuthor));
      if (!matched) {
        const int64_t pos = BasicVal(IndexLineField(line, forumText, kFieldPosition));
        const int64_t len = BasicVal(IndexLineField(line, forumText, kFieldLength));
        if (len > 0 && (!narrowed || regions.MayHold(pos, pos + len)))
          matched = ReplyAuthorMatches(matcher, store.Text(pos, len));
      }
      if (matched) AddLine(options.observer, results, line, suffix, ResultKind::kIndex);
      if ((block.base + i) % 10 == 0 && options.observer) options.observer->PumpPoint();
    }
  }
}

}  // namespace

int64_t SearchForum(const SearchOptions& options, const SearchQuery& query, SearchProgress& progress,
                    TopicList& results, int n, int64_t totalBytes) {
  const std::string& folder = ForumFolder(options.folder, options.favoritesFolder, n);
  std::string storePath = ArchiveFilePath(folder, StoreFileName(n));
  if (!FileExists(storePath)) return 0;
  // The index is read as LoadTopicIndex reads it, block by block rather than
  // into a list: each result becomes its line + TAB + n.
  int indexFd = OpenForReading(ArchiveFilePath(folder, IndexFileName(n)));
  if (indexFd < 0) return 0;
  FileCloser closeIndex(indexFd);
  struct stat st;
  if (::fstat(indexFd, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  const std::string suffix = "\t" + std::to_string(n);
  const std::string_view forumText = std::string_view(suffix).substr(1);
  const size_t before = results.size();
  const int64_t progressStep = std::llround(static_cast<double>(totalBytes) / 100.0);
  Matcher matcher(query.searchWords, query.searchMode);
  if (query.searchField == kAuthorOnly && query.anyAuthor) {
    SearchEveryAuthor(options, query, matcher, results, n, indexFd, storePath, suffix);
  } else if (query.searchField == kSubjectOnly || query.searchField == kAuthorOnly) {
    int field = query.searchField == kSubjectOnly ? kFieldSubject : kFieldAuthor;
    // The index stream in blocks of any number of whole lines.
    IndexBlockReader index(indexFd, n, 1, false);
    IndexBlock block;
    for (index.Next(block); block.count > 0; index.Next(block)) {
      for (size_t i = 0; i < block.count; ++i) {
        std::string_view line = block.Line(i);
        if (matcher.Match(IndexLineField(line, forumText, field))) AddLine(options.observer, results, line, suffix, ResultKind::kIndex);
        if ((block.base + i) % 10 == 0 && options.observer) options.observer->PumpPoint();
      }
    }
  } else {
    int fd = OpenForReading(storePath);
    if (fd < 0) return 0;
    FileCloser closeStore(fd);
    if (::fstat(fd, &st) != 0) return 0;
    const int threads = options.threads > 0 ? options.threads : MachineThreads();
    TextRegions regions;
    std::string indexPath, note;
    const bool narrowed = PlanRegions(options, query, n, fd, regions, indexPath, note);
    const int64_t storeSize = static_cast<int64_t>(st.st_size);
    ChunkTableSource chunks;
    const bool tabled =
        narrowed && PlanChunks(progress, n, indexFd, indexPath, regions, storeSize, progressStep, chunks, note);
    if (tabled) chunks.AskForStore(fd);
    IndexBlockReader index(indexFd, n, kChunkTopics, true);
    StoreScanner scanner(matcher, fd, storeSize, options.mapStore, narrowed ? &regions : nullptr);
    SearchPipeline(options.observer, progress, results, tabled ? static_cast<BlockSource&>(chunks) : index, scanner, suffix, progressStep, threads)
        .Run();
    // Told after the search, so that a slow one says what it read.
    if (options.indexNote && narrowed)
      note += "; " + std::to_string(scanner.topicsVerified()) + " candidate topics, " +
              std::to_string(scanner.bytesVerified()) + " bytes of their text verified";
    if (options.indexNote) options.indexNote(n, note);
  }
  return static_cast<int64_t>(results.size() - before);
}

void SearchListedTopics(const SearchOptions& options, const SearchQuery& query, TopicList& results,
                        const TopicList& listed) {
  if (listed.empty()) return;
  std::vector<uint32_t> order(listed.size());
  std::vector<std::string> names(listed.size());
  const ForumNames forumNames = ForumNames::Load(options.folder);
  for (size_t i = 0; i < listed.size(); ++i) {
    order[i] = static_cast<uint32_t>(i);
    names[i] = forumNames.Name(RecordForum(listed[i]));
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t x, uint32_t y) { return CompareFoldAZ(names[x], names[y]) > 0; });

  Matcher matcher(query.searchWords, query.searchMode);
  int openForum = -1;
  int fd = -1;
  int64_t fileEnd = 1;
  std::unique_ptr<uint8_t[]> buf;
  size_t capacity = 0;
  std::unique_ptr<TopicTextReader> store;  // reads fd's texts for their reply authors; made anew with fd
  for (size_t k = 0; k < order.size(); ++k) {
    std::string_view record = listed[order[k]];
    bool matched = false;
    const bool fieldOnly = query.searchField == kSubjectOnly || query.searchField == kAuthorOnly;
    if (fieldOnly)
      matched = matcher.Match(FieldOf(record, query.searchField == kSubjectOnly ? kFieldSubject : kFieldAuthor));
    const bool replies = !matched && query.searchField == kAuthorOnly && query.anyAuthor;
    if (replies || !fieldOnly) {
      int forum = RecordForum(record);
      if (forum != openForum) {
        if (fd >= 0) ::close(fd);
        fd = OpenForReading(ArchiveFilePath(ForumFolder(options.folder, options.favoritesFolder, forum), StoreFileName(forum)));
        openForum = forum;
        struct stat st;
        fileEnd = fd >= 0 && ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) + 1 : 1;
        store.reset();
      }
      if (fd >= 0) {
        // The record's range cut to the file, read in bounded pieces.
        int64_t pos = 0, len = 0;
        PositionAndLength(record, pos, len);
        const int64_t lo = std::clamp<int64_t>(pos, 1, fileEnd);
        const int64_t hi = len > 0 ? std::clamp<int64_t>(pos + len, lo, fileEnd) : lo;
        if (!replies) {
          matched = StreamMatch(matcher, fd, lo, hi, buf, capacity);
        } else {
          if (!store) store = std::make_unique<TopicTextReader>(fd, fileEnd - 1);
          matched = ReplyAuthorMatches(matcher, store->Text(pos, len));
        }
      }
    }
    if (matched) AddRecord(options.observer, results, record, ResultKind::kIndex);
    if (k % 10 == 0 && options.observer) options.observer->PumpPoint();
  }
  if (fd >= 0) ::close(fd);
}

bool RunSearch(SearchContext& ctx, const SearchRequest& request, const TopicList& listed) {
  TopicList listedCopy;
  if (request.searchScope == kSearchResults) listedCopy = listed;  // listed may be ctx.results
  ctx.results.Clear();
  ctx.progress = SearchProgress();
  ctx.query = SearchQuery();
  ctx.query.searchMode = request.searchMode;
  ctx.query.searchField = request.searchField;
  ctx.query.anyAuthor = request.anyAuthor;
  if (request.text.find_first_not_of(' ') == std::string::npos) return false;
  ctx.query.searchWords = SearchWordsFor(request.text, request.searchMode);

  // From here on the request is read only; the steps below write the
  // progress and the results alone.
  const SearchOptions& options = ctx.options;
  const SearchQuery& query = ctx.query;
  SearchProgress& progress = ctx.progress;
  TopicList& results = ctx.results;
  const int scope = request.searchScope;
  // The marked forums in number order; a forum number as scope searches that
  // forum alone.
  std::vector<int> searched;
  if (scope == kAllMarkedForums) {
    for (int i : SearchableForums(options.folder))
      if (request.marked.Has(i)) searched.push_back(i);
  } else if (IsForumNumber(scope)) {
    searched.push_back(scope);
  }
  // A forum whose store and index a killed import left half replaced is
  // completed before it is read (the favorites are the caller's to prepare).
  for (int i : searched) PrepareForum(options.folder, i);
  if (scope == kSearchResults) {
    SearchListedTopics(options, query, results, listedCopy);
  } else if (request.searchField == kSubjectOnly || request.searchField == kAuthorOnly) {
    for (int i : searched) SearchForum(options, query, progress, results, i, 0);
  } else if (scope == kAllMarkedForums) {
    progress.progressDialog = true;
    int64_t total = MarkedForumsSize(options.folder, request.marked, options.favoritesFolder);
    for (size_t k = 0; k < searched.size() && !progress.abortSearch; ++k) {
      if (options.observer) options.observer->ForumStarted(searched[k]);
      SearchForum(options, query, progress, results, searched[k], total);
    }
  } else if (IsForumNumber(scope)) {
    std::string path =
        ArchiveFilePath(ForumFolder(options.folder, options.favoritesFolder, scope), StoreFileName(scope));
    if (FileExists(path)) {
      progress.progressDialog = true;
      if (options.observer) options.observer->ForumStarted(scope);
      SearchForum(options, query, progress, results, scope, FileSizeOf(path));
    }
  }
  ctx.query.searchWords.clear();
  return true;
}

}  // namespace mirt
