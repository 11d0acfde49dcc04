// Writes a large, deterministic archive for the benchmarks: three forums of
// forum-like messages (header lines, paragraphs, replies), texts back to back.
// usage: gen_archive FOLDER [TOPICS_FORUM1 TOPICS_FORUM2 TOPICS_FORUM3]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Rng {
  uint64_t s;
  uint64_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>((Next() >> 32) % n); }
};

const char* const kCommon[] = {
    "the",
    "to",
    "and",
    "a",
    "of",
    "is",
    "in",
    "it",
    "you",
    "that",
    "for",
    "this",
    "with",
    "on",
    "be",
    "if",
    "not",
    "can",
    "but",
    "have",
    "are",
    "as",
    "or",
    "do",
    "code",
    "function",
    "window",
    "my",
    "so",
    "when",
    "program",
    "use",
    "will",
    "there",
    "what",
    "at",
    "from",
    "an",
    "all",
    "would",
    "file",
    "get",
    "one",
    "just",
    "handle",
    "string",
    "like",
    "error",
    "by",
    "your",
    "compiler",
    "how",
    "any",
    "message",
    "then",
    "no",
    "set",
    "should",
    "which",
    "value",
    "thanks",
    "here",
    "array",
    "dialog",
    "control",
    "loop",
    "long",
    "dim",
    "sub",
    "end",
    "text",
    "data",
    "caf\xE9",
    "na\xEFve",
    "r\xE9sum\xE9",
    "\xFC"
    "ber",
    "listbox",
    "callback",
    "pointer",
};
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

class Vocabulary {
 public:
  explicit Vocabulary(Rng& rng) {
    for (const char* w : kCommon) words_.push_back(w);
    // Made-up words for the long tail.
    const char* syll[] = {"ka", "lo", "mi", "ter", "ban", "qu", "ex", "zor", "pel", "vin", "dra", "su", "ton", "re"};
    while (words_.size() < 4000) {
      std::string w;
      for (uint32_t k = 2 + rng.Below(3); k > 0; --k) w += syll[rng.Below(14)];
      words_.push_back(w);
    }
    // Zipf-like: word i drawn with weight 1/(i+1).
    double total = 0;
    for (size_t i = 0; i < words_.size(); ++i) total += 1.0 / static_cast<double>(i + 1);
    double acc = 0;
    size_t w = 0;
    table_.resize(1 << 16);
    for (size_t slot = 0; slot < table_.size(); ++slot) {
      double target = (static_cast<double>(slot) + 0.5) / static_cast<double>(table_.size()) * total;
      while (acc + 1.0 / static_cast<double>(w + 1) < target && w + 1 < words_.size())
        acc += 1.0 / static_cast<double>(++w);
      table_[slot] = static_cast<uint16_t>(w);
    }
  }
  const std::string& Pick(Rng& rng) const { return words_[table_[rng.Next() >> 48]]; }

 private:
  std::vector<std::string> words_;
  std::vector<uint16_t> table_;
};

void Sentence(std::string& out, const Vocabulary& vocab, Rng& rng, uint32_t words) {
  for (uint32_t i = 0; i < words; ++i) {
    const std::string& w = vocab.Pick(rng);
    if (i == 0 && w[0] >= 'a' && w[0] <= 'z') {
      out += static_cast<char>(w[0] - 32);
      out.append(w, 1, std::string::npos);
    } else {
      out += w;
    }
    out += (i + 1 == words) ? ". " : " ";
  }
}

void Body(std::string& out, const Vocabulary& vocab, Rng& rng, uint32_t lines) {
  for (uint32_t l = 0; l < lines; ++l) {
    size_t start = out.size();
    while (out.size() - start < 50 + rng.Below(25)) Sentence(out, vocab, rng, 4 + rng.Below(8));
    out += '\n';
  }
}

