// The real main window, offscreen, on small archives in a temporary program
// folder: forums chosen by mouse and keys, marks, topics, the search in its
// modes, fields and scopes, sorting, and the settings written at the end.
#include <gtest/gtest.h>

#include <QAccessible>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "app/main_window.h"
#include "app/settings.h"
#include "app/startup.h"
#include "archive/file_commit.h"
#include "archive/file_step_hook.h"
#include "archive/forum_numbers.h"
#include "controls/cell_text.h"
#include "controls/control_util.h"
#include "controls/rr_button.h"
#include "controls/topic_grid.h"
#include "dialogs/command_ids.h"
#include "platform/application.h"
#include "platform/window_host.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/popup_menu.h"
#include "platform/std_controls.h"
#include "platform/sys_colors.h"
#include "platform/test_input.h"
#include "platform/clipboard.h"
#include "viewer/control/viewer.h"
#include "viewer/model/text_store.h"

#include "main_window_harness.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using testsupport::MakeTestFolder;
using testsupport::ReadAll;
using testsupport::WriteAll;
using namespace platform;
using namespace mirt;

namespace {

struct Topic {
  std::string subject, author, date, body;
};

std::string MessageFor(const Topic& t, int n) {
  return "Topic: http://forum.invalid/t/" + std::to_string(n) + "\n\nSubject: " + t.subject + "\nAuthor:  " + t.author +
         ", member\nDate:    " + t.date + "\n\n" + t.body + "\n";
}

// Writes FORUM<n>.IDX and .DAT; with withStore false only the index.
void WriteForum(const fs::path& dir, int n, const std::vector<Topic>& topics, bool withStore = true) {
  std::string idx, dat;
  int k = 0;
  for (const Topic& t : topics) {
    const std::string text = MessageFor(t, n * 100 + k);
    idx += t.subject + "\t" + t.author + "\t" + t.date + "\t" + std::to_string(k) + "\t" +
           std::to_string(dat.size() + 1) + "\t" + std::to_string(text.size()) + "\n";
    dat += text;
    ++k;
  }
  std::ofstream(dir / ("FORUM" + std::to_string(n) + ".IDX"), std::ios::binary) << idx;
  if (withStore) std::ofstream(dir / ("FORUM" + std::to_string(n) + ".DAT"), std::ios::binary) << dat;
}

std::vector<Topic> ManyTopics(int count) {
  std::vector<Topic> out;
  const char* months[] = {"January", "March", "July", "December"};
  for (int i = 0; i < count; ++i) {
    char date[64];
    std::snprintf(date, sizeof date, "%s %02d, %04d 0%d:15 %s", months[i % 4], 1 + i % 28, 1999 + i % 5, 1 + i % 9,
                  i % 2 ? "PM" : "AM");
    out.push_back({"Topic " + std::to_string(1000 + i) + (i % 3 == 0 ? " needle" : ""), "user" + std::to_string(i % 7),
                   date, "Body of topic " + std::to_string(i) + (i % 4 == 0 ? " haystack" : "")});
  }
  return out;
}

class MainWindowTest : public MainWindowHarness {
 protected:
  void SetUp() override {
    dir = MakeTestFolder("mirt-mainwin");
    WriteForum(dir, 1,
               {{"Crash on start", "alice", "March 05, 2002 03:45 PM", "It crashes.\n'FOLLOW-UP\nMe too, crash."},
                {"Wish: colours", "bob", "January 10, 2001 09:00 AM", "Please add colours \xE9lan."},
                {"Typo in menu", "carol", "July 01, 2003 12:30 PM", "Menu says Fiel."}});
    WriteForum(dir, 2,
               {{"A hero's tale", "dave", "May 02, 2000 10:10 AM", "Once upon a time a hero."},
                {"Villain bio", "erin", "June 03, 2000 11:11 PM", "Evil, mostly. CRASH."}});
    WriteForum(dir, 3, ManyTopics(45));
    SetMessageBoxHandler([this](const MessageBoxCall& c) {
      boxes.push_back(c);
      return answer;
    });
  }
  void TearDown() override {
    SetMessageBoxHandler(nullptr);
    fs::remove_all(dir);
  }

  // Runs the program's main window; script drives it from inside its modal
  // run and the window is closed afterwards if the script left it open.
  void Run(const std::function<void(HWND)>& script, mirt::MainWindowOptions options = {}, bool closeAtEnd = true) {
    app = mirt::MakeAppState(dir.string());
    mirt::ReadSettings(app.settingsPath, app.settings);
    settingsHook(app.settings);
    RunWindow(script, options, closeAtEnd);
  }

  static std::string Text(HWND w) { return w ? w->Text() : std::string(); }
  void Click(HWND w, int x, int y) {
    SimulateMouse(w, MouseAction::Press, x, y, MouseButton::Left, MK_LBUTTON);
    SimulateMouse(w, MouseAction::Release, x, y, MouseButton::Left, 0);
    Pump();
  }
  void Key(HWND w, int vk, WPARAM mk = 0, const std::string& text = "") {
    SimulateKey(w, vk, true, mk, text);
    SimulateKey(w, vk, false, mk, text);
    Pump();
  }
  RECT ForumItem(int i) {
    RECT r;
    SendMessage(Item(1044), LB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
    return r;
  }
  void ChooseForum(int n) {
    const RECT r = ForumItem(n - 1);
    Click(Item(1044), 60, (r.top + r.bottom) / 2);
  }
  void SelectRow(int row) {
    HWND grid = Item(1064);
    SendMessage(grid, VLM_SETCURSEL, static_cast<WPARAM>(row), 1);
    // The release is what shows the topic.
    SimulateMouse(grid, MouseAction::Release, 5, 5, MouseButton::Left, 0);
    Pump();
  }
  std::vector<std::string> Subjects() const {
    std::vector<std::string> out;
    for (size_t i = 0; i < app.topicList.size(); ++i) out.emplace_back(mirt::RecordField(app.topicList[i], 1));
    return out;
  }
  void Search(const std::string& text, int mode, int field, int scope) {
    SendMessage(Item(1054), CB_SETCURSEL, mode, 0);
    SendMessage(Item(1055), CB_SETCURSEL, field, 0);
    SendMessage(Item(1057), CB_SETCURSEL, scope, 0);
    SendMessage(Item(1056), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    Item(1056)->SetFocus();
    Key(Item(1056), VK_F5);
  }
  using MainWindowHarness::Shot;
  void Shot(const std::string& name) { Shot(main, name); }
  std::string ArrowOf(int headerId) {
    char buf[64] = {};
    SendMessage(Item(headerId), RBM_GETIMAGENAME, reinterpret_cast<WPARAM>(buf), 0);
    return buf;
  }

  fs::path dir;
  std::vector<MessageBoxCall> boxes;
  int answer = IDYES;
  std::function<void(mirt::Settings&)> settingsHook = [](mirt::Settings&) {};
};

TEST_F(MainWindowTest, ForumChosenByNameLoadsItsTopicsAndTheCheckBoxOnlyToggles) {
  Run([&](HWND) {
    HWND list = Item(1044);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 4);
    ChooseForum(2);
    EXPECT_EQ(app.lastIndex, 1);
    EXPECT_EQ(Text(Item(11)), "2 &Topic(s)");
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"A hero's tale", "Villain bio"}));
    Shot("forum-chosen");

    // The check box column toggles the mark and loads nothing.
    const RECT r = ForumItem(0);
    const LRESULT before = SendMessage(list, LB_GETITEMDATA, 0, 0);
    Click(list, 8, (r.top + r.bottom) / 2);
    EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, 0, 0), ~before);
    EXPECT_EQ(app.lastIndex, 1);

    // Keys: the arrow loads the forum it selects, Space toggles its mark.
    list->SetFocus();
    Key(list, VK_DOWN);
    EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(app.lastIndex, 44);
    EXPECT_EQ(Text(Item(11)), "45 &Topic(s)");
    const LRESULT mark = SendMessage(list, LB_GETITEMDATA, 2, 0);
    Key(list, VK_SPACE, 0, " ");
    EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, 2, 0), ~mark);
    EXPECT_EQ(app.lastIndex, 44);
  });
  mirt::Settings s;
  mirt::ReadSettings(app.settingsPath, s);
  EXPECT_EQ(s.forumMarks[0], 0);  // first run marks all (-1); one click unmarked it
  EXPECT_EQ(s.forumMarks[1], -1);
  EXPECT_EQ(s.forumMarks[2], 0);
}

// Forums an import added (5 and up) stand in the list between the first three
// and the favorites, under the names FORUMNAMES.TXT gives them, and take part
// in marks, scopes, search and sorting like the first four.
TEST_F(MainWindowTest, AddedForumsListedMarkedSearchedAndSortedByName) {
  WriteForum(dir, 5, {{"Alpha crash", "ann", "May 01, 2004 01:00 AM", "needle in five"}});
  WriteForum(dir, 7, {{"Zebra crash", "zed", "May 02, 2004 02:00 AM", "needle in seven"}});
  WriteForum(dir, 12, {{"Twelve crash", "tom", "May 03, 2004 03:00 AM", "needle in twelve"}});
  // Not forums: no number, a leading zero, beyond 99.
  WriteForum(dir, 100, {{"Hundred crash", "hal", "May 04, 2004 04:00 AM", "needle"}});
  fs::copy_file(dir / "FORUM5.IDX", dir / "FORUM05.IDX");
  WriteAll(dir / "FORUM.IDX", "x\n");
  WriteAll(dir / "FORUMNAMES.TXT", "7=Zebra list\r\n5=Alpha list\r\n12=\x01" "bad\r\n100=Too far\r\n4=Favs\r\n");
  // A settings file of the four forums: the added ones start marked.
  WriteAll(dir / "mirt.ini", "[Search]\r\nForum1=-1\r\nForum2=0\r\nForum3=-1\r\nForum4=-1\r\n");
  const std::vector<std::string> names = {"Bug Reports and Suggestions",
                                          "Character Stories and Bios",
                                          "General Discussion",
                                          "Alpha list",
                                          "Zebra list",
                                          "Forum 12",
                                          "Favorites"};
  Run([&](HWND) {
    HWND list = Item(1044);
    HWND scope = Item(1057);
    ASSERT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 7);
    std::vector<std::string> listed, scopes;
    for (int i = 0; i < 7; ++i) listed.push_back(ListBoxText(list, i));
    EXPECT_EQ(listed, names);
    for (int i = 0; i < SendMessage(scope, CB_GETCOUNT, 0, 0); ++i) scopes.push_back(ComboBoxText(scope, i));
    std::vector<std::string> expectedScopes = {"in All marked forums"};
    for (const std::string& n : names) expectedScopes.push_back("in " + n);
    expectedScopes.push_back("in Search results");
    EXPECT_EQ(scopes, expectedScopes);
    const std::vector<bool> marks = {true, false, true, true, true, true, true};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, i, 0) != 0, marks[i]) << names[i];
    Shot("added-forums");

    // Choosing an added forum lists its topics, the Forum column by its name.
    ChooseForum(5);  // item 5 of the list: forum 7
    ASSERT_EQ(app.lastIndex, 0);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"Zebra crash"}));
    EXPECT_EQ(GridCellText(Item(1064), 0, GridColumn::kForum), "Zebra list");
    SelectRow(0);
    EXPECT_EQ(Text(Item(300)).rfind("Len: ", 0), 0u) << Text(Item(300));

    // Forum 12 unmarked: "in All marked forums" leaves it out, each forum's
    // own scope finds its topic, "in Search results" narrows what is listed.
    const RECT r = ForumItem(5);
    Click(list, 8, (r.top + r.bottom) / 2);
    struct Case {
      const char* text;
      int mode, field, scopeItem;
      std::vector<std::string> subjects;
    } cases[] = {
        {"needle in", 2, 0, 0, {"Alpha crash", "Zebra crash"}},                // exact, all marked
        {"needle in", 2, 0, 4, {"Alpha crash"}},                               // in Alpha list (forum 5)
        {"needle in", 2, 0, 6, {"Twelve crash"}},                              // in Forum 12, unmarked
        {"crash", 0, 1, 0, {"Crash on start", "Alpha crash", "Zebra crash"}},  // subjects, marked forums
        {"seven", 0, 0, 9, {"Zebra crash"}},                                   // in Search results
    };
    for (const Case& c : cases) {
      Search(c.text, c.mode, c.field, c.scopeItem);
      EXPECT_EQ(Subjects(), c.subjects) << c.text << " in scope item " << c.scopeItem;
    }

    // The Forum sort orders by the forums' names, not their numbers.
    Search("crash", 0, 1, 0);
    ASSERT_EQ(app.topicList.size(), 3u);
    ASSERT_NE(Item(14), nullptr);
    Click(Item(14), 10, 8);
    std::vector<std::string> forumCells;
    for (int row = 0; row < 3; ++row) forumCells.push_back(GridCellText(Item(1064), row, GridColumn::kForum));
    std::vector<std::string> byName = {"Alpha list", "Bug Reports and Suggestions", "Zebra list"};
    if (ArrowOf(14) == "ARRWDN2S") std::reverse(byName.begin(), byName.end());
    EXPECT_EQ(forumCells, byName) << ArrowOf(14);
  });

  // The marks outlast a restart: the four keys as before, one key for each
  // added forum beside them.
  const std::string ini = ReadAll(dir / "mirt.ini");
  for (const char* key :
       {"Forum1=-1\r\n", "Forum2=0\r\n", "Forum4=-1\r\n", "Forum5=-1\r\n", "Forum7=-1\r\n", "Forum12=0\r\n"})
    EXPECT_NE(ini.find(key), std::string::npos) << key << " in\n" << ini;
  EXPECT_EQ(ini.find("Forum100"), std::string::npos) << ini;
  Run([&](HWND) {
    HWND list = Item(1044);
    ASSERT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 7);
    const std::vector<bool> marks = {true, false, true, true, true, false, true};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, i, 0) != 0, marks[i]) << names[i];
  });
}

