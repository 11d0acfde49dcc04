// mirt-import: turns mail archives into one forum of an archive folder. The
// summary and any skipped message go to standard error; a progress line too,
// when standard error is a terminal. With --progress-fd, a program that runs
// it (the window's import) reads its progress and result as records.
#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "archive/archive_folder.h"
#include "archive/file_error.h"
#include "archive/forum_names.h"
#include "archive/forum_numbers.h"
#include "archive/forum_reservation.h"
#include "archive/locale_text.h"
#include "archive/signal_cleanup.h"
#include "archive/text_index.h"
#include "archive/text_index_builder.h"
#include "import/importer.h"
#include "import/mail_text.h"
#include "import/message_bounds.h"

namespace {

// The help text, with the bounds a message must keep.
std::string UsageText() {
  const mirt::import::MessageBounds bounds;
  char limits[640];
  std::snprintf(
      limits, sizeof limits,
      "Limits: a message is skipped, and named, when it is larger than %llu MB, has\n"
      "more than %llu header lines or %llu MB of them, or more than %llu MIME parts,\n"
      "or when it alone is more than the reader shows (%llu MB); a longer thread\n"
      "is cut into topics named \"(part 2)\", \"(part 3)\" and so on.\n",
      static_cast<unsigned long long>(mirt::import::kMaxMessageBytes >> 20),
      static_cast<unsigned long long>(bounds.headerLines), static_cast<unsigned long long>(bounds.headerBytes >> 20),
      static_cast<unsigned long long>(bounds.parts), static_cast<unsigned long long>(mirt::kLargestShownTopic >> 20));
  return std::string(
             "usage: mirt-import [--folder DIR] [--forum N] [--add | --replace] [--compact]\n"
             "                   [--name \"Forum name\"] [--url-template T] [--verbose]\n"
             "                   [--progress-fd N] [--] SOURCE...\n"
             "       mirt-import [--folder DIR] --forum N --compact\n"
             "       mirt-import --help | --version\n"
             "  SOURCE            an mbox file, a Maildir (with its Maildir++ sub-folders,\n"
             "                    but for trash and junk mail), an MH folder, a folder of\n"
             "                    message files, or one message file; all go into the same\n"
             "                    forum. A file that is neither an mbox (a \"From \" line\n"
             "                    begins it) nor one message is refused (exit status 1)\n"
             "  --folder DIR      the archive folder; without it, the program's own folder\n"
             "                    when it holds an archive, else $XDG_DATA_HOME/mirt (made\n"
             "                    when missing), named on standard error\n"
             "  --forum N         the forum to write, 1 to 3 or 5 to 99 (4 is the\n"
             "                    favorites); without it, a new forum: the lowest of\n"
             "                    those numbers that has no files in the folder and no\n"
             "                    running import; a forum another import holds is refused\n"
             "  --name NAME       the name the program shows for the forum (else forums\n"
             "                    1 to 3 keep theirs and a new one is \"Forum N\"), kept\n"
             "                    in FORUMNAMES.TXT, read in the locale's character set;\n"
             "                    a character that Windows-1252 lacks is refused (exit\n"
             "                    status 2)\n"
             "  --url-template T  a message's web address, {msgid} standing for its\n"
             "                    Message-ID (used when a message has no Archived-At)\n"
             "  --add             add to forum N only the messages whose Message-ID it does\n"
             "                    not hold yet, reading each source on from where the last\n"
             "                    import stopped (the default for a forum that mirt-import\n"
             "                    wrote, which has a FORUMn.DB beside it); refused for a\n"
             "                    forum without one\n"
             "  --replace         write forum N anew from the sources (the default for a\n"
             "                    forum without FORUMn.DB and for a new forum)\n"
             "  --compact         rewrite forum N without the store bytes that added mail\n"
             "                    left unused (an add does so by itself when more than\n"
             "                    half of the store would be unused); needs --forum\n"
             "  --verbose         name each message left out as a duplicate (one whose\n"
             "                    Message-ID was read before); without it they are counted\n"
             "  --progress-fd N   for a program that runs mirt-import: write records on\n"
             "                    the open descriptor N, one a line, fields split by a\n"
             "                    blank: \"mirt-import-progress 1\" (the format's version),\n"
             "                    \"forum N\" as soon as the forum is chosen, \"progress\n"
             "                    MESSAGES BYTES-READ BYTES-IN-ALL\", then \"done FORUM\n"
             "                    MESSAGES TOPICS\" when the forum was written or is up\n"
             "                    to date and/or \"error TEXT\" (both: written, but not\n"
             "                    all went well); TEXT has \\\\, \\n and \\xNN escapes.\n"
             "                    When the reader goes away, the import stops as on a\n"
             "                    cancel\n") +
         limits +
         "SIGINT, SIGTERM and SIGHUP remove the files being written and leave the forum\n"
         "as it was (a commit that has begun is finished first).\n"
         "Exit status: 0 imported, 1 nothing imported or not written (or the forum busy),\n"
         "2 usage error.\n";
}

// Paths and messages for the terminal: a control character in a file name is
// shown escaped, never sent.
std::string Shown(const std::string& text) { return mirt::import::EscapeControls(text); }

int Usage(const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "mirt-import: %s\n", Shown(problem).c_str());
  std::fputs(UsageText().c_str(), stderr);
  return 2;
}

double Seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Arguments are in the locale's character set (UTF-8 in a UTF-8 terminal);
// the archive is Windows-1252. Only LC_CTYPE is read, and only here: the
// import itself runs in the C locale. False, with the character in missing,
// when the code page lacks one: a stand-in would name the forum otherwise
// than asked.
bool ArgumentText(const char* arg, std::string& out, uint32_t& missing) {
  std::string codeset = "UTF-8";
  if (std::setlocale(LC_CTYPE, "")) codeset = nl_langinfo(CODESET);
  std::setlocale(LC_CTYPE, "C");
  return mirt::LocaleText(codeset).ToArchive(arg, out, missing);
}

// The records of --progress-fd (described in the usage text), whole lines
// from this one writer. A reader that went away (EPIPE) cancels the import:
// nobody would learn what became of it.
class ProgressRecords {
 public:
  ProgressRecords() = default;
  // fd < 0: no records.
  explicit ProgressRecords(int fd) : fd_(fd) {
    if (fd_ >= 0) Write("mirt-import-progress 1");
  }
  bool readerGone() const { return gone_; }

  void Forum(int n) { Write("forum " + std::to_string(n)); }
  // At most one progress record per 20 ms, and always the last (last = true).
  void Progress(uint64_t messages, uint64_t done, uint64_t total, bool last = false) {
    if (fd_ < 0) return;
    const double now = Seconds();
    if (!last && now - written_ < 0.02) return;
    written_ = now;
    Write("progress " + std::to_string(messages) + " " + std::to_string(done) + " " + std::to_string(total));
  }
  void Done(int forum, uint64_t messages, uint64_t topics) {
    Write("done " + std::to_string(forum) + " " + std::to_string(messages) + " " + std::to_string(topics));
  }
  void Error(const std::string& text) { Write("error " + Escaped(text)); }

 private:
  // Backslash, line ends and other control bytes escaped; every other byte
  // (file names in their own encoding) as it is.
  static std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
      const unsigned char b = static_cast<unsigned char>(c);
      if (c == '\\') {
        out += "\\\\";
      } else if (c == '\n') {
        out += "\\n";
      } else if (b < 0x20 || b == 0x7F) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", b);
        out += hex;
      } else {
        out += c;
      }
    }
    return out;
  }
  void Write(std::string line) {
    if (fd_ < 0 || gone_) return;
    line += '\n';
    size_t at = 0;
    while (at < line.size()) {
      const ssize_t n = ::write(fd_, line.data() + at, line.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        gone_ = errno == EPIPE;
        if (!gone_) fd_ = -1;  // a descriptor that cannot be written: no more records
        return;
      }
      at += static_cast<size_t>(n);
    }
  }

  int fd_ = -1;
  bool gone_ = false;
  double written_ = 0;
};

// Tells the user on standard error what the import does: skipped messages and
// notes always, duplicates with --verbose, and, on a terminal, one progress
// line from the first file listed to the last byte of the search index,
// redrawn at most five times a second and at each change of stage; and the
// progress records of --progress-fd, whose reader going away cancels.
class Reporter : public mirt::import::ImportReporter {
 public:
  Reporter(bool bar, bool verbose, ProgressRecords& records) : bar_(bar), verbose_(verbose), records_(records) {}

