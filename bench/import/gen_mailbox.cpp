// Writes a deterministic mailing-list archive: MBOX (an mbox file) and, when a
// Maildir folder is given, the same messages as one file each. Threads of one
// to eight messages with In-Reply-To and References; plain, quoted-printable
// Latin-1, HTML alternatives and small base64 attachments mixed as lists carry
// them.
// usage: gen_mailbox MBOX [MAILDIR] [MESSAGES]
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A 64-bit xorshift generator; a zero state would stay zero forever, so s must start nonzero. main
// seeds it with a fixed constant, so each run writes the same archive for the same arguments.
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
};

const char* const kWords[] = {
    "the",     "kernel",  "patch",   "driver",   "memory",  "build",   "error",   "thread",  "window", "handle",
    "message", "compile", "linker",  "function", "pointer", "buffer",  "socket",  "server",  "client", "request",
    "would",   "should",  "could",   "because",  "before",  "after",   "which",   "there",   "their",  "about",
    "release", "version", "branch",  "merge",    "review",  "commit",  "test",    "failure", "crash",  "report",
    "config",  "option",  "default", "value",    "system",  "library", "package", "install", "update", "change"};
const char* const kFirst[] = {"Alice",  "Bob",   "Carol", "Dave",    "Erin",  "Frank",  "Grace",
                              "Heidi",  "Ivan",  "Judy",  "Mallory", "Niaj",  "Olivia", "Peggy",
                              "Rupert", "Sybil", "Trent", "Victor",  "Walter"};
const char* const kLast[] = {"Smith",  "Jones",  "Brown",  "Miller",   "Davis",  "Garcia",
                             "Wilson", "Moore",  "Taylor", "Anderson", "Thomas", "Jackson",
                             "White",  "Harris", "Martin", "Thompson", "Young"};
const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

template <size_t N>
const char* Pick(Random& r, const char* const (&a)[N]) {
  return a[r.Below(N)];
}

// Greedy wrap at 72 columns: a word that would pass column 72 replaces its space with a newline.
// At col 70, "the" gives 70 + 3 = 73 > 72, so a newline comes first and col restarts at 3.
std::string Paragraph(Random& r, int words) {
  std::string p;
  int col = 0;
  for (int i = 0; i < words; ++i) {
    std::string w = Pick(r, kWords);
    if (col + w.size() > 72) {
      p += "\n";
      col = 0;
    } else if (i) {
      p += " ";
      ++col;
    }
    p += w;
    col += static_cast<int>(w.size());
  }
  return p + ".\n";
}

std::string Body(Random& r) {
  std::string b;
  const int paragraphs = 2 + r.Below(5);
  for (int i = 0; i < paragraphs; ++i) b += Paragraph(r, 20 + r.Below(60)) + "\n";
  return b;
}

// Only marks the text as Latin-1: an 'e' that would land on output column 3, 10, 17 and so on
// becomes "=E9". Once a line passes 70 characters, a soft break of "=" plus newline is added, and
// a hard newline resets col.
std::string QuotedPrintableLatin1(const std::string& text) {
  std::string out;
  int col = 0;
  for (char c : text) {
    if (c == '\n') {
      out += "\n";
      col = 0;
      continue;
    }
    if (col > 70) {
      out += "=\n";
      col = 0;
    }
    if (c == 'e' && col % 7 == 3) {
      out += "=E9";
      col += 3;
    } else {
      out += c;
      ++col;
    }
  }
  return out;
}

