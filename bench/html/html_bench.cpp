// Times HtmlToText on the real-world shapes under tests/data/html-mail, each
// document converted on its own as the importer converts a message, against
// the single-pass converter it replaced and against libxml2's HTML parser
// with empty callbacks (what any converter on that parser costs at least).
// Rounds alternate between the three; CPU-time medians, MB/s and ratios.
// Then the hostile documents: time and peak memory of each.
// With --mbox it writes instead an mbox of HTML-only messages made of the
// samples, for timing mirt-import against GMime's bare parse (run.sh).
// usage: html_bench SAMPLE_FOLDER [ROUNDS]
//        html_bench SAMPLE_FOLDER --mbox OUT MB
#include <libxml/HTMLparser.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "import/mail_text.h"

namespace mirt::bench {
std::string SinglePassHtmlToText(std::string_view html);
}

namespace {

double CpuNow() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

long PeakKiB() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

// libxml2's push parser over the document with no callbacks at all.
size_t ParseOnly(const std::string& html) {
  htmlSAXHandler sax{};
  htmlParserCtxtPtr ctxt = htmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8);
  htmlCtxtUseOptions(ctxt, HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                               HTML_PARSE_IGNORE_ENC | HTML_PARSE_NODEFDTD);
  for (size_t at = 0; at < html.size(); at += 65536)
    htmlParseChunk(ctxt, html.data() + at, static_cast<int>(std::min<size_t>(65536, html.size() - at)), 0);
  htmlParseChunk(ctxt, nullptr, 0, 1);
  htmlFreeParserCtxt(ctxt);
  return html.size();
}

}  // namespace

// Writes an mbox of HTML-only messages made of the samples, about mb MB,
// each message with its own Message-ID and a subject of one of 500 threads.
int WriteHtmlMbox(const std::vector<std::string>& docs, const char* path, size_t mb) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return 1;
  size_t written = 0;
  for (size_t n = 0; written < mb * 1000000; ++n) {
    const std::string& body = docs[n % docs.size()];
    const int len = std::fprintf(f,
                                 "From sender%zu@example.org Tue Mar  4 09:30:00 2025\n"
                                 "From: Sender %zu <sender%zu@example.org>\n"
                                 "Subject: Thread %zu\n"
                                 "Date: Tue, 4 Mar 2025 %02zu:%02zu:00 +0000\n"
                                 "Message-ID: <html-%zu@example.org>\n"
                                 "MIME-Version: 1.0\n"
                                 "Content-Type: text/html; charset=utf-8\n\n",
                                 n % 97, n % 97, n % 97, n % 500, n / 60 % 24, n % 60, n);
    // mboxrd: a body line starting "From " would split the message.
    std::fwrite(body.data(), 1, body.size(), f);
    std::fputs("\n\n", f);
    written += static_cast<size_t>(len) + body.size() + 2;
  }
  return std::fclose(f) == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: html_bench SAMPLE_FOLDER [ROUNDS]\n       html_bench SAMPLE_FOLDER --mbox OUT MB\n");
    return 2;
  }
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
  std::vector<std::string> docs;
  size_t bytes = 0;
  for (const auto& e : std::filesystem::directory_iterator(argv[1])) {
    if (e.path().extension() != ".html") continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    docs.push_back(s.str());
    bytes += docs.back().size();
  }
  if (docs.empty()) {
    std::fprintf(stderr, "no .html files in %s\n", argv[1]);
    return 1;
  }
  if (argc > 4 && std::string(argv[2]) == "--mbox") return WriteHtmlMbox(docs, argv[3], std::strtoul(argv[4], nullptr, 10));
  // About 16 MB of HTML per round.
  const size_t repeat = std::max<size_t>(1, (16u << 20) / bytes);
  const double mb = static_cast<double>(bytes * repeat) / 1e6;
  const std::vector<std::pair<const char*, std::function<size_t(const std::string&)>>> ways = {
      {"single pass (before)", [](const std::string& d) { return mirt::bench::SinglePassHtmlToText(d).size(); }},
      {"libxml2 (after)", [](const std::string& d) { return mirt::import::HtmlToText(d).size(); }},
      {"libxml2 parse only", ParseOnly},
  };
  std::vector<std::vector<double>> cpu(ways.size());
  size_t sink = 0;
  for (int r = 0; r < rounds; ++r)
    for (size_t w = 0; w < ways.size(); ++w) {
      const double t0 = CpuNow();
      for (size_t k = 0; k < repeat; ++k)
        for (const std::string& d : docs) sink += ways[w].second(d);
      cpu[w].push_back(CpuNow() - t0);
    }
  std::printf("%zu documents, %.1f MB per round, %d rounds, CPU-time medians\n", docs.size(), mb, rounds);
  for (size_t w = 0; w < ways.size(); ++w)
    std::printf("  %-22s %7.1f MB/s  (%.3f s, %.2f x before)\n", ways[w].first, mb / Median(cpu[w]), Median(cpu[w]),
                Median(cpu[w]) / Median(cpu[0]));

  std::printf("hostile documents (one run each; CPU s, peak resident MiB so far)\n");
  const std::vector<std::pair<const char*, std::function<std::string()>>> hostile = {
      {"100,000 nested <div><span>",
       [] {
         std::string h;
         for (int i = 0; i < 100000; ++i) h += "<div><span>";
         return h + "x";
       }},
      {"10 MB unclosed tags",
       [] {
         std::string h;
         while (h.size() < (10u << 20)) h += "<p><b><i><a href=x>t ";
         return h;
       }},
      {"10 MB attribute", [] { return "<p title=\"" + std::string(10u << 20, 'a') + "\">x</p>"; }},
      {"10 MB stray end tags, 250 open",
       [] {
         std::string h;
         for (int i = 0; i < 250; ++i) h += "<span>";
         while (h.size() < (10u << 20)) h += "</i>";
         return h;
       }},
      {"50 MB table",
       [] {
         std::string h = "<table>";
         while (h.size() < (50u << 20)) h += "<tr><td>cell</td><td>more text</td></tr>\n";
         return h + "</table>";
       }},
  };
  for (const auto& [name, make] : hostile) {
    const std::string html = make();
    const double t0 = CpuNow();
    sink += mirt::import::HtmlToText(html).size();
    const double t = CpuNow() - t0;
    std::printf("  %-32s %6.1f MB  %6.2f s  %5.1f MB/s  peak %ld MiB\n", name, html.size() / 1e6, t,
                html.size() / 1e6 / t, PeakKiB() / 1024);
  }
  return sink == 0;
}