TEST_F(MainWindowTest, MissingIndexShowsAnEmptyGridAndMissingStoreSaysSorry) {
  fs::remove(dir / "FORUM2.DAT");
  Run([&](HWND) {
    ChooseForum(1);
    SelectRow(0);
    EXPECT_EQ(Text(Item(300)).rfind("Len: ", 0), 0u) << Text(Item(300));
    EXPECT_NE(Text(Item(300)).find("   Replies:  1"), std::string::npos) << Text(Item(300));
    Shot("topic-shown");

    ChooseForum(4);  // no favorites yet
    EXPECT_EQ(app.lastIndex, -1);
    EXPECT_EQ(Text(Item(11)), "&Topic(s)");

    ChooseForum(2);
    ASSERT_EQ(app.lastIndex, 1);
    boxes.clear();
    SelectRow(1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Sorry!");
    EXPECT_EQ(boxes[0].text, "This forum could not be opened.\r\nPlease, select another forum.");
    EXPECT_EQ(Text(Item(300)), "");
  });
}

// An import replaces a forum's files while the window lists its topics: the
// next topic chosen must show its own text, never the bytes the old record
// points at in the new store.
TEST_F(MainWindowTest, AForumReplacedUnderTheWindowIsReadAgainBeforeATextIsShown) {
  // As an import does it: new files renamed over the old ones.
  auto replaceForum = [&](int n, const std::vector<Topic>& topics) {
    const fs::path staging = dir / "staging";
    fs::create_directories(staging);
    WriteForum(staging, n, topics);
    for (const char* ext : {".IDX", ".DAT"}) {
      const std::string name = "FORUM" + std::to_string(n) + ext;
      fs::rename(staging / name, dir / name);
    }
  };
  auto shown = [&] { return GetEditorText(*GetEditorState(Item(1074)), false); };
  Run([&](HWND) {
    ChooseForum(1);
    ASSERT_EQ(app.lastIndex, 2);
    SelectRow(2);
    ASSERT_NE(shown().find("Subject: Typo in menu"), std::string::npos);

    // A topic comes in front and "Wish: colours" goes: every text moves.
    replaceForum(1, {{"News", "zed", "May 01, 2004 01:00 PM", "Brand new text."},
                     {"Crash on start", "alice", "March 05, 2002 03:45 PM", "It crashes. Fixed since."},
                     {"Typo in menu", "carol", "July 01, 2003 12:30 PM", "Menu says File now."}});
    boxes.clear();
    SelectRow(2);  // still "Typo in menu" in the list on view
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"News", "Crash on start", "Typo in menu"}));
    EXPECT_EQ(SendMessage(Item(1064), VLM_GETCURSEL, 0, 0), 2);
    EXPECT_NE(shown().find("Subject: Typo in menu"), std::string::npos) << shown();
    EXPECT_NE(shown().find("Menu says File now."), std::string::npos) << shown();
    EXPECT_EQ(Text(Item(11)), "3 &Topic(s)");

    // The selected topic moved up a row: the selection follows it.
    replaceForum(1, {{"Crash on start", "alice", "March 05, 2002 03:45 PM", "Gone quiet."},
                     {"Typo in menu", "carol", "July 01, 2003 12:30 PM", "Menu says File now."}});
    SelectRow(1);  // "Crash on start" in the list on view
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(SendMessage(Item(1064), VLM_GETCURSEL, 0, 0), 0);
    EXPECT_NE(shown().find("Subject: Crash on start"), std::string::npos) << shown();
    EXPECT_NE(shown().find("Gone quiet."), std::string::npos) << shown();

    // The chosen topic is gone: the forum is read again and a message says so.
    replaceForum(1, {{"Typo in menu", "carol", "July 01, 2003 12:30 PM", "Menu says File now."}});
    SelectRow(0);  // "Crash on start"
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "This forum was changed by another program and has been read again.\r\n"
              "The selected topic is no longer in it.");
    EXPECT_EQ(boxes[0].caption, app.windowTitle);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"Typo in menu"}));
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(Text(Item(300)), "");

    // Search results: the topic is looked up in the forum as it is now.
    boxes.clear();
    Search("crash", 0, 0, 0);
    ASSERT_EQ(Subjects(), (std::vector<std::string>{"Villain bio"}));
    replaceForum(2, {{"A newcomer", "fay", "May 05, 2005 05:05 AM", "Longer text in front of the others."},
                     {"Villain bio", "erin", "June 03, 2000 11:11 PM", "Evil, mostly. CRASH. Reformed."}});
    SelectRow(0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_NE(shown().find("Subject: Villain bio"), std::string::npos) << shown();
    EXPECT_NE(shown().find("Reformed."), std::string::npos) << shown();
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"Villain bio"}));  // the results stay listed
    replaceForum(2, {{"A newcomer", "fay", "May 05, 2005 05:05 AM", "Alone now."}});
    SelectRow(0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "This forum was changed by another program.\r\n"
              "The selected topic is no longer in it. Please, search again.");
    EXPECT_EQ(shown(), "");
  });
}

TEST_F(MainWindowTest, AForumReplacementLeftPendingIsCompletedWhenTheForumIsLoaded) {
  // A writer of forum 2 killed once it had decided the change: the marker is
  // there, neither file is renamed yet.
  const fs::path fresh = dir / "fresh";
  fs::create_directories(fresh);
  WriteForum(fresh, 2, {{"Fresh start", "fay", "May 05, 2005 05:05 AM", "New text."}});
  const std::string idx = ReadAll(fresh / "FORUM2.IDX"), dat = ReadAll(fresh / "FORUM2.DAT");
  fs::remove_all(fresh);
  const std::string folder = dir.string() + "/";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SetFileStepHookForTest([](FileStep step, const std::string& path) {
      if (step == FileStep::kRename && path.find("FORUM2.DAT") != std::string::npos) ::raise(SIGKILL);
      return 0;
    });
    ReplaceFilesTogether(folder + ForumMarkerName(2), {{folder + "FORUM2.DAT", dat}, {folder + "FORUM2.IDX", idx}});
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(fs::exists(dir / "FORUM2.COMMIT"));
  Run([&](HWND) {
    ChooseForum(2);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"Fresh start"}));
  });
  EXPECT_FALSE(fs::exists(dir / "FORUM2.COMMIT"));
  EXPECT_EQ(ReadAll(dir / "FORUM2.IDX"), idx);
  EXPECT_EQ(ReadAll(dir / "FORUM2.DAT"), dat);
}

TEST_F(MainWindowTest, DamagedArchivesShowWhatTheyHold) {
  // Forum 1: an index whose records point past the end of a store cut short,
  // with a binary line and a line without fields; forum 2: an index without
  // any line end; forum 3: empty files.
  std::ofstream(dir / "FORUM1.IDX", std::ios::binary)
      << "Cut short\tann\tMarch 05, 2002 03:45 PM\t0\t1\t500\n"
      << std::string("\x00\xFF\x01\t\t\t\t\t\t\n", 10) << "no fields at all\n"
      << "Far away\tbo\tMay 01, 2001 01:00 AM\t3\t99999999\t40\n";
  std::ofstream(dir / "FORUM1.DAT", std::ios::binary) << "Topic: http://x.invalid/1\nshort";
  std::ofstream(dir / "FORUM2.IDX", std::ios::binary) << "No line end\tx\tJune 01, 2000 01:00 AM\t0\t1\t5";
  std::ofstream(dir / "FORUM3.IDX", std::ios::binary) << "";
  std::ofstream(dir / "FORUM3.DAT", std::ios::binary) << "";
  Run([&](HWND) {
    ChooseForum(1);
    ASSERT_EQ(app.lastIndex, 3);
    for (int row = 0; row < 4; ++row) {
      // Either the message, however little of it there is, or the box for a
      // record that names no forum with a store.
      boxes.clear();
      SelectRow(row);
      if (boxes.empty()) {
        EXPECT_EQ(Text(Item(300)).rfind("Len: ", 0), 0u) << row;
      } else {
        EXPECT_EQ(boxes[0].caption, "Sorry!") << row;
        EXPECT_EQ(Text(Item(300)), "") << row;
      }
      EXPECT_EQ(boxes.empty(), row == 0 || row == 3) << row;
    }
    EXPECT_EQ(SendMessage(Item(1074), EDM_GETTEXTLENGTH, 0, 0), 2);  // past the end: an empty line
    SelectRow(0);
    EXPECT_EQ(Text(Item(300)), "Len:  34   Replies:  0");
    for (int n : {2, 3}) {
      ChooseForum(n);
      EXPECT_EQ(app.lastIndex, -1) << n;
      EXPECT_EQ(Text(Item(11)), "&Topic(s)") << n;
    }
    // Only the first record's bytes exist: the search finds it and nothing past the cut.
    for (const char* text : {"short", "invalid", "far away"}) {
      Search(text, 2, 0, 0);
      EXPECT_TRUE(main->IsEnabled());
      EXPECT_EQ(app.lastIndex, std::string(text) == "far away" ? -1 : 0) << text;
    }
  });
}

