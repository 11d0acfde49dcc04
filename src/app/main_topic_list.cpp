// The topic list: the forum or results shown in the grid, its header and
// sorting, and following the selected topic into the viewer.
#include "app/main_window.h"

#include <algorithm>
#include <cmath>

#include "app/main_window_impl.h"
#include "app/settings.h"
#include "archive/favorites.h"
#include "archive/forum_numbers.h"
#include "archive/forum_preparation.h"
#include "archive/message_text.h"
#include "archive/topic_record.h"
#include "controls/cell_text.h"
#include "controls/rr_button.h"
#include "controls/topic_grid.h"
#include "dialogs/viewer_menu.h"
#include "platform/accessible.h"
#include "platform/application.h"
#include "platform/message_box.h"
#include "platform/std_controls.h"
#include "platform/sys_colors.h"

namespace mirt {

using namespace platform;

void MainWindow::SetListed(TopicList&& list) {
  // The grid must not paint from the list being replaced (it may be the
  // search's results, about to be moved from).
  grid.Clear();
  app_.topicList = std::move(list);
  // Callers treat a lastIndex of 0 or more as a list with topics.
  app_.lastIndex = static_cast<int>(app_.topicList.lastIndex());
}

void MainWindow::ShowListInGrid() {
  grid.SetList(app_.topicList, app_.lastIndex);
  grid.Refresh();
}

void MainWindow::SetTopicHeader(const std::string& text) {
  SetControlText(headers[0], text);
  SendMessage(headers[0], RBM_REDRAW, 0, 0);
}

void MainWindow::ResetSortArrow() {
  if (sortedHeader) {
    // The previous header loses its arrow; Date then becomes the sorted header again, as after
    // CreateControls, but with no arrow drawn.
    SendMessage(sortedHeader, RBM_SETIMAGE, 0, 0);
    SendMessage(sortedHeader, RBM_REDRAW, 0, 0);
  }
  sortedHeader = headers[2];
}

std::string MainWindow::SelectedRecord() const {
  const int sel = grid.Selection();
  // A selection outside lastIndex or the list size gives an empty record, which ShowSelectedTopic
  // treats as nothing to show.
  if (sel < 0 || sel > app_.lastIndex || static_cast<size_t>(sel) >= app_.topicList.size()) return "";
  return std::string(app_.topicList[static_cast<size_t>(sel)]);
}

int64_t MainWindow::LoadForum(int n) {
  SetWaitCursor(true);
  // A loaded forum is no longer a result list, so its topics get no hit marks.
  resultsListed = false;
  viewer.ClearHitWords();
  sort.ForumLoaded();
  // A change of the favorites that a crash cut short is completed first.
  if (n == kFavoritesForum) PrepareFavorites(app_.favoritesFolder);
  PrepareForum(app_.programFolder, n);  // so is a killed import's
  // Stamps are taken before the index is read, so FollowChangedForum notices any change made after
  // this load.
  NoteListedForums(n);
  TopicList list;
  LoadTopicIndex(ForumFolder(app_.programFolder, app_.favoritesFolder, n), n, list);
  SetListed(std::move(list));
  ResetSortArrow();
  // With topics, the viewer and status are cleared and the header shows the count (12 topics give
  // lastIndex 11 and "12 &Topic(s)"); an empty forum leaves the viewer as it was.
  if (app_.lastIndex >= 0) {
    ShowListInGrid();
    viewer.Clear();
    SetControlText(status, "");
    SendMessage(status, RBM_REDRAW, 0, 0);
    LayoutGrid();
    SetTopicHeader(std::to_string(app_.lastIndex + 1) + " &Topic(s)");
    SetWaitCursor(false);
  } else {
    SetWaitCursor(false);
    SetTopicHeader("&Topic(s)");
    ShowListInGrid();
  }
  return app_.lastIndex;
}

void MainWindow::NoteListedForums(int forum) {
  // Each forum in forumOrder gets its stamp; listedStamps is indexed by forum number, so it must
  // hold every number in forumOrder.
  listedForum = forum;
  for (int n : forumOrder)
    listedStamps[static_cast<size_t>(n)] = TakeForumStamp(ForumFolder(app_.programFolder, app_.favoritesFolder, n), n);
}

bool MainWindow::FollowChangedForum(std::string& record) {
  const int forum = RecordForum(record);
  // A record without a valid forum, or from a forum whose stamp is unchanged, is shown as it is.
  if (!IsForumNumber(forum)) return true;
  const std::string& folder = ForumFolder(app_.programFolder, app_.favoritesFolder, forum);
  if (TakeForumStamp(folder, forum) == listedStamps[static_cast<size_t>(forum)]) return true;
  // The same record in the new index is the best match (a topic listed twice
  // stays itself); else the first with the same subject, author and date.
  auto find = [&record](const TopicList& list) {
    int64_t same = -1;
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i] == record) return static_cast<int64_t>(i);
      if (same < 0 && SameTopic(list[i], record)) same = static_cast<int64_t>(i);
    }
    return same;
  };
  // The forum itself is in the grid only when the grid holds no search results and that forum is
  // the one listed.
  const bool forumListed = !resultsListed && listedForum == forum;
  int64_t found = -1;
  if (forumListed) {
    // Read again, as a click on the forum would: new topics show up too.
    LoadForum(forum);
    found = find(app_.topicList);
    if (found >= 0) {
      record = std::string(app_.topicList[static_cast<size_t>(found)]);
      grid.SetSelection(found);
      grid.SetTopIndex(TopIndexFor(found));
      grid.Refresh();
    }
  } else {
    // Here only this record is looked up in a fresh index; the grid and the stamps stay as they
    // were, so each later selection from that forum reads its index again.
    if (forum == kFavoritesForum) PrepareFavorites(app_.favoritesFolder);
    TopicList current;
    LoadTopicIndex(folder, forum, current);
    found = find(current);
    if (found >= 0) record = std::string(current[static_cast<size_t>(found)]);
  }
  if (found >= 0) return true;
  // A topic that is gone clears the viewer and status before the message, so none of its old text
  // stays on screen.
  viewer.Clear();
  topicStatus.clear();
  SetControlText(status, "");
  SendMessage(status, RBM_REDRAW, 0, 0);
  MessageBox(dlg,
             forumListed ? "This forum was changed by another program and has been read again.\r\n"
                           "The selected topic is no longer in it."
                         : "This forum was changed by another program.\r\n"
                           "The selected topic is no longer in it. Please, search again.",
             app_.windowTitle, MB_ICONEXCLAMATION);
  return false;
}