  void Skipped(const std::string& location, const std::string& reason) override {
    ClearBar();
    std::fprintf(stderr, "mirt-import: skipped %s: %s\n", Shown(location).c_str(), Shown(reason).c_str());
  }

  void Noted(const std::string& location, const std::string& what) override {
    ClearBar();
    std::fprintf(stderr, "mirt-import: %s: %s\n", Shown(location).c_str(), Shown(what).c_str());
  }

  void Duplicate(const std::string& location, const std::string& messageId) override {
    if (!verbose_) return;
    ClearBar();
    std::fprintf(stderr, "mirt-import: duplicate skipped: %s: Message-ID <%s> was read before\n",
                 Shown(location).c_str(), Shown(messageId).c_str());
  }

  void Stage(mirt::import::ImportStage stage) override {
    using mirt::import::ImportStage;
    stageStart_ = Seconds();
    shown_ = 0;
    switch (stage) {
      case ImportStage::kListing: Draw("listing the sources"); break;
      case ImportStage::kGrouping: Draw("grouping " + Grouped(messages_) + " messages into topics"); break;
      case ImportStage::kSaving: Draw("saving the forum"); break;
      case ImportStage::kReading:
      case ImportStage::kWriting: break;  // their counts follow at once
    }
  }

  void Progress(uint64_t messages, uint64_t done, uint64_t total) override {
    messages_ = messages;
    done_ = done;
    total_ = total;
    records_.Progress(messages, done, total);
    if (Due()) Draw(Meter(done, total) + " " + Grouped(messages) + " messages, " + Rate(done, total));
  }

  bool CancelRequested() override { return records_.readerGone(); }

  void Writing(uint64_t topicsDone, uint64_t topicsTotal, uint64_t bytesDone, uint64_t bytesTotal) override {
    if (Due())
      Draw(Meter(bytesDone, bytesTotal) + " writing " + Grouped(topicsDone) + " of " + Grouped(topicsTotal) +
           " topics, " + Rate(bytesDone, bytesTotal));
  }

  // The search index's build, after the import.
  void Indexing(int64_t done, int64_t total) {
    if (stageStart_ == 0 || done == 0) {
      stageStart_ = Seconds();
      shown_ = 0;
    }
    if (Due()) {
      const uint64_t d = static_cast<uint64_t>(std::max<int64_t>(done, 0));
      const uint64_t t = static_cast<uint64_t>(std::max<int64_t>(total, 0));
      Draw(Meter(d, t) + " search index, " + Rate(d, t));
    }
  }
  void StartIndexing() { stageStart_ = 0; }
  bool bar() const { return bar_; }

  void ClearBar() {
    if (!drawn_) return;
    std::fputs("\r\033[K", stderr);
    drawn_ = false;
  }

  // The last progress as a record, whatever the rate limit held back. The
  // import reports before each message: once it has read all, so says the
  // record.
  void LastProgress(bool readAll, uint64_t messages) {
    if (readAll) {
      messages_ = std::max(messages_, messages);
      done_ = total_;
    }
    records_.Progress(messages_, done_, total_, true);
  }

 private:
  static std::string Grouped(uint64_t n) { return mirt::import::GroupedCount(n); }

  bool Due() {
    if (!bar_) return false;
    const double now = Seconds();
    if (now - shown_ < 0.2) return false;
    shown_ = now;
    return true;
  }

  static std::string Meter(uint64_t done, uint64_t total) {
    const double fraction = total ? std::min(1.0, static_cast<double>(done) / total) : 0;
    std::string meter(static_cast<size_t>(fraction * 10), '#');
    meter.resize(10, '.');
    return "[" + meter + "]";
  }

