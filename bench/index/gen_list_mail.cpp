// Writes a deterministic mbox shaped like a mailing list's archive, for
// timing the search index on text like real mail rather than on word salad:
// a Zipf vocabulary with a long tail in several languages (Windows-1252
// letters, sent as 8-bit or quoted-printable), threads with a long tail of
// lengths and their own topical words, replies quoting their parent to
// several levels under an attribution line, per-author signatures, the list
// footer, patches and code, URLs, base64 left in bodies, HTML alternatives,
// cross-posts (the same text under another list's footer and Message-ID)
// and resends with small edits.
// usage: gen_list_mail MBOX [MEGABYTES]   (default 1100 MB of mbox)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A 64-bit xorshift generator; its state must start nonzero, which Generator's fixed seed ensures.
struct Random {
  uint64_t s;
  uint64_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  // n must be positive; n = 0 would divide by zero.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  // The top 53 bits of Next are scaled into [0, 1), never reaching 1, so 1 - Unit() in main stays
  // above 0 and its log stays finite.
  double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }
};

// Syllables of each language; letters above 127 are Windows-1252.
struct Language {
  const char* name;
  std::vector<std::string> syllables;
  // These are placed first in Vocabulary, so they take the heaviest ranks.
  std::vector<std::string> common;  // its most frequent words, in order
};

// Index 0 is English, which Generator uses as the most common language and as the source of URLs,
// patch file names and signature words.
std::vector<Language> Languages() {
  return {
      {"en",
       {"ab", "ac", "al", "an", "ar", "be", "bi", "ca", "ce", "co", "con", "de", "di", "ed", "en", "er", "es", "ex",
        "for", "ge", "ha", "in", "ing", "ion", "is", "it", "la", "le", "li", "lo", "ly", "ma", "me", "mi", "mo", "ment",
        "na", "ne", "no", "ob", "or", "pa", "pe", "per", "pro", "ra", "re", "ri", "ro", "sa", "se", "si", "so", "st",
        "ta", "te", "ter", "ti", "tion", "to", "tr", "un", "ver", "vi", "wa", "we", "wo"},
       {"the", "to", "of", "and", "a", "in", "is", "it", "that", "for", "you", "this", "on", "be", "with", "not",
        "have", "but", "are", "if", "as", "we", "can", "or", "at", "was", "so", "i", "an", "would", "there", "from",
        "should", "by", "what", "do", "all", "which", "think", "use", "will", "just", "one", "kernel", "patch",
        "file", "work", "does", "when", "no", "code", "some", "more", "then", "like", "any", "they", "also", "only",
        "need", "out", "than", "other", "about", "now", "my", "make", "problem", "thanks", "way", "because", "time",
        "see", "could", "driver", "version", "new", "get", "change", "support", "case", "here", "still", "release"}},
      {"de",
       {"ab", "an", "au", "be", "ch", "de", "der", "die", "ei", "en", "er", "ge", "gen", "ha", "hei", "ich", "ie",
        "ig", "in", "ke", "keit", "la", "le", "li", "lich", "ma", "me", "na", "ne", "nen", "re", "sch", "se", "st",
        "te", "ten", "ter", "ung", "un", "ver", "vo", "we", "zu", "\xE4", "\xF6", "\xFC", "\xDF", "\xFC" "ber",
        "gr\xF6", "m\xF6g", "sp\xE4t", "f\xFC" "r"},
       {"der", "die", "und", "das", "ist", "nicht", "ich", "es", "mit", "ein", "zu", "den", "auf", "f\xFCr", "auch",
        "sich", "von", "dass", "wenn", "aber", "noch", "man", "wir", "bei", "kann", "m\xFCsste", "gr\xFC\xDF" "e",
        "Datei", "Fehler", "Treiber"}},
      {"fr",
       {"a", "ai", "an", "au", "ce", "ch", "de", "di", "du", "e", "en", "er", "es", "et", "eu", "ie", "il", "in",
        "la", "le", "li", "ma", "me", "ment", "ne", "on", "ou", "pa", "pe", "po", "qu", "ra", "re", "ri", "se",
        "si", "te", "ti", "tion", "u", "\xE9", "\xE8", "\xEA", "\xE0", "\xE7" "a", "\xE9t\xE9", "\xE9" "e", "pr\xE9",
        "r\xE9"},
       {"le", "de", "la", "les", "et", "un", "une", "des", "est", "pas", "que", "en", "pour", "il", "je", "dans",
        "qui", "sur", "avec", "mais", "\xE0", "\xE9t\xE9", "probl\xE8me", "fichier", "merci", "d\xE9j\xE0"}},
      {"es",
       {"a", "ba", "ca", "ci", "co", "da", "de", "do", "el", "en", "es", "ga", "i\xF3n", "la", "le", "lo", "ma",
        "me", "mi", "na", "ne", "no", "\xF1" "a", "\xF1o", "pa", "po", "ra", "re", "ri", "ro", "sa", "se", "si",
        "ta", "te", "ti", "to", "ue", "\xE1", "\xED", "\xFA"},
       {"el", "la", "de", "que", "y", "en", "los", "se", "no", "un", "por", "con", "una", "para", "es", "m\xE1s",
        "pero", "tambi\xE9n", "archivo", "gracias", "a\xF1o"}},
      {"nl",
       {"aa", "be", "de", "ee", "en", "er", "ge", "he", "ij", "in", "ke", "la", "le", "lij", "me", "ne", "oe", "on",
        "oo", "re", "sch", "te", "ui", "ve", "we", "ze", "\xE5", "\xF8", "\xE6"},
       {"de", "het", "een", "en", "van", "ik", "te", "dat", "is", "niet", "op", "met", "voor", "maar", "bestand"}},
  };
}