TEST_F(MainWindowTest, TopicTooLargeToShowSaysSoAndTheWindowGoesOn) {
  // Forum 1: a small topic, then one whose text runs through a 300 MB store
  // (sparse: no disk space used), then a 100 GB tail after it.
  const std::string small = "Topic: http://x.invalid/1\nsmall text\n";
  std::ofstream(dir / "FORUM1.IDX", std::ios::binary)
      << "Small\tann\tMarch 05, 2002 03:45 PM\t0\t1\t" << small.size() << "\n"
      << "Huge\tbo\tMay 01, 2001 01:00 AM\t1\t" << small.size() + 1 << "\t" << (300 << 20) << "\n";
  std::ofstream(dir / "FORUM1.DAT", std::ios::binary) << small;
  fs::resize_file(dir / "FORUM1.DAT", (uintmax_t(100) << 30));
  Run([&](HWND) {
    ChooseForum(1);
    ASSERT_EQ(app.lastIndex, 1);
    SelectRow(0);
    const std::string status = Text(Item(300));
    EXPECT_EQ(status.rfind("Len: ", 0), 0u) << status;
    boxes.clear();
    SelectRow(1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Sorry!");
    EXPECT_EQ(boxes[0].text, "This message is too large to show.\r\nThe viewer shows messages of up to 256 MB.");
    EXPECT_EQ(Text(Item(300)), status);  // the shown topic stays
    Shot("too-large-refused");
    EXPECT_TRUE(IsWindow(main));
    // The search reads the texts, not the tail behind them.
    Search("small", 0, 0, 1);
    EXPECT_TRUE(main->IsEnabled());
    EXPECT_EQ(app.lastIndex, 0);
  });
}

TEST_F(MainWindowTest, SearchModesFieldsAndScopes) {
  struct Case {
    const char* text;
    int mode, field, scope;
    size_t expected;
  } cases[] = {
      {"crash", 0, 0, 0, 2},       // all marked forums, full text: forum 1 topic 0 and forum 2 "CRASH"
      {"crash", 0, 0, 1, 1},       // one forum
      {"crash hero", 1, 0, 0, 3},  // any word
      {"crash hero", 0, 0, 0, 0},  // all words
      {"\xC9LAN", 2, 0, 1, 1},     // exact, accented letters fold
      {"needle", 0, 1, 3, 15},     // subjects of forum 3
      {"user3", 0, 2, 0, 6},       // authors
      {"   ", 0, 0, 0, 6},         // blanks start nothing: the list stays
  };
  Run([&](HWND) {
    for (const Case& c : cases) {
      const int beeps = BeepCount();
      Search(c.text, c.mode, c.field, c.scope);
      EXPECT_EQ(app.topicList.size(), c.expected) << c.text << " mode " << c.mode << " field " << c.field;
      EXPECT_EQ(static_cast<size_t>(app.lastIndex + 1), app.topicList.size());
      if (std::string(c.text) != "   ") {
        EXPECT_EQ(Text(Item(11)), std::to_string(c.expected) + " &Topic(s)") << c.text;
        if (c.expected == 0) {
          EXPECT_EQ(BeepCount(), beeps + 1) << c.text;
        }
      }
      EXPECT_TRUE(main->IsEnabled());
    }
    // "in Search results" keeps the records of each forum together, forums
    // by name from Z to A.
    Search("crash", 0, 0, 0);
    ASSERT_EQ(Subjects(), (std::vector<std::string>{"Crash on start", "Villain bio"}));
    Search("crash", 0, 0, 5);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"Villain bio", "Crash on start"}));
    // "in Search results" narrows the listed topics, grouped by forum.
    Search("needle", 0, 1, 3);
    ASSERT_EQ(app.topicList.size(), 15u);
    Shot("search-results");
    Search("Topic 100", 0, 0, 5);
    EXPECT_EQ(app.topicList.size(), 4u);  // Topic 1000, 1003, 1006, 1009
    // History: newest first, no duplicates, blanks never added.
    HWND box = Item(1056);
    EXPECT_EQ(ComboBoxText(box, 0), "Topic 100");
    EXPECT_EQ(ComboBoxText(box, 1), "needle");
    EXPECT_EQ(SendMessage(box, CB_GETCOUNT, 0, 0), 6);
    EXPECT_EQ(ComboBoxText(box, 2), "crash");  // moved up, not repeated
    // Enter in the search text box, the mode box and the field box searches.
    SendMessage(Item(1057), CB_SETCURSEL, 0, 0);
    SendMessage(Item(1055), CB_SETCURSEL, 0, 0);
    for (int id : {1056, 1054, 1055}) {
      SendMessage(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(id == 1056 ? "hero" : id == 1054 ? "evil" : "fiel"));
      Item(id)->SetFocus();
      Key(Item(id), VK_RETURN);
      EXPECT_EQ(app.topicList.size(), 1u) << id;
      EXPECT_EQ(ComboBoxText(box, 0), id == 1056 ? "hero" : id == 1054 ? "evil" : "fiel");
    }
    // Ctrl+A and Ctrl+C act on the search box while it has the focus.
    box->SetFocus();
    SendMessage(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("copy me"));
    SetClipboardText("");
    Key(box, 'A', MK_CONTROL);
    Key(box, 'C', MK_CONTROL);
    EXPECT_EQ(GetClipboardText(), "copy me");
  });
  mirt::Settings s;
  mirt::ReadSettings(app.settingsPath, s);
  ASSERT_EQ(s.searchHistory.size(), 9u);
  EXPECT_EQ(s.searchHistory[0], "fiel");
  EXPECT_EQ(s.searchHistory[3], "Topic 100");
  EXPECT_EQ(s.searchHistory[5], "crash");
}

// The search box searches what the user typed, letter for letter: the
// history is offered in its list, never written into the box.
// "Every author", after the field box's three, searches the replies' authors
// too; Ctrl+E switches to it and back; the choice is kept in the settings
// under a key of its own and the field box starts on it next time.
TEST_F(MainWindowTest, EveryAuthorFindsARepliesAuthorAndIsRemembered) {
  WriteForum(dir, 2,
             {{"A hero's tale", "dave", "May 02, 2000 10:10 AM",
               "Once.\n'FOLLOW-UP\nSubject: Re: A hero's tale\nAuthor:  Zoe Quill, <z@x>\n\nTwice."},
              {"Villain bio", "erin", "June 03, 2000 11:11 PM", "Zoe Quill wrote it."}});
  Run([&](HWND) {
    HWND field = Item(1055);
    EXPECT_EQ(SendMessage(field, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(SendMessage(field, CB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(ComboBoxText(field, 3), "Every author");
    Search("zoe quill", 2, 2, 0);  // Author only: the first authors alone
    EXPECT_EQ(app.topicList.size(), 0u);
    Item(1056)->SetFocus();
    Key(Item(1056), 'E', MK_CONTROL);
    EXPECT_EQ(SendMessage(field, CB_GETCURSEL, 0, 0), 3);
    Search("zoe quill", 2, 3, 0);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"A hero's tale"}));
    Search("zoe quill", 2, 3, 5);  // in Search results
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"A hero's tale"}));
    // Ctrl+E goes back to "Author only" and comes again.
    Item(1056)->SetFocus();
    Key(Item(1056), 'E', MK_CONTROL);
    EXPECT_EQ(SendMessage(field, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(app.settings.anyAuthor, 0);
    Key(Item(1056), 'E', MK_CONTROL);
    EXPECT_EQ(SendMessage(field, CB_GETCURSEL, 0, 0), 3);
  });
  EXPECT_NE(ReadAll((dir / "mirt.ini").string()).find("AnyAuthor=1\r\n"), std::string::npos);
  Run([&](HWND) { EXPECT_EQ(SendMessage(Item(1055), CB_GETCURSEL, 0, 0), 3); });
}

TEST_F(MainWindowTest, TheSearchBoxSearchesExactlyWhatWasTyped) {
  Run([&](HWND) {
    HWND box = Item(1056);
    Search("crash hero", 1, 0, 0);
    ASSERT_EQ(app.topicList.size(), 3u);
    struct Case {
      const char* typed;
    };
    // Each starts like the searches before it; any completion from the
    // history would search one of those again.
    const Case cases[] = {{"cras"}, {"crash"}, {"CRASH H"}, {"c"}, {"crash her"}};
    for (const Case& c : cases) {
      box->SetFocus();
      Key(box, 'A', MK_CONTROL);
      for (const char* p = c.typed; *p; ++p) {
        const int vk = *p == ' ' ? VK_SPACE : std::toupper(static_cast<unsigned char>(*p));
        SimulateKey(box, vk, true, std::isupper(static_cast<unsigned char>(*p)) ? MK_SHIFT : 0, std::string(1, *p));
        SimulateKey(box, vk, false, 0, std::string(1, *p));
      }
      Key(box, VK_RETURN);
      EXPECT_EQ(ComboBoxText(box, 0), c.typed) << "the search ran with another text";
      char shown[64] = {};
      SendMessage(box, WM_GETTEXT, sizeof shown, reinterpret_cast<LPARAM>(shown));
      EXPECT_STREQ(shown, c.typed);
    }
  });
}

TEST_F(MainWindowTest, AbortKeepsWhatWasFoundWithoutABeep) {
  WriteForum(dir, 3, ManyTopics(600));
  mirt::MainWindowOptions options;
  int chunks = 0;
  options.searchChunkDone = [&](HWND progress) {
    if (++chunks == 2) Shot(progress, "progress-dialog");
    if (chunks == 3) SendMessage(progress, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
  };
  answer = IDYES;
  Run(
      [&](HWND) {
        const int beeps = BeepCount();
        Search("topic", 0, 0, 3);
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back().text, "Abort the search?");
        EXPECT_EQ(app.topicList.size(), 45u);  // three chunks of 15
        EXPECT_EQ(BeepCount(), beeps);         // no beep after an abort
        EXPECT_EQ(GetFocus(), Item(1064));
        // A search of 10,000 characters finds nothing and keeps the window alive.
        Search(std::string(10000, 'x'), 2, 0, 0);
        EXPECT_EQ(app.lastIndex, -1);
      },
      options);
}

