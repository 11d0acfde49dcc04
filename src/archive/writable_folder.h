// Where an archive's settings and favorites are kept: beside the archive, or,
// when its folder cannot be written, in a folder of the user's own named after
// the archive's path. One rule for the window and the command-line tools.
#pragma once

#include <string>

namespace mirt {

// $variable when it holds an absolute path, else $HOME + "/" + fallback (the
// XDG base-folder rule); ends in "/".
std::string XdgUserFolder(const char* variable, const char* fallback);

// The longest folder name a file system takes (NAME_MAX).
inline constexpr size_t kLongestFolderName = 255;

// The folder where the settings and favorites of the archive in archiveFolder
// are kept when archiveFolder cannot be written, ending in "/":
// $XDG_CONFIG_HOME/mirt/archives/<name>/, where name is the folder's absolute
// path with '%' and '/' escaped as %25 and %2F. A name longer than
// kLongestFolderName keeps its first part and ends in "~" and a hash of the
// whole name, so that every archive still gets a folder of its own; shorter
// names stay as they always were. Not created here.
std::string PrivateFolderFor(const std::string& archiveFolder);

// The folder that holds the favorites and mirt.ini of the archive in
// archiveFolder (ending in "/"): archiveFolder when the user may write there,
// else PrivateFolderFor(archiveFolder). Not created here.
std::string FavoritesFolderFor(const std::string& archiveFolder);

}  // namespace mirt
