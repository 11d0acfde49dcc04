// mirt-import: turns mail archives into one forum of an archive folder. The
// summary and any skipped message go to standard error; a progress line too,
// when standard error is a terminal. With --progress-fd, a program that runs
// it (the window's import) reads its progress and result as records.
#include <fcntl.h>
#include <langinfo.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
#include "import/source_forum.h"
#include "progress_records.h"
#include "reporter.h"

namespace {

using mirt::import_tool::ProgressRecords;
using mirt::import_tool::Reporter;
using mirt::import_tool::Shown;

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
             "                    favorites); without it, the forum that an earlier\n"
             "                    import read one of the sources into (sources of two\n"
             "                    forums are refused), else a new forum: the lowest of\n"
             "                    those numbers that has no files in the folder and no\n"
             "                    running import; a forum another import holds is refused\n"
             "  --name NAME       the name the program shows for the forum (else forums\n"
             "                    1 to 3 keep theirs and a new one is \"Forum N\"), kept\n"
             "                    in FORUMNAMES.TXT, read in the locale's character set;\n"
             "                    a character that Windows-1252 lacks is refused (exit\n"
             "                    status 2); without --forum, the name of a new forum\n"
             "                    only (a forum the sources went into keeps its name)\n"
             "  --url-template T  a message's web address, {msgid} standing for its\n"
             "                    Message-ID (used when a message has no Archived-At)\n"
             "  --add             add to forum N only the messages whose Message-ID it does\n"
             "                    not hold yet, reading each source on from where the last\n"
             "                    import stopped (the default for a forum that mirt-import\n"
             "                    wrote, which has a FORUMn.DB beside it); refused for a\n"
             "                    forum without one, and without --forum when no forum\n"
             "                    was imported from the sources\n"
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
             "                    MESSAGES BYTES-READ BYTES-IN-ALL\", then, for an add,\n"
             "                    \"added NEW HELD\" (the messages that were new and those\n"
             "                    the forum held), then \"done FORUM MESSAGES TOPICS\"\n"
             "                    when the forum was written or is up to date and/or\n"
             "                    \"error TEXT\" (both: written, but not all went well);\n"
             "                    TEXT has \\\\, \\n and \\xNN escapes.\n"
             "                    When the reader goes away, the import stops as on a\n"
             "                    cancel\n") +
         limits +
         "SIGINT, SIGTERM and SIGHUP remove the files being written and leave the forum\n"
         "as it was (a commit that has begun is finished first).\n"
         "Exit status: 0 imported, 1 nothing imported or not written (or the forum busy),\n"
         "2 usage error.\n";
}

int Usage(const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "mirt-import: %s\n", Shown(problem).c_str());
  std::fputs(UsageText().c_str(), stderr);
  return 2;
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

}  // namespace

// The forum's search index, built or extended after its import; the
// import stands whatever becomes of it (a search without one scans).
// A store that only grew (an add) has its index extended; a rewritten one
// (a compaction) gets a new index.
// An import that found nothing new still brings a missing or stale index up
// to date (a build cancelled earlier, an archive from before indexes), and
// says nothing when there was nothing to do.
void BuildSearchIndex(const std::string& folder, int forum, bool rewritten, bool written, Reporter& reporter) {
  std::string message;
  mirt::TextIndexOptions options;
  options.rebuild = rewritten;
  reporter.StartIndexing();
  if (reporter.bar()) options.progress = [&reporter](int64_t done, int64_t total) { reporter.Indexing(done, total); };
  const mirt::TextIndexBuild result = mirt::BuildForumTextIndex(folder, forum, options, &message);
  reporter.ClearBar();
  if (result != mirt::TextIndexBuild::kSkipped && (written || result != mirt::TextIndexBuild::kUpToDate))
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
  if (!forumGiven && options.compact) return Usage("--compact needs the forum: --forum N");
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
  // Without --forum, a source that an earlier import read goes on into its
  // forum: importing the same mailbox twice never makes a second forum.
  if (!forumGiven) {
    const std::vector<int> held = mirt::import::ForumsOfSources(options.folder, options.sources);
    if (held.size() > 1) {
      std::string list;
      for (size_t k = 0; k < held.size(); ++k)
        list += (k == 0 ? "" : k + 1 == held.size() ? " and " : ", ") + std::to_string(held[k]);
      return failed("the sources were imported into different forums (" + list + ")",
                    "; import them one forum at a time, or choose one with --forum N");
    }
    if (held.size() == 1) {
      options.forum = held[0];
      forumGiven = true;
      // The name the window gives (the mailbox's) names a new forum; it does
      // not rename one the user may have named otherwise.
      options.setName = false;
      std::fprintf(stderr, "mirt-import: forum %d was imported from %s before: %s\n", options.forum,
                   options.sources.size() == 1 ? Shown(options.sources[0]).c_str() : "these sources",
                   options.mode == mirt::import::ImportMode::kReplace ? "writing it anew" : "adding to it");
    } else if (options.mode == mirt::import::ImportMode::kAdd) {
      return Usage("--add needs the forum (no forum was imported from these sources): --forum N");
    }
  }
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
  if (summary.written || ok) BuildSearchIndex(options.folder, options.forum, summary.compacted, summary.written, reporter);
  // The result once the forum and its index are in place: a window lists the
  // forum as soon as it reads it.
  if ((summary.written && summary.added) || (ok && !summary.written)) records.Added(summary.messages, summary.held);
  if (summary.written || ok) records.Done(options.forum, summary.messages, summary.topics);
  if (!ok) records.Error(summary.error);
  return ok ? 0 : 1;
}
