#include "archive/search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>

#include "archive/folded_find.h"
#include "archive/forum_files.h"
#include "archive/message_text.h"
#include "archive/text_fold.h"
#include "archive/topic_record.h"

namespace mirt {

std::vector<std::string> SearchWordsFor(std::string_view text, int searchMode) {
    std::string folded = FoldedUpper(text);
    if (searchMode == kFindExactMatch) return {folded};
    std::vector<std::string> words;
    size_t start = 0;
    while (start <= folded.size()) {
        size_t blank = folded.find(' ', start);
        if (blank == std::string::npos) blank = folded.size();
        if (blank > start) words.push_back(folded.substr(start, blank - start));
        start = blank + 1;
    }
    // A text without any word keeps the whole text as its only element.
    if (words.empty()) words.push_back(folded);
    return words;
}

bool MatchText(const std::vector<std::string>& searchWords, int searchMode, std::string_view foldedText) {
    if (searchWords.empty()) return false;
    if (searchMode == kFindExactMatch || searchWords.size() == 1)
        return foldedText.find(searchWords[0]) != std::string_view::npos;
    bool found = false;
    for (const std::string& word : searchWords) {
        found = foldedText.find(word) != std::string_view::npos;
        if (searchMode == kFindAnyWord ? found : !found) break;
    }
    return found;
}

int64_t MarkedForumsSize(const std::string& folder, const std::array<bool, 4>& marked) {
    int64_t total = 0;
    for (int i = 1; i <= kForumCount; ++i) {
        if (!marked[i - 1]) continue;
        std::string path = ArchiveFilePath(folder, StoreFileName(i));
        if (FileExists(path)) total += FileSizeOf(path);
    }
    return total;
}

namespace {

// MatchText over raw (unfolded) bytes, with the words prepared once.
struct Matcher {
    std::vector<FoldedNeedle> needles;
    bool any = false;
    size_t primary = 0;   // the longest word: fewest candidates in a scan
    bool hasEmpty = false;

    Matcher(const std::vector<std::string>& words, int mode) {
        if (mode == kFindExactMatch || words.size() <= 1) {
            if (!words.empty()) needles.emplace_back(words[0]);
        } else {
            for (const std::string& w : words) needles.emplace_back(w);
            any = mode == kFindAnyWord;
        }
        for (size_t k = 0; k < needles.size(); ++k) {
            if (needles[k].size() > needles[primary].size()) primary = k;
            if (needles[k].size() == 0) hasEmpty = true;
        }
    }

    bool Match(const uint8_t* p, size_t n) const {
        if (needles.empty()) return false;
        for (const FoldedNeedle& needle : needles) {
            bool found = needle.OccursIn(p, n);
            if (any == found) return found;
        }
        return !any;
    }
    bool Match(std::string_view text) const { return Match(reinterpret_cast<const uint8_t*>(text.data()), text.size()); }

    bool OthersMatch(const uint8_t* p, size_t n) const {
        for (size_t k = 0; k < needles.size(); ++k)
            if (k != primary && !needles[k].OccursIn(p, n)) return false;
        return true;
    }
};

constexpr size_t kNone = static_cast<size_t>(-1);

// Finds the matching topics of one buffer window in order. Topic t's text is
// buf[a[t], b[t]). When the texts follow each other without overlap, one word
// is searched across the whole window and only the topics it lands in are
// examined further; otherwise every topic is matched on its own.
class WindowScanner {
public:
    WindowScanner(const Matcher& matcher, const uint8_t* buf, const std::vector<size_t>& a,
                  const std::vector<size_t>& b)
        : m_(matcher), buf_(buf), a_(a), b_(b), count_(a.size()) {
        scan_ = !m_.needles.empty() && !m_.hasEmpty && count_ > 0;
        for (size_t t = 1; scan_ && t < count_; ++t)
            if (b_[t - 1] > a_[t]) scan_ = false;
        end_ = count_ ? b_[count_ - 1] : 0;
        next_.assign(m_.needles.size(), kNone);
        known_.assign(m_.needles.size(), false);
    }