// A language's vocabulary: its common words, then words made of syllables,
// drawn with Zipf frequencies (rank r with weight 1 / r).
struct Vocabulary {
  std::vector<std::string> words;
  std::vector<double> cumulative;  // of the weights, for drawing by rank

  // Common words come first; then words of two to five syllables are added until size is reached.
  // Made-up words can repeat, and each copy keeps its own rank. Weights fall as rank to the power
  // 1.05: rank 1 weighs 1, rank 2 about 0.483, rank 10 about 0.089.
  Vocabulary(const Language& l, size_t size, Random& r) {
    words = l.common;
    while (words.size() < size) {
      std::string w;
      const int parts = 2 + r.Below(3) + (r.Below(4) == 0);
      for (int i = 0; i < parts; ++i) w += l.syllables[static_cast<size_t>(r.Below(static_cast<int>(l.syllables.size())))];
      words.push_back(w);
    }
    double sum = 0;
    for (size_t i = 0; i < words.size(); ++i) {
      sum += 1.0 / std::pow(static_cast<double>(i + 1), 1.05);
      cumulative.push_back(sum);
    }
  }
  // Draws x below the total weight and binary-searches for the first rank whose cumulative weight
  // reaches x, so each rank is drawn in proportion to its weight. The vocabulary must not be
  // empty.
  const std::string& Draw(Random& r) const {
    const double x = r.Unit() * cumulative.back();
    size_t lo = 0, hi = cumulative.size() - 1;
    while (lo < hi) {
      const size_t mid = (lo + hi) / 2;
      if (cumulative[mid] < x)
        lo = mid + 1;
      else
        hi = mid;
    }
    return words[lo];
  }
};

// Names mix ASCII and Windows-1252 letters, which end up in From headers and signatures.
const char* const kFirst[] = {"Alice", "Bob", "Carol", "Dave", "Erin", "Frank", "Grace", "Heidi", "Ivan", "Judy",
                              "J\xFCrgen", "Ren\xE9", "Fran\xE7ois", "Jos\xE9", "\xC5sa", "S\xF8ren", "Mar\xED" "a",
                              "Olivia", "Peggy", "Rupert", "Sybil", "Trent", "Victor", "Walter", "Zo\xEB"};
const char* const kLast[] = {"Smith", "Jones", "M\xFCller", "Garcia", "Wilson", "Moore", "Dupont", "Lef\xE8vre",
                             "Nu\xF1" "ez", "Jansen", "de Vries", "Hansen", "Thompson", "Young", "Schr\xF6" "der",
                             "Berg", "Kowalski", "Novak", "Rossi", "Ferreira"};
