#include "archive/search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

int64_t MarkedForumsSize(const std::string& folder, const std::array<bool, 4>& marked,
                         const std::string& favoritesFolder) {
    int64_t total = 0;
    for (int i = 1; i <= kForumCount; ++i) {
        if (!marked[i - 1]) continue;
        std::string path = ArchiveFilePath(ForumFolder(folder, favoritesFolder, i), StoreFileName(i));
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

void AddRecord(SearchContext& ctx, std::string_view record, ResultKind kind) {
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
constexpr int64_t kWindowBytes = 1 << 18;  // stays in the level-2 cache
constexpr size_t kIndexBlock = 1 << 20;

// Reads a forum's index in blocks into one reused buffer and parses the
// complete lines of each block: the search needs every line once, in order,
// and never the whole list at once.
class IndexStream {
public:
    struct Entry {
        size_t offset, length;  // the line in the buffer, without its LF
        int64_t pos, len;       // fields 5 and 6
    };

    // forum is the number the records get after their line (TAB + forum).
    IndexStream(int fd, int forum) : fd_(fd), forum_(forum), buf_(new char[kIndexBlock]), capacity_(kIndexBlock) {}

    // Drops the entries before keep and reads on. Without more input the
    // stream is at its end: a last line without LF is never an entry.
    void Advance(size_t keep) {
        size_t from = keep < entries_.size() ? entries_[keep].offset
                      : entries_.empty()     ? 0
                                             : entries_.back().offset + entries_.back().length + 1;
        std::memmove(buf_.get(), buf_.get() + from, used_ - from);
        used_ -= from;
        base_ += keep;
        if (used_ == capacity_) {  // one line fills the buffer
            std::unique_ptr<char[]> grown(new char[capacity_ * 2]);
            std::memcpy(grown.get(), buf_.get(), used_);
            buf_ = std::move(grown);
            capacity_ *= 2;
        }
        while (!eof_ && used_ < capacity_) {
            ssize_t got = ::read(fd_, buf_.get() + used_, capacity_ - used_);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                eof_ = true;
                break;
            }
            used_ += static_cast<size_t>(got);
        }
        Parse();
    }

    size_t size() const { return entries_.size(); }
    const Entry& operator[](size_t i) const { return entries_[i]; }
    std::string_view Line(size_t i) const { return std::string_view(buf_.get() + entries_[i].offset, entries_[i].length); }
    bool AtEnd() const { return eof_; }
    size_t base() const { return base_; }  // topic index of entry 0

private:
    // One pass over the block for TABs and LFs together: the line ends and the
    // bounds of fields 5 and 6 come out of the same bit masks.
    void Parse() {
        entries_.clear();
        const char* begin = buf_.get();
        size_t lineStart = 0, f5 = 0, f5End = 0, f6 = 0, f6End = 0;
        int tabs = 0;
        auto separator = [&](size_t i) {
            if (begin[i] == '\t') {
                ++tabs;
                if (tabs == 4) f5 = i + 1;
                else if (tabs == 5) f5End = i, f6 = i + 1;
                else if (tabs == 6) f6End = i;
                return;
            }
            // The record is the line + TAB + forum: with four or five fields in
            // the line, the forum number itself is field 5 or 6.
            Entry e{lineStart, i - lineStart, 0, 0};
            if (tabs >= 4) e.pos = ReadNumber(begin + f5, begin + (tabs >= 5 ? f5End : i));
            if (tabs >= 5) e.len = ReadNumber(begin + f6, begin + (tabs >= 6 ? f6End : i));
            if (tabs == 3) e.pos = forum_;
            if (tabs == 4) e.len = forum_;
            entries_.push_back(e);
            lineStart = i + 1;
            tabs = 0;
        };
        size_t i = 0;
#ifdef __SSE2__
        const __m128i tab = _mm_set1_epi8('\t'), lf = _mm_set1_epi8('\n');
        for (; i + 64 <= used_; i += 64) {
            uint64_t mask = 0;
            for (int k = 0; k < 4; ++k) {
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + i + 16 * k));
                uint64_t m = static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lf))));
                mask |= m << (16 * k);
            }
            while (mask) {
                separator(i + static_cast<size_t>(__builtin_ctzll(mask)));
                mask &= mask - 1;
            }
        }