    // The first matching topic at or after i, count when there is none.
    size_t NextMatch(size_t i) {
        if (!scan_) {
            for (; i < count_; ++i)
                if (m_.Match(buf_ + a_[i], b_[i] - a_[i])) return i;
            return count_;
        }
        return m_.any ? NextAny(i) : NextAll(i);
    }

private:
    size_t Find(size_t k, size_t from) const {
        if (from >= end_) return kNone;
        size_t q = m_.needles[k].FindIn(buf_ + from, end_ - from);
        return q == FoldedNeedle::npos ? kNone : from + q;
    }

    size_t NextAll(size_t i) {
        const size_t len = m_.needles[m_.primary].size();
        while (i < count_) {
            size_t c = std::max(cursor_, a_[i]);
            size_t q = Find(m_.primary, c);
            if (q == kNone) {
                cursor_ = end_;
                return count_;
            }
            // Topics that end before q cannot hold the word: q is its first
            // occurrence from a point no later than their start.
            while (i < count_ && b_[i] <= q) ++i;
            if (i == count_) return count_;
            if (q >= a_[i] && q + len <= b_[i]) {
                cursor_ = b_[i];
                if (m_.OthersMatch(buf_ + a_[i], b_[i] - a_[i])) return i;
                ++i;
                continue;
            }
            cursor_ = q + 1;  // between texts or across a boundary: no one's
        }
        return count_;
    }

    size_t NextAny(size_t i) {
        while (i < count_) {
            size_t c = std::max(cursor_, a_[i]);
            size_t best = kNone, bestK = 0;
            for (size_t k = 0; k < next_.size(); ++k) {
                if (!known_[k] || (next_[k] != kNone && next_[k] < c)) {
                    next_[k] = Find(k, c);
                    known_[k] = true;
                }
                if (next_[k] != kNone && (best == kNone || next_[k] < best)) {
                    best = next_[k];
                    bestK = k;
                }
            }
            if (best == kNone) {
                cursor_ = end_;
                return count_;
            }
            while (i < count_ && b_[i] <= best) ++i;
            if (i == count_) return count_;
            if (best >= a_[i] && best + m_.needles[bestK].size() <= b_[i]) {
                cursor_ = b_[i];
                return i;
            }
            next_[bestK] = Find(bestK, best + 1);
        }
        return count_;
    }

