// `mirt --import` in the window: the mail goes into the next free forum with
// the progress dialog up, and that forum is listed; Cancel leaves the archive
// folder exactly as it was; a failure is said in a box naming the file. The
// import is the real mirt-import beside the tests, run as a child.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/startup.h"
#include "archive/forum_reservation.h"
#include "controls/progress_bar.h"
#include "controls/topic_grid.h"
#include "platform/application.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/std_controls.h"
#include "platform/test_input.h"

#include "import_child.h"
#include "main_window_harness.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

std::string Mail(int i, const std::string& subject, const std::string& extra = "") {
  return "From x@example.org Tue Mar  5 15:45:10 2002\nFrom: Writer " + std::to_string(i) +
         " <x@example.org>\nSubject: " + subject + "\nDate: " + std::to_string(1 + i % 28) +
         " Mar 2002 15:45:10 +0000\nMessage-ID: <" + std::to_string(i) + "@x>\n" + extra + "\nText " +
         std::to_string(i) + ".\n\n";
}

using importchild::Contents;

// While it lives, the window's mirt-import stops itself after creating its
// first temporary file (tests/app/stop_at_create.cpp).
class StopChildAtFirstTemporary {
 public:
  StopChildAtFirstTemporary() {
    for (const std::string& entry : importchild::StopAtStaged(1)) {
      const size_t eq = entry.find('=');
      ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
  }
  ~StopChildAtFirstTemporary() {
    for (const char* name : {"LD_PRELOAD", "MIRT_TEST_STOP_AT", "MIRT_TEST_STOP_COUNT"}) ::unsetenv(name);
  }
};

class ImportWindowTest : public MainWindowHarness {
 protected:
  void SetUp() override {
    dir = testsupport::MakeTestFolder("mirt-import-window");
    mail = testsupport::MakeTestFolder("mirt-import-mail");
    // Forum 1 is taken: the import goes to forum 2.
    testsupport::WriteAll(dir / "FORUM1.IDX", "Kept\tme\tMarch 05, 2002 03:45 PM\t0\t1\t10\n");
    testsupport::WriteAll(dir / "FORUM1.DAT", "Topic: x\n\n");
    std::string mbox;
    for (int i = 0; i < 40; ++i) mbox += Mail(i, "Thread " + std::to_string(i));
    mbox += Mail(40, "Re: Thread 3", "In-Reply-To: <3@x>\n");
    testsupport::WriteAll(mail / "list.mbox", mbox);
    SetMessageBoxHandler([this](const MessageBoxCall& c) {
      boxes.push_back(c);
      return IDOK;
    });
    app = mirt::MakeAppState(dir.string());
  }
  void TearDown() override {
    SetMessageBoxHandler(nullptr);
    fs::remove_all(dir);
    fs::remove_all(mail);
  }
  // Asks the running window to import sources, as a later copy does.
  void Import(HWND w, const std::vector<std::string>& sources) {
    app.pendingImports.push_back(sources);
    SendMessage(w, mirt::kMainImportRequested, 0, 0);
    Pump();
  }

