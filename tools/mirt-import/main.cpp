// mirt-import: turns mail archives into one forum of an archive folder. The
// summary and any skipped message go to standard error; a progress line too,
// when standard error is a terminal.
#include <langinfo.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "archive/archive_folder.h"
#include "archive/forum_files.h"
#include "archive/forum_names.h"
#include "archive/locale_text.h"
#include "archive/text_index.h"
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
             "                   [--name \"Forum name\"] [--url-template T] [--verbose] SOURCE...\n"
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
             "                    those numbers that has no files in the folder\n"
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
             "                    Message-ID was read before); without it they are counted\n") +
         limits + "Exit status: 0 imported, 1 nothing imported or not written, 2 usage error.\n";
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

// Tells the user on standard error what the import does: skipped messages and
// notes always, duplicates with --verbose, and, on a terminal, one progress
// line from the first file listed to the last byte of the search index,
// redrawn at most five times a second and at each change of stage.
class Reporter : public mirt::import::ImportReporter {
 public:
  Reporter(bool bar, bool verbose) : bar_(bar), verbose_(verbose) {}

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
    if (Due()) Draw(Meter(done, total) + " " + Grouped(messages) + " messages, " + Rate(done, total));
  }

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
  const mirt::TempFileCleanupOnSignals cleanup;  // Ctrl+C leaves no half-written index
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
    if (chosen.source == mirt::ChosenFolder::Source::UserData && !mirt::MakeFolderPath(options.folder, 0700)) {
      std::fprintf(stderr, "mirt-import: nothing written: cannot make %s: %s\n", Shown(options.folder).c_str(),
                   std::strerror(errno));
      return 1;
    }
  }

  if (!forumGiven) {
    options.forum = mirt::NextFreeForum(options.folder);
    if (options.forum < 0) {
      std::fprintf(stderr,
                   "mirt-import: nothing written: every forum number (1 to 3, 5 to 99) is taken in %s; "
                   "choose one to replace with --forum N\n",
                   Shown(options.folder).c_str());
      return 1;
    }
  }

  Reporter reporter(::isatty(STDERR_FILENO), verbose);
  mirt::import::ImportSummary summary;
  const bool ok = mirt::import::RunImport(options, &reporter, summary);
  reporter.ClearBar();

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
  return ok ? 0 : 1;
}
