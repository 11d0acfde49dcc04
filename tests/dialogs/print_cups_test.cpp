// Printing from the real main window through a real CUPS: run by
// print_through_cups.sh, which starts a private print service with a PDF
// printer as its default and names the file that printer writes
// (MIRT_CUPS_OUT). Ctrl+P in the viewer, "Yes", and the PDF is read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "app/main_window.h"
#include "app/settings.h"
#include "app/startup.h"
#include "controls/topic_grid.h"
#include "platform/application.h"
#include "platform/message_box.h"
#include "platform/std_controls.h"
#include "platform/test_input.h"
#include "support/pdf_text.h"
#include "support/test_files.h"
#include "viewer/control/viewer.h"

namespace fs = std::filesystem;
using namespace platform;
using namespace mirt;

namespace {

class CupsPrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* out = std::getenv("MIRT_CUPS_OUT");
    const char* printer = std::getenv("MIRT_CUPS_PRINTER");
    if (!out || !printer) GTEST_SKIP() << "run by print_through_cups.sh, which starts the print service";
    pdf = out;
    queue = printer;
    fs::remove(pdf);
    dir = testsupport::MakeTestFolder("mirt-cupsprint");
    // One topic of a header and 100 numbered lines: two pages of 10-point
    // lines on Letter paper.
    body = "Topic: http://forum.invalid/t/1\n\nSubject: Printing\n";
    for (int i = 1; i <= 100; ++i) body += "Line " + std::to_string(i) + " of the printed topic\n";
    std::ofstream(dir / "FORUM1.IDX", std::ios::binary)
        << "Printing\talice\tMarch 05, 2002 03:45 PM\t0\t1\t" << body.size() << "\n";
    std::ofstream(dir / "FORUM1.DAT", std::ios::binary) << body;
    SetMessageBoxHandler([this](const MessageBoxCall& c) {
      boxes.push_back(c);
      return IDYES;
    });
  }
  void TearDown() override {
    SetMessageBoxHandler(nullptr);
    if (!dir.empty()) fs::remove_all(dir);
  }
  void RunWindow(const std::function<void(HWND)>& script) {
    app = MakeAppState(dir.string());
    ReadSettings(app.settingsPath, app.settings);
    MainWindowOptions options;
    options.started = [&](HWND w) {
      for (int i = 0; i < 5; ++i) DoEvents();
      script(w);
      if (IsWindow(w)) SendMessage(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    };
    RunMainWindow(app, options);
  }
  HWND Item(HWND main, int id) {
    if (HWND h = main->GetDlgItem(id)) return h;
    for (HWND c : main->Children())
      if (HWND h = c->GetDlgItem(id)) return h;
    return nullptr;
  }
  // Shows the topic and puts the focus into the viewer.
  HWND ShowTopic(HWND main) {
    HWND list = Item(main, 1044);
    RECT r;
    SendMessage(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
    SimulateMouse(list, MouseAction::Press, 60, (r.top + r.bottom) / 2, MouseButton::Left, MK_LBUTTON);
    SimulateMouse(list, MouseAction::Release, 60, (r.top + r.bottom) / 2, MouseButton::Left, 0);
    DoEvents();
    HWND grid = Item(main, 1064);
    SendMessage(grid, VLM_SETCURSEL, 0, 1);
    SimulateMouse(grid, MouseAction::Release, 5, 5, MouseButton::Left, 0);
    DoEvents();
    HWND viewer = Item(main, 1074);
    viewer->SetFocus();
    DoEvents();
    return viewer;
  }
  void CtrlP(HWND viewer) {
    SimulateKey(viewer, 'P', true, MK_CONTROL);
    SimulateKey(viewer, 'P', false, MK_CONTROL);
    for (int i = 0; i < 3; ++i) DoEvents();
  }
  // Waits until the service has finished every job; false after a minute.
  static bool JobsDone() {
    for (int i = 0; i < 600; ++i) {
      if (testsupport::CommandOutput("lpstat -o 2>/dev/null").empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  // The page's lines that hold text.
  std::vector<std::string> PageLines(int page) {
    std::vector<std::string> lines = testsupport::PdfPageLines(pdf, page);
    lines.erase(std::remove(lines.begin(), lines.end(), std::string()), lines.end());
    return lines;
  }
  int Pages() { return testsupport::PdfPages(pdf); }

  fs::path dir, pdf;
  std::string queue, body;
  AppState app;
  std::vector<MessageBoxCall> boxes;
};

TEST_F(CupsPrintTest, CtrlPPrintsTheWholeTopicOnTheDefaultPrinter) {
  RunWindow([&](HWND main) {
    HWND viewer = ShowTopic(main);
    ASSERT_NE(SendMessage(viewer, EDM_GETTEXTLENGTH, 0, 0), 0);
    CtrlP(viewer);
  });
  ASSERT_EQ(boxes.size(), 1u) << (boxes.size() > 1 ? boxes[1].text : "");
  EXPECT_EQ(boxes[0].text, "Are you sure you'd like to print?");
  ASSERT_TRUE(JobsDone());
  ASSERT_TRUE(fs::exists(pdf)) << "the printer wrote nothing";
  ASSERT_EQ(Pages(), 2);
  const std::vector<std::string> one = PageLines(1), two = PageLines(2);
  ASSERT_GT(one.size(), 40u);
  EXPECT_EQ(one[0], "Topic: http://forum.invalid/t/1");
  EXPECT_EQ(one[1], "Subject: Printing");
  // Page two goes on where page one stopped; the last line ends the job.
  const std::string lastOfOne = one.back();
  ASSERT_EQ(lastOfOne.rfind("Line ", 0), 0u) << lastOfOne;
  const int n = std::stoi(lastOfOne.substr(5));
  ASSERT_FALSE(two.empty());
  EXPECT_EQ(two.front(), "Line " + std::to_string(n + 1) + " of the printed topic");
  EXPECT_EQ(two.back(), "Line 100 of the printed topic");
}

TEST_F(CupsPrintTest, ASelectionPrintsAloneAndARefusedJobIsReported) {
  RunWindow([&](HWND main) {
    HWND viewer = ShowTopic(main);
    // "Subject: Printing" and nothing else.
    SendMessage(viewer, EDM_SETSELSTARTLINE, 2, 0);
    SendMessage(viewer, EDM_SETSELSTARTCOL, 0, 0);
    SendMessage(viewer, EDM_SETSELENDLINE, 2, 0);
    SendMessage(viewer, EDM_SETSELENDCOL, 17, 0);
    ASSERT_EQ(SendMessage(viewer, EDM_GETSELLENGTH, 0, 0), 17);
    CtrlP(viewer);
    ASSERT_EQ(boxes.size(), 1u) << (boxes.size() > 1 ? boxes[1].text : "");
    ASSERT_TRUE(JobsDone());
    ASSERT_EQ(Pages(), 1);
    EXPECT_EQ(PageLines(1), (std::vector<std::string>{"Subject: Printing"}));

    // A printer that refuses jobs: the user hears of it.
    testsupport::CommandOutput("cupsreject '" + queue + "' 2>&1");
    boxes.clear();
    CtrlP(viewer);
    testsupport::CommandOutput("cupsaccept '" + queue + "' 2>&1");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text.rfind("The printer \"" + queue + "\" did not print the text:\r\n", 0), 0u) << boxes[1].text;
    EXPECT_EQ(boxes[1].type, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
  });
}

}  // namespace