// The search's progress dialog as a screen reader reads it: a dialog with
// its title, the two texts, the bar's value and Cancel.
TEST_F(MainWindowTest, ScreenReadersReadTheProgressDialog) {
  WriteForum(dir, 3, ManyTopics(600));
  mirt::MainWindowOptions options;
  int chunks = 0;
  struct Read {
    QAccessible::Role role = QAccessible::NoRole;
    std::string title;
    std::vector<std::pair<QAccessible::Role, std::string>> children;
    double value = -1;
  } read;
  options.searchChunkDone = [&](HWND progress) {
    if (++chunks != 3) return;
    QAccessibleInterface* d = QAccessible::queryAccessibleInterface(progress->host());
    read.role = d->role();
    read.title = d->text(QAccessible::Name).toStdString();
    EXPECT_EQ(read.title, progress->Text());
    for (int i = 0; i < d->childCount(); ++i) {
      QAccessibleInterface* c = d->child(i);
      read.children.emplace_back(c->role(), c->text(QAccessible::Name).toStdString());
      if (c->role() == QAccessible::ProgressBar && c->valueInterface())
        read.value = c->valueInterface()->currentValue().toDouble();
    }
    answer = IDYES;
    SendMessage(progress, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
  };
  Run([&](HWND) { Search("topic", 0, 0, 3); }, options);
  EXPECT_EQ(read.role, QAccessible::Dialog);
  EXPECT_EQ(read.title.rfind("Status:  (total data size: ", 0), 0u) << read.title;
  ASSERT_EQ(read.children.size(), 4u);
  EXPECT_EQ(read.children[0].first, QAccessible::StaticText);
  EXPECT_EQ(read.children[0].second.rfind("Searching", 0), 0u) << read.children[0].second;
  EXPECT_EQ(read.children[1].first, QAccessible::ProgressBar);
  EXPECT_EQ(read.children[2], std::make_pair(QAccessible::StaticText, std::string("Found: 45 Topic(s)")));
  EXPECT_EQ(read.children[3], std::make_pair(QAccessible::PushButton, std::string("Cancel")));
  EXPECT_GT(read.value, 0);
}

// The grid reads its rows from the list the window keeps, while a search
// grows it and after it is replaced: what it shows (cell texts, as painted)
// is always the current list, in order, never rows left from an earlier one.
TEST_F(MainWindowTest, TheGridShowsTheListAsTheSearchGrowsItAndAfterwards) {
  WriteForum(dir, 3, ManyTopics(600));
  mirt::MainWindowOptions options;
  int chunks = 0;
  std::vector<std::string> seenDuringSearch;
  int rowsDuringSearch = -1;
  options.searchChunkDone = [&](HWND progress) {
    // 15 topics a chunk, all found: after chunk 14 the grid lists the first six.
    if (++chunks != 14) return;
    HWND grid = Item(1064);
    grid->Update();
    rowsDuringSearch = GridRowCount(grid);
    for (int r = 0; r < rowsDuringSearch; ++r) seenDuringSearch.push_back(GridCellText(grid, r, GridColumn::kTopic));
    SendMessage(progress, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
  };
  answer = IDYES;
  Run(
      [&](HWND) {
        HWND grid = Item(1064);
        auto expectGridIsTheList = [&](const char* when) {
          ASSERT_EQ(GridRowCount(grid), static_cast<int>(app.topicList.size())) << when;
          for (size_t i = 0; i < app.topicList.size(); ++i)
            ASSERT_EQ(GridCellText(grid, static_cast<int>(i), GridColumn::kTopic),
                      mirt::RecordField(app.topicList[i], 1))
                << when << " row " << i;
        };
        Search("topic", 0, 0, 3);
        EXPECT_EQ(rowsDuringSearch, 6);
        EXPECT_EQ(seenDuringSearch, (std::vector<std::string>{"Topic 1000 needle", "Topic 1001", "Topic 1002",
                                                              "Topic 1003 needle", "Topic 1004", "Topic 1005"}));
        ASSERT_EQ(app.topicList.size(), 210u);
        expectGridIsTheList("after the search");
        EXPECT_EQ(GridCellText(grid, 209, GridColumn::kForum), "General Discussion");
        EXPECT_EQ(GridCellText(grid, 0, GridColumn::kDate), "Jan 01, -99 01:15");
        // A subject search lists its first rows at once and the rest in steps,
        // the list's storage growing under the shown grid.
        Search("needle", 0, 1, 3);
        ASSERT_EQ(app.topicList.size(), 200u);
        expectGridIsTheList("after a subject search");
        Click(Item(11), 10, 8);
        expectGridIsTheList("after sorting");
        grid->SetFocus();
        Key(grid, VK_END);
        EXPECT_EQ(SendMessage(grid, VLM_GETCURSEL, 0, 0), 199);
        ChooseForum(1);
        expectGridIsTheList("after a forum is loaded");
        EXPECT_EQ(GridRowCount(grid), 3);
      },
      options);
}

TEST_F(MainWindowTest, KeysAtTheMainWindowDoNothingWhileTheProgressDialogIsUp) {
  WriteForum(dir, 3, ManyTopics(600));
  mirt::MainWindowOptions options;
  int chunks = 0;
  bool focusInDialog = false, cancelHadFocusAgain = false;
  int gridLinesBefore = -1, gridLinesDuring = 0;
  size_t boxesDuring = 0;
  std::vector<WORD> commandsDuring;
  options.searchChunkDone = [&](HWND progress) {
    if (++chunks != 2) return;
    HWND cancel = progress->GetDlgItem(IDCANCEL);
    focusInDialog = GetFocus() == cancel;
    gridLinesBefore = static_cast<int>(SendMessage(Item(1074), EDM_GETGRIDLINES, 0, 0));
    // The main window's controls still get typed at, as after a click on
    // the main window or without a window manager. No command may reach it.
    WindowProc saved = main->SetProc([&](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
      if (msg == WM_COMMAND && HIWORD(wp) <= 1) commandsDuring.push_back(LOWORD(wp));
      return CallWindowProc(saved, w, msg, wp, lp);
    });
    for (HWND target : {Item(1056), Item(1064), Item(1074), main}) {
      for (int vk : {VK_ESCAPE, VK_RETURN, VK_F5, VK_F2}) Key(target, vk);
      Key(target, 'G', MK_CONTROL);
      Key(target, 'W', MK_CONTROL);
      Key(target, 'B', MK_CONTROL);
      gridLinesDuring =
          std::max(gridLinesDuring, SendMessage(Item(1074), EDM_GETGRIDLINES, 0, 0) != gridLinesBefore ? 1 : 0);
    }
    main->SetProc(saved);
    boxesDuring = boxes.size();
    // Enter in the dialog does nothing; Esc asks, and No goes on searching.
    answer = IDNO;
    Key(cancel, VK_RETURN);
    Key(cancel, VK_ESCAPE);
    cancelHadFocusAgain = GetFocus() == cancel;
  };
  Run(
      [&](HWND) {
        const int wrap = app.settings.wordWrap;
        Search("topic", 0, 0, 3);
        EXPECT_TRUE(IsWindow(main));
        EXPECT_TRUE(main->IsEnabled());
        EXPECT_TRUE(focusInDialog);
        EXPECT_EQ(gridLinesDuring, 0);  // never switched, not even for a moment
        EXPECT_TRUE(commandsDuring.empty()) << commandsDuring.size() << " commands, first " << commandsDuring[0];
        EXPECT_EQ(app.settings.wordWrap, wrap);
        EXPECT_EQ(boxesDuring, 0u);  // no favorite, no question from the keys at the main window
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Abort the search?");
        EXPECT_TRUE(cancelHadFocusAgain);
        EXPECT_EQ(app.topicList.size(), 600u);  // not aborted, searched once
        EXPECT_EQ(ComboBoxText(Item(1056), 0), "topic");
        EXPECT_EQ(SendMessage(Item(1056), CB_GETCOUNT, 0, 0), 1);
        EXPECT_EQ(GetFocus(), Item(1064));
      },
      options);
}

// The program used with the keyboard alone: every key goes to the window
// that has the focus, and the focus moves only by keys.
TEST_F(MainWindowTest, KeyboardOnly) {
  WriteForum(dir, 3, ManyTopics(600));
  mirt::MainWindowOptions options;
  int chunks = 0;
  options.searchChunkDone = [&](HWND progress) {
    ++chunks;
    HWND cancel = progress->GetDlgItem(IDCANCEL);
    if (chunks == 2) {
      EXPECT_EQ(GetFocus(), cancel);
      answer = IDNO;  // Esc asks; No searches on
      Key(GetFocus(), VK_ESCAPE);
    } else if (chunks == 4) {
      EXPECT_EQ(GetFocus(), cancel);
      answer = IDYES;  // Space presses Cancel; Yes stops
      Key(GetFocus(), VK_SPACE, 0, " ");
    }
  };
  auto press = [&](int vk, WPARAM mk = 0, const std::string& text = "") { Key(GetFocus(), vk, mk, text); };
  // Tab on until the focus reaches a control that satisfies is, at most once
  // round the window.
  auto tabUntil = [&](const std::function<bool(HWND)>& is, WPARAM mk = 0) {
    for (int i = 0; i < 40 && !(GetFocus() && is(GetFocus())); ++i) press(VK_TAB, mk);
    return GetFocus() && is(GetFocus());
  };
  auto isId = [](int id) { return [id](HWND w) { return w->Id() == id; }; };
  // Esc from inside the next modal dialog's run, once it is up (the main
  // window is disabled while it is).
  int dialogsClosed = 0;
  RegisterWindowClass("MIRTKEYBOARDESC", [&](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg != WM_USER + 5) return DefWindowProc(w, msg, wp, lp);
    if (main && !main->IsEnabled() && GetFocus()) {
      ++dialogsClosed;
      Key(GetFocus(), VK_ESCAPE);
    } else if (wp < 200) {
      PostMessage(w, WM_USER + 5, wp + 1, 0);
    }
    return 0;
  });
  HWND escaper = CreateWindowEx(0, "MIRTKEYBOARDESC", "", WS_POPUP, 0, 0, 1, 1, nullptr, 0);
  // The grid and the viewer keep Tab for themselves; Tab in the grid goes to
  // Back, and from there the Cfg button (its dialog opens and Esc closes it)
  // leads to the search text box.
  auto gridToSearchText = [&] {
    ASSERT_EQ(GetFocus(), Item(1064));
    press(VK_TAB);
    EXPECT_EQ(GetFocus(), Item(2072));
    ASSERT_TRUE(tabUntil(isId(1037)));
    const int closed = dialogsClosed;
    PostMessage(escaper, WM_USER + 5, 0, 0);
    press(VK_SPACE, 0, " ");
    EXPECT_EQ(dialogsClosed, closed + 1);
    ASSERT_EQ(GetFocus(), Item(1056));
  };
  auto chooseForumAndTopic = [&](int vk) {
    press(VK_TAB, MK_SHIFT);  // from the search text box to the forum list
    ASSERT_EQ(GetFocus(), Item(1044));
    press(vk);
    // F3 with nothing shown goes to the grid; Home shows the first topic.
    press(VK_F3);
    ASSERT_EQ(GetFocus(), Item(1064));
    press(VK_HOME);
    EXPECT_EQ(Text(Item(300)).rfind("Len: ", 0), 0u) << Text(Item(300));
  };
  Run(
      [&](HWND) {
        HWND grid = Item(1064), viewer = Item(1074);
        ASSERT_EQ(GetFocus(), Item(1056));  // the search text box first

        // A forum (the arrow loads the one it selects) and a topic.
        chooseForumAndTopic(VK_DOWN);
        EXPECT_EQ(SendMessage(Item(1044), LB_GETCURSEL, 0, 0), 0);
        ASSERT_EQ(app.lastIndex, 2);  // forum 1
        EXPECT_EQ(mirt::RecordField(app.topicList[0], 1), "Crash on start");

        // Keep it as a favorite; the box gives the focus back.
        boxes.clear();
        press('B', MK_CONTROL);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Favorite Added!");
        EXPECT_EQ(GetFocus(), grid);

        // Sort: the headers are no tab stops; their mnemonics press them
        // (Alt+M: "Na&me"), twice for descending.
        for (const char* arrow : {"ARRWUP2S", "ARRWDN2S"}) {
          SimulateKey(GetFocus(), 'M', true, 0, "m", true);
          SimulateKey(GetFocus(), 'M', false, 0, "m", true);
          Pump();
          EXPECT_EQ(ArrowOf(12), arrow);
        }
        EXPECT_EQ(mirt::RecordField(app.topicList[0], 2), "carol");
        EXPECT_EQ(GetFocus(), grid);

        // A search typed in and started with F5; Esc, No; Space on Cancel, Yes.
        gridToSearchText();
        press('A', MK_CONTROL);
        press('T', 0, "t");
        char typed[16] = {};
        SendMessage(Item(1056), WM_GETTEXT, sizeof typed, reinterpret_cast<LPARAM>(typed));
        EXPECT_STREQ(typed, "t");
        const int beeps = BeepCount();
        boxes.clear();
        press(VK_F5);
        EXPECT_EQ(chunks, 4);
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].text, "Abort the search?");
        // Forums 1 and 2 whole, two chunks of forum 3: what was found stays.
        EXPECT_EQ(app.topicList.size(), 3u + 2u + 30u);
        EXPECT_EQ(BeepCount(), beeps);
        EXPECT_EQ(GetFocus(), grid);
        EXPECT_TRUE(main->IsEnabled());

        // The favorite, from the list (End: Favorites), deleted.
        gridToSearchText();
        chooseForumAndTopic(VK_END);
        ASSERT_EQ(SendMessage(Item(1044), LB_GETCURSEL, 0, 0), 3);
        EXPECT_EQ(app.lastIndex, 0);  // the one favorite
        boxes.clear();
        press('D', MK_CONTROL);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Favorite Deleted!");
        EXPECT_EQ(app.lastIndex, -1);

        // Replies: the first forum again (Home), F2 and Shift+F2.
        if (GetFocus() == grid) gridToSearchText();
        ASSERT_TRUE(tabUntil(isId(1056), MK_SHIFT));
        chooseForumAndTopic(VK_HOME);
        ASSERT_EQ(app.lastIndex, 2);
        press(VK_F2);
        EXPECT_EQ(SendMessage(viewer, EDM_GETCARETLINE, 0, 0), 7);
        EXPECT_EQ(GetFocus(), viewer);
        press(VK_F2, MK_SHIFT);
        EXPECT_EQ(SendMessage(viewer, EDM_GETCARETLINE, 0, 0), 0);

        // Esc in the viewer closes the program.
        press(VK_ESCAPE);
      },
      options, false);
  escaper->Destroy();
  mirt::Settings s;
  mirt::ReadSettings(app.settingsPath, s);
  ASSERT_FALSE(s.searchHistory.empty());
  EXPECT_EQ(s.searchHistory[0], "t");
}

