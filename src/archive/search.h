// The forum search: finds the topics whose message, subject or author holds the
// searched words, in the order the topic list shows them. No windows here: the
// moments at which the main window refreshes, shows progress and lets input run
// are reported through SearchObserver. The full text runs through the parts in
// search_matcher.h, search_scanner.h, search_index_stream.h, search_pipeline.h.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/forum_numbers.h"
#include "archive/topic_list.h"

namespace mirt {

enum SearchMode { kFindAllWords = 0, kFindAnyWord = 1, kFindExactMatch = 2 };
enum SearchField { kEntireMessage = 0, kSubjectOnly = 1, kAuthorOnly = 2 };
// Scopes 1 to kMaxForum are forum numbers (4 the favorites); the listed
// results come after them, so that forum 5 is a scope like any other.
enum SearchScope { kAllMarkedForums = 0, kSearchResults = kMaxForum + 1 };

// The forums "in All marked forums" searches, by number.
class ForumMarks {
 public:
  // Every forum marked.
  ForumMarks() { bits_.set(); }
  // Forums 1 to 4 as marked[n - 1], no other: the four that always stand.
  ForumMarks(const std::array<bool, kForumCount>& marked) {  // NOLINT: converts
    for (int n = 1; n <= kForumCount; ++n) bits_[static_cast<size_t>(n)] = marked[static_cast<size_t>(n - 1)];
  }
  // Forums 1, 2, ... as the values say, no other.
  ForumMarks(std::initializer_list<bool> marked) {
    int n = 1;
    for (bool m : marked) Set(n++, m);
  }
  static ForumMarks None() { return ForumMarks(std::array<bool, kForumCount>{}); }
  // False for a number outside 1 to kMaxForum.
  bool Has(int n) const { return IsForumNumber(n) && bits_[static_cast<size_t>(n)]; }
  void Set(int n, bool marked) {
    if (IsForumNumber(n)) bits_[static_cast<size_t>(n)] = marked;
  }

