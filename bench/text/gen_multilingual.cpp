// Writes a multilingual mail-like text for the search benchmark: paragraphs
// in Russian, Greek, Polish, German, English, Chinese, Arabic and Hindi, each
// language's words drawn with Zipf frequencies (s = 1) from a vocabulary of
// its common words followed by generated words of its letters, sentence
// starts capitalised and a word in fifty in capitals, all NFC.
// usage: gen_multilingual OUT SIZE_MB [SEED]
// It prints the Russian words of ranks 3, 300 and 6000 (frequent, middle,
// rare), which run.sh searches for.
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "text/search_key.h"
#include "text/utf8.h"

namespace {

struct Language {
  std::vector<std::string> common;
  std::vector<std::string> consonants, vowels;
  bool cjk = false;
};

std::vector<std::string> Split(const char* s) {
  std::vector<std::string> out;
  std::string cur;
  for (const char* p = s;; ++p) {
    if (*p == ' ' || *p == 0) {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
      if (!*p) break;
    } else {
      cur += *p;
    }
  }
  return out;
}

// Characters of a UTF-8 string, one string each.
std::vector<std::string> Chars(const char* s) {
  std::vector<std::string> out;
  std::string str(s);
  for (size_t i = 0; i < str.size();) {
    uint32_t cp;
    const size_t n = mirt::DecodeUtf8Lenient(str, i, cp);
    out.push_back(str.substr(i, n));
    i += n;
  }
  return out;
}

std::string Upper(const std::string& w, bool all) {
  // Upper case for the generated text: the first letter (or all) through
  // the reverse of simple lower-casing, which is enough for these scripts.
  std::string out;
  bool first = true;
  for (size_t i = 0; i < w.size();) {
    uint32_t cp;
    const size_t n = mirt::DecodeUtf8Lenient(w, i, cp);
    uint32_t u = cp;
    if (first || all) {
      if (cp >= 'a' && cp <= 'z') u = cp - 32;
      else if (cp >= 0x430 && cp <= 0x44F) u = cp - 32;
      else if (cp >= 0x3B1 && cp <= 0x3C9 && cp != 0x3C2) u = cp - 32;
      else if (cp == 0x105 || cp == 0x107 || cp == 0x119 || cp == 0x142 || cp == 0x144 || cp == 0x15B || cp == 0x17A || cp == 0x17C) u = cp - 1;
      else if (cp == 0xF3 || cp == 0xE4 || cp == 0xF6 || cp == 0xFC) u = cp - 32;
    }
    mirt::AppendUtf8(u, out);
    first = false;
    i += n;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: gen_multilingual OUT SIZE_MB [SEED]\n");
    return 2;
  }
  const size_t target = static_cast<size_t>(std::atof(argv[2]) * 1024 * 1024);
  std::mt19937_64 rng(argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 29);

  std::vector<Language> langs(8);
  langs[0].common = Split("и в не на что он я с как это по но из его то все так же за ты от мы было для");
  langs[0].consonants = Chars("бвгдзклмнпрстфхцчшжщ");
  langs[0].vowels = Chars("аеиоуыэюя");
  langs[1].common = Split("και το να η ο της που με τα για δεν στο από θα είναι τον στην σε");
  langs[1].consonants = Chars("βγδζθκλμνξπρστφχψ");
  langs[1].vowels = Chars("αεηιουωάέήίόύώ");
  langs[2].common = Split("nie się w na i z że do to jest jak co ale tak po czy już był");
  langs[2].consonants = Chars("bcdfghjklłmnprstwzśźżćń");
  langs[2].vowels = Chars("aeiouyąęó");
  langs[3].common = Split("der die und in den von zu das mit sich des auf für ist im dem nicht ein");
  langs[3].consonants = Chars("bcdfghklmnprstwz");
  langs[3].vowels = Chars("aeiouäöü");
  langs[4].common = Split("the of and to a in is that for it as was with be by on not he");
  langs[4].consonants = Chars("bcdfghklmnprstvwz");
  langs[4].vowels = Chars("aeiouy");
  langs[5].cjk = true;
  langs[6].common = Split("في من على أن إلى عن مع هذا التي الذي كان");
  langs[6].consonants = Chars("بتثجحخدذرزسشصضطظعغفقكلمنهوي");
  langs[6].vowels = Chars("اوي");
  langs[7].common = Split("के है में की और से को का एक यह पर भी");
  langs[7].consonants = Chars("कखगघचछजझटठडढतथदधनपफबभमयरलवशसह");
  langs[7].vowels = Chars("ािीुूेैोौ");

  // Vocabularies: the common words, then generated ones, distinct.
  const size_t vocab = 20000;
  std::vector<std::vector<std::string>> words(langs.size());
  for (size_t l = 0; l < langs.size(); ++l) {
    std::vector<std::string>& v = words[l];
    v = langs[l].common;
    std::vector<std::string> seen;
    while (v.size() < vocab) {
      std::string w;
      if (langs[l].cjk) {
        const int n = 1 + static_cast<int>(rng() % 3);
        for (int k = 0; k < n; ++k) mirt::AppendUtf8(0x4E00 + static_cast<uint32_t>(rng() % 3000), w);
      } else {
        const int syl = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < syl; ++k) {
          w += langs[l].consonants[rng() % langs[l].consonants.size()];
          w += langs[l].vowels[rng() % langs[l].vowels.size()];
        }
        if (l == 1 && rng() % 3 == 0) w += "ς";
      }
      v.push_back(w);
    }
  }
  // Zipf sampling by a cumulative table.
  std::vector<double> cum(vocab);
  double total = 0;
  for (size_t r = 0; r < vocab; ++r) cum[r] = total += 1.0 / static_cast<double>(r + 1);
  auto pick = [&](size_t l) -> const std::string& {
    const double x = std::uniform_real_distribution<double>(0, total)(rng);
    return words[l][static_cast<size_t>(std::lower_bound(cum.begin(), cum.end(), x) - cum.begin())];
  };

  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  size_t written = 0;
  std::string para;
  while (written < target) {
    const size_t l = rng() % langs.size();
    para.clear();
    const int sentences = 1 + static_cast<int>(rng() % 6);
    size_t line = 0;
    for (int s = 0; s < sentences; ++s) {
      const int n = 4 + static_cast<int>(rng() % 12);
      for (int k = 0; k < n; ++k) {
        std::string w = pick(l);
        if (k == 0 || rng() % 50 == 0) w = Upper(w, k != 0);
        para += w;
        line += w.size();
        if (line > 70) {
          para += '\n';
          line = 0;
        } else {
          para += ' ';
        }
      }
      para.back() = '.';
      para += ' ';
    }
    para += "\n\n";
    std::fwrite(para.data(), 1, para.size(), out);
    written += para.size();
  }
  std::fclose(out);
  for (size_t r : {3, 300, 6000}) std::printf("%s\n", words[0][r - 1].c_str());
  return 0;
}