// Random base64 characters, not an encoding of any data: bytes / 3 * 4 of them, with a newline
// after each 76th. For 2000 bytes that is 666 * 4 = 2664 characters.
std::string Base64(Random& r, int bytes) {
  static const char k[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (int i = 0; i < bytes / 3 * 4; ++i) {
    out += k[r.Below(64)];
    if (i % 76 == 75) out += "\n";
  }
  return out + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gen_mailbox MBOX [MAILDIR] [MESSAGES]\n");
    return 2;
  }
  const std::string maildir = argc > 2 ? argv[2] : "";
  // A MESSAGES value that atol cannot read gives 0, and then no message is written.
  const long total = argc > 3 ? std::atol(argv[3]) : 210000;
  FILE* mbox = std::fopen(argv[1], "wb");
  if (!mbox) return 1;
  // The mkdir results go unchecked; a folder that cannot be made shows up as the fopen failure
  // further down.
  if (!maildir.empty()) {
    ::mkdir(maildir.c_str(), 0755);
    for (const char* sub : {"/cur", "/new", "/tmp"}) ::mkdir((maildir + sub).c_str(), 0755);
  }
  Random r{0x9E3779B97F4A7C15ull};
  long written = 0, thread = 0;
  int64_t time = 1009843200;  // 2002-01-01
  while (written < total) {
    const int size = 1 + r.Below(8);
    std::vector<std::string> ids;
    std::string subject;
    // The bound is drawn again on every test, so the subject stops at the first word count that
    // reaches a fresh 4..8.
    for (int i = 0; i < 4 + r.Below(5); ++i) subject += std::string(i ? " " : "") + Pick(r, kWords);
    // The written < total test can end the last thread before it reaches size.
    for (int k = 0; k < size && written < total; ++k, ++written) {
      time += 60 + r.Below(3600);
      const std::string id = "m" + std::to_string(written) + "." + std::to_string(thread) + "@lists.example.org";
      const std::string first = Pick(r, kFirst), last = Pick(r, kLast);
      const int64_t days = time / 86400;
      const int secs = static_cast<int>(time % 86400);
      // Civil date from days (valid 1970-2099).
      int64_t z = days + 719468, era = z / 146097;
      // Days move to a calendar whose years begin in March, split into 400-year eras. Days 11688
      // give z 731156, era 5, doe 671, yoe 1, doy 306 and mp 10, so d = 1 and m = 1. January and
      // February belong to the next civil year, hence the (m <= 2) added to y.
      unsigned doe = static_cast<unsigned>(z - era * 146097);
      unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
      unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
      unsigned mp = (5 * doy + 2) / 153, d = doy - (153 * mp + 2) / 5 + 1, m = mp < 10 ? mp + 3 : mp - 9;
      int64_t y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
      char date[96], sep[128];
      // Day 0 is index 4 in kDays: days 11688 gives (11688 + 4) % 7 = 2, which is "Tue".
      std::snprintf(date, sizeof date, "%s, %u %s %lld %02d:%02d:%02d +0000", kDays[(days + 4) % 7], d, kMonths[m - 1],
                    static_cast<long long>(y), secs / 3600, secs / 60 % 60, secs % 60);
      std::snprintf(sep, sizeof sep, "From %s.%s@example.org %s %s %2u %02d:%02d:%02d %lld\n", first.c_str(),
                    last.c_str(), kDays[(days + 4) % 7], kMonths[m - 1], d, secs / 3600, secs / 60 % 60, secs % 60,
                    static_cast<long long>(y));
      std::string msg = "From: " + first + " " + last + " <" + first + "." + last + "@example.org>\n";
      msg += "To: list@lists.example.org\n";
      msg += "Subject: " + std::string(k ? "Re: " : "") + subject + "\n";
      msg += std::string("Date: ") + date + "\n";
      msg += "Message-ID: <" + id + ">\n";
      // Replies form a chain: In-Reply-To names the previous message, and References lists every
      // earlier id in order.
      if (k) {
        msg += "In-Reply-To: <" + ids.back() + ">\n";
        msg += "References:";
        for (const std::string& p : ids) msg += " <" + p + ">";
        msg += "\n";
      }
      msg += "List-Id: Example list <list.lists.example.org>\n";
      msg += "MIME-Version: 1.0\n";
      std::string body = Body(r);
      if (k) body = "On an earlier day someone wrote:\n> " + Paragraph(r, 25) + "\n" + body;
      // About one body in 50 gains a line that starts with "From ", which exercises the escaping
      // below.
      if (r.Below(50) == 0) body += "From the archive's point of view this line needs quoting.\n";
      // kind 0..12 gives plain ASCII, 13..14 quoted-printable Latin-1, 15..18 an HTML alternative
      // and 19 a base64 attachment.
      const int kind = r.Below(20);
      if (kind < 13) {
        msg += "Content-Type: text/plain; charset=us-ascii\n\n" + body;
      } else if (kind < 15) {
        msg += "Content-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: quoted-printable\n\n" +
               QuotedPrintableLatin1(body);
      } else if (kind < 19) {
        msg += "Content-Type: multipart/alternative; boundary=\"alt-" + id + "\"\n\n";
        msg += "--alt-" + id + "\nContent-Type: text/plain; charset=utf-8\n\n" + body;
        msg += "--alt-" + id + "\nContent-Type: text/html; charset=utf-8\n\n<html><body><p>" + body +
               "</p></body></html>\n";
        msg += "--alt-" + id + "--\n";
      } else {
        msg += "Content-Type: multipart/mixed; boundary=\"mix-" + id + "\"\n\n";
        msg += "--mix-" + id + "\nContent-Type: text/plain; charset=us-ascii\n\n" + body;
        msg += "--mix-" + id +
               "\nContent-Type: application/octet-stream; name=\"log.bin\"\n"
               "Content-Transfer-Encoding: base64\n\n" +
               Base64(r, 2000 + r.Below(4000));
        msg += "--mix-" + id + "--\n";
      }
      // mboxrd quoting of body lines that begin with "From " (or quoted ones).
      std::string quoted;
      // Skips each line's leading run of '>' and adds one more '>' if "From " follows. "From the"
      // becomes ">From the" and ">From x" becomes ">>From x"; the "From: " header is untouched
      // because of its colon.
      size_t at = 0;
      while (at < msg.size()) {
        size_t lf = msg.find('\n', at);
        if (lf == std::string::npos) lf = msg.size() - 1;
        size_t g = at;
        while (g < msg.size() && msg[g] == '>') ++g;
        if (msg.compare(g, 5, "From ") == 0) quoted += '>';
        quoted.append(msg, at, lf + 1 - at);
        at = lf + 1;
      }
      // The trailing blank line ends each message before the next separator.
      std::fputs(sep, mbox);
      std::fwrite(quoted.data(), 1, quoted.size(), mbox);
      std::fputc('\n', mbox);
      // Maildir gets the unescaped text, since its files have no separator lines; the ":2,S"
      // suffix marks the file as seen.
      if (!maildir.empty()) {
        const std::string path =
            maildir + "/cur/" + std::to_string(time) + "." + std::to_string(written) + ".bench:2,S";
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 1;
        std::fwrite(msg.data(), 1, msg.size(), f);
        std::fclose(f);
      }
      // The id is pushed only after writing, so ids.back() above is always the previous message.
      ids.push_back(id);
    }
    ++thread;
  }
  // A failing fclose, where buffered write errors surface, gives status 1.
  return std::fclose(mbox) == 0 ? 0 : 1;
}
