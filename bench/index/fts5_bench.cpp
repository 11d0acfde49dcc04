// SQLite FTS5 with the trigram tokenizer (contentless, detail=none) on an
// archive's message texts: build speed, index size against the text and the
// time of the queries in the folder's bench-words.tsv (or --query), to set
// beside mirt-search's own index.
// usage: bench-index-fts5 FOLDER [--mb N] [--reps N] [--query TEXT]...
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Mode "exact" makes text one needle; any other mode splits it at spaces into words that must all
// match.
struct Query {
  std::string label, mode, text;
};

// User plus system CPU time of this process, so build rates leave out time spent waiting.
double CpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Steady clock: only differences between two readings are meaningful.
double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Windows-1252 (the archive's code page) as UTF-8, which SQLite reads.
void AppendUtf8(const std::string& in, std::string& out) {
  // Bytes 0x80..0x9F go through this table, and 0xA0..0xFF keep their own value as the code point.
  // Every result is below 0x10000, so three UTF-8 bytes are always enough.
  static const uint16_t k80[32] = {0x20AC, 0x81,   0x201A, 0x192,  0x201E, 0x2026, 0x2020, 0x2021,
                                   0x2C6,  0x2030, 0x160,  0x2039, 0x152,  0x8D,   0x17D,  0x8F,
                                   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x2DC,  0x2122, 0x161,  0x203A, 0x153,  0x9D,   0x17E,  0x178};
  for (unsigned char c : in) {
    uint32_t u = c < 0x80 ? c : (c < 0xA0 ? k80[c - 0x80] : c);
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      // Byte 0xE9 becomes 0xC0 | 0x03 = C3, then 0x80 | 0x29 = A9.
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      // Code point 0x20AC becomes E2 82 AC.
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
}

// Bytes above 127 are left as they are.
std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// The message texts of forums 1 to 3, in order, until LIMIT bytes.
bool ReadTexts(const std::string& folder, uint64_t limit, std::vector<std::string>& texts, uint64_t& bytes) {
  // Appends to texts and adds to bytes, which the caller must zero. The limit is checked before
  // each text, so the last one can overshoot it. A forum whose IDX or DAT file cannot be opened is
  // skipped.
  for (int n = 1; n <= 3 && bytes < limit; ++n) {
    const std::string base = folder + "/FORUM" + std::to_string(n);
    std::ifstream idx(base + ".IDX", std::ios::binary);
    const int dat = ::open((base + ".DAT").c_str(), O_RDONLY | O_CLOEXEC);
    if (!idx || dat < 0) {
      if (dat >= 0) ::close(dat);
      continue;
    }
    std::string line;
    while (bytes < limit && std::getline(idx, line)) {
      // subject, author, date, number, position (1 = first byte), length
      size_t at = 0;
      // at ends just past the fourth tab, on the position field; a failed find gives npos + 1,
      // which wraps to 0.
      for (int f = 0; f < 4 && at != std::string::npos; ++f) at = line.find('\t', at) + 1;
      if (at == 0) continue;
      const long long pos = std::atoll(line.c_str() + at);
      const size_t tab = line.find('\t', at);
      if (tab == std::string::npos || pos < 1) continue;
      const long long len = std::atoll(line.c_str() + tab + 1);
      // A length that atoll cannot read gives 0 and is skipped, as are lengths beyond 64 << 20 =
      // 67108864 bytes.
      if (len <= 0 || len > (64 << 20)) continue;
      std::string text(static_cast<size_t>(len), '\0');
      // Positions are 1-based, hence pos - 1; a short read drops that text.
      if (::pread(dat, &text[0], text.size(), pos - 1) != static_cast<ssize_t>(len)) continue;
      bytes += text.size();
      texts.push_back(std::move(text));
    }
    ::close(dat);
  }
  return !texts.empty();
}

bool Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "bench-index-fts5: %s: %s\n", sql, error ? error : "?");
    sqlite3_free(error);
    return false;
  }
  return true;
}

int64_t FileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