 private:
  std::bitset<kMaxForum + 1> bits_;  // bit n for forum n; bit 0 unused
};

// How a result was found; it decides which display steps are due (the index
// variant for subject/author searches and listed topics, full text otherwise).
enum class ResultKind { kIndex, kFullText };

struct SearchContext;

// Implemented by the main window. Every call is made on the searching thread,
// between two topics; none may change the topic lists it is shown. To stop a
// full-text search, set the search's SearchProgress::abortSearch from any of
// these calls: the current 15-topic chunk is finished, then nothing more is
// searched.
class SearchObserver {
 public:
  virtual ~SearchObserver() = default;
  // results has just grown by one record (results.size() is the new count).
  // Index results: list them in the grid again every 20, show the first 6 at
  // once, the header every 10. Full text: steps of 200, first 3, header below
  // 4 and every 5 while a progress dialog is shown.
  virtual void ResultAdded(const TopicList& results, ResultKind kind) {
    (void)results;
    (void)kind;
  }
  // The progress bar is due one step (full text with a progress dialog only).
  virtual void ProgressStepUp(int64_t bytesSearched) { (void)bytesSearched; }
  // A full-text search of all marked forums is about to search forum n
  // ("Searching forum: " + ForumName(n) and one pass of message handling).
  virtual void ForumStarted(int n) { (void)n; }
  // Pending input may run now: after topic indexes that are multiples of 10
  // (index search) or of 5 (full text).
  virtual void PumpPoint() {}
  // A 15-topic chunk of a full-text search is finished; abortSearch is read
  // right after this call.
  virtual void ChunkDone() {}
};

// A search's state comes in three parts, kept apart so that each step is
// handed only what it reads or writes: the request (SearchOptions, set by the
// caller and kept from search to search, and SearchQuery, set by RunSearch;
// neither changes while a search runs), how far the search has got
// (SearchProgress), and what it found (the result list). SearchContext holds
// them side by side; it is what a caller makes and passes, and RunSearch keeps
// its options and resets the rest.
//
// Threads: only the thread that calls SearchForum, SearchListedTopics or
// RunSearch (the observer's thread) touches a SearchContext. The pipeline's
// other threads read and scan blocks with copies of what they need and never
// see it (search_pipeline.h).

// Where and how to search, set by the caller and kept from search to search.
struct SearchOptions {
  std::string folder;           // the program folder, ending in "/"
  std::string favoritesFolder;  // forum 4's folder when not folder ("" = folder)
  SearchObserver* observer = nullptr;
  // Threads that read a forum's index and scan its store (the calling
  // thread included) ahead of the observer calls, which all stay on the
  // calling thread in the same order; 0 = the machine's cores, 1 =
  // everything on the caller.
  int threads = 0;
  // Reading the store through a memory map (pread where a file cannot be
  // mapped or shrinks meanwhile) instead of pread into a reused buffer. On
  // the page cache pread costs less CPU than the map's page faults, and it
  // bounds the resident size by itself, so it is the default.
  bool mapStore = false;
  // Whether a forum's trigram index (text_index.h), where there is one that
  // fits its store, may narrow the full-text search to the regions that can
  // hold the words. The results and observer calls are the scan's either way.
  bool useTextIndex = true;
  // When set, told for each forum searched in full text whether its index
  // narrowed the search, and why not.
  std::function<void(int forum, const std::string& note)> indexNote;
};

// What one search looks for.
struct SearchQuery {
  int searchMode = kFindAllWords;
  int searchField = kEntireMessage;
  // With kAuthorOnly: every author of a topic is searched (its replies' too,
  // read from the store; search_authors.h), a topic found when one of them
  // holds the words.
  bool anyAuthor = false;
  std::vector<std::string> searchWords;  // folded
};

// How far the running search has got, and the request to stop it (set by the
// observer between two topics).
struct SearchProgress {
  bool abortSearch = false;
  bool progressDialog = false;  // full-text search of scopes 0 to 4
  int64_t bytesSearched = 0;
  int64_t progressSteps = 1;
};

struct SearchContext {
  SearchOptions options;
  SearchQuery query;
  SearchProgress progress;
  // What the search found; it replaces the topic list once the search is over.
  TopicList results;
};

// What threads = 0 stands for.
int MachineThreads();

// The searched words: the whole folded text for exact match, otherwise its
// non-empty pieces between single blanks.
std::vector<std::string> SearchWordsFor(std::string_view text, int searchMode);

// Whether a folded text holds the words the way the mode asks.
bool MatchText(const std::vector<std::string>& searchWords, int searchMode, std::string_view foldedText);

// Searches forum n (1 to kMaxForum) and appends its matches to results;
// returns how many it added. totalBytes is the size the progress steps are
// measured on.
int64_t SearchForum(const SearchOptions& options, const SearchQuery& query, SearchProgress& progress,
                    TopicList& results, int n, int64_t totalBytes);

// Searches the given topics (the listed ones, not results itself), grouped by
// forum in descending order of forum name (the names the archive gives them);
// within a forum the listed order is kept. The matches are appended to results.
void SearchListedTopics(const SearchOptions& options, const SearchQuery& query, TopicList& results,
                        const TopicList& listed);

// Sum of the store sizes of the marked forums.
int64_t MarkedForumsSize(const std::string& folder, const ForumMarks& marked, const std::string& favoritesFolder = "");

struct SearchRequest {
  std::string text;  // as typed, Windows-1252
  int searchMode = kFindAllWords;
  int searchField = kEntireMessage;
  int searchScope = kAllMarkedForums;
  ForumMarks marked;
  bool anyAuthor = false;  // as SearchQuery::anyAuthor
};

// The whole search the Find command runs, without its windows: false (and
// nothing searched) when the text is blank. The results are in ctx.results;
// listed is the topic list as it was shown, read by the "in Search results"
// scope. ctx.options are kept; its query, progress and results are reset.
bool RunSearch(SearchContext& ctx, const SearchRequest& request, const TopicList& listed);

}  // namespace mirt