  fs::path dir, mail;
  std::vector<MessageBoxCall> boxes;
};

TEST_F(ImportWindowTest, TheMailGoesIntoTheNextFreeForumWhichIsThenListed) {
  mirt::MainWindowOptions options;
  // The dialog as it is once the child has said which forum it writes (the
  // last tick, after the child's end, at the latest), and as it is last.
  bool seen = false;
  std::string lastRead;
  int lastBar = -1;
  std::string caption, info, barClass;
  bool dialogUp = false, mainDisabled = false;
  options.importTick = [&](HWND d) {
    lastRead = d->GetDlgItem(3142) ? d->GetDlgItem(3142)->Text() : "";
    lastBar = static_cast<int>(SendMessage(d->GetDlgItem(3141), mirt::P3DM_GETPOS, 0, 0));
    if (seen || d->GetDlgItem(3140)->Text().rfind("Importing into forum", 0) != 0) return;
    dialogUp = d->IsVisible();
    mainDisabled = !main->IsEnabled();
    caption = d->Text();
    info = d->GetDlgItem(3140) ? d->GetDlgItem(3140)->Text() : "";
    barClass = d->GetDlgItem(3141) ? d->GetDlgItem(3141)->ClassName() : "";
    Shot(d, "import-dialog");
    seen = true;
  };
  const auto before1 = testsupport::ReadAll(dir / "FORUM1.IDX");
  RunWindow(
      [&](HWND w) {
        Import(w, {(mail / "list.mbox").string()});
        EXPECT_TRUE(boxes.empty()) << boxes.front().text;
        EXPECT_TRUE(dialogUp);
        EXPECT_TRUE(mainDisabled);  // modal while it runs
        EXPECT_EQ(caption, "Import mail");
        EXPECT_EQ(info, "Importing into forum 2: list.mbox");
        EXPECT_EQ(barClass, mirt::kProgressBarClass);
        // The child's last progress record, shown.
        EXPECT_EQ(lastRead, "Read: 41 message(s).");
        EXPECT_EQ(lastBar, 100);
        // Forum 2 is listed and selected, under the mailbox's name.
        HWND list = Item(1044);
        EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 1);
        EXPECT_EQ(ListBoxText(list, 1), "list.mbox");
        ASSERT_EQ(app.topicList.size(), 40u);
        HWND grid = Item(1064);
        ASSERT_EQ(mirt::GridRowCount(grid), 40);
        std::vector<std::string> subjects;
        for (int r = 0; r < 40; ++r) subjects.push_back(mirt::GridCellText(grid, r, mirt::GridColumn::kTopic));
        EXPECT_NE(std::find(subjects.begin(), subjects.end(), "Thread 3"), subjects.end());
        EXPECT_NE(std::find(subjects.begin(), subjects.end(), "Thread 39"), subjects.end());
        EXPECT_EQ(Item(11)->Text(), "40 &Topic(s)");
      },
      options);
  EXPECT_TRUE(fs::exists(dir / "FORUM2.IDX"));
  EXPECT_EQ(testsupport::ReadAll(dir / "FORUM1.IDX"), before1);
  EXPECT_NE(testsupport::ReadAll(dir / "FORUMNAMES.TXT").find("2=list.mbox"), std::string::npos);
}

TEST_F(ImportWindowTest, CancelLeavesTheArchiveFolderAsItWas) {
  const auto before = Contents(dir);
  mirt::MainWindowOptions options;
  // The child holds still once it is writing the new forum; Cancel then.
  const StopChildAtFirstTemporary stop;
  bool pressed = false;
  std::vector<std::string> temporaries;
  std::string infoAfter;
  bool cancelDisabled = false;
  options.importTick = [&](HWND d) {
    if (pressed) return;
    const pid_t child = importchild::ImportChild();
    ASSERT_GT(child, 0);
    if (!importchild::WaitUntilStopped(child)) return;
    temporaries = importchild::Temporaries(dir);
    HWND cancel = d->GetDlgItem(IDCANCEL);
    ASSERT_NE(cancel, nullptr);
    const RECT r = cancel->ClientRect();
    SimulateMouse(cancel, MouseAction::Press, r.Width() / 2, r.Height() / 2, MouseButton::Left, MK_LBUTTON);
    SimulateMouse(cancel, MouseAction::Release, r.Width() / 2, r.Height() / 2, MouseButton::Left, 0);
    cancelDisabled = !cancel->IsEnabled();
    infoAfter = d->GetDlgItem(3140)->Text();
    pressed = true;
  };
  RunWindow(
      [&](HWND w) {
        // Forum 1 listed, as a click on it lists it.
        SendMessage(Item(1044), LB_SETCURSEL, 0, 0);
        SimulateMouse(Item(1044), MouseAction::Release, 60, 5, MouseButton::Left, 0);
        Pump();
        ASSERT_EQ(app.topicList.size(), 1u);
        Import(w, {(mail / "list.mbox").string()});
        EXPECT_TRUE(pressed);
        EXPECT_EQ(temporaries.size(), 1u);  // pressed while the new forum was being written
        EXPECT_TRUE(cancelDisabled);
        EXPECT_EQ(infoAfter, "Cancelling: the forum stays as it was.");
        EXPECT_TRUE(boxes.empty()) << boxes.front().text;  // nothing went wrong
        EXPECT_EQ(app.topicList.size(), 1u);               // forum 1 still listed
        EXPECT_TRUE(w->IsEnabled());
        EXPECT_EQ(Contents(dir), before);  // no forum 2, no name, no temporary file
      },
      options);
}