TEST_F(MainWindowTest, TabIndentsAndOutdentsInTheViewer) {
  Run([&](HWND) {
    HWND viewer = Item(1074);
    ChooseForum(1);
    SelectRow(0);
    viewer->SetFocus();
    SendMessage(viewer, EDM_MOVECARET, 0, 6);  // "It crashes."
    const LRESULT len = SendMessage(viewer, EDM_GETTEXTLENGTH, 0, 0);
    Key(viewer, VK_TAB);
    EXPECT_EQ(GetFocus(), viewer);                                     // Tab stays in the viewer...
    EXPECT_EQ(SendMessage(viewer, EDM_GETTEXTLENGTH, 0, 0), len + 4);  // ...and inserts a tab's blanks
    EXPECT_EQ(SendMessage(viewer, EDM_GETCARETCOL, 0, 0), 4);
    Key(viewer, VK_TAB, MK_SHIFT);
    EXPECT_EQ(GetFocus(), viewer);
    EXPECT_EQ(SendMessage(viewer, EDM_GETTEXTLENGTH, 0, 0), len);
    // A selection over two lines is indented and outdented as a block.
    SendMessage(viewer, EDM_SETSEL, 0, 50);  // lines 0 to 2, the middle one empty
    Key(viewer, VK_TAB);
    EXPECT_EQ(SendMessage(viewer, EDM_GETTEXTLENGTH, 0, 0), len + 8);
    Key(viewer, VK_TAB, MK_SHIFT);
    EXPECT_EQ(SendMessage(viewer, EDM_GETTEXTLENGTH, 0, 0), len);
    // Elsewhere Tab still moves the focus.
    Item(1056)->SetFocus();
    Key(Item(1056), VK_TAB);
    EXPECT_NE(GetFocus(), Item(1056));
  });
}

TEST_F(MainWindowTest, CtrlTabLeavesTheViewerAndCtrlShiftTabComesBack) {
  Run([&](HWND) {
    HWND viewer = Item(1074);
    ChooseForum(1);
    SelectRow(0);
    viewer->SetFocus();
    const LRESULT len = SendMessage(viewer, EDM_GETTEXTLENGTH, 0, 0);
    for (WPARAM first : {WPARAM{MK_CONTROL}, WPARAM{MK_CONTROL | MK_SHIFT}}) {
      SCOPED_TRACE(first & MK_SHIFT ? "Ctrl+Shift+Tab first" : "Ctrl+Tab first");
      Key(viewer, VK_TAB, first);
      HWND out = GetFocus();
      ASSERT_NE(out, nullptr);
      EXPECT_NE(out, viewer);
      EXPECT_TRUE(out->Style() & WS_TABSTOP);
      Key(out, VK_TAB, first ^ MK_SHIFT);
      EXPECT_EQ(GetFocus(), viewer);
      EXPECT_EQ(SendMessage(viewer, EDM_GETTEXTLENGTH, 0, 0), len) << "the viewer took the key as text";
    }
  });
}

// The keyboard focus can be seen wherever it is: on a rounded button a ring
// in the highlight colour, on the grid its selected row in the highlight
// colour, in the viewer the caret; each at 3:1 against what is around it, in
// the light and the dark palette. MIRT_SHOT_DIR keeps the screenshots.
TEST_F(MainWindowTest, FocusMarksCanBeSeenOnAButtonTheGridAndTheViewer) {
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    UseDarkPaletteForTest(dark);
    Run([&](HWND) {
      const std::string palette = dark ? "dark" : "light";
      ChooseForum(1);
      SelectRow(1);
      HWND find = Item(1035), grid = Item(1064), viewer = Item(1074);
      auto At = [](const Image& img, int x, int y) {
        const uint32_t p = img.Pixel(x, y);
        return RGB((p >> 16) & 255, (p >> 8) & 255, p & 255);
      };
      // Each control grabbed without and with the focus: what differs is the mark.
      auto marked = [&](HWND control, const std::string& name, COLORREF* mark, COLORREF* around) {
        Item(1056)->SetFocus();
        Pump();
        const Image before = main->Grab(true);
        control->SetFocus();
        Pump();
        const Image after = main->Grab(true);
        Shot("focus-" + name + "-" + palette);
        const RECT r = control->WindowRect(), m = main->WindowRect();
        int changed = 0;
        std::map<COLORREF, int> marks, unders;
        for (int y = r.top - m.top; y < r.bottom - m.top; ++y)
          for (int x = r.left - m.left; x < r.right - m.left; ++x)
            if (At(before, x, y) != At(after, x, y)) {
              ++changed;
              ++marks[At(after, x, y)];
              ++unders[At(before, x, y)];
            }
        auto most = [](const std::map<COLORREF, int>& c) {
          return std::max_element(c.begin(), c.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
        };
        if (changed == 0) return 0;
        *mark = most(marks);
        *around = most(unders);
        return changed;
      };
      COLORREF mark = 0, around = 0;
      EXPECT_GT(marked(find, "button", &mark, &around), 20);
      EXPECT_GE(ContrastRatio(mark, around), 3.0) << std::hex << mark << " on " << around;
      EXPECT_GT(marked(grid, "grid", &mark, &around), 20);
      EXPECT_GE(ContrastRatio(mark, RGB(255, 255, 255)), 3.0) << "the row against the grid's white page";
      // The viewer's mark is its caret, a line of a character's height.
      EXPECT_GE(marked(viewer, "viewer", &mark, &around), 10);
      EXPECT_GE(ContrastRatio(mark, around), 3.0) << std::hex << mark << " on " << around;
      // A grid without a selected row shows its focus too.
      SendMessage(grid, VLM_SETCURSEL, static_cast<WPARAM>(-1), 1);
      EXPECT_GT(marked(grid, "grid-no-row", &mark, &around), 20);
      EXPECT_GE(ContrastRatio(mark, around), 3.0) << std::hex << mark << " on " << around;
    });
  }
  UseDarkPaletteForTest(false);
}

// What a screen reader finds in the main window: a frame with the program's
// title, named push buttons with their shortcut keys, the status field as
// status text.
TEST_F(MainWindowTest, ScreenReadersFindTheWindowAndItsButtonsByName) {
  Run([&](HWND w) {
    auto acc = [](HWND h) { return QAccessible::queryAccessibleInterface(h->host()); };
    ASSERT_NE(acc(w), nullptr);
    EXPECT_EQ(acc(w)->role(), QAccessible::Window);
    EXPECT_EQ(acc(w)->text(QAccessible::Name).toStdString(), w->Text());
    const struct {
      int id;
      const char* name;
      const char* shortcut;
    } buttons[] = {
        {1035, "Find", "Alt+F"}, {1036, "Info", "Alt+I"},   {1034, "Exit", "Alt+X"}, {2072, "Back", "Alt+B"},
        {2071, "Next", "Alt+N"}, {2065, "Search", "Alt+S"}, {1037, "Cfg", "Alt+C"},
    };
    const QString press = QAccessibleActionInterface::pressAction();
    for (const auto& b : buttons) {
      SCOPED_TRACE(b.name);
      QAccessibleInterface* a = acc(Item(b.id));
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(a->role(), QAccessible::PushButton);
      EXPECT_EQ(a->text(QAccessible::Name).toStdString(), b.name);
      ASSERT_NE(a->actionInterface(), nullptr);
      EXPECT_EQ(a->actionInterface()->keyBindingsForAction(press).join("").toStdString(), b.shortcut);
    }
    for (int header : {11, 12, 13, 14}) {
      QAccessibleInterface* a = acc(Item(header));
      EXPECT_EQ(a->role(), QAccessible::PushButton) << header;
      EXPECT_FALSE(a->text(QAccessible::Name).isEmpty()) << header;
    }
    // The boxes without a label of their own are named for a reader.
    const std::pair<int, const char*> boxes[] = {
        {1044, "Forums"}, {1056, "Search for"}, {1054, "Search mode"}, {1055, "Search in"}, {1057, "Search scope"}};
    for (const auto& [id, name] : boxes) {
      QAccessibleInterface* a = acc(Item(id));
      ASSERT_NE(a, nullptr) << name;
      EXPECT_EQ(a->role(), id == 1044 ? QAccessible::List : QAccessible::ComboBox) << name;
      EXPECT_EQ(a->text(QAccessible::Name).toStdString(), name);
    }
    ChooseForum(1);
    SelectRow(0);
    QAccessibleInterface* status = acc(Item(300));
    EXPECT_EQ(status->role(), QAccessible::StatusBar);
    EXPECT_EQ(status->text(QAccessible::Name).toStdString(), Text(Item(300)));
  });
}

// The forum list reads as its check boxes: each named by its forum, checked
// as its mark, the current one selected, and toggling one works as Space does
// and is announced.
static std::vector<QAccessible::Event> gAccEvents;

TEST_F(MainWindowTest, ScreenReadersFindTheForumsAsCheckBoxes) {
  Run([&](HWND) {
    HWND list = Item(1044);
    ChooseForum(2);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(list->host());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::List);
    // The items are the first children, whatever windows (a scroll bar) the
    // list holds besides.
    const int first = 0;
    ASSERT_GE(a->childCount(), 4);
    auto marked = [&](int i) { return SendMessage(list, LB_GETITEMDATA, i, 0) != 0; };
    SendMessage(list, LB_SETITEMDATA, 0, 0);
    SendMessage(list, LB_SETITEMDATA, 3, -1);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      QAccessibleInterface* item = a->child(first + i);
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(item->role(), QAccessible::CheckBox);
      EXPECT_EQ(item->text(QAccessible::Name).toStdString(), platform::ListBoxText(list, i));
      EXPECT_FALSE(item->text(QAccessible::Name).isEmpty());
      EXPECT_TRUE(item->state().checkable);
      EXPECT_EQ(item->state().checked, marked(i));
      EXPECT_EQ(item->state().selected, i == 1);
    }
    QAccessibleInterface* third = a->child(first + 2);
    ASSERT_NE(third->actionInterface(), nullptr);
    const QString toggle = QAccessibleActionInterface::toggleAction();
    ASSERT_TRUE(third->actionInterface()->actionNames().contains(toggle));
    gAccEvents.clear();
    platform::SetAccessibleEventHookForTest([](QAccessibleEvent* ev) { gAccEvents.push_back(ev->type()); });
    const bool before = marked(2);
    third->actionInterface()->doAction(toggle);
    Pump();
    EXPECT_NE(marked(2), before);
    EXPECT_EQ(third->state().checked, !before);
    third->actionInterface()->doAction(toggle);
    Pump();
    EXPECT_EQ(marked(2), before);
    platform::SetAccessibleEventHookForTest(nullptr);
    EXPECT_EQ(std::count(gAccEvents.begin(), gAccEvents.end(), QAccessible::StateChanged), 2);
    // Space on the current forum toggles it the same way.
    list->SetFocus();
    const bool second = marked(1);
    Key(list, VK_SPACE);
    EXPECT_EQ(a->child(first + 1)->state().checked, !second);
    EXPECT_TRUE(a->child(first + 1)->state().focused);
  });
}

