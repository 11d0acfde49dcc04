// Times the folded finder on a file: reads it in blocks of 1 MiB (each cut
// after its last line end, the rest carried to the next block, so that no
// match is cut: folding never joins across a line end), counts the matches
// of WORD and prints the count and the process's CPU seconds (user + system).
// Reading into a small buffer costs a third of mapping the file, whose page
// walks dominate a scan this fast.
// usage: text_find FILE WORD
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "text/folded_finder.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: text_find FILE WORD\n");
    return 2;
  }
  const int fd = ::open(argv[1], O_RDONLY);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  const mirt::FoldedFinder finder(argv[2]);
  constexpr size_t kBlock = 1 << 20;
  std::vector<char> buf(2 * kBlock);
  size_t have = 0, count = 0;
  for (;;) {
    const ssize_t r = ::read(fd, buf.data() + have, kBlock);
    if (r < 0) {
      std::perror("read");
      return 1;
    }
    have += static_cast<size_t>(r);
    size_t cut = have;
    if (r > 0) {
      const void* nl = nullptr;
      for (size_t i = have; i > 0 && !nl; --i)
        if (buf[i - 1] == '\n') nl = &buf[i - 1];
      if (nl) cut = static_cast<size_t>(static_cast<const char*>(nl) - buf.data()) + 1;
    }
    count += finder.Count(std::string_view(buf.data(), cut));
    std::memmove(buf.data(), buf.data() + cut, have - cut);
    have -= cut;
    if (r == 0) break;
    if (have > kBlock) {  // a line longer than a block: searched as it is
      count += finder.Count(std::string_view(buf.data(), have));
      have = 0;
    }
  }
  struct rusage ru;
  ::getrusage(RUSAGE_SELF, &ru);
  const double cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                     static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  std::printf("%zu %.3f U+%04X\n", count, cpu, finder.AnchorCodePoint());
  return 0;
}