const char* const kHosts[] = {"example.org", "lists.example.net", "git.example.com", "bugs.example.org",
                              "wiki.example.de", "paste.example.fr", "ftp.example.es"};
const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kCode[] = {
    "static int probe(struct device *dev)", "{", "}", "\tif (ret < 0)", "\t\treturn ret;", "\tret = init_hw(priv);",
    "\tmutex_lock(&priv->lock);", "\tmutex_unlock(&priv->lock);", "\tfor (i = 0; i < n; i++)", "\t\tbuf[i] = 0;",
    "\tdev_err(dev, \"failed to map registers\\n\");", "#include <linux/module.h>", "\tkfree(priv->table);",
    "\treturn 0;", "\tswitch (cmd) {", "\tcase IOCTL_RESET:", "\t\tbreak;", "\tdefault:"};

template <size_t N>
const char* Pick(Random& r, const char* const (&a)[N]) {
  return a[r.Below(N)];
}

// Uses a calendar whose years start in March, hence the (m <= 2) correction to the year; day 0 is
// index 4 of kDays. mboxLine selects the asctime-like form for separator lines; otherwise the
// result is a Date header value in zone +0000.
std::string Date(int64_t time, bool mboxLine) {
  const int64_t days = time / 86400;
  const int secs = static_cast<int>(time % 86400);
  int64_t z = days + 719468, era = z / 146097;
  unsigned doe = static_cast<unsigned>(z - era * 146097);
  unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  unsigned mp = (5 * doy + 2) / 153, d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9;
  long long y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
  char out[96];
  if (mboxLine)
    std::snprintf(out, sizeof out, "%s %s %2u %02d:%02d:%02d %lld", kDays[(days + 4) % 7], kMonths[m - 1], d,
                  secs / 3600, secs / 60 % 60, secs % 60, y);
  else
    std::snprintf(out, sizeof out, "%s, %u %s %lld %02d:%02d:%02d +0000", kDays[(days + 4) % 7], d, kMonths[m - 1], y,
                  secs / 3600, secs / 60 % 60, secs % 60);
  return out;
}

struct Author {
  std::string name, address, signature;
  size_t language;
};

// Owns the program's only generator. Every draw goes through r in a fixed order, so each run with
// the same MEGABYTES writes the same mbox.
struct Generator {
  Random r{0x2545F4914F6CDD1Dull};
  std::vector<Language> languages = Languages();
  std::vector<Vocabulary> vocab;
  std::vector<Author> authors;

  Generator() {
    // Languages with more than 50 common words, which here means only English, get 400000 words;
    // the others get 120000.
    for (const Language& l : languages) vocab.emplace_back(l, l.common.size() > 50 ? 400000 : 120000, r);
    for (int i = 0; i < 3000; ++i) {
      Author a;
      a.name = std::string(Pick(r, kFirst)) + " " + Pick(r, kLast);
      a.address = "user" + std::to_string(i) + "@" + Pick(r, kHosts);
      // Six authors in ten write English; the others pick one of the four other languages evenly.
      a.language = r.Below(10) < 6 ? 0 : static_cast<size_t>(1 + r.Below(4));
      // "-- " with its trailing space is the usual signature delimiter.
      a.signature = "-- \n" + a.name + "\n";
      // Uses indices 100..5099 of the English vocabulary.
      if (r.Below(2)) a.signature += std::string(Pick(r, kHosts)) + " | " + vocab[0].words[r.Below(5000) + 100] + " team\n";
      if (r.Below(3) == 0) a.signature += "PGP: 0x" + std::to_string(r.Next() % 100000000) + "\n";
      authors.push_back(a);
    }
  }

