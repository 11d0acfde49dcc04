// show: one record as the viewer shows it, with the hits marked.
#include "commands.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/forum_numbers.h"
#include "archive/message_text.h"
#include "archive/search.h"
#include "archive/search_hits.h"
#include "archive/topic_list.h"

#include "arguments.h"

namespace mirt_search {

int CmdShow(Archive& archive, Output& output, const std::vector<std::string>& allArgs) {
  std::vector<std::string> args;
  std::string hits;
  bool haveHits = false;
  int mode = mirt::kFindAllWords;
  // --hits and --mode may appear anywhere among the arguments. Any other argument starting with
  // "--" is refused, and everything else is positional.
  for (size_t i = 0; i < allArgs.size(); ++i) {
    const std::string& a = allArgs[i];
    if (a == "--hits") {
      if (i + 1 >= allArgs.size()) return Usage("--hits needs a TEXT");
      hits = allArgs[++i];
      haveHits = true;
    } else if (a == "--mode") {
      // mode stays kFindAllWords unless --mode names another one.
      if (i + 1 >= allArgs.size() || !ParseMode(allArgs[++i], mode)) return Usage("--mode is all, any or exact");
    } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
      return Usage(("unknown option " + a).c_str());
    } else {
      args.push_back(a);
    }
  }
  int n;
  long long index;
  if (args.size() != 2 || !ParseForum(args[0], n) || !ParseIndex(args[1].c_str(), index))
    return Usage("show needs a forum number 1 to 99 and a record index");
  // show writes the message's text rather than records, so JSON and NUL-ended output are refused.
  if (output.format == Output::Format::Json || output.end != '\n')
    return Usage("show writes a message's text: --format=json and --null are for records");
  std::string hitsText;
  uint32_t missing = 0;
  // The hits are converted into the archive's code page before searching. A character it cannot
  // hold means no topic could match, so the command exits with 2 instead of searching.
  if (!output.locale->ToArchive(hits, hitsText, missing)) {
    std::fprintf(stderr,
                 "mirt-search: --hits TEXT holds U+%04X, which the archive's code page (Windows-1252) cannot "
                 "hold; no topic can contain it\n",
                 static_cast<unsigned>(missing));
    return 2;
  }
  const mirt::HitWords words(hitsText, mode);
  // A blank TEXT is an error only when --hits was given; without --hits, words is simply empty and
  // unused.
  if (haveHits && words.empty()) return Usage("--hits TEXT is blank");
  if (!ForumExists(archive, n)) return 1;
  if (n == mirt::kFavoritesForum && !FavoritesReady(archive)) return 1;
  mirt::TopicList list;
  mirt::LoadTopicIndex(archive.FolderOf(n), n, list);
  // The unsigned cast turns a negative index into a huge value, so one comparison rejects both
  // negative and too-large indexes.
  if (static_cast<unsigned long long>(index) >= list.size()) {
    std::fprintf(stderr, "mirt-search: forum %d has no record %lld\n", n, index);
    return 1;
  }
  std::string text;
  switch (mirt::LoadTopicText(archive.folder, list[static_cast<size_t>(index)], text, archive.favorites)) {
    case mirt::TopicTextResult::kStoreMissing: std::fprintf(stderr, "This forum could not be opened.\n"); return 1;
    case mirt::TopicTextResult::kUnreadable:
      std::fprintf(stderr, "mirt-search: the message store cannot be read\n");
      return 1;
    case mirt::TopicTextResult::kTooLarge:
      std::fprintf(stderr, "mirt-search: the message is too large to show (at most %lld MB)\n",
                   static_cast<long long>(mirt::kLargestShownTopic >> 20));
      return 1;
    case mirt::TopicTextResult::kShown: break;
  }
  // The status is taken from the unmarked text, before the hit marks are inserted.
  std::string status = mirt::TopicStatusText(text);
  if (haveHits) {
    const std::vector<mirt::HitSpan> marks = words.FindIn(text);
    // Colour is used only when standard output is a terminal and NO_COLOR is unset; otherwise hits
    // are wrapped in [[ and ]].
    const bool colour = ::isatty(STDOUT_FILENO) && !std::getenv("NO_COLOR");
    // Black on yellow, then back to the terminal's own colours.
    text = colour ? mirt::MarkHits(text, marks, "\x1b[30;43m", "\x1b[0m") : mirt::MarkHits(text, marks, "[[", "]]");
    status += mirt::HitStatusText(marks.size());
  }
  // Lines end in LF: the CR the viewer puts before each LF goes, and so does
  // a CR that the stored text held there itself.
  std::string lf;
  lf.reserve(text.size());
  size_t crs = 0;
  // CRs are counted and written only if the next character is not LF. For example, "a\r\nb"
  // becomes "a\nb" and "\r\r\n" becomes "\n", while "a\rb" keeps its CR.
  for (char c : text) {
    if (c == '\r') {
      ++crs;
      continue;
    }
    if (c != '\n') lf.append(crs, '\r');
    crs = 0;
    lf += c;
  }
  // CRs at the very end of the text have no LF after them, so they are kept.
  lf.append(crs, '\r');
  output.AppendText(lf);
  if (!output.Flush() || std::fflush(stdout) != 0) return 1;
  // The status line goes to standard error only after the text has been fully written.
  std::fprintf(stderr, "%s\n", status.c_str());
  return 0;
}

}  // namespace mirt_search