bool WriteForum(const std::string& folder, int n, uint64_t topics, uint64_t seed, uint64_t& storeBytes) {
  Rng rng{seed};
  Vocabulary vocab(rng);
  std::string idxPath = folder + "FORUM" + std::to_string(n) + ".IDX";
  std::string datPath = folder + "FORUM" + std::to_string(n) + ".DAT";
  FILE* idx = std::fopen(idxPath.c_str(), "wb");
  FILE* dat = std::fopen(datPath.c_str(), "wb");
  if (!idx || !dat) return false;
  std::string idxBuf, datBuf, text, subject, author, date;
  uint64_t pos = 1;
  const char* names[] = {"Mike", "Egbert", "Borje", "Lance", "Semen", "Dave", "Chris", "Adam", "Eros", "Paul"};
  for (uint64_t t = 0; t < topics; ++t) {
    subject.clear();
    Sentence(subject, vocab, rng, 2 + rng.Below(6));
    subject.pop_back();
    author = std::string(names[rng.Below(10)]) + " " + std::string(names[rng.Below(10)]).substr(0, 1) +
             std::to_string(rng.Below(500));
    char d[64];
    unsigned hour = 1 + rng.Below(12);
    std::snprintf(d, sizeof d, "%s %02u, %u %02u:%02u %s", kMonths[rng.Below(12)], 1 + rng.Below(28),
                  1998 + rng.Below(12), hour, rng.Below(60), rng.Below(2) ? "PM" : "AM");
    date = d;
    text.clear();
    text += "Link:    http://forum.example/support/topic?id=" + std::to_string(n * 10000000 + t) + "\n\n";
    text += "Subject: " + subject + "\nAuthor:  " + author + ", member\nDate:    " + date + "\n\n";
    Body(text, vocab, rng, 1 + rng.Below(4));
    if (t % 50021 == 7) text += "A rare xylophone shows up here.\n";
    for (uint32_t r = rng.Below(3); r > 0; --r) {
      text += "'FOLLOW-UP\nAuthor:  " + std::string(names[rng.Below(10)]) + "\n";
      Body(text, vocab, rng, 1 + rng.Below(3));
    }
    idxBuf += subject + '\t' + author + '\t' + date + '\t' + std::to_string(t) + '\t' + std::to_string(pos) + '\t' +
              std::to_string(text.size()) + '\n';
    datBuf += text;
    pos += text.size();
    if (datBuf.size() > (32u << 20)) {
      std::fwrite(datBuf.data(), 1, datBuf.size(), dat);
      std::fwrite(idxBuf.data(), 1, idxBuf.size(), idx);
      datBuf.clear();
      idxBuf.clear();
    }
  }
  std::fwrite(datBuf.data(), 1, datBuf.size(), dat);
  std::fwrite(idxBuf.data(), 1, idxBuf.size(), idx);
  bool ok = std::fclose(dat) == 0;
  ok = std::fclose(idx) == 0 && ok;
  storeBytes += pos - 1;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 5) {
    std::fprintf(stderr, "usage: gen_archive FOLDER [TOPICS1 TOPICS2 TOPICS3]\n");
    return 2;
  }
  std::string folder = argv[1];
  if (folder.back() != '/') folder += '/';
  uint64_t counts[3] = {200000, 200000, 2000000};
  if (argc == 5)
    for (int i = 0; i < 3; ++i) counts[i] = std::strtoull(argv[2 + i], nullptr, 10);
  uint64_t store = 0;
  for (int n = 1; n <= 3; ++n)
    if (!WriteForum(folder, n, counts[n - 1], 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(n), store)) {
      std::fprintf(stderr, "gen_archive: cannot write forum %d in %s\n", n, folder.c_str());
      return 1;
    }
  std::fprintf(stderr, "%llu topics, %llu bytes of message store\n",
               static_cast<unsigned long long>(counts[0] + counts[1] + counts[2]),
               static_cast<unsigned long long>(store));
  return 0;
}