// Mail handed over while an import runs waits for it, then goes into the next
// forum; the last one imported is listed.
TEST_F(ImportWindowTest, AnImportAskedForDuringAnotherRunsAfterIt) {
  testsupport::WriteAll(mail / "second.mbox", Mail(100, "Second list"));
  mirt::MainWindowOptions options;
  int ticks = 0;
  options.importTick = [&](HWND) {
    if (++ticks != 1) return;
    app.pendingImports.push_back({(mail / "second.mbox").string()});
    SendMessage(main, mirt::kMainImportRequested, 0, 0);  // as the running copy's activation posts it
  };
  RunWindow(
      [&](HWND w) {
        Import(w, {(mail / "list.mbox").string()});
        EXPECT_TRUE(boxes.empty()) << boxes.front().text;
        EXPECT_TRUE(app.pendingImports.empty());
        EXPECT_EQ(SendMessage(Item(1044), LB_GETCURSEL, 0, 0), 2);
        ASSERT_EQ(app.topicList.size(), 1u);
        EXPECT_EQ(mirt::GridCellText(Item(1064), 0, mirt::GridColumn::kTopic), "Second list");
      },
      options);
  EXPECT_EQ(testsupport::ReadAll(dir / "FORUMNAMES.TXT"), "2=list.mbox\r\n3=second.mbox\r\n");
}

// The same mailbox imported again goes on into its forum, never into a
// second one, and a box says how many messages were new.
TEST_F(ImportWindowTest, TheSameMailboxAgainAddsToItsForumAndSaysWhatWasNew) {
  RunWindow([&](HWND w) {
    Import(w, {(mail / "list.mbox").string()});
    EXPECT_TRUE(boxes.empty()) << boxes.front().text;
    Import(w, {(mail / "list.mbox").string()});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "No new messages: forum 2 (list.mbox) is up to date.");
    EXPECT_EQ(boxes[0].type & MB_ICONINFORMATION, static_cast<UINT>(MB_ICONINFORMATION));
    boxes.clear();
    // Two new messages: a new thread and a reply to an old one.
    testsupport::WriteAll(mail / "list.mbox", testsupport::ReadAll(mail / "list.mbox") + Mail(41, "New thread") +
                                                  Mail(42, "Re: Thread 5", "In-Reply-To: <5@x>\n"));
    Import(w, {(mail / "list.mbox").string()});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "2 new message(s) added to forum 2 (list.mbox).");
    EXPECT_EQ(SendMessage(Item(1044), LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(app.topicList.size(), 41u);
  });
  EXPECT_FALSE(fs::exists(dir / "FORUM3.IDX"));
  EXPECT_EQ(testsupport::ReadAll(dir / "FORUMNAMES.TXT"), "2=list.mbox\r\n");
}

// The forum is named after the mailbox in the archive's code page, whatever
// the locale the importer is started in; a letter the code page lacks is "?",
// and so is a byte of a name that is no UTF-8 which the code page leaves
// undefined.
TEST_F(ImportWindowTest, TheNewForumsNameIsTheMailboxsInTheArchivesCodePage) {
  struct Case {
    std::string file, name;
  };
  const Case cases[] = {
      {"caf\xC3\xA9 \xE2\x82\xAC \xE2\x86\x92.mbox", "caf\xE9 \x80 ?.mbox"},
      {"caf\xE9 \x81 end.mbox", "caf\xE9 ? end.mbox"},
  };
  for (const Case& c : cases) {
    fs::remove(dir / "FORUM2.IDX");
    fs::remove(dir / "FORUM2.DAT");
    fs::remove(dir / "FORUM2.DB");
    fs::remove(dir / "FORUMNAMES.TXT");
    testsupport::WriteAll(mail / c.file, Mail(1, "One"));
    boxes.clear();
    RunWindow([&](HWND w) {
      Import(w, {(mail / c.file).string()});
      EXPECT_TRUE(boxes.empty()) << boxes.front().text;
      EXPECT_EQ(ListBoxText(Item(1044), 1), c.name);
    });
    EXPECT_EQ(testsupport::ReadAll(dir / "FORUMNAMES.TXT"), "2=" + c.name + "\r\n");
  }
}