    const Matcher& m_;
    const uint8_t* buf_;
    const std::vector<size_t>& a_;
    const std::vector<size_t>& b_;
    size_t count_;
    bool scan_ = false;
    size_t end_ = 0;
    size_t cursor_ = 0;
    std::vector<size_t> next_;
    std::vector<bool> known_;
};

int64_t SaturatingAdd(int64_t x, int64_t y) { return x > INT64_MAX - y ? INT64_MAX : x + y; }

void AddResult(SearchContext& ctx, std::string_view record, ResultKind kind) {
    ctx.results.Append(record);
    if (ctx.observer) ctx.observer->ResultAdded(ctx.results, kind);
}

bool ReadAt(int fd, uint8_t* to, size_t n, int64_t offset, size_t& got) {
    got = 0;
    while (got < n) {
        ssize_t r = ::pread(fd, to + got, n - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    return got == n;
}

constexpr size_t kChunkTopics = 15;
constexpr int64_t kWindowBytes = 1 << 20;

// The full-text pass over one forum. Chunks of 15 topics start at the first
// topic's position and end where the 16th begins (the last one at the end of
// the file); a topic's text is its position/length range cut to its chunk and
// to the file. Several chunks are read at once when they follow each other.
void SearchStore(SearchContext& ctx, const Matcher& matcher, const TopicList& index, int fd, int64_t fileSize,
                 int64_t progressStep) {
    const size_t count = index.size();
    std::vector<int64_t> pos(count), len(count);
    for (size_t t = 0; t < count; ++t) PositionAndLength(index[t], pos[t], len[t]);
    const int64_t fileEnd = fileSize + 1;  // one past the last 1-based position

    auto chunkRange = [&](size_t s, int64_t& lo, int64_t& hi) {
        lo = std::clamp<int64_t>(pos[s], 1, fileEnd);
        hi = s + kChunkTopics < count ? pos[s + kChunkTopics] : fileEnd;
        hi = std::clamp<int64_t>(hi, lo, fileEnd);
    };

    std::unique_ptr<uint8_t[]> buf;
    size_t bufCapacity = 0;
    std::vector<size_t> a, b;
    std::vector<int64_t> chunkLo, chunkHi;

    size_t chunk = 0;
    while (chunk < count) {
        int64_t lo, hi;
        chunkRange(chunk, lo, hi);
        const int64_t winLo = lo;
        const int64_t winLimit = std::max(hi, std::min(winLo + kWindowBytes, fileEnd));
        int64_t readHi = hi;
        chunkLo.assign(1, lo);
        chunkHi.assign(1, hi);
        size_t next = chunk + kChunkTopics;
        while (next < count) {
            chunkRange(next, lo, hi);
            if (lo < winLo || hi > winLimit) break;
            chunkLo.push_back(lo);
            chunkHi.push_back(hi);
            readHi = std::max(readHi, hi);
            next += kChunkTopics;
        }
        const size_t last = std::min(next, count);

        size_t want = static_cast<size_t>(readHi - winLo);
        if (want > bufCapacity) {
            buf.reset(new uint8_t[want]);
            bufCapacity = want;
        }
        size_t got = 0;
        ReadAt(fd, buf.get(), want, winLo - 1, got);
        const int64_t haveHi = winLo + static_cast<int64_t>(got);  // a file cut short meanwhile

        a.resize(last - chunk);
        b.resize(last - chunk);
        size_t prevEnd = 0;
        for (size_t t = chunk; t < last; ++t) {
            size_t c = (t - chunk) / kChunkTopics;
            int64_t tLo = std::max(pos[t], chunkLo[c]);
            int64_t tHi = std::min({pos[t] + len[t], chunkHi[c], haveHi});
            size_t k = t - chunk;
            if (tHi > tLo) {
                a[k] = static_cast<size_t>(tLo - winLo);
                b[k] = static_cast<size_t>(tHi - winLo);
                prevEnd = b[k];
            } else {
                a[k] = b[k] = prevEnd;  // an empty text holds nothing, wherever it lies
            }
        }

        WindowScanner scanner(matcher, buf.get(), a, b);
        size_t match = scanner.NextMatch(0);
        for (size_t t = chunk; t < last; ++t) {
            size_t k = t - chunk;
            if (ctx.progressDialog) {
                ctx.bytesSearched = SaturatingAdd(ctx.bytesSearched, len[t]);
                if (progressStep * ctx.progressSteps < ctx.bytesSearched) {
                    ctx.progressSteps += 1;
                    if (ctx.observer) ctx.observer->ProgressStepUp(ctx.bytesSearched);
                }
            }
            if (k == match) {
                AddResult(ctx, index[t], ResultKind::kFullText);
                match = scanner.NextMatch(k + 1);
            }
            if (t % 5 == 0 && ctx.observer) ctx.observer->PumpPoint();
            if (t % kChunkTopics == kChunkTopics - 1 || t + 1 == count) {
                if (ctx.observer) ctx.observer->ChunkDone();
                if (ctx.abortSearch) return;
            }
        }
        chunk = last;
    }
}

}  // namespace

int64_t SearchForum(SearchContext& ctx, int n, int64_t totalBytes) {
    std::string storePath = ArchiveFilePath(ctx.folder, StoreFileName(n));
    if (!FileExists(storePath)) return 0;
    TopicList index;
    if (LoadTopicIndex(ctx.folder, n, index) < 0) return 0;
    const size_t before = ctx.results.size();
    const int64_t progressStep = std::llround(static_cast<double>(totalBytes) / 100.0);
    Matcher matcher(ctx.searchWords, ctx.searchMode);

    if (ctx.searchField == kSubjectOnly || ctx.searchField == kAuthorOnly) {
        int field = ctx.searchField == kSubjectOnly ? kFieldSubject : kFieldAuthor;
        for (size_t i = 0; i < index.size(); ++i) {
            if (matcher.Match(FieldOf(index[i], field))) AddResult(ctx, index[i], ResultKind::kIndex);
            if (i % 10 == 0 && ctx.observer) ctx.observer->PumpPoint();
        }
    } else {
        int fd = ::open(storePath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return 0;
        struct stat st;
        if (::fstat(fd, &st) == 0) SearchStore(ctx, matcher, index, fd, static_cast<int64_t>(st.st_size), progressStep);
        ::close(fd);
    }
    return static_cast<int64_t>(ctx.results.size() - before);
}

void SearchListedTopics(SearchContext& ctx, const TopicList& listed) {
    if (listed.empty()) return;
    std::vector<uint32_t> order(listed.size());
    std::vector<std::string> names(listed.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        order[i] = static_cast<uint32_t>(i);
        names[i] = ForumName(RecordForum(listed[i]));
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t x, uint32_t y) { return CompareFoldAZ(names[x], names[y]) > 0; });

    Matcher matcher(ctx.searchWords, ctx.searchMode);
    int openForum = -1;
    int fd = -1;
    for (size_t k = 0; k < order.size(); ++k) {
        std::string_view record = listed[order[k]];
        bool matched = false;
        if (ctx.searchField == kSubjectOnly || ctx.searchField == kAuthorOnly) {
            matched = matcher.Match(FieldOf(record, ctx.searchField == kSubjectOnly ? kFieldSubject : kFieldAuthor));
        } else {
            int forum = RecordForum(record);
            if (forum != openForum) {
                if (fd >= 0) ::close(fd);
                fd = ::open(ArchiveFilePath(ctx.folder, StoreFileName(forum)).c_str(), O_RDONLY | O_CLOEXEC);
                openForum = forum;
            }
            if (fd >= 0) {
                int64_t pos = 0, len = 0;
                PositionAndLength(record, pos, len);
                matched = matcher.Match(ReadStoreRange(fd, pos, len));
            }
        }
        if (matched) AddResult(ctx, record, ResultKind::kIndex);
        if (k % 10 == 0 && ctx.observer) ctx.observer->PumpPoint();
    }
    if (fd >= 0) ::close(fd);
}

bool RunSearch(SearchContext& ctx, const SearchRequest& request, const TopicList& listed) {
    TopicList listedCopy;
    if (request.searchScope == kSearchResults) listedCopy = listed;  // listed may be ctx.results
    ctx.results.Clear();
    ctx.abortSearch = false;
    ctx.progressDialog = false;
    ctx.bytesSearched = 0;
    ctx.progressSteps = 1;
    ctx.searchMode = request.searchMode;
    ctx.searchField = request.searchField;
    ctx.searchWords.clear();
    if (request.text.find_first_not_of(' ') == std::string::npos) return false;
    ctx.searchWords = SearchWordsFor(request.text, request.searchMode);

    const int scope = request.searchScope;
    if (scope == kSearchResults) {
        SearchListedTopics(ctx, listedCopy);
    } else if (request.searchField == kSubjectOnly || request.searchField == kAuthorOnly) {
        for (int i = 1; i <= kForumCount; ++i)
            if (scope == i || (scope == kAllMarkedForums && request.marked[i - 1])) SearchForum(ctx, i, 0);
    } else if (scope == kAllMarkedForums) {
        ctx.progressDialog = true;
        int64_t total = MarkedForumsSize(ctx.folder, request.marked);
        for (int i = 1; i <= kForumCount && !ctx.abortSearch; ++i) {
            if (!request.marked[i - 1]) continue;
            if (ctx.observer) ctx.observer->ForumStarted(i);
            SearchForum(ctx, i, total);
        }
    } else if (scope >= 1 && scope <= kForumCount) {
        std::string path = ArchiveFilePath(ctx.folder, StoreFileName(scope));
        if (FileExists(path)) {
            ctx.progressDialog = true;
            if (ctx.observer) ctx.observer->ForumStarted(scope);
            SearchForum(ctx, scope, FileSizeOf(path));
        }
    }
    ctx.searchWords.clear();
    return true;
}

}  // namespace mirt