#endif
        for (; i < used_; ++i)
            if (begin[i] == '\t' || begin[i] == '\n') separator(i);
    }

    // BasicVal, inlined here: it runs twice for every topic of the archive.
    static int64_t ReadNumber(const char* p, const char* end) {
        while (p < end && *p == ' ') ++p;
        int64_t value = 0;
        for (; p < end && *p >= '0' && *p <= '9'; ++p) {
            if (value < kMaxArchiveNumber) value = value * 10 + (*p - '0');
            if (value > kMaxArchiveNumber) value = kMaxArchiveNumber;
        }
        return value;
    }

    int fd_;
    int forum_;
    std::unique_ptr<char[]> buf_;
    size_t capacity_;
    size_t used_ = 0;
    size_t base_ = 0;
    bool eof_ = false;
    std::vector<Entry> entries_;
};

// Field k of the record line + TAB + forumText, without building the record.
std::string_view LineField(std::string_view line, std::string_view forumText, int k) {
    size_t start = 0;
    for (int f = 1; f < k; ++f) {
        size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) return k == f + 1 ? forumText : std::string_view();
        start = tab + 1;
    }
    size_t end = line.find('\t', start);
    return line.substr(start, (end == std::string_view::npos ? line.size() : end) - start);
}

void AddLine(SearchContext& ctx, std::string_view line, std::string_view suffix, ResultKind kind) {
    ctx.results.AppendWithSuffix(line, suffix);
    if (ctx.observer) ctx.observer->ResultAdded(ctx.results, kind);
}

// The full-text pass over one forum. Chunks of 15 topics start at the first
// topic's position and end where the 16th begins (the last one at the end of
// the file); a topic's text is its position/length range cut to its chunk and
// to the file. Several chunks are read at once when they follow each other.
class StoreSearch {
public:
    StoreSearch(SearchContext& ctx, const Matcher& matcher, IndexStream& index, std::string_view suffix, int fd,
                int64_t fileSize, int64_t progressStep)
        : ctx_(ctx), matcher_(matcher), index_(index), suffix_(suffix), fd_(fd), fileEnd_(fileSize + 1),
          progressStep_(progressStep) {}

    void Run() {
        index_.Advance(0);
        size_t chunk = 0;
        for (;;) {
            if (chunk < index_.size() && (chunk + kChunkTopics < index_.size() || index_.AtEnd())) {
                if (!SearchTopicChunks(chunk)) return;  // aborted
                continue;
            }
            if (index_.AtEnd()) return;
            index_.Advance(chunk);
            chunk = 0;
        }
    }

private:
    void ChunkRange(size_t s, int64_t& lo, int64_t& hi) const {
        lo = std::clamp<int64_t>(index_[s].pos, 1, fileEnd_);
        hi = s + kChunkTopics < index_.size() ? index_[s + kChunkTopics].pos : fileEnd_;
        hi = std::clamp<int64_t>(hi, lo, fileEnd_);
    }
    bool Ready(size_t s) const {
        return s < index_.size() && (s + kChunkTopics < index_.size() || index_.AtEnd());
    }

    // Searches the 15-topic chunks from chunk on that one read brings in, each
    // topic in order as a single chunk search would; false after an abort.
    bool SearchTopicChunks(size_t& chunk) {
        const size_t count = index_.size();
        int64_t lo, hi;
        ChunkRange(chunk, lo, hi);
        const int64_t winLo = lo;
        const int64_t winLimit = std::max(hi, std::min(winLo + kWindowBytes, fileEnd_));
        int64_t readHi = hi;
        chunkLo_.assign(1, lo);
        chunkHi_.assign(1, hi);
        size_t next = chunk + kChunkTopics;
        while (Ready(next)) {
            ChunkRange(next, lo, hi);
            if (lo < winLo || hi > winLimit) break;
            chunkLo_.push_back(lo);
            chunkHi_.push_back(hi);
            readHi = std::max(readHi, hi);
            next += kChunkTopics;
        }
        const size_t last = std::min(next, count);

        size_t want = static_cast<size_t>(readHi - winLo);
        if (want > bufCapacity_) {
            buf_.reset(new uint8_t[want]);
            bufCapacity_ = want;
        }
        size_t got = 0;
        ReadAt(fd_, buf_.get(), want, winLo - 1, got);
        const int64_t haveHi = winLo + static_cast<int64_t>(got);  // a file cut short meanwhile

        a_.resize(last - chunk);
        b_.resize(last - chunk);
        size_t prevEnd = 0;
        for (size_t t = chunk; t < last; ++t) {
            size_t c = (t - chunk) / kChunkTopics;
            int64_t tLo = std::max(index_[t].pos, chunkLo_[c]);
            int64_t tHi = std::min({index_[t].pos + index_[t].len, chunkHi_[c], haveHi});
            size_t k = t - chunk;
            if (tHi > tLo) {
                a_[k] = static_cast<size_t>(tLo - winLo);
                b_[k] = static_cast<size_t>(tHi - winLo);
                prevEnd = b_[k];
            } else {
                a_[k] = b_[k] = prevEnd;  // an empty text holds nothing, wherever it lies
            }
        }

        WindowScanner scanner(matcher_, buf_.get(), a_, b_);
        size_t match = scanner.NextMatch(0);
        const size_t base = index_.base();
        for (size_t t = chunk; t < last; ++t) {
            size_t k = t - chunk;
            size_t topic = base + t;
            if (ctx_.progressDialog) {
                ctx_.bytesSearched = SaturatingAdd(ctx_.bytesSearched, index_[t].len);
                if (progressStep_ * ctx_.progressSteps < ctx_.bytesSearched) {
                    ctx_.progressSteps += 1;
                    if (ctx_.observer) ctx_.observer->ProgressStepUp(ctx_.bytesSearched);
                }
            }
            if (k == match) {
                AddLine(ctx_, index_.Line(t), suffix_, ResultKind::kFullText);
                match = scanner.NextMatch(k + 1);
            }
            if (topic % 5 == 0 && ctx_.observer) ctx_.observer->PumpPoint();
            if (topic % kChunkTopics == kChunkTopics - 1 || (t + 1 == count && index_.AtEnd())) {
                if (ctx_.observer) ctx_.observer->ChunkDone();
                if (ctx_.abortSearch) return false;
            }
        }
        chunk = last;
        return true;
    }