// The topic grid reads as a table: columns named as their header buttons,
// one row per topic with the cells' texts as painted, following a sort, and
// the selected row as the keys move it.
static std::vector<std::pair<QAccessible::Event, int>> gGridEvents;

TEST_F(MainWindowTest, ScreenReadersReadTheTopicGridAsATable) {
  Run([&](HWND) {
    HWND grid = Item(1064);
    ChooseForum(3);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(grid->host());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Table);
    QAccessibleTableInterface* table = a->tableInterface();
    ASSERT_NE(table, nullptr);
    const int rows = mirt::GridRowCount(grid);
    ASSERT_GT(rows, 20);
    EXPECT_EQ(table->rowCount(), rows);
    ASSERT_EQ(table->columnCount(), 4);
    EXPECT_EQ(table->columnDescription(0).toStdString(), std::to_string(rows) + " Topic(s)");
    EXPECT_EQ(table->columnDescription(1).toStdString(), "Name");
    EXPECT_EQ(table->columnDescription(2).toStdString(), "Date");
    EXPECT_EQ(table->columnDescription(3).toStdString(), "Forum");
    EXPECT_EQ(table->cellAt(rows, 0), nullptr);
    EXPECT_EQ(table->cellAt(0, 4), nullptr);
    // A cell names its column as the header over it does.
    const QList<QAccessibleInterface*> dateHeader = table->cellAt(1, 2)->tableCellInterface()->columnHeaderCells();
    ASSERT_EQ(dateHeader.size(), 1);
    EXPECT_EQ(dateHeader[0]->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(dateHeader[0]->text(QAccessible::Name).toStdString(), "Date");
    EXPECT_EQ(dateHeader[0]->parent(), a);
    auto expectCellsAsPainted = [&] {
      for (int r : {0, 1, rows / 2, rows - 1}) {
        for (int c = 0; c < 4; ++c) {
          SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(c));
          QAccessibleInterface* cell = table->cellAt(r, c);
          ASSERT_NE(cell, nullptr);
          EXPECT_EQ(cell->role(), QAccessible::Cell);
          EXPECT_EQ(cell->text(QAccessible::Name).toStdString(),
                    mirt::GridCellText(grid, r, static_cast<mirt::GridColumn>(c)));
          ASSERT_NE(cell->tableCellInterface(), nullptr);
          EXPECT_EQ(cell->tableCellInterface()->rowIndex(), r);
          EXPECT_EQ(cell->tableCellInterface()->columnIndex(), c);
        }
        EXPECT_EQ(table->cellAt(r, 0)->text(QAccessible::Name).toStdString(), Subjects()[static_cast<size_t>(r)]);
      }
    };
    expectCellsAsPainted();
    EXPECT_FALSE(table->cellAt(0, 1)->text(QAccessible::Name).isEmpty());
    Click(Item(11), 10, 8);  // sort by topic
    EXPECT_EQ(table->rowCount(), rows);
    expectCellsAsPainted();
    Click(Item(11), 10, 8);  // and the other way round
    expectCellsAsPainted();

    // The selection follows the keys, and its move is announced on the row.
    grid->SetFocus();
    SendMessage(grid, VLM_SETCURSEL, 0, 1);
    Pump();
    gGridEvents.clear();
    platform::SetAccessibleEventHookForTest(
        [](QAccessibleEvent* ev) { gGridEvents.emplace_back(ev->type(), ev->child()); });
    Key(grid, VK_DOWN);
    platform::SetAccessibleEventHookForTest(nullptr);
    EXPECT_EQ(table->selectedRows(), QList<int>{1});
    EXPECT_TRUE(table->isRowSelected(1));
    EXPECT_EQ(table->selectedCellCount(), 4);
    EXPECT_TRUE(table->cellAt(1, 2)->tableCellInterface()->isSelected());
    EXPECT_FALSE(table->cellAt(0, 2)->tableCellInterface()->isSelected());
    EXPECT_TRUE(table->cellAt(1, 0)->state().focused);
    const int cell = a->indexOfChild(table->cellAt(1, 0));
    ASSERT_GE(cell, 0);
    EXPECT_NE(std::find(gGridEvents.begin(), gGridEvents.end(), std::make_pair(QAccessible::Selection, cell)),
              gGridEvents.end());
    // A reader may select a row itself; the window shows it as a click would.
    EXPECT_TRUE(table->selectRow(5));
    EXPECT_EQ(SendMessage(grid, VLM_GETCURSEL, 0, 0), 5);
    EXPECT_EQ(table->selectedRows(), QList<int>{5});
    // ... and the viewer shows the topic, as after a click on the row.
    const std::string viewerText = GetEditorText(*GetEditorState(Item(1074)), false);
    EXPECT_NE(viewerText.find(Subjects()[5]), std::string::npos) << viewerText.substr(0, 200);
    EXPECT_FALSE(table->selectRow(rows));
    EXPECT_EQ(SendMessage(grid, VLM_GETCURSEL, 0, 0), 5);
  });
}

TEST_F(MainWindowTest, HeadersSortTwiceKeepingTheSelection) {
  Run([&](HWND) {
    ChooseForum(3);
    HWND grid = Item(1064);
    SendMessage(grid, VLM_SETCURSEL, 20, 1);
    const std::string selected(app.topicList[20]);
    for (int header : {11, 12, 13, 14}) {
      for (int round = 0; round < 2; ++round) {
        Click(Item(header), 10, 8);
        EXPECT_EQ(ArrowOf(header), round == 0 ? "ARRWUP2S" : "ARRWDN2S") << header;
        const LRESULT sel = SendMessage(grid, VLM_GETCURSEL, 0, 0);
        ASSERT_GE(sel, 0);
        EXPECT_EQ(app.topicList[static_cast<size_t>(sel)], selected);
        // The selected row stands third from the top, or as high as the end
        // of the list lets it.
        const LRESULT top = SendMessage(grid, VLM_GETTOPINDEX, 0, 0);
        const LRESULT maxTop = SendMessage(grid, VLM_SETTOPINDEX, 1000, 0);
        EXPECT_EQ(top, std::min(std::max<LRESULT>(0, sel - 2), maxTop)) << header;
        std::vector<std::string> keys;
        for (size_t i = 0; i < app.topicList.size(); ++i)
          keys.emplace_back(mirt::RecordField(app.topicList[i], header == 12 ? 2 : 1));
        if (header == 11 || header == 12) {
          if (round == 0)
            EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << header;
          else
            EXPECT_TRUE(std::is_sorted(keys.rbegin(), keys.rend())) << header;
        }
      }
    }
    // Rows scrolled into view are painted with their records.
    auto blueRows = [&] {
      const Image img = grid->Grab();
      std::set<int> rows;
      for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width() / 2; ++x) {
          const uint32_t p = img.Pixel(x, y);
          if ((p & 0xFF) > 180 && ((p >> 8) & 0xFF) < 90 && ((p >> 16) & 0xFF) < 90) rows.insert(y);
        }
      return rows.size();
    };
    const size_t atTop = blueRows();
    EXPECT_GT(atTop, 20u);
    grid->SetFocus();
    Key(grid, VK_END);
    ASSERT_EQ(SendMessage(grid, VLM_GETCURSEL, 0, 0), 44);
    EXPECT_GT(SendMessage(grid, VLM_GETTOPINDEX, 0, 0), 20);
    EXPECT_GT(blueRows(), atTop / 2);
    // After loading a forum the first click sorts ascending again.
    ChooseForum(1);
    Click(Item(13), 10, 8);
    EXPECT_EQ(ArrowOf(13), "ARRWUP2S");
    Shot("sorted-by-date");
    EXPECT_EQ(mirt::RecordField(app.topicList[0], 1), "Wish: colours");  // 2001 first
  });
}

TEST(GridHeaderLayoutTest, SixthsOfTheGridWidth) {
  const mirt::GridHeaderLayout g = mirt::LayoutGridHeaders(600);
  EXPECT_EQ(g.unit, 100);
  EXPECT_EQ(g.topicWidth, 304);
  EXPECT_EQ(g.nameX, 304);
  EXPECT_EQ(g.nameWidth, 100);
  EXPECT_EQ(g.dateX, 404);
  EXPECT_EQ(g.dateWidth, 100);
  EXPECT_EQ(g.forumX, 504);
  EXPECT_EQ(mirt::LayoutGridHeaders(605).unit, 100);  // truncated
}

TEST_F(MainWindowTest, ControlsTooltipsAndLayoutFollowTheWindow) {
  Run([&](HWND w) {
    const struct {
      int id;
      const char* cls;
      const char* text;
      const char* tip;
    } table[] = {
        {1044, "LISTBOX", "", " List forum messages + mark/unmark forums to search in."},
        {1056, "COMBOBOX", nullptr, ""},
        {1035, "RRBUTTON", "&Find", " Search in Forums "},
        {1036, "RRBUTTON", "&Info", " Program information and brief help... "},
        {1034, "RRBUTTON", "E&xit", " Close the program "},
        {2072, "RRBUTTON", "&Back", " Goto previous reply  (Shift+F2) "},
        {2071, "RRBUTTON", "&Next", " Goto next reply  (F2) "},
        {2065, "RRBUTTON", " &Search", " Search in text  (F3) "},
        {1037, "RRBUTTON", " &Cfg", " Program configuration... "},
        {2068, "BUTTON", "&Word wrap ", " Editor wordwrap on/off  (Ctrl+W) "},
        {11, "RRBUTTON", "&Topic(s)", " Sort by Topic "},
        {14, "RRBUTTON", "F&orum", " Sort by Forum "},
        {1064, "MIRTVLIST32", "", ""},
        {1074, "EDM32EDIT", "", ""},
    };
    for (const auto& c : table) {
      HWND h = Item(c.id);
      ASSERT_NE(h, nullptr) << c.id;
      EXPECT_EQ(h->ClassName(), c.cls) << c.id;
      if (c.text) {
        EXPECT_EQ(h->Text(), c.text) << c.id;
      }
      EXPECT_EQ(GetToolTipText(h), c.tip) << c.id;
    }
    EXPECT_EQ(ComboBoxText(Item(1057), 5), "in Search results");
    EXPECT_EQ(GetFocus(), Item(1056));

    // Resizing: the viewer reaches 2 pixels past the client area, the frame
    // follows the width, the headers split the grid in sixths.
    const RECT before = Item(1065)->RectInParent();
    w->SetClientSize(900, 600);
    Pump();
    const RECT c = w->ClientRect();
    const RECT v = Item(1074)->RectInParent();
    EXPECT_EQ(v.Width(), c.right + 4);
    EXPECT_EQ(v.bottom, c.bottom + 2);
    EXPECT_GT(Item(1065)->RectInParent().Width(), before.Width() + 200);
    EXPECT_EQ(Item(1065)->RectInParent().Height(), before.Height());
    const mirt::GridHeaderLayout g = mirt::LayoutGridHeaders(Item(1064)->ClientRect().right);
    EXPECT_EQ(Item(12)->RectInParent().left, g.nameX);
    EXPECT_EQ(Item(14)->RectInParent().left, g.forumX);
    EXPECT_EQ(Item(14)->RectInParent().right, Item(1065)->ClientRect().right);
  });
  mirt::Settings s;
  mirt::ReadSettings(app.settingsPath, s);
  const DialogUnits u = GetDialogUnits(DialogFont());
  EXPECT_EQ(s.w, PixelsToDluX(900, u));
}