// FTS5 query text. A table with detail=none keeps no positions, so it takes
// no phrases, and a needle of more than three characters is a phrase of
// trigrams: it is asked as all its trigrams instead (each quoted), which
// gives candidates that the texts must then confirm. Words of fewer than three
// characters cannot be asked at all.
std::string MatchText(const Query& q) {
  // Example: "patch" yields starts 0..5, the 5 being the end sentinel, so c runs 0..2 and gives
  // "pat" "atc" "tch", which FTS5 joins with AND. "abc" gives one trigram and "ab" none. The
  // trigrams of every needle go into the same string.
  std::vector<std::string> needles;
  if (q.mode == "exact") {
    needles.push_back(q.text);
  } else {
    size_t at = 0;
    while (at < q.text.size()) {
      size_t end = q.text.find(' ', at);
      if (end == std::string::npos) end = q.text.size();
      if (end > at) needles.push_back(q.text.substr(at, end - at));
      at = end + 1;
    }
  }
  std::string out;
  for (const std::string& needle : needles) {
    std::string utf8;
    AppendUtf8(needle, utf8);
    std::vector<size_t> starts;  // of the characters
    // starts marks every byte that is not a UTF-8 continuation byte, so a trigram counts
    // characters: "é" takes two bytes but one place.
    for (size_t i = 0; i < utf8.size(); ++i)
      if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) starts.push_back(i);
    starts.push_back(utf8.size());
    for (size_t c = 0; c + 3 < starts.size(); ++c) {
      out += out.empty() ? "\"" : " \"";
      // A double quote inside an FTS5 string is written twice.
      for (size_t i = starts[c]; i < starts[c + 3]; ++i)
        out += utf8[i] == '"' ? std::string("\"\"") : std::string(1, utf8[i]);
      out += '"';
    }
  }
  return out;
}