TEST_F(ImportWindowTest, AFailureIsSaidInABoxNamingTheFileAndTheReason) {
  testsupport::WriteAll(mail / "junk.txt", "no header here\n");
  const auto before = Contents(dir);
  struct Case {
    std::string source;
    std::string text;
  };
  const Case cases[] = {
      {(mail / "missing.mbox").string(), "Cannot import " + (mail / "missing.mbox").string() + ":\r\n" +
                                             (mail / "missing.mbox").string() + ": No such file or directory"},
      {(mail / "junk.txt").string(), "Cannot import " + (mail / "junk.txt").string() + ":\r\n" +
                                         (mail / "junk.txt").string() +
                                         ": neither an mbox (no \"From \" line begins it) nor a mail message (no "
                                         "header field begins it)"},
  };
  RunWindow([&](HWND w) {
    for (const Case& c : cases) {
      boxes.clear();
      Import(w, {c.source});
      ASSERT_EQ(boxes.size(), 1u) << c.source;
      EXPECT_EQ(boxes[0].text, c.text);
      EXPECT_EQ(boxes[0].type & MB_ICONEXCLAMATION, static_cast<UINT>(MB_ICONEXCLAMATION));
      EXPECT_EQ(Contents(dir), before) << c.source;
    }
  });
}

// An import that ends without its result is said as a failure, with the
// child's message or how it ended, and lists no forum: a child killed while
// it writes, a mirt-import that is not there, an import it refuses.
TEST_F(ImportWindowTest, AChildThatDiesOrRefusesIsSaidInABoxNeverAsSuccess) {
  const std::string source = (mail / "list.mbox").string();
  struct Case {
    std::string name;
    std::function<void()> setUp;
    bool kill;                  // SIGKILL once it stops at its first temporary
    std::string importProgram;  // "" for mirt-import beside the tests
    std::string text;
  };
  const std::string missing = (mail / "mirt-import").string();
  const Case cases[] = {
      {"killed", [] {}, true, "", "Cannot import " + source + ":\r\nmirt-import ended by signal 9 (Killed)"},
      {"missing", [] {}, false, missing,
       "Cannot import " + source + ":\r\ncannot start " + missing + ": No such file or directory"},
      {"every forum taken",
       [&] {
         for (int n = 2; n <= 99; ++n)
           if (n != 4) testsupport::WriteAll(dir / ("FORUM" + std::to_string(n) + ".IDX"), "");
       },
       false, "",
       "Cannot import " + source + ":\r\nevery forum number (1 to 3, 5 to 99) is taken in " + dir.string() + "/"},
  };
  for (const Case& c : cases) {
    c.setUp();
    const auto before = Contents(dir);
    boxes.clear();
    mirt::MainWindowOptions options;
    options.importProgram = c.importProgram;
    std::unique_ptr<StopChildAtFirstTemporary> stop;
    if (c.kill) stop = std::make_unique<StopChildAtFirstTemporary>();
    bool killed = false;
    options.importTick = [&](HWND) {
      if (!c.kill || killed) return;
      const pid_t child = importchild::ImportChild();
      if (child > 0 && importchild::WaitUntilStopped(child)) killed = ::kill(child, SIGKILL) == 0;
    };
    RunWindow(
        [&](HWND w) {
          SendMessage(Item(1044), LB_SETCURSEL, 0, 0);
          Import(w, {source});
          ASSERT_EQ(boxes.size(), 1u) << c.name;
          EXPECT_EQ(boxes[0].text, c.text) << c.name;
          EXPECT_EQ(boxes[0].type & MB_ICONEXCLAMATION, static_cast<UINT>(MB_ICONEXCLAMATION)) << c.name;
          EXPECT_EQ(SendMessage(Item(1044), LB_GETCURSEL, 0, 0), 0) << c.name;  // nothing new selected
          EXPECT_TRUE(w->IsEnabled()) << c.name;
          if (!c.kill) {
            EXPECT_EQ(Contents(dir), before) << c.name;
          }
          EXPECT_FALSE(fs::exists(dir / "FORUM2.DAT")) << c.name;  // no forum 2 was committed
        },
        options);
    EXPECT_EQ(killed, c.kill) << c.name;
    // A killed child's files and its reservation are cleared by the next
    // program that opens the folder; the next case starts without them.
    ASSERT_TRUE(mirt::PrepareArchive(dir.string() + "/")) << c.name;
    EXPECT_TRUE(importchild::Temporaries(dir).empty()) << c.name;
    EXPECT_FALSE(fs::exists(dir / "FORUM2.LOCK")) << c.name;
  }
}

}  // namespace