  // "34.4 of 161.6 MB, 21.1 MB/s, 0:06 left" for the stage so far.
  std::string Rate(uint64_t done, uint64_t total) const {
    const double elapsed = Seconds() - stageStart_;
    const double rate = elapsed > 0.05 ? done / elapsed : 0;
    const long left = rate > 0 && total > done ? static_cast<long>((total - done) / rate + 0.5) : 0;
    char text[120];
    if (left >= 3600)
      std::snprintf(text, sizeof text, "%.1f of %.1f MB, %.1f MB/s, %ld:%02ld:%02ld left", done / 1e6, total / 1e6,
                    rate / 1e6, left / 3600, left / 60 % 60, left % 60);
    else
      std::snprintf(text, sizeof text, "%.1f of %.1f MB, %.1f MB/s, %ld:%02ld left", done / 1e6, total / 1e6,
                    rate / 1e6, left / 60, left % 60);
    return text;
  }

  // One line, cut to the terminal's width so that it never wraps (a wrapped
  // line is not redrawn in place).
  void Draw(std::string line) {
    if (!bar_) return;
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 && line.size() >= size.ws_col)
      line.resize(size.ws_col - 1u);
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    drawn_ = true;
  }

  bool bar_;
  bool verbose_;
  ProgressRecords& records_;
  uint64_t done_ = 0, total_ = 0;
  double stageStart_ = 0;
  double shown_ = 0;
  bool drawn_ = false;
  uint64_t messages_ = 0;
};

}  // namespace

// The forum's search index, built or extended after its import; the
// import stands whatever becomes of it (a search without one scans).
// A store that only grew (an add) has its index extended; a rewritten one
// (a compaction) gets a new index.
void BuildSearchIndex(const std::string& folder, int forum, bool rewritten, Reporter& reporter) {
  std::string message;
  mirt::TextIndexOptions options;
  options.rebuild = rewritten;
  reporter.StartIndexing();
  if (reporter.bar()) options.progress = [&reporter](int64_t done, int64_t total) { reporter.Indexing(done, total); };
  const mirt::TextIndexBuild result = mirt::BuildForumTextIndex(folder, forum, options, &message);
  reporter.ClearBar();
  if (result != mirt::TextIndexBuild::kSkipped)
    std::fprintf(stderr, "mirt-import: search index of forum %d: %s\n", forum, Shown(message).c_str());
}