// Topics that really hold the query (ASCII case folded), for the count of
// false candidates.
size_t TrueMatches(const std::vector<std::string>& upperTexts, const Query& q) {
  std::vector<std::string> needles;
  if (q.mode == "exact") {
    needles.push_back(UpperAscii(q.text));
  } else {
    size_t at = 0;
    while (at < q.text.size()) {
      size_t end = q.text.find(' ', at);
      if (end == std::string::npos) end = q.text.size();
      if (end > at) needles.push_back(UpperAscii(q.text.substr(at, end - at)));
      at = end + 1;
    }
  }
  size_t n = 0;
  for (const std::string& t : upperTexts) {
    bool all = true;
    for (const std::string& w : needles) all = all && t.find(w) != std::string::npos;
    n += all;
  }
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench-index-fts5 FOLDER [--mb N] [--reps N] [--query TEXT]...\n");
    return 2;
  }
  const std::string folder = argv[1];
  double mb = 10;
  int reps = 21;
  std::vector<Query> queries;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--mb" && i + 1 < argc) {
      // A value that atof cannot read gives 0; the !(mb > 0) test below rejects that and NaN.
      mb = std::atof(argv[++i]);
    } else if (a == "--reps" && i + 1 < argc) {
      reps = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--query" && i + 1 < argc) {
      // Queries given on the command line use mode "all", and bench-words.tsv is then not read.
      queries.push_back({"query", "all", argv[++i]});
    } else {
      std::fprintf(stderr, "bench-index-fts5: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (!(mb > 0)) {
    std::fprintf(stderr, "bench-index-fts5: --mb needs a positive number\n");
    return 2;
  }
  // Each line holds a label, a mode, an unused third field and the text, separated by tabs; lines
  // with fewer than three tabs are skipped.
  if (queries.empty()) {
    std::ifstream words(folder + "/bench-words.tsv");
    std::string line;
    while (std::getline(words, line)) {
      if (line.empty() || line[0] == '#') continue;
      const size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1), t3 = line.find('\t', t2 + 1);
      if (t3 == std::string::npos) continue;
      queries.push_back({line.substr(0, t1), line.substr(t1 + 1, t2 - t1 - 1), line.substr(t3 + 1)});
    }
  }

  std::vector<std::string> texts;
  uint64_t textBytes = 0;
  // The limit is in units of 1048576 bytes, while the output reports units of 1e6.
  if (!ReadTexts(folder, static_cast<uint64_t>(mb * 1048576.0), texts, textBytes)) {
    std::fprintf(stderr, "bench-index-fts5: no message texts in %s\n", folder.c_str());
    return 1;
  }
  // SQLite gets UTF-8 copies, and the raw texts stay for TrueMatches.
  std::vector<std::string> utf8(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) AppendUtf8(texts[i], utf8[i]);

  char dbPath[] = "/tmp/bench-index-fts5-XXXXXX";
  // mkstemp only reserves a unique name. The file is closed and SQLite reopens it by path, and
  // every exit after this point unlinks it.
  const int tmpFd = ::mkstemp(dbPath);
  if (tmpFd < 0) {
    std::perror("bench-index-fts5: mkstemp");
    return 1;
  }
  ::close(tmpFd);
  sqlite3* db = nullptr;
  int status = 0;
  if (sqlite3_open(dbPath, &db) != SQLITE_OK) {
    std::fprintf(stderr, "bench-index-fts5: cannot open %s\n", dbPath);
    ::unlink(dbPath);
    return 1;
  }
  // The fastest build SQLite offers: no journal, no sync, a large cache.
  if (!Exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-65536;") ||
      !Exec(db, "CREATE VIRTUAL TABLE t USING fts5(body, content='', detail='none', tokenize='trigram')")) {
    sqlite3_close(db);
    ::unlink(dbPath);
    return 1;
  }
  std::printf("fts5 text: %.2f MB in %zu topics of %s (SQLite %s; trigram, detail=none, contentless)\n",
              textBytes / 1e6, texts.size(), folder.c_str(), sqlite3_libversion());

  // The timed span covers all inserts in one transaction, plus its COMMIT.
  double c0 = CpuSeconds(), w0 = WallSeconds();
  sqlite3_stmt* insert = nullptr;
  bool ok = Exec(db, "BEGIN") &&
            sqlite3_prepare_v2(db, "INSERT INTO t(rowid, body) VALUES(?, ?)", -1, &insert, nullptr) == SQLITE_OK;
  for (size_t i = 0; ok && i < utf8.size(); ++i) {
    sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(i + 1));
    // Rowids are 1-based. SQLITE_STATIC avoids a copy, because the strings in utf8 outlive each
    // step.
    sqlite3_bind_text(insert, 2, utf8[i].data(), static_cast<int>(utf8[i].size()), SQLITE_STATIC);
    // The first failing step or reset ends the loop with ok false.
    ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
  }
  sqlite3_finalize(insert);
  ok = ok && Exec(db, "COMMIT");
  double cpu = CpuSeconds() - c0, wall = WallSeconds() - w0;
  if (!ok) {
    std::fprintf(stderr, "bench-index-fts5: building the index failed: %s\n", sqlite3_errmsg(db));
    sqlite3_close(db);
    ::unlink(dbPath);
    return 1;
  }
  // content='' keeps no copy of the text and detail='none' keeps no positions, so the file size is
  // the index alone. The rate divides decimal megabytes by CPU seconds.
  int64_t size = FileSize(dbPath);
  std::printf("fts5 build: %.3f s CPU [%.3f s wall]: %.1f MB/s of text per core; index %.2f MB = %.2f times the text\n",
              cpu, wall, textBytes / 1e6 / cpu, size / 1e6, static_cast<double>(size) / textBytes);
  c0 = CpuSeconds();
  w0 = WallSeconds();
  // 'optimize' merges the index into one b-tree, and VACUUM drops free pages before the size is
  // measured again. A failure sets status 1, but the queries still run.
  if (Exec(db, "INSERT INTO t(t) VALUES('optimize')") && Exec(db, "VACUUM")) {
    cpu = CpuSeconds() - c0;
    wall = WallSeconds() - w0;
    size = FileSize(dbPath);
    std::printf("fts5 optimize + vacuum: %.3f s CPU [%.3f s wall]; index %.2f MB = %.2f times the text\n", cpu, wall,
                size / 1e6, static_cast<double>(size) / textBytes);
  } else {
    status = 1;
  }

  std::vector<std::string> upper(texts.size());
  for (size_t i = 0; i < texts.size(); ++i) upper[i] = UpperAscii(texts[i]);
  for (const Query& q : queries) {
    const std::string match = MatchText(q);
    // The match text is empty when no needle has three characters.
    if (match.empty()) {
      std::printf("fts5 query %-9s %-22s cannot be asked: no word of three characters or more\n", q.label.c_str(),
                  (q.mode + ":" + q.text).c_str());
      continue;
    }
    std::vector<double> times;
    long long candidates = -1;
    // There are reps + 1 runs, the first untimed. The statement is prepared in each run, so
    // preparation is part of each time.
    for (int r = 0; r < reps + 1; ++r) {
      const double start = WallSeconds();
      sqlite3_stmt* select = nullptr;
      long long n = 0;
      // A failed prepare leaves times empty, which is reported below as a failure.
      if (sqlite3_prepare_v2(db, "SELECT rowid FROM t WHERE t MATCH ?", -1, &select, nullptr) != SQLITE_OK) break;
      sqlite3_bind_text(select, 1, match.c_str(), -1, SQLITE_TRANSIENT);
      int rc;
      while ((rc = sqlite3_step(select)) == SQLITE_ROW) ++n;
      sqlite3_finalize(select);
      if (rc != SQLITE_DONE) {
        n = -1;
        break;
      }
      if (r > 0) times.push_back(WallSeconds() - start);  // the first run warms the cache
      candidates = n;
    }
    if (times.empty() || candidates < 0) {
      std::fprintf(stderr, "bench-index-fts5: query %s failed: %s\n", match.c_str(), sqlite3_errmsg(db));
      status = 1;
      continue;
    }
    // After sorting, index size / 2 is the median: with 21 reps it is index 10.
    std::sort(times.begin(), times.end());
    // candidates is the row count of the last run; TrueMatches shows how many topics really hold
    // the query.
    std::printf("fts5 query %-9s %-22s %8.3f ms median of %d; %lld candidate(s), %zu topic(s) hold it\n",
                q.label.c_str(), (q.mode + ":" + q.text).c_str(), times[times.size() / 2] * 1e3, reps, candidates,
                TrueMatches(upper, q));
  }
  // The database is closed before its file is removed.
  sqlite3_close(db);
  ::unlink(dbPath);
  return status;
}