TEST_F(MainWindowTest, EscapeInTheGridClosesAndTheSettingsAreWritten) {
  Run(
      [&](HWND) {
        ChooseForum(3);
        HWND grid = Item(1064);
        grid->SetFocus();
        Key(grid, VK_TAB);
        EXPECT_EQ(GetFocus(), Item(2072));  // Tab in the grid goes to Back
        // Leaving the program and coming back puts the focus where it was.
        grid->SetFocus();
        NotifyApplicationActive(false);
        Item(1056)->SetFocus();
        NotifyApplicationActive(true);
        EXPECT_EQ(GetFocus(), grid);
        grid->SetFocus();
        SimulateKey(grid, VK_ESCAPE, true, 0);
        SimulateKey(grid, VK_ESCAPE, false, 0);
        // The window is left open here: only Esc can end the run.
      },
      {}, false);
  EXPECT_TRUE(fs::exists(dir / "mirt.ini"));
  mirt::Settings s;
  mirt::ReadSettings(app.settingsPath, s);
  EXPECT_EQ(s.showState, 1);
  EXPECT_EQ(s.w, 396);
}

TEST_F(MainWindowTest, AbsurdGeometryStillPutsTheWindowOnTheScreen) {
  for (auto [x, y, w, h] : std::vector<std::array<int, 4>>{{-50000, -50000, 10, 10}, {99999, 99999, 99999, 99999}}) {
    settingsHook = [&, x = x, y = y, w = w, h = h](mirt::Settings& s) {
      s.x = x;
      s.y = y;
      s.w = w;
      s.h = h;
      s.showState = 1;
    };
    Run([&](HWND win) {
      const RECT work = GetWorkArea();
      const RECT r = win->WindowRect();
      EXPECT_LT(r.left, work.right);
      EXPECT_LT(r.top, work.bottom);
      EXPECT_GT(r.right, work.left);
      EXPECT_GT(r.bottom, work.top);
      EXPECT_TRUE(win->IsVisible());
    });
  }
}

TEST_F(MainWindowTest, RepliesWordWrapAndFindInTheViewer) {
  Run([&](HWND) {
    HWND viewer = Item(1074);
    ASSERT_NE(viewer, nullptr);
    ChooseForum(1);
    SelectRow(0);
    auto caretLine = [&] { return SendMessage(viewer, EDM_GETCARETLINE, 0, 0); };
    EXPECT_EQ(caretLine(), 0);
    HWND grid = Item(1064);
    Key(grid, VK_F2);
    EXPECT_EQ(caretLine(), 7);  // the reply banner
    Key(grid, VK_F2, MK_SHIFT);
    EXPECT_EQ(caretLine(), 0);

    // Word wrap on an unchanged text: no question, the topic is reloaded.
    boxes.clear();
    Key(grid, 'W', MK_CONTROL);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(app.settings.wordWrap, 1);
    EXPECT_EQ(SendMessage(viewer, EDM_GETWORDWRAP, 0, 0), 1);
    EXPECT_EQ(SendMessage(Item(2068), BM_GETCHECK, 0, 0), 1);

    // A changed text asks first; No leaves wrap, text and box as they were.
    viewer->SetFocus();
    Key(viewer, 'Q', 0, "q");
    ASSERT_NE(SendMessage(viewer, EDM_GETMODIFY, 0, 0), 0);
    answer = IDNO;
    Key(viewer, 'W', MK_CONTROL);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Text has been changed...");
    EXPECT_EQ(SendMessage(viewer, EDM_GETWORDWRAP, 0, 0), 1);
    EXPECT_EQ(SendMessage(Item(2068), BM_GETCHECK, 0, 0), 1);
    EXPECT_NE(SendMessage(viewer, EDM_GETMODIFY, 0, 0), 0);
    answer = IDYES;
    Key(viewer, 'W', MK_CONTROL);
    EXPECT_EQ(SendMessage(viewer, EDM_GETWORDWRAP, 0, 0), 0);
    EXPECT_EQ(app.settings.wordWrap, 0);
    EXPECT_EQ(SendMessage(Item(2068), BM_GETCHECK, 0, 0), 0);
    EXPECT_EQ(SendMessage(viewer, EDM_GETMODIFY, 0, 0), 0);  // reloaded

    // F3 finds the search box's word after the caret, case ignored.
    SendMessage(Item(1056), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("crash"));
    Key(viewer, VK_F3);
    EXPECT_EQ(caretLine(), 2);  // "Subject: Crash on start"
    EXPECT_EQ(SendMessage(viewer, EDM_GETSELLENGTH, 0, 0), 5);
    Key(viewer, VK_F3);
    EXPECT_EQ(caretLine(), 6);  // "It crashes."
    Shot("find-in-text");
    // Ctrl+C in the viewer without a selection copies the whole message.
    SendMessage(viewer, EM_SETSEL, static_cast<WPARAM>(-1), 0);
    Key(viewer, 'C', MK_CONTROL);
    EXPECT_EQ(GetClipboardText().rfind("Topic: http://forum.invalid/t/100", 0), 0u);

    // F3 with an empty viewer beeps and goes to the grid.
    ChooseForum(2);
    const int beeps = BeepCount();
    Key(Item(1044), VK_F3);
    EXPECT_EQ(BeepCount(), beeps + 1);
    EXPECT_EQ(GetFocus(), grid);
  });
  mirt::Settings s;
  mirt::ReadSettings(app.settingsPath, s);
  EXPECT_EQ(s.wordWrap, 0);
}

// After a search the shown results have their hits marked and counted, and
// the keys walk the hits (F3, Shift+F3) and the results (Ctrl+F3,
// Ctrl+Shift+F3); loading a forum ends it.
TEST_F(MainWindowTest, SearchHitsAreMarkedCountedAndWalked) {
  Run([&](HWND) {
    HWND viewer = Item(1074), grid = Item(1064), status = Item(300);
    auto caretLine = [&] { return SendMessage(viewer, EDM_GETCARETLINE, 0, 0); };
    auto selected = [&] { return SendMessage(grid, VLM_GETCURSEL, 0, 0); };
    auto endsWith = [](const std::string& s, const std::string& end) {
      return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
    };
    Search("crash", 0, 0, 0);
    ASSERT_EQ(Subjects(), (std::vector<std::string>{"Crash on start", "Villain bio"}));
    ASSERT_EQ(GetFocus(), grid);

    // Ctrl+F3 with no row selected shows the first result at its first hit.
    Key(grid, VK_F3, MK_CONTROL);
    EXPECT_EQ(selected(), 0);
    EXPECT_EQ(caretLine(), 2);  // "Subject: Crash on start"
    EXPECT_EQ(SendMessage(viewer, EDM_GETSELLENGTH, 0, 0), 5);
    EXPECT_EQ(SendMessage(viewer, EDM_GETHITCOUNT, 0, 0), 3);  // Crash, crashes, crash
    EXPECT_TRUE(endsWith(Text(status), "   Replies:  1   Hits:  3")) << Text(status);
    Shot("search-hits");

    // F3 and Shift+F3 walk the hits; going back past the first wraps to the
    // last with a beep.
    Key(grid, VK_F3);
    EXPECT_EQ(caretLine(), 6);  // "It crashes."
    Key(viewer, VK_F3, MK_SHIFT);
    EXPECT_EQ(caretLine(), 2);
    int beeps = BeepCount();
    Key(viewer, VK_F3, MK_SHIFT);
    EXPECT_EQ(BeepCount(), beeps + 1);
    EXPECT_EQ(caretLine(), SendMessage(viewer, EDM_GETLINECOUNT, 0, 0) - 2);  // "Me too, crash."
    EXPECT_EQ(SendMessage(viewer, EDM_GETSELLENGTH, 0, 0), 5);

    // The next result, then the end of the list: a beep, nothing moves.
    Key(viewer, VK_F3, MK_CONTROL);
    EXPECT_EQ(selected(), 1);
    EXPECT_EQ(SendMessage(viewer, EDM_GETHITCOUNT, 0, 0), 1);  // "CRASH."
    EXPECT_EQ(SendMessage(viewer, EDM_GETSELLENGTH, 0, 0), 5);
    EXPECT_TRUE(endsWith(Text(status), "   Hits:  1")) << Text(status);
    beeps = BeepCount();
    Key(viewer, VK_F3, MK_CONTROL);
    EXPECT_EQ(BeepCount(), beeps + 1);
    EXPECT_EQ(selected(), 1);
    Key(viewer, VK_F3, MK_CONTROL | MK_SHIFT);
    EXPECT_EQ(selected(), 0);
    EXPECT_EQ(SendMessage(viewer, EDM_GETHITCOUNT, 0, 0), 3);
    Key(viewer, VK_F3, MK_CONTROL | MK_SHIFT);
    EXPECT_EQ(BeepCount(), beeps + 2);
    EXPECT_EQ(selected(), 0);

    // A loaded forum is no result list: no marks, no hits, Ctrl+F3 beeps.
    ChooseForum(1);
    SelectRow(1);
    EXPECT_EQ(SendMessage(viewer, EDM_GETHITCOUNT, 0, 0), 0);
    EXPECT_EQ(Text(status).find("Hits"), std::string::npos) << Text(status);
    beeps = BeepCount();
    Key(grid, VK_F3, MK_CONTROL);
    EXPECT_EQ(BeepCount(), beeps + 1);
    EXPECT_EQ(selected(), 1);
    // Searching the text with F3 marks what is searched.
    SendMessage(Item(1056), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("colours"));
    Key(grid, VK_F3);
    EXPECT_EQ(SendMessage(viewer, EDM_GETHITCOUNT, 0, 0), 2);  // subject and body
    EXPECT_TRUE(endsWith(Text(status), "   Hits:  2")) << Text(status);
  });
}

// The status field shows its whole text, numbers and all, also for a long
// topic with many replies and hits in a large window; a short one keeps the
// field's own form.
TEST_F(MainWindowTest, TheStatusTextFitsItsField) {
  std::string body;
  for (int r = 0; r < 20; ++r)
    body += "'FOLLOW-UP\nA needle in reply " + std::to_string(r) + ".\n" + std::string(5500, 'x') + "\n";
  WriteForum(dir, 2,
             {{"Long thread", "frank", "May 02, 2000 10:10 AM", body},
              {"Short", "gina", "May 03, 2000 10:10 AM", "A needle."}});
  Run([&](HWND w) {
    w->SetClientSize(1280, 800);
    Pump();
    HWND status = Item(300), viewer = Item(1074);
    ASSERT_NE(status, nullptr);
    auto expectFits = [&](const std::string& hits) {
      const std::string text = Text(status), length = std::to_string(SendMessage(viewer, EDM_GETTEXTLENGTH, 0, 0));
      EXPECT_LE(RRButtonTextExtent(status, text).cx, RRButtonTextRoom(status)) << text;
      EXPECT_NE(text.find(length), std::string::npos) << text << " lacks " << length;
      EXPECT_NE(text.find(" 20"), std::string::npos) << text;
      if (!hits.empty()) {
        EXPECT_EQ(text.substr(text.size() - hits.size()), hits) << text;
      }
    };
    ChooseForum(2);
    SelectRow(0);
    expectFits("");
    SelectRow(1);
    EXPECT_EQ(Text(status), "Len:  " + std::to_string(SendMessage(viewer, EDM_GETTEXTLENGTH, 0, 0)) + "   Replies:  0");
    Search("needle", 0, 0, 0);
    ASSERT_EQ(Subjects().front(), "Long thread");
    Key(Item(1064), VK_F3, MK_CONTROL);
    ASSERT_EQ(SendMessage(viewer, EDM_GETHITCOUNT, 0, 0), 20);
    expectFits("20");
    Shot("status-fits");
  });
}

