// `mirt --import` in the window: the mail goes into the next free forum with
// the progress dialog up, and that forum is listed; Cancel leaves the archive
// folder exactly as it was; a failure is said in a box naming the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "app/startup.h"
#include "controls/progress_bar.h"
#include "controls/topic_grid.h"
#include "platform/application.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/std_controls.h"
#include "platform/test_input.h"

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

// Every file of a folder with its content.
std::map<std::string, std::string> Contents(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    out[e.path().filename().string()] = e.is_regular_file() ? testsupport::ReadAll(e.path()) : "<folder>";
  return out;
}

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
  // The worker waits at its tenth message until the dialog has been seen.
  std::atomic<bool> seen{false};
  options.importMessageRead = [&](uint64_t m) {
    if (m != 10) return;
    for (int i = 0; i < 10000 && !seen; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  std::string caption, info, barClass;
  bool dialogUp = false, mainDisabled = false;
  options.importTick = [&](HWND d) {
    if (seen) return;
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
  std::atomic<bool> pressed{false};
  options.importMessageRead = [&](uint64_t m) {
    if (m != 5) return;
    for (int i = 0; i < 10000 && !pressed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  std::string infoAfter;
  bool cancelDisabled = false;
  options.importTick = [&](HWND d) {
    if (pressed) return;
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

}  // namespace
