// The process-wide values of one run of the program: where it lives, its
// title, the help files, the settings, and the topic lists. One object,
// created at start-up and passed to whoever needs it.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "archive/forum_numbers.h"
#include "archive/topic_list.h"

namespace mirt {

// The settings file's values (section "Program" and "Search").
struct Settings {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  int showState = 0;
  int wordWrap = 0;
  int gridLines = 0;
  int toolTips = 0;
  int ping = 0;
  std::string fontName;
  int fontSize = 0;
  std::array<int, 4> forumMarks{};         // forums 1 to 4; nonzero = marked
  std::map<int, int> addedForumMarks;      // forums 5 to kMaxForum that have a mark (keys Forum5 ...)
  std::vector<std::string> searchHistory;  // most recent first
  // The topic grid's height in whole rows as the reader dragged it (key
  // GridRows, which only this program reads); 0 keeps the standard layout.
  int gridRows = 0;
  // 1: the field box starts on "Every author" (key AnyAuthor, ours alone).
  int anyAuthor = 0;
  // Not stored: 1 when this run created the settings file.
  int keywordCase = 0;

  // Forum n's mark; a forum without one is marked (-1), as a first start
  // marks the four.
  int ForumMark(int n) const {
    if (n >= 1 && n <= kForumCount) return forumMarks[static_cast<size_t>(n - 1)];
    const auto it = addedForumMarks.find(n);
    return it != addedForumMarks.end() ? it->second : -1;
  }
  void SetForumMark(int n, int mark) {
    if (n >= 1 && n <= kForumCount)
      forumMarks[static_cast<size_t>(n - 1)] = mark;
    else if (IsForumNumber(n))
      addedForumMarks[n] = mark;
  }
};

struct AppState {
  std::string programFolder;  // ends in "/"
  std::string settingsPath;
  // Where the favorites (forum 4) are kept: the program folder, or a folder of
  // the user's when the program folder cannot be written. Ends in "/".
  std::string favoritesFolder;
  std::string windowTitle;
  std::string infoDocument;
  std::string compilerHelpPath;
  std::string apiHelpPath;
  Settings settings;
  // The listed topics (the grid shows them) and the last index, -1 = none.
  TopicList topicList;
  int lastIndex = -1;
  std::vector<std::string> searchTopicList;
  // Imports asked for (the command line, a later copy), each a list of mail
  // sources, oldest first; the main window runs them one at a time.
  std::vector<std::vector<std::string>> pendingImports;
};

constexpr const char* kVersion = "09.06.10";
constexpr size_t kMaxFontName = 31;

}  // namespace mirt
