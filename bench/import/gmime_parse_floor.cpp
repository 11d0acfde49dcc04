// The floor for mirt-import: GMime's parser over an mbox, constructing every
// message and dropping it. Prints the message count.
#include <gmime/gmime.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gmime_parse_floor MBOX\n");
    return 2;
  }
  g_mime_init();
  FILE* f = std::fopen(argv[1], "rb");
  if (!f) return 1;
  GMimeStream* stream = g_mime_stream_file_new(f);
  GMimeParser* parser = g_mime_parser_new_with_stream(stream);
  g_mime_parser_set_format(parser, GMIME_FORMAT_MBOX);
  long count = 0;
  while (!g_mime_parser_eos(parser)) {
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    if (!message) break;
    ++count;
    g_object_unref(message);
  }
  g_object_unref(parser);
  g_object_unref(stream);
  std::printf("%ld\n", count);
  return 0;
}
