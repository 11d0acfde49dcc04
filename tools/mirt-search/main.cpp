// mirt-search: lists, shows, searches and sorts an archive folder's forums with
// the program's own archive code, for terminals and scripts. Records go to
// standard output; counts and errors to standard error.
#include <dirent.h>
#include <langinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "archive/archive_folder.h"
#include "archive/file_error.h"
#include "archive/forum_reservation.h"
#include "archive/locale_text.h"
#include "archive/writable_folder.h"

#include "arguments.h"
#include "commands.h"

using namespace mirt_search;

namespace {

int Run(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  std::vector<std::string> all(argv + 1, argv + argc);
  Output output;
  std::string format = "tsv";
  bool raw = false;
  bool verbose = false;
  std::vector<std::string> args;
  for (size_t i = 0; i < all.size(); ++i) {
    const std::string& a = all[i];
    if (a == "--") {
      args.insert(args.end(), all.begin() + static_cast<long>(i), all.end());
      break;
    } else if (a == "--raw") {
      raw = true;
    } else if (a == "--null") {
      output.end = '\0';
    } else if (a == "--verbose") {
      verbose = true;
    } else if (a.rfind("--format=", 0) == 0) {
      format = a.substr(9);
    } else if (a == "--format") {
      if (i + 1 >= all.size()) return Usage("--format needs tsv or json");
      format = all[++i];
    } else {
      args.push_back(a);
      if (TakesValue(a) && i + 1 < all.size()) args.push_back(all[++i]);
    }
  }
  if (format == "json")
    output.format = Output::Format::Json;
  else if (format != "tsv")
    return Usage("--format is tsv or json");
  if (raw) {
    if (output.format == Output::Format::Json) return Usage("--raw is for text: JSON is always UTF-8");
    output.format = Output::Format::Raw;
  }
  output.locale = std::make_unique<mirt::LocaleText>(nl_langinfo(CODESET));

  std::string given;
  size_t at = 0;
  while (at < args.size() && args[at].rfind("--", 0) == 0) {
    if (args[at] == "--folder") {
      if (at + 1 >= args.size() || args[at + 1].empty()) return Usage("--folder needs a folder");
      given = args[at + 1];
      at += 2;
    } else if (args[at] == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (args[at] == "--version") {
      std::puts("mirt-search (MIRT v09.06.10)");
      return 0;
    } else {
      return Usage(("unknown option " + args[at]).c_str());
    }
  }
  if (at >= args.size()) return Usage(nullptr);
  const std::string command = args[at];
  // index also takes --folder after the command.
  if (command == "index" && at + 1 < args.size() && args[at + 1] == "--folder") {
    if (at + 2 >= args.size() || args[at + 2].empty()) return Usage("--folder needs a folder");
    given = args[at + 2];
  }
  bool known = false;
  for (const char* c : {"forums", "list", "show", "find", "sort", "index"}) known = known || command == c;
  if (!known) return Usage(("unknown command " + command).c_str());
  const mirt::ChosenFolder chosen = mirt::ChooseArchiveFolder(mirt::ExecutableFolder(), given);
  const std::string& folder = chosen.folder;
  if (chosen.source != mirt::ChosenFolder::Source::Given)
    std::fprintf(
        stderr, "mirt-search: archive folder %s (%s)\n", folder.c_str(),
        chosen.source == mirt::ChosenFolder::Source::ProgramFolder ? "the program's folder" : "the user's data folder");
  // A folder that is missing or cannot be read is an error, not an empty archive.
  if (DIR* dir = ::opendir(folder.c_str())) {
    ::closedir(dir);
  } else {
    std::fprintf(stderr, "mirt-search: cannot open folder %s: %s\n", folder.c_str(), std::strerror(errno));
    return 1;
  }
  // A change of a forum's files that a killed import left pending is
  // completed before anything is read.
  mirt::FileError prepareError;
  if (!mirt::PrepareArchive(folder, &prepareError))
    std::fprintf(stderr, "mirt-search: cannot complete an earlier change: %s\n",
                 mirt::DescribeFileError(prepareError).c_str());
  // A mistyped --folder is no empty archive: without a forum's index or the
  // settings file there is nothing to list, show, search or index.
  if (!mirt::HoldsArchive(folder)) {
    std::fprintf(stderr, "mirt-search: no archive in %s\n", folder.c_str());
    return 1;
  }
  std::vector<std::string> rest(args.begin() + static_cast<long>(at) + 1, args.end());
  if (command == "index" && rest.size() >= 2 && rest[0] == "--folder") rest.erase(rest.begin(), rest.begin() + 2);
  Archive archive;
  archive.verbose = verbose;
  archive.folder = folder;
  archive.favorites = mirt::FavoritesFolderFor(folder);
  if (command == "forums") return CmdForums(archive, output, rest);
  if (command == "list") return CmdList(archive, output, rest);
  if (command == "show") return CmdShow(archive, output, rest);
  if (command == "find") return CmdFind(archive, output, rest);
  if (command == "sort") return CmdSort(archive, output, rest);
  if (command == "index") return CmdIndex(archive, rest);
  return Usage(("unknown command " + command).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fflush(stdout);
    std::fputs("mirt-search: out of memory\n", stderr);
    return 1;
  }
}
