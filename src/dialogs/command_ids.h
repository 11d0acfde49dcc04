// The main window's command ids, shared by its accelerator keys and the
// viewer's context menu, which sends the same commands.
#pragma once

namespace mirt {

enum : int {
  IDM_UNDO = 2054,
  IDM_REDO = 2055,
  IDM_CUT = 2056,
  IDM_COPY = 2057,
  IDM_COPYALL = 2058,
  IDM_DELETE = 2059,
  IDM_PASTE = 2060,
  IDM_SELECTALL = 2062,
  IDM_ADDFAVORITE = 2063,
  IDM_DELFAVORITE = 2064,
  IDM_FINDTEXT = 2065,
  IDM_WORDWRAP = 2068,
  IDM_SYNTAXCOLOR = 2069,
  IDM_GRIDLINES = 2070,
  IDM_NEXTREPLY = 2071,
  IDM_PREVREPLY = 2072,
  IDM_HELPWORD = 2074,
  IDM_PRINT = 2075,
  IDM_LAUNCHLINK = 2076,
  // Shift+F3, Ctrl+F3 and Ctrl+Shift+F3: the previous search word in the
  // viewer, the next and the previous topic of the search results.
  IDM_FINDPREV = 2080,
  IDM_NEXTHITTOPIC = 2081,
  IDM_PREVHITTOPIC = 2082,
  // Ctrl+E: the field box's "Every author" (the author search over every
  // message of a topic), and back to "Author only".
  IDM_EVERYAUTHOR = 2090,
  // Ctrl+Shift+Up and Ctrl+Shift+Down: the topic grid one row shorter or
  // taller (the boundary between the grid and the viewer).
  IDM_GRIDSHORTER = 2091,
  IDM_GRIDTALLER = 2092,
};

}  // namespace mirt
