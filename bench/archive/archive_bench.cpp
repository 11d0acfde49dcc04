// Times the archive engine on a generated archive: searches of all marked
// forums (full text, subjects, authors), loading the largest index, memory of
// the loaded list, and sorting a million topics by date. Medians of REPS runs
// (wall and CPU seconds), one line per measure, for run.sh to set against its
// baselines.
// usage: archive_bench FOLDER [REPS]
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "archive/file_io.h"
#include "archive/folded_find.h"
#include "archive/forum_numbers.h"
#include "archive/search.h"
#include "archive/topic_list.h"
#include "archive/topic_record.h"
#include "archive/topic_sort.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// CPU time of the process (user + system): the machine is shared, and wall
// time would count the waits for a free core.
double CpuNow() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Timer {
  Clock::time_point wall0 = Clock::now();
  double cpu0 = CpuNow();
  void Stop(std::vector<double>& walls, std::vector<double>& cpus) const {
    walls.push_back(Seconds(wall0, Clock::now()));
    cpus.push_back(CpuNow() - cpu0);
  }
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

long ResidentBytes() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * 4096;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: archive_bench FOLDER [REPS]\n");
    return 2;
  }
  std::string folder = argv[1];
  if (folder.back() != '/') folder += '/';
  const int reps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

  int64_t storeBytes = mirt::MarkedForumsSize(folder, {true, true, true, true});
  std::printf("store_bytes %lld\n", static_cast<long long>(storeBytes));
  std::printf("vector_unit %s\n", mirt::FoldedNeedle("x").Kind());

  struct Query {
    const char* label;
    const char* text;
    int mode;
    int field;
    bool anyAuthor = false;
  } queries[] = {{"frequent", "the", mirt::kFindAllWords, mirt::kEntireMessage},
                 {"mid", "midrapel", mirt::kFindAllWords, mirt::kEntireMessage},
                 {"rare", "xylophone", mirt::kFindAllWords, mirt::kEntireMessage},
                 {"two_words", "window handle", mirt::kFindAllWords, mirt::kEntireMessage},
                 {"phrase", "window handle", mirt::kFindExactMatch, mirt::kEntireMessage},
                 // The index alone: every line of every index, once.
                 {"subject", "window", mirt::kFindAllWords, mirt::kSubjectOnly},
                 {"author", "mike", mirt::kFindAllWords, mirt::kAuthorOnly},
                 // Every author: the replies' authors are read from the stores.
                 {"any_author", "mike", mirt::kFindAllWords, mirt::kAuthorOnly, true}};
  // The engine's ways to run: threads (0 = the machine's cores) and read path.
  struct Setup {
    const char* label;
    int threads;
    bool map;
  } setups[] = {{"t1_pread", 1, false}, {"t1_map", 1, true}, {"tN_pread", 0, false}, {"tN_map", 0, true}};
  std::printf("threads %d\n", mirt::MachineThreads());
  // MIRT_BENCH_MAP=0 leaves the mapped setups out (they are slow on a busy machine).
  const bool withMap = !std::getenv("MIRT_BENCH_MAP") || std::string(std::getenv("MIRT_BENCH_MAP")) != "0";
  // MIRT_BENCH_QUERY=LABEL runs that query class only.
  const char* only = std::getenv("MIRT_BENCH_QUERY");
  for (const Query& q : queries) {
    if (only && *only && std::string(only) != q.label) continue;
    for (const Setup& setup : setups) {
      if (setup.map && !withMap) continue;
      // The index searches read no store: one setup says all.
      if (q.field != mirt::kEntireMessage && setup.label != std::string("t1_pread")) continue;
      std::vector<double> walls, cpus;
      size_t results = 0;
      long peak = 0;
      for (int r = 0; r < reps + 1; ++r) {
        mirt::SearchContext ctx;
        ctx.options.folder = folder;
        ctx.options.threads = setup.threads;
        ctx.options.mapStore = setup.map;
        std::vector<double> w, c;
        Timer timer;
        mirt::RunSearch(ctx, {q.text, q.mode, q.field, mirt::kAllMarkedForums, {true, true, true, true}, q.anyAuthor},
                        mirt::TopicList());
        timer.Stop(w, c);
        if (r > 0) {  // the first run warms the cache
          walls.push_back(w[0]);
          cpus.push_back(c[0]);
        }
        results = ctx.results.size();
        peak = std::max(peak, ResidentBytes());
      }
      double cpu = Median(cpus);
      std::printf("search %s %s %.4f %.4f %.1f %zu %ld\n", q.label, setup.label, Median(walls), cpu,
                  static_cast<double>(storeBytes) / cpu / 1e6, results, peak);
      std::fflush(stdout);
    }
  }
  if (argc > 3 && std::string(argv[3]) == "--search-only") return 0;

  // The largest index.
  int largest = 1;
  for (int n = 2; n <= 3; ++n)
    if (mirt::FileSizeOf(folder + mirt::IndexFileName(n)) > mirt::FileSizeOf(folder + mirt::IndexFileName(largest)))
      largest = n;
  int64_t indexBytes = mirt::FileSizeOf(folder + mirt::IndexFileName(largest));
  std::vector<double> loadWalls, loadCpus;
  size_t records = 0, memory = 0;
  long rssDelta = 0;
  for (int r = 0; r < reps + 1; ++r) {
    long before = ResidentBytes();
    std::vector<double> w, c;
    Timer timer;
    mirt::TopicList list;
    mirt::LoadTopicIndex(folder, largest, list);
    timer.Stop(w, c);
    if (r > 0) {
      loadWalls.push_back(w[0]);
      loadCpus.push_back(c[0]);
    }
    records = list.size();
    memory = list.MemoryBytes();
    rssDelta = ResidentBytes() - before;
  }
  std::printf("load %.4f %.4f %zu %lld %zu %ld %s\n", Median(loadWalls), Median(loadCpus), records,
              static_cast<long long>(indexBytes), memory, rssDelta, (folder + mirt::IndexFileName(largest)).c_str());

  // A million listed topics sorted by date; their keys go to a file for the
  // baseline sort.
  mirt::TopicList all;
  mirt::LoadTopicIndex(folder, largest, all);
  mirt::TopicList million;
  for (size_t i = 0; i < all.size() && i < 1000000; ++i) million.Append(all[i]);
  {
    std::ofstream keys(folder + "datekeys.txt", std::ios::binary | std::ios::trunc);
    for (size_t i = 0; i < million.size(); ++i) keys << mirt::DateKey(mirt::FieldOf(million[i], 3)) << '\n';
  }
  std::vector<double> sortWalls, sortCpus;
  for (int r = 0; r < reps + 1; ++r) {
    mirt::TopicList copy = million;
    std::vector<double> w, c;
    Timer timer;
    mirt::SortTopics(copy, mirt::SortHeader::kDate, true, 0);
    timer.Stop(w, c);
    if (r > 0) {
      sortWalls.push_back(w[0]);
      sortCpus.push_back(c[0]);
    }
  }
  std::printf("sort %.4f %.4f %zu %s\n", Median(sortWalls), Median(sortCpus), million.size(),
              (folder + "datekeys.txt").c_str());
  return 0;
}