  // A paragraph in language l, with the thread's own words mixed in.
  std::string Paragraph(size_t l, const std::vector<std::string>& topical, int words) {
    std::string p;
    int col = 0;
    for (int i = 0; i < words; ++i) {
      std::string w = !topical.empty() && r.Below(12) == 0 ? topical[static_cast<size_t>(r.Below(static_cast<int>(topical.size())))]
                                                          : vocab[l].Draw(r);
      if (i == 0 && !w.empty() && w[0] >= 'a' && w[0] <= 'z') w[0] = static_cast<char>(w[0] - 32);
      if (r.Below(40) == 0) w = "https://" + std::string(Pick(r, kHosts)) + "/" + vocab[0].Draw(r) + "/" +
                                std::to_string(r.Below(100000));
      // A word that would pass column 72 takes a newline instead of its space.
      if (col + static_cast<int>(w.size()) > 72) {
        p += "\n";
        col = 0;
      } else if (i) {
        p += " ";
        ++col;
      }
      p += w;
      col += static_cast<int>(w.size());
      // One word in 14 gets a comma, or one time in three a full stop. The last word never does,
      // because it gets the closing ".\n".
      if (r.Below(14) == 0 && i + 1 < words) {
        p += r.Below(3) ? "," : ".";
        ++col;
      }
    }
    return p + ".\n";
  }

  std::string Patch() {
    std::string file = std::string("drivers/") + vocab[0].words[static_cast<size_t>(200 + r.Below(3000))] + "/" +
                       vocab[0].words[static_cast<size_t>(200 + r.Below(3000))] + ".c";
    std::string p = "diff --git a/" + file + " b/" + file + "\n--- a/" + file + "\n+++ b/" + file + "\n";
    const int hunks = 1 + r.Below(3);
    for (int h = 0; h < hunks; ++h) {
      const int at = 10 + r.Below(900);
      p += "@@ -" + std::to_string(at) + ",7 +" + std::to_string(at) + ",8 @@\n";
      for (int i = 0; i < 8; ++i) p += std::string(i == 3 ? "-" : i == 4 || i == 5 ? "+" : " ") + Pick(r, kCode) + "\n";
    }
    return p;
  }

  // Random base64 characters, bytes / 3 * 4 of them, with a newline after each 76th; no data is
  // encoded.
  std::string Base64(int bytes) {
    static const char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (int i = 0; i < bytes / 3 * 4; ++i) {
      out += k[r.Below(64)];
      if (i % 76 == 75) out += "\n";
    }
    return out + "\n";
  }

  std::string Body(const Author& a, const std::vector<std::string>& topical) {
    std::string b;
    // One to four paragraphs; one body in five gets 0..5 more.
    const int paragraphs = 1 + r.Below(4) + (r.Below(5) == 0 ? r.Below(6) : 0);
    for (int i = 0; i < paragraphs; ++i) b += Paragraph(a.language, topical, 10 + r.Below(70)) + "\n";
    // One body in 9 carries a patch, and one in 60 a base64 block framed by "begin-base64" and
    // "====".
    if (r.Below(9) == 0) b += Patch() + "\n";
    if (r.Below(60) == 0) b += "begin-base64 644 dump.bin\n" + Base64(600 + r.Below(3000)) + "====\n\n";
    return b;
  }
};

// Prefixes up to maxLines lines. A line already starting with '>' gets only '>', so "> a" becomes
// ">> a", while "a" becomes "> a". A last line without a newline is still quoted.
std::string Quote(const std::string& text, int maxLines) {
  std::string out;
  size_t at = 0;
  int lines = 0;
  while (at < text.size() && lines < maxLines) {
    size_t lf = text.find('\n', at);
    if (lf == std::string::npos) lf = text.size();
    const bool nested = at < text.size() && text[at] == '>';
    out += nested ? ">" : "> ";
    out.append(text, at, lf - at);
    out += "\n";
    at = lf + 1;
    ++lines;
  }
  return out;
}