int main(int argc, char** argv) {
  mirt::import::ImportOptions options;
  options.folder.clear();  // none given yet
  options.mode = mirt::import::ImportMode::kAuto;
  bool forumGiven = false, modeGiven = false, verbose = false;
  int progressFd = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      std::fputs(UsageText().c_str(), stdout);
      return 0;
    } else if (arg == "--version") {
      std::puts("mirt-import (MIRT v09.06.10)");
      return 0;
    } else if (arg == "--add" || arg == "--replace") {
      const auto mode = arg == "--add" ? mirt::import::ImportMode::kAdd : mirt::import::ImportMode::kReplace;
      if (modeGiven && options.mode != mode) return Usage("--add and --replace exclude each other");
      options.mode = mode;
      modeGiven = true;
    } else if (arg == "--compact") {
      options.compact = true;
    } else if (arg == "--verbose") {
      verbose = true;
    } else if (arg == "--") {
      for (++i; i < argc; ++i) options.sources.push_back(argv[i]);
    } else if (arg == "--folder") {
      if (!hasValue || !*argv[i + 1]) return Usage("--folder needs a folder");
      options.folder = argv[++i];
    } else if (arg == "--forum") {
      if (!hasValue) return Usage("--forum needs a number 1 to 3 or 5 to 99");
      const std::string n = argv[++i];
      const bool digits = !n.empty() && n.size() <= 2 && n[0] >= '1' && n[0] <= '9' &&
                          n.find_first_not_of("0123456789") == std::string::npos;
      const int forum = digits ? std::stoi(n) : 0;
      if (forum == mirt::kFavoritesForum)
        return Usage("forum 4 is the favorites, which an import cannot write: choose 1 to 3 or 5 to 99");
      if (!mirt::IsMessageForum(forum)) return Usage("--forum needs a number 1 to 3 or 5 to 99");
      options.forum = forum;
      forumGiven = true;
    } else if (arg == "--name") {
      if (!hasValue) return Usage("--name needs a name");
      uint32_t missing = 0;
      if (!ArgumentText(argv[++i], options.name, missing)) {
        std::fprintf(stderr,
                     "mirt-import: --name holds U+%04X, which the archive's code page (Windows-1252) cannot hold\n",
                     static_cast<unsigned>(missing));
        return 2;
      }
      if (!mirt::IsValidForumName(options.name))
        return Usage("the forum name must be 1 to " + std::to_string(mirt::kMaxForumNameBytes) +
                     " characters without control characters");
      options.setName = true;
    } else if (arg == "--progress-fd") {
      const std::string n = hasValue ? argv[++i] : "";
      const bool digits = !n.empty() && n.size() <= 6 && n.find_first_not_of("0123456789") == std::string::npos;
      progressFd = digits ? std::stoi(n) : -1;
      if (progressFd < 0) return Usage("--progress-fd needs the number of an open descriptor");
      if (::fcntl(progressFd, F_GETFL) < 0 || (::fcntl(progressFd, F_GETFL) & O_ACCMODE) == O_RDONLY)
        return Usage("--progress-fd " + n + " is no descriptor open for writing");
    } else if (arg == "--url-template") {
      if (!hasValue) return Usage("--url-template needs a template");
      options.urlTemplate = argv[++i];
      bool clean = options.urlTemplate.find("{msgid}") != std::string::npos;
      for (char c : options.urlTemplate)
        clean = clean && static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F;
      if (!clean) return Usage("the URL template must hold {msgid} and no blanks or control characters");
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else {
      options.sources.push_back(arg);
    }
  }
  // Ctrl+C, a SIGTERM (the window's Cancel) or a hang-up while the archive
  // files are written leaves the forum as it was and none of our files.
  const mirt::TempFileCleanupOnSignals cleanup;
  // Records to a reader that went away end in EPIPE, not in a SIGPIPE that
  // would leave the temporary files behind.
  ProgressRecords records;
  if (progressFd >= 0) {
    std::signal(SIGPIPE, SIG_IGN);
    records = ProgressRecords(progressFd);
  }
  // The failures below, for the terminal and as a record.
  auto failed = [&](const std::string& why, const std::string& advice = "") {
    std::fprintf(stderr, "mirt-import: nothing written: %s%s\n", Shown(why).c_str(), advice.c_str());
    records.Error(why);
    return 1;
  };
  if (options.sources.empty() && !options.compact) return Usage("no source given");
  if (!forumGiven && (options.compact || options.mode == mirt::import::ImportMode::kAdd))
    return Usage(std::string(options.compact ? "--compact" : "--add") + " needs the forum: --forum N");
  if (options.sources.empty() && options.mode == mirt::import::ImportMode::kReplace)
    return Usage("--replace needs a source");
  // The folder mirt itself would open, so that the window shows what was
  // imported.
  const mirt::ChosenFolder chosen = mirt::ChooseArchiveFolder(mirt::ExecutableFolder(), options.folder);
  options.folder = chosen.folder;
  if (chosen.source != mirt::ChosenFolder::Source::Given) {
    std::fprintf(
        stderr, "mirt-import: archive folder %s (%s)\n", Shown(options.folder).c_str(),
        chosen.source == mirt::ChosenFolder::Source::ProgramFolder ? "the program's folder" : "the user's data folder");
    if (chosen.source == mirt::ChosenFolder::Source::UserData && !mirt::MakeFolderPath(options.folder, 0700))
      return failed("cannot make " + options.folder + ": " + std::strerror(errno));
  }

  // What killed or failed writers left in the folder is completed or removed
  // before anything else.
  mirt::FileError prepareError;
  if (!mirt::PrepareArchive(options.folder, &prepareError))
    std::fprintf(stderr, "mirt-import: cannot complete an earlier change: %s\n",
                 Shown(mirt::DescribeFileError(prepareError)).c_str());
  // The forum is this import's from now until its search index is built: a
  // new one gets a number no other import can get, a given one is refused
  // at once while another import writes it.
  mirt::ForumReservation reservation;
  mirt::FileError reserveError;
  const mirt::ForumReservation::Result reserved =
      forumGiven ? reservation.Reserve(options.folder, options.forum, &reserveError)
                 : reservation.ReserveNext(options.folder, &reserveError);
  switch (reserved) {
    case mirt::ForumReservation::Result::kReserved: break;
    case mirt::ForumReservation::Result::kBusy: {
      const std::string busy = mirt::ForumBusyMessage(options.forum, reservation.otherAdds());
      std::fprintf(stderr, "mirt-import: %s\n", Shown(busy).c_str());
      records.Error(busy);
      return 1;
    }
    case mirt::ForumReservation::Result::kAllTaken:
      return failed("every forum number (1 to 3, 5 to 99) is taken in " + options.folder,
                    "; choose one to replace with --forum N");
    case mirt::ForumReservation::Result::kFailed:
      return failed("cannot reserve the forum: " + mirt::DescribeFileError(reserveError));
  }
  options.forum = reservation.forum();
  options.reservation = &reservation;
  // The forum is settled: a window shows it while the import runs.
  records.Forum(options.forum);

  Reporter reporter(::isatty(STDERR_FILENO), verbose, records);
  mirt::import::ImportSummary summary;
  const bool ok = mirt::import::RunImport(options, &reporter, summary);
  reporter.ClearBar();
  reporter.LastProgress(ok || summary.written, summary.messages + summary.held);

  std::string skipped;
  uint64_t skippedCount = 0;
  for (const auto& [reason, count] : summary.skipped) {
    skipped += (skipped.empty() ? "" : ", ") + mirt::import::GroupedCount(count) + " " + reason;
    skippedCount += count;
  }
  const std::string name = mirt::import::Windows1252ToUtf8(mirt::ForumNames::Load(options.folder).Name(options.forum));
  // Counts with their thousands grouped ("4,150"); each lives to the end of its printf.
  auto count = [](uint64_t n) { return mirt::import::GroupedCount(n); };
  if (summary.written && summary.added) {
    std::fprintf(stderr,
                 "mirt-import: %s new message(s) added to forum %d (%s) in %s: %s topic(s) added, %s "
                 "updated",
                 count(summary.messages).c_str(), options.forum, Shown(name).c_str(), Shown(options.folder).c_str(),
                 count(summary.topicsAdded).c_str(), count(summary.topicsUpdated).c_str());
    if (summary.topicsMerged) std::fprintf(stderr, ", %s merged into others", count(summary.topicsMerged).c_str());
    std::fprintf(stderr, "; %s already held; %s topic(s) in all%s", count(summary.held).c_str(),
                 count(summary.topics).c_str(), summary.compacted ? "; store compacted" : "");
  } else if (summary.written) {
    std::fprintf(stderr, "mirt-import: %s message(s) in %s topic(s) written to forum %d (%s) in %s",
                 count(summary.messages).c_str(), count(summary.topics).c_str(), options.forum, Shown(name).c_str(),
                 Shown(options.folder).c_str());
  } else if (ok) {
    std::fprintf(stderr,
                 "mirt-import: forum %d (%s) in %s is up to date: 0 new messages, %s already held; %s "
                 "topic(s) in all",
                 options.forum, Shown(name).c_str(), Shown(options.folder).c_str(), count(summary.held).c_str(),
                 count(summary.topics).c_str());
  } else if (summary.busy) {
    std::fprintf(stderr, "mirt-import: %s", Shown(summary.error).c_str());
  } else {
    std::fprintf(stderr, "mirt-import: nothing written: %s", Shown(summary.error).c_str());
  }
  if (summary.duplicates)
    std::fprintf(stderr, "; %s duplicate%s skipped", count(summary.duplicates).c_str(),
                 summary.duplicates == 1 ? "" : "s");
  if (skippedCount) std::fprintf(stderr, "; %s skipped (%s)", count(skippedCount).c_str(), Shown(skipped).c_str());
  std::fputs("\n", stderr);
  if (summary.written && !ok) std::fprintf(stderr, "mirt-import: %s\n", Shown(summary.error).c_str());
  if (summary.written) BuildSearchIndex(options.folder, options.forum, summary.compacted, reporter);
  // The result once the forum and its index are in place: a window lists the
  // forum as soon as it reads it.
  if (summary.written || ok) records.Done(options.forum, summary.messages, summary.topics);
  if (!ok) records.Error(summary.error);
  return ok ? 0 : 1;
}