// The marks read on a dark desktop as on a light one.
TEST_F(MainWindowTest, SearchHitsOnADarkDesktop) {
  UseDarkPaletteForTest(true);
  Run([&](HWND) {
    Search("crash", 0, 0, 0);
    Key(Item(1064), VK_F3, MK_CONTROL);
    HWND viewer = Item(1074);
    EXPECT_EQ(SendMessage(viewer, EDM_GETHITCOUNT, 0, 0), 3);
    // The first hit is selected; the second ("It crashes.", the sixth
    // line and row, from column 3) shows the mark on the dark background.
    ASSERT_EQ(SendMessage(viewer, EDM_GETFIRSTLINE, 0, 0), 0);
    const Image img = viewer->Grab();
    const int cw = static_cast<int>(SendMessage(viewer, EDM_GETCHARWIDTH, 0, 0));
    const int lh = static_cast<int>(SendMessage(viewer, EDM_GETLINEHEIGHT, 0, 0));
    auto back = [&](int col, int row) {
      const auto p = img.Pixel(15 + col * cw, row * lh);
      return RGB((p >> 16) & 255, (p >> 8) & 255, p & 255);
    };
    const COLORREF plain = back(0, 6), mark = back(3, 6);
    EXPECT_EQ(plain, RGB(255, 255, 255));  // the viewer keeps its light page
    EXPECT_NE(mark, plain);
    EXPECT_LT(GetRValue(mark) + 40, GetRValue(plain));  // the desktop's blue shows through
    Shot("search-hits-dark");
  });
  UseDarkPaletteForTest(false);
}

TEST_F(MainWindowTest, FavoritesAddedAndDeleted) {
  Run([&](HWND) {
    HWND grid = Item(1064);
    ChooseForum(1);
    SelectRow(0);
    Key(grid, 'B', MK_CONTROL);
    SelectRow(2);
    Key(grid, 'B', MK_CONTROL);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Favorite Added!");
    // "in Favorites" searches forum 4 like any other forum.
    Search("menu", 0, 0, 4);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"Typo in menu"}));
    Search("menu", 0, 0, 2);
    EXPECT_EQ(app.lastIndex, -1);
    ChooseForum(4);
    ASSERT_EQ(app.lastIndex, 1);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"Crash on start", "Typo in menu"}));
    SelectRow(0);
    Shot("favorites");
    // A favorite is not added again from the favorites.
    boxes.clear();
    Key(grid, 'B', MK_CONTROL);
    EXPECT_TRUE(boxes.empty());
    // The shown favorite keeps its banner and counts its reply.
    EXPECT_NE(Text(Item(300)).find("Replies:  1"), std::string::npos);
    Key(grid, 'D', MK_CONTROL);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Favorite Deleted!");
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"Typo in menu"}));
    EXPECT_EQ(Text(Item(11)), "1 &Topic(s)");
    SelectRow(0);
    Key(grid, 'D', MK_CONTROL);
    EXPECT_EQ(app.lastIndex, -1);
    EXPECT_EQ(Text(Item(11)), "&Topic(s)");
    EXPECT_FALSE(fs::exists(dir / "Forum4.idx"));
  });
}

TEST_F(MainWindowTest, AFailedFavoriteWriteSaysWhichFileAndWhy) {
  Run([&](HWND) {
    HWND grid = Item(1064);
    ChooseForum(1);
    SelectRow(0);
    Key(grid, 'B', MK_CONTROL);
    SelectRow(2);
    Key(grid, 'B', MK_CONTROL);
    ASSERT_EQ(boxes.size(), 2u);
    const std::string index = ReadAll(dir / "Forum4.idx"), store = ReadAll(dir / "Forum4.dat");
    // The disk is full from now on.
    mirt::SetFileStepHookForTest([](mirt::FileStep, const std::string&) { return ENOSPC; });
    boxes.clear();
    SelectRow(1);
    Key(grid, 'B', MK_CONTROL);
    ChooseForum(4);
    SelectRow(0);
    Key(grid, 'D', MK_CONTROL);
    mirt::SetFileStepHookForTest(nullptr);
    ASSERT_EQ(boxes.size(), 2u);
    const std::string reason = std::string("\r\n\r\n") + (dir / "Forum4.dat").string() + ": " + std::strerror(ENOSPC);
    EXPECT_EQ(boxes[0].text, "The favorite could not be added." + reason);
    EXPECT_EQ(boxes[1].text, "The favorite could not be deleted." + reason);
    EXPECT_EQ(boxes[1].type, MB_TASKMODAL | MB_ICONEXCLAMATION);
    EXPECT_EQ(ReadAll(dir / "Forum4.idx"), index);
    EXPECT_EQ(ReadAll(dir / "Forum4.dat"), store);
    EXPECT_EQ(app.lastIndex, 1);
  });
}

}  // namespace

TEST_F(MainWindowTest, ForumNamesFileNamesTheForumsEverywhere) {
  WriteAll(dir / "FORUMNAMES.TXT", "3=Kernel list\r\n1=\tbad name\r\n");
  auto listText = [&](int i) {
    char buf[256] = {};
    SendMessage(Item(1044), LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf));
    return std::string(buf);
  };
  auto scopeText = [&](int i) {
    char buf[256] = {};
    SendMessage(Item(1057), CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buf));
    return std::string(buf);
  };
  Run([&](HWND) {
    EXPECT_EQ(listText(0), "Bug Reports and Suggestions");  // its line does not read: built-in name
    EXPECT_EQ(listText(2), "Kernel list");
    EXPECT_EQ(listText(3), "Favorites");
    EXPECT_EQ(scopeText(3), "in Kernel list");
    EXPECT_EQ(scopeText(1), "in Bug Reports and Suggestions");
    EXPECT_EQ(scopeText(4), "in Favorites");
    Search("needle", 0, 1, 0);
    EXPECT_EQ(app.topicList.size(), 15u);
    Shot("forum-names");
  });
}

TEST_F(MainWindowTest, ViewerContextMenuByMouseAndKeysSendsTheShortcutsCommands) {
  std::vector<PopupMenuCall> menus;
  UINT choice = 0;
  SetPopupMenuHandler([&](const PopupMenuCall& c) {
    menus.push_back(c);
    return choice;
  });
  Run([&](HWND) {
    HWND viewer = Item(1074);
    ASSERT_NE(viewer, nullptr);
    // No topic selected in the grid: a right click opens nothing.
    SimulateMouse(viewer, MouseAction::Press, 40, 40, MouseButton::Right, MK_RBUTTON);
    SimulateMouse(viewer, MouseAction::Release, 40, 40, MouseButton::Right, 0);
    Pump();
    EXPECT_TRUE(menus.empty());

    ChooseForum(1);
    SelectRow(1);
    const LRESULT length = SendMessage(viewer, EDM_GETTEXTLENGTH, 0, 0);
    ASSERT_GT(length, 0);
    choice = IDM_SELECTALL;
    SimulateMouse(viewer, MouseAction::Press, 40, 30, MouseButton::Right, MK_RBUTTON);
    SimulateMouse(viewer, MouseAction::Release, 40, 30, MouseButton::Right, 0);
    Pump();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].entries.size(), 20u);  // 16, then the three hit entries after a separator
    const POINT screen = viewer->ClientToScreen(POINT{40, 30});
    EXPECT_EQ(menus[0].at.x, screen.x);
    EXPECT_EQ(menus[0].at.y, screen.y);
    EXPECT_EQ(menus[0].entries[10].label, "Print All\tCtrl + P");
    EXPECT_FALSE(menus[0].entries[10].grayed);
    // The chosen Select All did what Ctrl+A does, and the viewer kept the focus.
    EXPECT_EQ(SendMessage(viewer, EDM_GETSELLENGTH, 0, 0), length);
    EXPECT_EQ(GetFocus(), viewer);

    // From the keyboard: the context-menu key and Shift+F10.
    choice = 0;
    Key(viewer, VK_APPS);
    EXPECT_EQ(menus.size(), 2u);
    SetKeyStateForTest(VK_SHIFT, true);
    SimulateKey(viewer, VK_F10, true, MK_SHIFT);
    SimulateKey(viewer, VK_F10, false, MK_SHIFT);
    SetKeyStateForTest(VK_SHIFT, false);
    Pump();
    EXPECT_EQ(menus.size(), 3u);
    EXPECT_EQ(menus.back().entries[10].label, "Print selection\tCtrl + P");

    // The menu's print entry asks first, as Ctrl+P does; No prints nothing.
    boxes.clear();
    answer = IDNO;
    choice = IDM_PRINT;
    Key(viewer, VK_APPS);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Are you sure you'd like to print?");
    EXPECT_EQ(boxes[0].caption, app.windowTitle);
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  });
  SetPopupMenuHandler(nullptr);
}

TEST_F(MainWindowTest, CtrlPOnlyInTheViewerAndAJobThatCannotPrintIsReported) {
  Run([&](HWND) {
    ChooseForum(1);
    SelectRow(0);
    HWND viewer = Item(1074);
    // Focus in the search box or the grid: Ctrl+P does nothing.
    boxes.clear();
    Item(1056)->SetFocus();
    Key(Item(1056), 'P', MK_CONTROL);
    Item(1064)->SetFocus();
    Key(Item(1064), 'P', MK_CONTROL);
    EXPECT_TRUE(boxes.empty());

    // In the viewer it asks; "Yes" without a print service (the tests point
    // CUPS at nothing) says so instead of printing nothing in silence.
    viewer->SetFocus();
    answer = IDYES;
    Key(viewer, 'P', MK_CONTROL);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Are you sure you'd like to print?");
    EXPECT_EQ(boxes[1].text, "There is no default printer, so nothing was printed.");
    EXPECT_EQ(boxes[1].caption, app.windowTitle);
    EXPECT_EQ(boxes[1].type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
  });
}

// Under a dark desktop palette every part of the window stays legible: in each
// control some ink stands well apart from the control's own background. The
// viewer keeps its light page, for which the colouring's colours were made.
TEST_F(MainWindowTest, DarkPaletteKeepsEveryPartLegible) {
  UseDarkPaletteForTest(true);
  auto luma = [](std::uint32_t argb) {
    return (299 * ((argb >> 16) & 255) + 587 * ((argb >> 8) & 255) + 114 * (argb & 255)) / 1000;
  };
  // The spread between the most common colour and the farthest pixel.
  auto contrast = [&](const Image& img) {
    std::map<std::uint32_t, int> count;
    for (int y = 0; y < img.Height(); ++y)
      for (int x = 0; x < img.Width(); ++x) ++count[img.Pixel(x, y) & 0xFFFFFF];
    std::uint32_t back = 0;
    int most = 0;
    for (const auto& [c, n] : count)
      if (n > most) most = n, back = c;
    int spread = 0;
    for (const auto& [c, n] : count)
      spread = std::max(spread, std::abs(static_cast<int>(luma(c)) - static_cast<int>(luma(back))));
    return std::make_pair(luma(back), spread);
  };
  Run([&](HWND) {
    ChooseForum(1);
    SelectRow(0);
    Shot("dark-palette");
    for (int id : {1044, 1064, 1074, 300}) {
      HWND w = Item(id);
      ASSERT_NE(w, nullptr) << id;
      const auto [back, spread] = contrast(w->Grab(true));
      EXPECT_GE(spread, 100) << "control " << id << " on background luma " << back;
    }
    EXPECT_GE(contrast(Item(1074)->Grab()).first, 200u) << "the viewer keeps a light page";
    EXPECT_GE(contrast(Item(1064)->Grab()).first, 200u) << "the grid keeps a light page";
  });
  UseDarkPaletteForTest(false);
}