void MainWindow::ShowSelectedTopic() {
  if (grid.Selection() < 0) return;
  std::string record = SelectedRecord();
  if (record.empty() || !FollowChangedForum(record)) return;
  DoEvents();
  std::string text;
  // A missing store clears the status and asks for another forum; unreadable text returns
  // silently; text too large is reported and nothing is shown.
  switch (LoadTopicText(app_.programFolder, record, text, app_.favoritesFolder)) {
    case TopicTextResult::kStoreMissing:
      topicStatus.clear();
      SetControlText(status, "");
      SendMessage(status, RBM_REDRAW, 0, 0);
      MessageBox(dlg, "This forum could not be opened.\r\nPlease, select another forum.", "Sorry!", MB_ICONEXCLAMATION);
      return;
    case TopicTextResult::kUnreadable: return;
    case TopicTextResult::kTooLarge: MessageBox(dlg, kTooLargeText, "Sorry!", MB_ICONEXCLAMATION); return;
    case TopicTextResult::kShown: break;
  }
  try {
    viewer.ShowText(text);
  } catch (const std::bad_alloc&) {
    // The viewer could not take it all: show nothing rather than a part.
    text.clear();
    // The buffer is released before the message box opens.
    text.shrink_to_fit();
    viewer.Clear();
    MessageBox(dlg, kTooLargeText, "Sorry!", MB_ICONEXCLAMATION);
    return;
  }
  // The in-text search button is enabled only once a topic is shown; the status line's length and
  // reply count come from the shown text.
  findTextButton->Enable(true);
  SendMessage(findTextButton, RBM_REDRAW, 0, 0);
  topicStatus = TopicStatusText(text);
  topicLength = static_cast<int64_t>(text.size());
  topicReplies = CountReplies(text);
  ShowTopicStatus();
}

void MainWindow::SortTopics(HWND header) {
  SetWaitCursor(true);
  if (sortedHeader) {
    SendMessage(sortedHeader, RBM_SETIMAGE, 0, 0);
    SendMessage(sortedHeader, RBM_REDRAW, 0, 0);
  }
  // TakeDirection decides ascending or descending for this click, and the matching arrow icon is
  // set on the clicked header.
  const bool ascending = sort.TakeDirection();
  SendMessage(header, RBM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(ascending ? "ARRWUP2S" : "ARRWDN2S"));
  SendMessage(header, RBM_REDRAW, 0, 0);
  sortedHeader = header;
  grid.Hwnd()->SetFocus();
  // headers[0], or any header not matched below, sorts by topic.
  SortHeader column = SortHeader::kTopic;
  if (header == headers[1]) column = SortHeader::kName;
  if (header == headers[2]) column = SortHeader::kDate;
  if (header == headers[3]) column = SortHeader::kForum;
  const int sel = grid.Selection();
  // The list is moved out for sorting, and sel lets SortTopics return q, the selected topic's new
  // row.
  TopicList list = std::move(app_.topicList);
  const int64_t q = mirt::SortTopics(list, column, ascending, sel, &forumNames);
  // SetListed clears the grid first, so the grid never paints from the moved-from list.
  SetListed(std::move(list));
  grid.SetList(app_.topicList, app_.lastIndex);
  if (q >= 0) {
    grid.SetSelection(q);
    grid.SetTopIndex(TopIndexFor(q));
  } else {
    grid.SetSelection(-2);
    grid.SetTopIndex(-4);
  }
  grid.Refresh();
  SetWaitCursor(false);
}

}  // namespace mirt
