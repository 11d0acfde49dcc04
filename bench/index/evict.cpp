// Drops files from the page cache, so that the next read of them comes from the
// disk: each is synced, then posix_fadvise(POSIX_FADV_DONTNEED). Prints how
// much of them was resident before and after (mincore), as the check that it
// worked. usage: bench-index-evict FILE...
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Bytes of the file's pages in the page cache; -1 when that cannot be told.
int64_t Resident(int fd, uint64_t size) {
  if (size == 0) return 0;
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) return -1;
  const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> pages((size + page - 1) / page);
  int64_t bytes = -1;
  if (::mincore(map, size, pages.data()) == 0) {
    bytes = 0;
    for (unsigned char p : pages) bytes += (p & 1) ? static_cast<int64_t>(page) : 0;
  }
  ::munmap(map, size);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench-index-evict FILE...\n");
    return 2;
  }
  int64_t before = 0, after = 0, total = 0;
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const int fd = ::open(argv[i], O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0) {
      std::fprintf(stderr, "bench-index-evict: %s: %s\n", argv[i], std::strerror(errno));
      if (fd >= 0) ::close(fd);
      status = 1;
      continue;
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    const int64_t b = Resident(fd, size);
    // Dirty pages stay cached: they are written first.
    if (::fsync(fd) != 0 || ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) {
      std::fprintf(stderr, "bench-index-evict: %s: cannot drop it from the cache: %s\n", argv[i], std::strerror(errno));
      status = 1;
    }
    const int64_t a = Resident(fd, size);
    ::close(fd);
    total += static_cast<int64_t>(size);
    before += b < 0 ? 0 : b;
    after += a < 0 ? 0 : a;
  }
  std::printf("evicted %d file(s) of %.1f MB: %.1f MB resident before, %.1f MB after\n", argc - 1, total / 1e6,
              before / 1e6, after / 1e6);
  return status;
}
