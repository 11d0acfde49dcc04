// How fast the message stores can be read from the page cache, by each way
// the search could read them: pread into one reused buffer, or a memory map
// (plain, with sequential advice, with huge pages advised, pre-faulted with
// MAP_POPULATE). Each way passes memchr over every byte (for a byte the
// stores do not hold), so the best of them is also the floor any search of
// the same bytes stands on. Medians of REPS runs after one warm-up run.
// usage: read_bench FILE... [--reps N] [--pread-only]
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

double CpuNow() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double WallNow() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Counts the bytes memchr passes; returns the count so nothing is optimised away.
size_t Pass(const uint8_t* p, size_t n) {
  const void* hit = std::memchr(p, 0x01, n);
  return hit ? static_cast<size_t>(static_cast<const uint8_t*>(hit) - p) : n;
}

size_t ReadPread(int fd, size_t size) {
  constexpr size_t kBuf = 1 << 18;
  static std::unique_ptr<uint8_t[]> buf(new uint8_t[kBuf]);
  size_t seen = 0;
  for (size_t at = 0; at < size;) {
    ssize_t got = ::pread(fd, buf.get(), std::min(kBuf, size - at), static_cast<off_t>(at));
    if (got <= 0) break;
    seen += Pass(buf.get(), static_cast<size_t>(got));
    at += static_cast<size_t>(got);
  }
  return seen;
}

size_t ReadMap(int fd, size_t size, int flags, int advice) {
  void* p = ::mmap(nullptr, size, PROT_READ, MAP_SHARED | flags, fd, 0);
  if (p == MAP_FAILED) return 0;
  if (advice >= 0) ::madvise(p, size, advice);
  size_t seen = 0;
  constexpr size_t kStep = 1 << 18;  // as the search takes it
  for (size_t at = 0; at < size; at += kStep) seen += Pass(static_cast<uint8_t*>(p) + at, std::min(kStep, size - at));
  ::munmap(p, size);
  return seen;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files;
  int reps = 5;
  bool preadOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc)
      reps = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--pread-only") == 0)
      preadOnly = true;
    else
      files.push_back(argv[i]);
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: read_bench FILE... [--reps N] [--pread-only]\n");
    return 2;
  }
  struct Way {
    const char* name;
    int kind, flags, advice;
  } ways[] = {{"pread", 0, 0, -1},
              {"mmap", 1, 0, -1},
              {"mmap_sequential", 1, 0, MADV_SEQUENTIAL},
              {"mmap_hugepage", 1, 0, MADV_HUGEPAGE},
              {"mmap_populate", 1, MAP_POPULATE, -1}};
  size_t total = 0;
  for (const std::string& f : files) {
    struct stat st;
    if (::stat(f.c_str(), &st) == 0) total += static_cast<size_t>(st.st_size);
  }
  std::printf("bytes %zu\n", total);
  for (const Way& way : ways) {
    if (preadOnly && way.kind != 0) continue;
    std::vector<double> walls, cpus;
    for (int r = 0; r < reps + 1; ++r) {
      double w0 = WallNow(), c0 = CpuNow();
      size_t seen = 0;
      for (const std::string& f : files) {
        int fd = ::open(f.c_str(), O_RDONLY);
        if (fd < 0) continue;
        struct stat st;
        ::fstat(fd, &st);
        size_t size = static_cast<size_t>(st.st_size);
        seen += way.kind == 0 ? ReadPread(fd, size) : ReadMap(fd, size, way.flags, way.advice);
        ::close(fd);
      }
      if (seen != total) std::fprintf(stderr, "%s saw %zu of %zu bytes\n", way.name, seen, total);
      if (r > 0) {
        walls.push_back(WallNow() - w0);
        cpus.push_back(CpuNow() - c0);
      }
    }
    const double cpu = Median(cpus);
    std::printf("read %s %.4f %.4f %.0f\n", way.name, Median(walls), cpu, static_cast<double>(total) / cpu / 1e6);
    std::fflush(stdout);
  }
  return 0;
}