    SearchContext& ctx_;
    const Matcher& matcher_;
    IndexStream& index_;
    std::string_view suffix_;
    int fd_;
    int64_t fileEnd_;  // one past the last 1-based position
    int64_t progressStep_;
    std::unique_ptr<uint8_t[]> buf_;
    size_t bufCapacity_ = 0;
    std::vector<size_t> a_, b_;
    std::vector<int64_t> chunkLo_, chunkHi_;
};

class FileCloser {
public:
    explicit FileCloser(int fd) : fd_(fd) {}
    ~FileCloser() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

private:
    int fd_;
};

}  // namespace

int64_t SearchForum(SearchContext& ctx, int n, int64_t totalBytes) {
    const std::string& folder = ForumFolder(ctx.folder, ctx.favoritesFolder, n);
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
    const size_t before = ctx.results.size();
    const int64_t progressStep = std::llround(static_cast<double>(totalBytes) / 100.0);
    Matcher matcher(ctx.searchWords, ctx.searchMode);
    IndexStream index(indexFd, n);

    if (ctx.searchField == kSubjectOnly || ctx.searchField == kAuthorOnly) {
        int field = ctx.searchField == kSubjectOnly ? kFieldSubject : kFieldAuthor;
        index.Advance(0);
        for (;;) {
            for (size_t i = 0; i < index.size(); ++i) {
                std::string_view line = index.Line(i);
                if (matcher.Match(LineField(line, forumText, field))) AddLine(ctx, line, suffix, ResultKind::kIndex);
                if ((index.base() + i) % 10 == 0 && ctx.observer) ctx.observer->PumpPoint();
            }
            if (index.AtEnd()) break;
            index.Advance(index.size());
        }
    } else {
        int fd = OpenForReading(storePath);
        if (fd < 0) return 0;
        FileCloser closeStore(fd);
        if (::fstat(fd, &st) != 0) return 0;
        StoreSearch(ctx, matcher, index, suffix, fd, static_cast<int64_t>(st.st_size), progressStep).Run();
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
                fd = OpenForReading(ArchiveFilePath(ForumFolder(ctx.folder, ctx.favoritesFolder, forum), StoreFileName(forum)));
                openForum = forum;
            }
            if (fd >= 0) {
                int64_t pos = 0, len = 0;
                PositionAndLength(record, pos, len);
                matched = matcher.Match(ReadStoreRange(fd, pos, len));
            }
        }
        if (matched) AddRecord(ctx, record, ResultKind::kIndex);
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
        int64_t total = MarkedForumsSize(ctx.folder, request.marked, ctx.favoritesFolder);
        for (int i = 1; i <= kForumCount && !ctx.abortSearch; ++i) {
            if (!request.marked[i - 1]) continue;
            if (ctx.observer) ctx.observer->ForumStarted(i);
            SearchForum(ctx, i, total);
        }
    } else if (scope >= 1 && scope <= kForumCount) {
        std::string path = ArchiveFilePath(ForumFolder(ctx.folder, ctx.favoritesFolder, scope), StoreFileName(scope));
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
