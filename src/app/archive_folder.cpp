/*
 * Decides from the arguments and the file system which archive folder a run opens and where its
 * writable files go. ParseCommandLine turns the arguments into a CommandLine, telling mail from
 * folders with IsMailSource. CheckFolderArgument may then swap a lone folder without an archive
 * for the usual choice and a notice. ChooseArchiveFolders resolves the folder with
 * ChooseArchiveFolder, checks it or makes it, and makes the writable folder when that lies
 * elsewhere.
 */
#include "app/archive_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "archive/writable_folder.h"

namespace mirt {

namespace {

// stat follows links, so a link to a folder counts; a failed stat (missing, no permission) gives
// false.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Comparing device and inode matches different spellings of one folder, such as "/a/b" and "/a/b/"
// or a link. It is false when either stat fails.
bool SameFolder(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

// Any existing non-folder counts as mail. A folder holding an archive is never mail, even with
// cur/ in it, and the added slash makes "box" and "box/" test the same paths.
bool IsMailSource(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) return true;
  if (HoldsArchive(path)) return false;
  const std::string f = path.back() == '/' ? path : path + "/";
  struct stat sub {};
  return IsFolder(f + "cur") || IsFolder(f + "new") || ::stat((f + ".mh_sequences").c_str(), &sub) == 0;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine cl;
  // Each `return fail(...)` ends parsing at once with UsageError and returns a copy of cl carrying
  // the problem.
  auto fail = [&cl](std::string problem) {
    cl.action = CommandLine::Action::UsageError;
    cl.problem = std::move(problem);
    return cl;
  };
  // Once --import is seen, every later non-option argument is a mail source.
  bool importing = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string folder;
    bool lone = false;
    // --help and --version win over anything after them, but not over an error before them. With
    // "-z --help", -z fails first.
    if (a == "--help" || a == "-h") {
      cl.action = CommandLine::Action::Help;
      return cl;
    } else if (a == "--version") {
      cl.action = CommandLine::Action::Version;
      return cl;
    } else if (a == "--folder") {
      if (i + 1 >= args.size()) return fail("--folder needs a folder");
      folder = args[++i];
    } else if (a.rfind("--folder=", 0) == 0) {
      // Nine characters are cut, the length of "--folder=", so "--folder=/srv/a" gives "/srv/a". A
      // bare "--folder=" gives "", which is refused below.
      folder = a.substr(9);
    } else if (a == "--import") {
      importing = true;
      continue;
    } else if (a == "--") {
      // After --import, every remaining argument is a source and empty ones are skipped.
      if (importing) {
        for (++i; i < args.size(); ++i)
          if (!args[i].empty()) cl.importSources.push_back(args[i]);
        break;
      }
      // Exactly one argument must follow. For {"--", "/a"}, i is 0 and the size is 2, which
      // passes.
      if (i + 2 != args.size()) return fail("-- takes one folder");
      folder = args[++i];
      lone = true;
    } else if (!a.empty() && a[0] == '-') {
      return fail("unknown option " + a);
    } else if (importing || IsMailSource(a)) {
      if (a.empty()) return fail("a mail source is empty");
      cl.importSources.push_back(a);
      continue;
    } else {
      folder = a;
      lone = true;
    }
    if (folder.empty()) return fail("the folder is empty");
    // A second folder, in any of the three forms, is an error.
    if (!cl.folder.empty()) return fail("only one archive folder can be opened");
    cl.folder = folder;
    cl.folderFromArgument = lone;
  }
  // "--import" with nothing after it, or only empty arguments, is an error.
  if (importing && cl.importSources.empty()) return fail("--import needs a mailbox, a Maildir or a message file");
  return cl;
}

FolderArgument CheckFolderArgument(const CommandLine& cl, const std::string& programFolder) {
  FolderArgument out{cl.folder, ""};
  // A path that is no folder is refused as before, by ChooseArchiveFolders.
  if (!cl.folderFromArgument || !IsFolder(cl.folder) || HoldsArchive(cl.folder)) return out;
  // The folder that would be opened without any folder argument.
  const ChosenFolder usual = ChooseArchiveFolder(programFolder, "");
  // The user's data folder before its first run holds nothing yet, and is
  // what would be opened anyway.
  if (SameFolder(cl.folder, usual.folder)) return out;
  // An empty folder tells the caller to make the usual choice.
  out.folder.clear();
  out.notice = cl.folder + " is not a forum archive (it holds no FORUM<n>.IDX and no mirt.ini) and no mail to " +
               "import (a Maildir or an MH folder).\r\n\r\nMIRT opens the archive in " + usual.folder +
               " instead. To make a new archive in " + cl.folder + ", start MIRT with --folder " + cl.folder + ".";
  return out;
}

std::string ProgramUsage() {
  return std::string(
      "usage: mirt [--folder DIR | DIR] [--import SOURCE... | SOURCE...]\n"
      "  Reads and searches the forum archive in DIR. Without DIR: the program's\n"
      "  own folder when it holds an archive (FORUM<n>.IDX or mirt.ini), else\n"
      "  the user's data folder ($XDG_DATA_HOME/mirt, made when missing).\n"
      "  A DIR given alone that holds no archive (nor mail to import) is not\n"
      "  opened: the window says so and opens the archive it opens without DIR.\n"
      "  --folder DIR opens DIR whatever it holds, so a new archive starts there.\n"
      "  --import SOURCE...  imports the mail (mbox files, Maildirs, MH folders,\n"
      "             message files) into the next free forum of the archive, or\n"
      "             adds the new mail to the forum an earlier import of SOURCE\n"
      "             made, and shows it; a SOURCE given without --import that is a\n"
      "             file, a Maildir or an MH folder is imported too. When the\n"
      "             program already runs on the archive, that window imports it.\n"
      "  --help     this text\n"
      "  --version  the program's version\n"
      "Settings (mirt.ini) and favorites are kept beside the archive, or in\n"
      "$XDG_CONFIG_HOME/mirt/archives/ when the archive's folder is read-only.\n");
}

ArchiveFolders ChooseArchiveFolders(const std::string& programFolder, const std::string& explicitFolder) {
  ArchiveFolders out;
  const ChosenFolder chosen = ChooseArchiveFolder(programFolder, explicitFolder);
  out.archive = chosen.folder;
  if (chosen.source == ChosenFolder::Source::Given) {
    // A given folder is never made. The error text says "not a folder" when the path exists;
    // otherwise it gives the reason from the stat just done.
    if (!IsFolder(explicitFolder)) {
      struct stat st {};
      const bool exists = ::stat(explicitFolder.c_str(), &st) == 0;
      out.problem = explicitFolder + ": " + (exists ? "not a folder" : std::strerror(errno));
      out.archive.clear();
      return out;
    }
  } else if (chosen.source == ChosenFolder::Source::UserData) {
    // The user's data folder is made with mode 0700 when it is missing. A program-folder choice is
    // used as it is.
    if (!MakeFolderPath(out.archive, 0700)) {
      out.problem = out.archive + ": " + std::strerror(errno);
      return out;
    }
  }
  out.writable = FavoritesFolderFor(out.archive);
  // The writable folder is made only when it differs from the archive, which by now exists.
  if (out.writable != out.archive) {
    if (!MakeFolderPath(out.writable, 0700)) {
      out.problem = out.writable + ": " + std::strerror(errno);
      return out;
    }
  }
  return out;
}

}  // namespace mirt