// Bytes above 127 and '=' become "=" plus two hex digits, so 0xFC becomes "=FC". A soft break of
// "=" plus newline comes once a line passes 70 characters, so no line exceeds 74 characters
// including the '='.
std::string QuotedPrintable(const std::string& text) {
  std::string out;
  int col = 0;
  static const char hex[] = "0123456789ABCDEF";
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\n";
      col = 0;
      continue;
    }
    if (col > 70) {
      out += "=\n";
      col = 0;
    }
    if (u >= 128 || c == '=') {
      out += '=';
      out += hex[u >> 4];
      out += hex[u & 15];
      col += 3;
    } else {
      out += c;
      ++col;
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gen_list_mail MBOX [MEGABYTES]\n");
    return 2;
  }
  // MEGABYTES counts units of 1000000 bytes; a value that atoll cannot read gives 0 and an empty
  // mbox.
  const int64_t target = (argc > 2 ? std::atoll(argv[2]) : 1100) * 1000000;
  FILE* mbox = std::fopen(argv[1], "wb");
  if (!mbox) return 1;
  Generator g;
  Random& r = g.r;
  const std::string lists[] = {"devel", "users", "announce", "i18n"};
  // written counts the bytes actually put into the mbox, so target is compared against the file's
  // size.
  int64_t written = 0, time = 1009843200;
  long messages = 0, threads = 0;
  while (written < target) {
    // Thread lengths: most short, a long tail of long discussions.
    int length = 1 + static_cast<int>(-std::log(1 - r.Unit()) * 2.5);
    // length is 1 + floor(-log(1 - U) * 2.5): U = 0.5 gives 1.73 and length 2, while U = 0.9 gives
    // 5.76 and length 6. One thread in 80 then gets 15..134 more messages.
    if (r.Below(80) == 0) length += 15 + r.Below(120);
    const size_t starterIndex = static_cast<size_t>(r.Below(static_cast<int>(g.authors.size())));
    const size_t lang = g.authors[starterIndex].language;
    std::vector<std::string> topical;  // words this thread keeps coming back to
    // The bound is redrawn at each test, giving three to seven topical words, all from index 100
    // on, so they are not among the most common words.
    for (int i = 0; i < 3 + r.Below(5); ++i)
      topical.push_back(g.vocab[lang].words[static_cast<size_t>(100 + r.Below(static_cast<int>(g.vocab[lang].words.size()) - 100))]);
    std::string subject;
    // Odd positions repeat the first topical word, which ties the subject to the thread; the bound
    // is again redrawn at each test.
    for (int i = 0; i < 3 + r.Below(5); ++i) subject += (i ? " " : "") + (i % 2 ? topical[0] : g.vocab[lang].Draw(r));
    const int listIndex = r.Below(4);
    const std::string list = lists[listIndex];
    std::vector<std::string> ids, bodies;
    // written < target is tested only here, so the last message and its copies can pass the
    // target.
    for (int k = 0; k < length && written < target; ++k) {
      time += 30 + r.Below(7200);
      // The starter's language sets the thread's words. Repliers are drawn from all authors and
      // write in their own language.
      const Author& a = k == 0 ? g.authors[starterIndex] : g.authors[static_cast<size_t>(r.Below(static_cast<int>(g.authors.size())))];
      const std::string id = "m" + std::to_string(messages) + "." + std::to_string(threads) + "@" + Pick(r, kHosts);
      // The parent is usually the previous message. One time in three it steps back Below(k)
      // further, so it can be any earlier message: for k = 5 and a draw of 3, parent = 5 - 1 - 3 =
      // 1. The k == 0 branch avoids calling Below(0).
      const size_t parent = k == 0 ? 0 : static_cast<size_t>(k - 1 - (r.Below(3) == 0 ? r.Below(k) : 0));
      std::string body;
      if (k > 0) {
        // The attribution names one of the first 100 authors, not necessarily the parent's author,
        // and is dated an hour back.
        body = "On " + Date(time - 3600, false) + ", " + g.authors[static_cast<size_t>(r.Below(100))].name + " wrote:\n";
        // bodies holds each message's text without signature or footer, so quotes nest deeper as a
        // thread grows.
        body += Quote(bodies[parent], 4 + r.Below(30)) + "\n";
      }
      body += g.Body(a, topical);
      // One reply in three adds a quoted fresh paragraph followed by a second body.
      if (k > 0 && r.Below(3) == 0) body += Quote(g.Paragraph(a.language, topical, 20), 5) + "\n" + g.Body(a, topical);
      const std::string own = body;
      body += a.signature;
      std::string footer = "_______________________________________________\n" + list +
                           " mailing list\n" + list + "@lists.example.org\n"
                           "https://lists.example.org/mailman/listinfo/" + list + "\n";
      // Any author whose language is not English counts as eight-bit.
      const bool eight = a.language != 0 || body.find_first_of("\x80\xFF") != std::string::npos;
      // Writes one message to the mbox and updates written and messages, reading k, parent, ids,
      // time, a and subject from the loop. Each call draws its own kind, so a cross-post or resend
      // can be encoded differently.
      auto emit = [&](const std::string& msgId, const std::string& listName, const std::string& text) {
        std::string msg = "From: " + a.name + " <" + a.address + ">\n";
        msg += "To: " + listName + "@lists.example.org\n";
        msg += "Subject: " + std::string(k ? "Re: " : "") + "[" + listName + "] " + subject + "\n";
        msg += "Date: " + Date(time, false) + "\n";
        msg += "Message-ID: <" + msgId + ">\n";
        if (k) {
          // References lists ids[0] through ids[parent], in order.
          msg += "In-Reply-To: <" + ids[parent] + ">\nReferences:";
          for (size_t i = 0; i <= parent; ++i) msg += " <" + ids[i] + ">";
          msg += "\n";
        }
        msg += "List-Id: <" + listName + ".lists.example.org>\nMIME-Version: 1.0\n";
        // kind 0..2 gives an HTML alternative, 3..9 gives quoted-printable when eight is true, and
        // anything else gives 8-bit text.
        const int kind = r.Below(20);
        // The footer goes only into the plain parts; the HTML part gets the text alone.
        std::string content = text + footer;
        if (kind < 3) {
          msg += "Content-Type: multipart/alternative; boundary=\"alt-" + msgId + "\"\n\n--alt-" + msgId +
                 "\nContent-Type: text/plain; charset=windows-1252\nContent-Transfer-Encoding: 8bit\n\n" + content +
                 "--alt-" + msgId + "\nContent-Type: text/html; charset=windows-1252\n\n<html><body><p>" + text +
                 "</p></body></html>\n--alt-" + msgId + "--\n";
        } else if (eight && kind < 10) {
          msg += "Content-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: quoted-printable\n\n" +
                 QuotedPrintable(content);
        } else {
          msg += std::string("Content-Type: text/plain; charset=") + (eight ? "windows-1252" : "us-ascii") +
                 "\nContent-Transfer-Encoding: 8bit\n\n" + content;
        }
        std::string quoted;  // mboxrd: body lines that begin with "From " (after any '>') get one more
        for (size_t at = 0; at < msg.size();) {
          size_t lf = msg.find('\n', at);
          if (lf == std::string::npos) lf = msg.size() - 1;
          size_t q = at;
          while (q < msg.size() && msg[q] == '>') ++q;
          // "From x" becomes ">From x" and ">From x" becomes ">>From x"; the "From: " header line
          // does not match because of its colon.
          if (msg.compare(q, 5, "From ") == 0) quoted += '>';
          quoted.append(msg, at, lf + 1 - at);
          at = lf + 1;
        }
        const std::string sep = "From " + a.address + " " + Date(time, true) + "\n";
        std::fputs(sep.c_str(), mbox);
        std::fwrite(quoted.data(), 1, quoted.size(), mbox);
        std::fputc('\n', mbox);
        written += static_cast<int64_t>(sep.size() + quoted.size() + 1);
        ++messages;
      };
      emit(id, list, body);
      // Cross-posted to a second list: the same text, another footer and id.
      if (r.Below(40) == 0) emit("x" + id, lists[(listIndex + 1 + r.Below(3)) % 4], body);
      // Resent with a small edit, as a near-duplicate.
      if (r.Below(80) == 0) emit("r" + id, list, "Resending, the first one did not reach the list.\n\n" + body);
      // Only the original id and text are kept, so replies never point at a cross-post or a
      // resend.
      ids.push_back(id);
      bodies.push_back(own);
    }
    ++threads;
  }
  std::fprintf(stderr, "%ld messages in %ld threads, %lld bytes\n", messages, threads,
               static_cast<long long>(written));
  return std::fclose(mbox) == 0 ? 0 : 1;
}
