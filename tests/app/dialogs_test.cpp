// The configuration and information dialogs, Ctrl+L and F1, driven through
// the real main window offscreen: their controls, texts, tooltips, keyboard
// order, what OK and Cancel do to the viewer and mirt.ini, and what would be
// started to open an address or a help file (recorded, never started).
#include <gtest/gtest.h>

#include <QAccessible>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "app/main_window.h"
#include "app/settings.h"
#include "app/startup.h"
#include "controls/rr_button.h"
#include "controls/topic_grid.h"
#include "dialogs/config_dialog.h"
#include "dialogs/info_dialog.h"
#include "dialogs/program_links.h"
#include "platform/accessible.h"
#include "platform/application.h"
#include "platform/dialog.h"
#include "platform/document_view.h"
#include "platform/launcher.h"
#include "platform/resources.h"
#include "platform/message_box.h"
#include "platform/std_controls.h"
#include "platform/surface.h"
#include "platform/test_input.h"
#include "platform/user_registry.h"
#include "platform/window_host.h"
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

// A message number private to DialogScript, posted to its runner window.
constexpr UINT kRunInDialog = WM_USER + 77;

// Runs a script from inside the modal run of the next dialog that opens.
class DialogScript {
 public:
  // The runner is a hidden 1x1 popup whose window procedure hands kRunInDialog to Step on the
  // DialogScript stored in its user data. Posted messages are delivered by whatever loop is
  // pumping, including a dialog's modal loop, so the script runs while the dialog is up.
  DialogScript() {
    RegisterWindowClass("MIRTTESTDIALOGSCRIPT", [](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
      if (msg == kRunInDialog) {
        auto* self = static_cast<DialogScript*>(w->UserData());
        self->Step(static_cast<int>(wp));
        return 0;
      }
      return DefWindowProc(w, msg, wp, lp);
    });
    runner_ = CreateWindowEx(0, "MIRTTESTDIALOGSCRIPT", "", WS_POPUP, 0, 0, 1, 1, nullptr, 0);
    runner_->SetUserData(this);
  }
  // The runner may already be gone, so it is destroyed only if it still exists.
  ~DialogScript() {
    if (IsWindow(runner_)) runner_->Destroy();
  }
  // find names the dialog once it is up (nullptr while it is not).
  void Next(std::function<HWND()> find, std::function<void(HWND)> script) {
    find_ = std::move(find);
    script_ = std::move(script);
    // The message is posted, not sent. It is handled only once the click that opens the dialog
    // starts a message loop.
    PostMessage(runner_, kRunInDialog, 0, 0);
  }
  // Set once a script has run. The callers check it and then reset it.
  bool ran = false;

 private:
  // Step polls until find names a visible dialog. Each miss reposts with round + 1. After round
  // 200 it stops, leaving ran false for the caller's check to catch.
  void Step(int round) {
    HWND dlg = find_ ? find_() : nullptr;
    if (!dlg || !dlg->IsVisible()) {
      if (round < 200) PostMessage(runner_, kRunInDialog, round + 1, 0);
      return;
    }
    // A few event passes let the dialog finish showing and set its first focus before the script
    // looks at it.
    for (int i = 0; i < 3; ++i) DoEvents();
    ran = true;
    // The script is moved out and script_ cleared before the call, so a Next made from inside the
    // script keeps its own script.
    auto script = std::move(script_);
    script_ = nullptr;
    script(dlg);
    // A script that leaves the dialog open must not leave the test hanging.
    if (IsWindow(dlg)) SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
  }
  HWND runner_ = nullptr;
  // find_ names the awaited dialog; script_ is run once on it.
  std::function<HWND()> find_;
  std::function<void(HWND)> script_;
};

// WM_GETFONT returns a Font pointer cast to an LRESULT; a viewer without a font gives an empty
// name.
std::string ViewerFace(HWND v) {
  const auto* f = reinterpret_cast<const Font*>(SendMessage(v, WM_GETFONT, 0, 0));
  return f ? f->Face() : std::string();
}

// The dialog that holds the focus (the configuration dialog gives it to
// Cancel when it opens).
HWND FocusedDialog() {
  // Returns nullptr unless the focused control's parent is a standard dialog ("#32770") titled
  // "Configure...", so Step keeps waiting.
  HWND f = GetFocus();
  HWND d = f ? f->Parent() : nullptr;
  return d && d->ClassName() == "#32770" && d->Text() == "Configure..." ? d : nullptr;
}

// The main window runs offscreen over a fresh folder. Message boxes and launches are recorded
// instead of shown or started, so each test can check what would have happened.
class DialogsTest : public MainWindowHarness {
 protected:
  void SetUp() override {
    dir = MakeTestFolder("mirt-dialogs");
    // text1 has a 300-byte word so that wrapping adds lines. text2 has the line the F1 test
    // selects words from.
    const std::string text1 = "Topic: http://forum.invalid/t/7\n\nSubject: Wrap me\n\n" + std::string(300, 'w') +
                              " end of a long line.\n'FOLLOW-UP\nA reply.\n";
    const std::string text2 = "Topic: http://forum.invalid/t/8\n\nSubject: Short\n\nPRINT %WM_USER% here\n";
    WriteAll(dir / "FORUM1.DAT", text1 + text2);
    // Each index row is tab-separated. After subject, author and date come an index, a 1-based
    // start position in the store and a length. The first topic starts at 1; the second starts at
    // text1.size() + 1, directly after the first.
    WriteAll(dir / "FORUM1.IDX", "Wrap me\talice\tMarch 05, 2002 03:45 PM\t0\t1\t" + std::to_string(text1.size()) +
                                     "\nShort\tbob\tMarch 06, 2002 03:45 PM\t1\t" + std::to_string(text1.size() + 1) +
                                     "\t" + std::to_string(text2.size()) + "\n");
    // Each box is recorded, onBox may inspect the program while it is open, and IDOK is answered
    // at once, so no box waits for a user.
    SetMessageBoxHandler([this](const MessageBoxCall& c) {
      boxes.push_back(c);
      if (onBox) onBox(c);
      return IDOK;
    });
    // Each command line that would be started is recorded, and launchSucceeds decides what the
    // launcher reports back.
    SetLaunchRecorderForTest([this](const std::vector<std::string>& argv) {
      launched.push_back(argv);
      return launchSucceeds;
    });
  }
  // Tooltips are switched back on because a test may leave them off for the whole process.
  void TearDown() override {
    SetMessageBoxHandler(nullptr);
    SetLaunchRecorderForTest(nullptr);
    SetToolTipsActive(true);
    fs::remove_all(dir);
  }

  // mirt.ini is read before appHook, so a hook can override what was stored. Everything is in
  // place before RunWindow builds the window.
  void Run(const std::function<void(HWND)>& script) {
    app = mirt::MakeAppState(dir.string());
    mirt::ReadSettings(app.settingsPath, app.settings);
    appHook(app);
    RunWindow(script);
  }
  // A press and release at the centre of the client area count as a click inside the control.
  void Click(HWND w) {
    const RECT r = w->ClientRect();
    SimulateMouse(w, MouseAction::Press, r.right / 2, r.bottom / 2, MouseButton::Left, MK_LBUTTON);
    SimulateMouse(w, MouseAction::Release, r.right / 2, r.bottom / 2, MouseButton::Left, 0);
    Pump();
  }
  // Key presses and releases a key with the given modifier flags, then pumps so its handlers run.
  void Key(HWND w, int vk, WPARAM mk = 0) {
    SimulateKey(w, vk, true, mk);
    SimulateKey(w, vk, false, mk);
    Pump();
  }
  // The first entry of list 1044 is selected and a mouse release delivered on it. The release is
  // what loads the grid. Then row of grid 1064 is selected and released on, which shows that topic
  // in the viewer.
  void ShowTopic(int row) {
    const RECT r = Item(1044)->ClientRect();
    (void)r;
    SendMessage(Item(1044), LB_SETCURSEL, 0, 0);
    SimulateMouse(Item(1044), MouseAction::Release, 60, 5, MouseButton::Left, 0);
    Pump();
    HWND grid = Item(1064);
    SendMessage(grid, VLM_SETCURSEL, static_cast<WPARAM>(row), 1);
    SimulateMouse(grid, MouseAction::Release, 5, 5, MouseButton::Left, 0);
    Pump();
  }
  HWND Viewer() const { return Item(1074); }
  // Opens the configuration dialog with the Cfg button and runs script in it.
  void InConfigDialog(const std::function<void(HWND)>& script) {
    dialogs.Next(FocusedDialog, script);
    Click(Item(1037));
    EXPECT_TRUE(dialogs.ran);
    dialogs.ran = false;
  }
  // The same for the information dialog, opened with button 1036 and found by InfoDialogWindow.
  void InInfoDialog(const std::function<void(HWND)>& script) {
    dialogs.Next(InfoDialogWindow, script);
    Click(Item(1036));
    EXPECT_TRUE(dialogs.ran);
    dialogs.ran = false;
  }
  static std::vector<std::string> Items(HWND combo) {
    std::vector<std::string> out;
    for (int i = 0; i < SendMessage(combo, CB_GETCOUNT, 0, 0); ++i) out.push_back(ComboBoxText(combo, i));
    return out;
  }
  static std::string Selected(HWND combo) {
    return ComboBoxText(combo, static_cast<int>(SendMessage(combo, CB_GETCURSEL, 0, 0)));
  }
  // CB_SELECTSTRING with -1 searches the whole list. A selection set by message does not tell the
  // dialog, so the CBN_SELENDOK that a user's choice would send is sent on its behalf.
  static void Choose(HWND dlg, int id, const std::string& text) {
    HWND combo = dlg->GetDlgItem(id);
    SendMessage(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    SendMessage(dlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELENDOK), HandleToParam(combo));
  }
  // BM_SETCHECK changes only the box's state, with no click. The dialog sees the change only when
  // OK reads the boxes.
  static void SetCheck(HWND dlg, int id, bool on) {
    SendMessage(dlg->GetDlgItem(id), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
  }

  fs::path dir;
  DialogScript dialogs;
  std::vector<MessageBoxCall> boxes;
  // Called from inside the message box handler, while the box would be open.
  std::function<void(const MessageBoxCall&)> onBox;
  std::vector<std::vector<std::string>> launched;
  // Launches report success unless a test sets this to false.
  bool launchSucceeds = true;
  // Defaults to doing nothing, so tests that need no change to the app state leave it alone.
  std::function<void(mirt::AppState&)> appHook = [](mirt::AppState&) {};
};

TEST_F(DialogsTest, ConfigDialogControlsTextsTooltipsAndKeyboardOrder) {
  Run([&](HWND) {
    InConfigDialog([&](HWND dlg) {
      EXPECT_EQ(dlg->Text(), "Configure...");
      // 811 and 813 are the two group boxes. Several labels end in a space, which is part of the
      // expected text.
      const std::pair<int, const char*> texts[] = {{811, "Editor"},
                                                   {IDC_CFG_GRIDLINES, "Show Grid-lines  (Ctrl+G) "},
                                                   {IDC_CFG_WORDWRAP, "Wordwrap  (Ctrl+W) "},
                                                   {813, "General"},
                                                   {IDC_CFG_PING, "Ping when search is done "},
                                                   {IDC_CFG_TOOLTIPS, "Show tooltips "},
                                                   {IDOK, "&Ok"},
                                                   {IDCANCEL, "&Cancel"}};
      for (const auto& [id, text] : texts) {
        ASSERT_NE(dlg->GetDlgItem(id), nullptr) << id;
        EXPECT_EQ(dlg->GetDlgItem(id)->Text(), text) << id;
      }
      // Focus starts on Cancel; the first run has tooltips and ping on.
      EXPECT_EQ(GetFocus(), dlg->GetDlgItem(IDCANCEL));
      EXPECT_EQ(SendMessage(dlg->GetDlgItem(IDC_CFG_TOOLTIPS), BM_GETCHECK, 0, 0), BST_CHECKED);
      EXPECT_EQ(SendMessage(dlg->GetDlgItem(IDC_CFG_PING), BM_GETCHECK, 0, 0), BST_CHECKED);
      EXPECT_EQ(SendMessage(dlg->GetDlgItem(IDC_CFG_WORDWRAP), BM_GETCHECK, 0, 0), BST_UNCHECKED);

      // Fixed-pitch faces only, sorted, the default face chosen.
      HWND fonts = dlg->GetDlgItem(IDC_CFG_FONT);
      // The faces must be sorted without regard to case, and each must be fixed-pitch by its font
      // metrics. One expected monospaced face must be present and the proportional faces absent.
      const std::vector<std::string> faces = Items(fonts);
      EXPECT_EQ(Selected(fonts), "Courier New");
      EXPECT_TRUE(std::is_sorted(faces.begin(), faces.end(), [](const std::string& a, const std::string& b) {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
      }));
      for (const std::string& face : faces)
        EXPECT_TRUE(MakeEditorFont(face, 10, FW_DONTCARE, false, false).Metrics().fixedPitch) << face;
      EXPECT_NE(std::find(faces.begin(), faces.end(), "DejaVu Sans Mono"), faces.end());
      for (const char* proportional : {"DejaVu Sans", "Liberation Sans", "Liberation Serif"})
        EXPECT_EQ(std::find(faces.begin(), faces.end(), proportional), faces.end()) << proportional;
      HWND sizes = dlg->GetDlgItem(IDC_CFG_SIZE);
      // Sizes below 10 carry a leading space, and the default size is " 9".
      EXPECT_EQ(Items(sizes), (std::vector<std::string>{" 8", " 9", "10", "11", "12", "14", "16", "18", "20", "22",
                                                        "24", "26", "28", "32", "36"}));
      EXPECT_EQ(Selected(sizes), " 9");

      // Its own tooltips, on while the setting is on.
      const std::pair<int, const char*> tips[] = {{IDC_CFG_FONT, " Select fixed width editor font.. "},
                                                  {IDC_CFG_SIZE, " Select editor font size.. "},
                                                  {IDOK, " Apply/save changes and close dialog "},
                                                  {IDCANCEL, " Ignore changes and close dialog "}};
      for (const auto& [id, text] : tips) {
        EXPECT_EQ(GetToolTipText(dlg->GetDlgItem(id)), text) << id;
        EXPECT_TRUE(ToolTipShows(dlg->GetDlgItem(id))) << id;
      }

      // Tab runs through the controls in the order they were made.
      std::vector<int> order;
      // Eight Tabs from Cancel visit every focusable control in the order it was made. The group
      // boxes are skipped, and the last Tab wraps back to Cancel.
      for (int i = 0; i < 8; ++i) {
        Key(GetFocus(), VK_TAB);
        order.push_back(GetFocus() ? GetFocus()->Id() : 0);
      }
      EXPECT_EQ(order, (std::vector<int>{IDC_CFG_GRIDLINES, IDC_CFG_WORDWRAP, IDC_CFG_FONT, IDC_CFG_SIZE, IDC_CFG_PING,
                                         IDC_CFG_TOOLTIPS, IDOK, IDCANCEL}));
      Shot(dlg, "config-dialog");
    });
    // Closing gives the focus back to the search box.
    EXPECT_EQ(GetFocus(), Item(1056));
  });
}

// What a screen reader reads of both dialogs through Qt's accessibility API:
// each control's role, name, states and actions; the information dialog's
// link labels read as links whose press opens their address.
TEST_F(DialogsTest, ScreenReadersReadBothDialogsTheirControlsAndLinks) {
  // What a screen reader must get for one control: action is the comma-joined action names, with
  // setFocus left out, or "" when there are none.
  struct Row {
    int id;
    QAccessible::Role role;
    std::string name;
    bool focusable;
    std::string action;  // "" for none
  };
  const std::string press = QAccessibleActionInterface::pressAction().toStdString();
  const std::string toggle = QAccessibleActionInterface::toggleAction().toStdString();
  // The dialog must read as a Dialog named by its title. Each control must have the dialog as its
  // direct accessible parent, with the expected role, name, focusability and actions.
  auto check = [&](HWND dlg, const std::string& title, const std::vector<Row>& rows) {
    QAccessibleInterface* d = QAccessible::queryAccessibleInterface(dlg->host());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->role(), QAccessible::Dialog);
    EXPECT_EQ(d->text(QAccessible::Name).toStdString(), title);
    for (const Row& r : rows) {
      SCOPED_TRACE(r.name);
      HWND c = dlg->GetDlgItem(r.id);
      ASSERT_NE(c, nullptr);
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c->host());
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(a->role(), r.role);
      EXPECT_EQ(a->text(QAccessible::Name).toStdString(), r.name);
      EXPECT_EQ(a->state().focusable, r.focusable);
      EXPECT_EQ(a->parent(), d);
      QStringList actions = a->actionInterface() ? a->actionInterface()->actionNames() : QStringList();
      // setFocus is dropped because it may be offered by any focusable control, while each row
      // lists only the control's own actions.
      actions.removeAll(QAccessibleActionInterface::setFocusAction());
      EXPECT_EQ(actions.join(",").toStdString(), r.action);
    }
  };
  Run([&](HWND) {
    InConfigDialog([&](HWND dlg) {
      // Accessible names drop the labels' trailing spaces and the & mnemonic markers, so "&Ok"
      // reads "Ok" and "Show tooltips " reads "Show tooltips". The combo boxes and group boxes
      // offer no action.
      check(dlg, "Configure...",
            {{811, QAccessible::Grouping, "Editor", false, ""},
             {IDC_CFG_GRIDLINES, QAccessible::CheckBox, "Show Grid-lines  (Ctrl+G)", true, toggle},
             {IDC_CFG_WORDWRAP, QAccessible::CheckBox, "Wordwrap  (Ctrl+W)", true, toggle},
             {IDC_CFG_FONT, QAccessible::ComboBox, "", true, ""},
             {IDC_CFG_SIZE, QAccessible::ComboBox, "", true, ""},
             {813, QAccessible::Grouping, "General", false, ""},
             {IDC_CFG_PING, QAccessible::CheckBox, "Ping when search is done", true, toggle},
             {IDC_CFG_TOOLTIPS, QAccessible::CheckBox, "Show tooltips", true, toggle},
             {IDOK, QAccessible::PushButton, "Ok", true, press},
             {IDCANCEL, QAccessible::PushButton, "Cancel", true, press}});
      // OK is announced as the default button, and its description is its tooltip without the
      // surrounding spaces.
      QAccessibleInterface* ok = QAccessible::queryAccessibleInterface(dlg->GetDlgItem(IDOK)->host());
      EXPECT_TRUE(ok->state().defaultButton);
      EXPECT_EQ(ok->text(QAccessible::Description).toStdString(), "Apply/save changes and close dialog");
    });
    InInfoDialog([&](HWND dlg) {
      // The header's leading spaces are gone from its name. The credits are read as
      // AccNameFromText makes them from kCredits.
      check(dlg, "Information",
            {{IDC_INFO_HEADER, QAccessible::StaticText, "MIRT v09.06.10", false, ""},
             {IDC_INFO_CREDITS, QAccessible::StaticText, AccNameFromText(kCredits), false, ""},
             {IDC_INFO_FORUMLINK, QAccessible::Link, "Click to visit Dusmere's online Forums...", true, press},
             {IDC_INFO_WEBLINK, QAccessible::Link, "Click to visit my Dusmere webpage...", true, press},
             {IDC_INFO_DONATE, QAccessible::PushButton, "For donations...", true, press},
             {IDCANCEL, QAccessible::PushButton, "Close", true, press}});
      // A link's press opens its address the way a click does.
      for (int id : {IDC_INFO_FORUMLINK, IDC_INFO_WEBLINK}) {
        QAccessibleInterface* link = QAccessible::queryAccessibleInterface(dlg->GetDlgItem(id)->host());
        link->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        Pump();
      }
      // Each press records one launch whose last argument is the address: the forums first, then
      // the program page.
      ASSERT_EQ(launched.size(), 2u);
      EXPECT_EQ(launched[0].back(), kForumsAddress);
      EXPECT_EQ(launched[1].back(), kProgramPageAddress);
    });
  });
}

// The font list offers each installed fixed face once by its own name: no
// generic name standing for another face, no second entry per foundry.
// The program's default face is offered by its name when only its metric
// twin is installed.
TEST_F(DialogsTest, FontListOffersEachFaceOnceByItsOwnName) {
  // Case is folded before the set insert, so a face listed twice in different case fails. A " ["
  // suffix would mark a foundry entry. Each face except the default must resolve to itself when
  // drawn, judged by the resolved name before any " [foundry]".
  Run([&](HWND) {
    InConfigDialog([&](HWND dlg) {
      const std::vector<std::string> faces = Items(dlg->GetDlgItem(IDC_CFG_FONT));
      ASSERT_FALSE(faces.empty());
      EXPECT_NE(std::find(faces.begin(), faces.end(), "Courier New"), faces.end());
      std::set<std::string> folded;
      for (const std::string& face : faces) {
        std::string f = face;
        for (char& c : f) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(folded.insert(f).second) << "twice: " << face;
        EXPECT_EQ(face.find(" ["), std::string::npos) << face;
        if (face != "Courier New") {
          // The face that is drawn, whichever foundry's it is.
          const std::string drawn = MakeEditorFont(face, 10, FW_DONTCARE, false, false).ResolvedFace();
          EXPECT_EQ(drawn.substr(0, drawn.find(" [")), face) << "an alias: " << face;
        }
      }
      for (const char* generic : {"Monospace", "Mono", "Sans Serif", "Serif"})
        EXPECT_EQ(std::find(faces.begin(), faces.end(), generic), faces.end()) << generic;
    });
  });
}

TEST_F(DialogsTest, ChoosingAFaceRefillsTheSizesAndKeepsTheSizeWhenOffered) {
  // 13 is not in the size list, so the dialog must fall back to its first size.
  appHook = [](mirt::AppState& a) { a.settings.fontSize = 13; };
  Run([&](HWND) {
    InConfigDialog([&](HWND dlg) {
      HWND sizes = dlg->GetDlgItem(IDC_CFG_SIZE);
      // A size the face does not offer selects the first one.
      EXPECT_EQ(Selected(sizes), " 8");
      // 14 is chosen by hand before the face changes. It is not kept, since the sizes are refilled
      // from the stored 13.
      SendMessage(sizes, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("14"));
      Choose(dlg, IDC_CFG_FONT, "DejaVu Sans Mono");
      EXPECT_EQ(Selected(dlg->GetDlgItem(IDC_CFG_FONT)), "DejaVu Sans Mono");
      EXPECT_EQ(Items(sizes).size(), 15u);
      // Refilled from the setting (13), which the new face does not offer either.
      EXPECT_EQ(Selected(sizes), " 8");
    });
  });
}

TEST_F(DialogsTest, ConfigOkAppliesToTheViewerAndMainWindowAndWritesTheSettings) {
  Run([&](HWND) {
    ShowTopic(0);
    HWND v = Viewer();
    // The unwrapped line count is the baseline. After wrapping is turned on, the 300-byte word
    // must add lines.
    const LRESULT linesUnwrapped = SendMessage(v, EDM_GETLINECOUNT, 0, 0);
    // Only the ping box: the typed change survives (no reload).
    v->SetFocus();
    // A typed 'x' marks the viewer modified. A later reload clears that mark, so the mark shows
    // whether OK reloaded the topic.
    SendMessage(v, WM_CHAR, 'x', 1);
    ASSERT_NE(SendMessage(v, EDM_GETMODIFY, 0, 0), 0);
    InConfigDialog([&](HWND dlg) {
      SetCheck(dlg, IDC_CFG_PING, false);
      Click(dlg->GetDlgItem(IDOK));
    });
    // Turning off only the ping must not reload the viewer. The typed change stays, while the
    // setting and mirt.ini already hold Ping=0.
    EXPECT_NE(SendMessage(v, EDM_GETMODIFY, 0, 0), 0);
    EXPECT_EQ(app.settings.ping, 0);
    EXPECT_NE(ReadAll(dir / "mirt.ini").find("Ping=0"), std::string::npos);

    InConfigDialog([&](HWND dlg) {
      SetCheck(dlg, IDC_CFG_WORDWRAP, true);
      SetCheck(dlg, IDC_CFG_GRIDLINES, true);
      Choose(dlg, IDC_CFG_FONT, "DejaVu Sans Mono");
      SendMessage(dlg->GetDlgItem(IDC_CFG_SIZE), CB_SELECTSTRING, static_cast<WPARAM>(-1),
                  reinterpret_cast<LPARAM>("12"));
      // OK is pressed with the space key here, to show it works from the keyboard as well as by
      // click.
      Key(dlg->GetDlgItem(IDOK), VK_SPACE);
    });
    // Wrapped, reloaded (the typed change is gone), the main window's box follows.
    EXPECT_EQ(SendMessage(v, EDM_GETWORDWRAP, 0, 0), 1);
    EXPECT_EQ(SendMessage(v, EDM_GETMODIFY, 0, 0), 0);
    EXPECT_GT(SendMessage(v, EDM_GETLINECOUNT, 0, 0), linesUnwrapped);
    EXPECT_EQ(SendMessage(Item(2068), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessage(v, EDM_GETGRIDLINES, 0, 0), 1);
    EXPECT_EQ(ViewerFace(v), "DejaVu Sans Mono");
    // mirt.ini holds every setting after OK, including the Ping=0 from the first round.
    const std::string ini = ReadAll(dir / "mirt.ini");
    for (const char* line :
         {"WordWrap=1", "GridLines=1", "Ping=0", "ToolTips=1", "FontName=DejaVu Sans Mono", "FontSize=12"})
      EXPECT_NE(ini.find(line), std::string::npos) << line << "\n" << ini;
  });
}

TEST_F(DialogsTest, CancelAndTheCloseBoxApplyNothingWhileTheDialogsTooltipSwitchActsAtOnce) {
  Run([&](HWND) {
    ShowTopic(0);
    const std::string iniBefore = ReadAll(dir / "mirt.ini");
    HWND infoButton = Item(1036);
    ASSERT_TRUE(ToolTipShows(infoButton));
    // The same changes are made twice, once ended by Cancel and once by the close box.
    for (bool closeBox : {false, true}) {
      InConfigDialog([&](HWND dlg) {
        SetCheck(dlg, IDC_CFG_WORDWRAP, true);
        SetCheck(dlg, IDC_CFG_GRIDLINES, true);
        SetCheck(dlg, IDC_CFG_PING, false);
        Choose(dlg, IDC_CFG_FONT, "DejaVu Sans Mono");
        // The tooltip box acts at once on the dialog's own tooltips and leaves the main window's
        // alone. The third click leaves it unchecked, so Cancel must also undo a switch the user
        // did see take effect.
        Click(dlg->GetDlgItem(IDC_CFG_TOOLTIPS));
        EXPECT_EQ(SendMessage(dlg->GetDlgItem(IDC_CFG_TOOLTIPS), BM_GETCHECK, 0, 0), BST_UNCHECKED);
        EXPECT_FALSE(ToolTipShows(dlg->GetDlgItem(IDC_CFG_FONT)));
        EXPECT_TRUE(ToolTipShows(infoButton));
        Click(dlg->GetDlgItem(IDC_CFG_TOOLTIPS));
        EXPECT_TRUE(ToolTipShows(dlg->GetDlgItem(IDC_CFG_FONT)));
        Click(dlg->GetDlgItem(IDC_CFG_TOOLTIPS));
        if (closeBox)
          SimulateCloseBox(dlg);
        else
          Click(dlg->GetDlgItem(IDCANCEL));
      });
      // After either way out, nothing is applied: tooltips, viewer, check box, default face and
      // ping are as before, and mirt.ini is unchanged byte for byte.
      EXPECT_TRUE(ToolTipShows(infoButton));
      EXPECT_EQ(SendMessage(Viewer(), EDM_GETWORDWRAP, 0, 0), 0);
      EXPECT_EQ(SendMessage(Viewer(), EDM_GETGRIDLINES, 0, 0), 0);
      EXPECT_EQ(SendMessage(Item(2068), BM_GETCHECK, 0, 0), BST_UNCHECKED);
      EXPECT_EQ(ViewerFace(Viewer()), "Courier New");
      EXPECT_EQ(app.settings.ping, 1);
      EXPECT_EQ(ReadAll(dir / "mirt.ini"), iniBefore);
    }
  });
}

TEST_F(DialogsTest, InfoDialogShowsItsPartsAndTheDocumentFromItsStart) {
  // The information document is loaded from the RTFINFO resource; a missing resource gives an
  // empty document.
  appHook = [](mirt::AppState& a) { a.infoDocument = LoadDataResource("RTFINFO").value_or(""); };
  Run([&](HWND) {
    // The dialog is opened twice. The second opening must again start at the top with nothing
    // selected, after the first one moved and selected.
    for (int opening = 0; opening < 2; ++opening) {
      InInfoDialog([&](HWND dlg) {
        EXPECT_EQ(dlg->Text(), "Information");
        // The header shows eight leading spaces before its text, while its accessible name has
        // none.
        const std::pair<int, std::string> texts[] = {{IDC_INFO_HEADER, "        MIRT v09.06.10"},
                                                     {IDC_INFO_CREDITS, kCredits},
                                                     {IDC_INFO_FORUMLINK, "Click to visit Dusmere's online Forums..."},
                                                     {IDC_INFO_WEBLINK, "Click to visit my Dusmere webpage..."},
                                                     {IDC_INFO_DONATE, "For donations..."},
                                                     {IDCANCEL, "&Close"}};
        for (const auto& [id, text] : texts) {
          ASSERT_NE(dlg->GetDlgItem(id), nullptr) << id;
          EXPECT_EQ(dlg->GetDlgItem(id)->Text(), text) << id;
        }
        HWND doc = dlg->GetDlgItem(IDC_INFO_DOCUMENT);
        ASSERT_NE(doc, nullptr);
        // The document has the focus, at its start, nothing selected, read-only.
        EXPECT_EQ(GetFocus(), doc);
        EXPECT_EQ(SendMessage(doc, EM_GETSEL, 0, 0), MAKELPARAM(0, 0));
        EXPECT_EQ(DocumentScrollPos(doc), 0);
        EXPECT_TRUE(DocumentReadOnly(doc));
        std::vector<std::string> sections;
        // Only the wanted headings are collected, in the order the document gives them. Others are
        // ignored, and a wanted heading that is missing, repeated or out of order fails the
        // comparison.
        for (const std::string& h : DocumentHeadings(doc)) {
          for (const char* want : {"Disclaimer", "Manual", "Helpful Links", "Credits", "Donations", "Finally",
                                   "To-do or Wish List", "History"})
            if (h == want) sections.push_back(h);
        }
        EXPECT_EQ(sections, (std::vector<std::string>{"Disclaimer", "Manual", "Helpful Links", "Credits", "Donations",
                                                      "Finally", "To-do or Wish List", "History"}));
        const std::string plain = DocumentPlainText(doc);
        for (const char* mentioned : {"mirt.ini", "mirt-search", "FORUM1.IDX", "Ctrl+L", "F1", "registry.ini"})
          EXPECT_NE(plain.find(mentioned), std::string::npos) << mentioned;
        // Typing changes nothing.
        Key(doc, 'A');
        EXPECT_EQ(DocumentPlainText(doc), plain);
        if (opening == 0) {
          Shot(dlg, "info-dialog");
          // Moved and selected; the next opening starts afresh.
          SendMessage(doc, platform::EM_SETSEL, 10, 40);
          SetDocumentScrollPos(doc, 200);
          // Coming back to the document puts the caret at its start again
          // but leaves the page where the reader scrolled it.
          dlg->GetDlgItem(IDCANCEL)->SetFocus();
          doc->SetFocus();
          EXPECT_EQ(SendMessage(doc, EM_GETSEL, 0, 0), MAKELPARAM(0, 0));
          EXPECT_EQ(DocumentScrollPos(doc), 200);
        }
        // Tab visits the links, the donation button and Close only.
        std::vector<int> order;
        // Five Tabs from the document visit the two links, the donation button and Close, then
        // wrap to the first link. The document itself is not in the cycle.
        for (int i = 0; i < 5; ++i) {
          Key(GetFocus(), VK_TAB);
          order.push_back(GetFocus() ? GetFocus()->Id() : 0);
        }
        EXPECT_EQ(order, (std::vector<int>{IDC_INFO_FORUMLINK, IDC_INFO_WEBLINK, IDC_INFO_DONATE, IDCANCEL,
                                           IDC_INFO_FORUMLINK}));
        Click(dlg->GetDlgItem(IDCANCEL));
      });
      // Close destroys the dialog, and the focus goes back to search box 1056.
      EXPECT_EQ(InfoDialogWindow(), nullptr);
      EXPECT_EQ(GetFocus(), Item(1056));
    }
  });
}

// Where the pixels of a button differ between two of its looks: the
// bounding box of what one part of it draws.
RECT Difference(const Image& a, const Image& b) {
  // The box starts inverted, so a result with right < 0 means no pixel differs. Only the area the
  // two images share is compared. Pixels differing at (3,4) and (7,2) give left 3, top 2, right 8,
  // bottom 5, with right and bottom exclusive.
  RECT box{a.Width(), a.Height(), -1, -1};
  for (int y = 0; y < std::min(a.Height(), b.Height()); ++y)
    for (int x = 0; x < std::min(a.Width(), b.Width()); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) {
        box.left = std::min(box.left, x);
        box.top = std::min(box.top, y);
        box.right = std::max(box.right, x + 1);
        box.bottom = std::max(box.bottom, y + 1);
      }
  return box;
}

// Nothing in the information dialog is cut or drawn over something else:
// the link labels hold their whole texts beside the donation button, the
// donation text stands beside its picture, and the document never needs
// to scroll sideways.
TEST_F(DialogsTest, InfoDialogTextsAreWholeAndApart) {
  appHook = [](mirt::AppState& a) { a.infoDocument = LoadDataResource("RTFINFO").value_or(""); };
  Run([&](HWND) {
    InInfoDialog([&](HWND dlg) {
      HWND donate = dlg->GetDlgItem(IDC_INFO_DONATE);
      ASSERT_NE(donate, nullptr);
      for (int id : {IDC_INFO_FORUMLINK, IDC_INFO_WEBLINK}) {
        HWND link = dlg->GetDlgItem(id);
        ASSERT_NE(link, nullptr);
        // Each link's measured text must fit the room the button leaves for text, and the link
        // must end left of where the donation button begins.
        EXPECT_LE(RRButtonTextExtent(link, link->Text()).cx, RRButtonTextRoom(link)) << link->Text();
        EXPECT_LT(link->RectInParent().right, donate->RectInParent().left) << link->Text();
      }

      Shot(dlg, "info-dialog-whole");
      const Image whole = donate->Grab();
      // With the text cleared and the button redrawn, the changed pixels are exactly where the
      // text was drawn.
      SendMessage(donate, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
      SendMessage(donate, RBM_REDRAW, 0, 0);
      const RECT text = Difference(whole, donate->Grab());
      SendMessage(donate, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("For donations..."));
      // With the text restored and both images cleared (handle 0), the changed pixels are where
      // the picture was drawn.
      SendMessage(donate, RBM_SETIMAGE, IMAGE_BITMAP, 0);
      SendMessage(donate, RBM_SETHOTIMAGE, IMAGE_BITMAP, 0);
      SendMessage(donate, RBM_REDRAW, 0, 0);
      const RECT picture = Difference(whole, donate->Grab());
      ASSERT_FALSE(text.right < 0 || picture.right < 0) << "the button draws no text or no picture";
      // The two boxes are half-open, so they overlap only if they overlap on both axes. Boxes that
      // merely touch do not count.
      const bool overlap = text.left < picture.right && picture.left < text.right && text.top < picture.bottom &&
                           picture.top < text.bottom;
      EXPECT_FALSE(overlap) << "text " << text.left << ".." << text.right << ", picture " << picture.left << ".."
                            << picture.right;
      // The text must end short of the button's right edge, and the picture must lie within the
      // button's height.
      EXPECT_LT(text.right, donate->ClientRect().right - 1);
      EXPECT_LE(picture.bottom, donate->ClientRect().bottom);

      HWND doc = dlg->GetDlgItem(IDC_INFO_DOCUMENT);
      ASSERT_NE(doc, nullptr);
      // An overhang of 0 means the document never needs a horizontal scroll bar.
      EXPECT_EQ(DocumentOverhang(doc), 0);
    });
  });
}

TEST_F(DialogsTest, InfoLinksOpenTheirAddressesOnlyOnAReleaseInside) {
  // No appHook sets infoDocument here, so the dialog is built without a document control.
  Run([&](HWND) {
    InInfoDialog([&](HWND dlg) {
      // Without a document the dialog still works.
      EXPECT_EQ(dlg->GetDlgItem(IDC_INFO_DOCUMENT), nullptr);
      HWND link = dlg->GetDlgItem(IDC_INFO_FORUMLINK);
      const RECT r = link->ClientRect();
      // The press turns the link's text to its down colour, red. The release outside the link then
      // starts nothing.
      SimulateMouse(link, MouseAction::Press, 5, r.bottom / 2, MouseButton::Left, MK_LBUTTON);
      Pump();
      EXPECT_EQ(SendMessage(link, RBM_GETDOWNTEXTCOLOR, 0, 0), static_cast<LRESULT>(RGB(255, 0, 0)));
      SimulateMouse(link, MouseAction::Move, r.right + 40, r.bottom + 40, MouseButton::None, MK_LBUTTON);
      SimulateMouse(link, MouseAction::Release, r.right + 40, r.bottom + 40, MouseButton::Left, 0);
      Pump();
      EXPECT_TRUE(launched.empty());
      // Clicks inside start the forums, the program page and the donation address in that order.
      // Each launch is a program plus one address, and none raises a box.
      Click(link);
      Click(dlg->GetDlgItem(IDC_INFO_WEBLINK));
      Click(dlg->GetDlgItem(IDC_INFO_DONATE));
      ASSERT_EQ(launched.size(), 3u);
      EXPECT_EQ(launched[0].back(), kForumsAddress);
      EXPECT_EQ(launched[1].back(), kProgramPageAddress);
      EXPECT_EQ(launched[2].back(), kDonationAddress);
      for (const auto& argv : launched) EXPECT_EQ(argv.size(), 2u);
      EXPECT_TRUE(boxes.empty());
      EXPECT_TRUE(dlg->IsEnabled());

      // A handler that cannot be started: one warning, the dialog stays usable.
      launchSucceeds = false;
      bool disabledDuringBox = false;
      onBox = [&](const MessageBoxCall&) { disabledDuringBox = !dlg->IsEnabled(); };
      Key(dlg->GetDlgItem(IDC_INFO_WEBLINK), VK_RETURN);
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].caption, "No web-browser found!");
      EXPECT_EQ(boxes[0].text,
                "Could not start the web-browser.\r\nPlease make sure a browser is properly installed and try again.");
      EXPECT_EQ(boxes[0].type, MB_ICONWARNING);
      EXPECT_EQ(boxes[0].owner, main);
      EXPECT_TRUE(disabledDuringBox);
      EXPECT_TRUE(IsWindow(dlg));
      EXPECT_TRUE(dlg->IsEnabled());
    });
  });
}

TEST_F(DialogsTest, CtrlLOpensTheTopicsAddressAndNeverAHostileOne) {
  Run([&](HWND) {
    ShowTopic(0);
    HWND v = Viewer();
    v->SetFocus();
    // Ctrl+L in the viewer starts the address on the topic's "Topic:" line. It works from grid
    // 1064 too, but does nothing from list 1044.
    Key(v, 'L', MK_CONTROL);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].size(), 2u);
    EXPECT_EQ(launched[0][1], "http://forum.invalid/t/7");
    Item(1064)->SetFocus();
    Key(Item(1064), 'L', MK_CONTROL);
    EXPECT_EQ(launched.size(), 2u);
    // Elsewhere than the viewer and the grid: nothing.
    Item(1044)->SetFocus();
    Key(Item(1044), 'L', MK_CONTROL);
    EXPECT_EQ(launched.size(), 2u);
    EXPECT_TRUE(boxes.empty());

    // Shell syntax, other schemes, bare paths, an option-like address, a 10000-byte tail, a
    // non-ASCII byte, a space, a scheme with nothing after it and a data address are each refused.
    const std::string hostile[] = {"; rm -rf ~",
                                   "$(touch /tmp/mirt-owned)",
                                   "`id`",
                                   "file:///etc/passwd",
                                   "javascript:alert(1)",
                                   "/etc/passwd",
                                   "-e http://x.invalid/",
                                   "http://x.invalid/" + std::string(10000, 'a'),
                                   "http://caf\xE9.invalid/",
                                   "http://x.invalid/a b",
                                   "HTTP:",
                                   "data:text/html,<b>x</b>"};
    for (const std::string& address : hostile) {
      launched.clear();
      boxes.clear();
      // Each address is put on the viewer's own Topic line. Ctrl+L must then start nothing and
      // show exactly one message box. Failure messages keep only 60 bytes of the address.
      SetEdm32editText(v, "Topic: " + address + "\r\nSubject: x\r\n");
      v->SetFocus();
      Key(v, 'L', MK_CONTROL);
      EXPECT_TRUE(launched.empty()) << address.substr(0, 60);
      EXPECT_EQ(boxes.size(), 1u) << address.substr(0, 60);
    }
  });
}

TEST_F(DialogsTest, F1OpensTheHelpPageForTheSelectedWord) {
  // The API help path is a folder, holding index.html and a page whose name differs in case from
  // its word. The compiler help path is a contents file, with print.html beside it.
  const fs::path api = dir / "apihelp", compiler = dir / "bc";
  fs::create_directories(api);
  fs::create_directories(compiler);
  WriteAll(api / "index.html", "<p>index</p>");
  WriteAll(api / "Wm_User.HTM", "<p>WM_USER</p>");
  WriteAll(compiler / "contents.html", "<p>contents</p>");
  WriteAll(compiler / "print.html", "<p>PRINT</p>");
  appHook = [&](mirt::AppState& a) {
    a.apiHelpPath = api.string();
    a.compilerHelpPath = (compiler / "contents.html").string();
  };
  Run([&](HWND) {
    ShowTopic(1);
    HWND v = Viewer();
    // Selects columns from..to of one viewer line, presses F1 and returns the path that would be
    // opened, or "" when nothing is launched.
    auto helpOn = [&](int line, int from, int to) {
      SendMessage(v, EDM_SETSELSTARTLINE, static_cast<WPARAM>(line), 0);
      SendMessage(v, EDM_SETSELSTARTCOL, static_cast<WPARAM>(from), 0);
      SendMessage(v, EDM_SETSELENDLINE, static_cast<WPARAM>(line), 0);
      SendMessage(v, EDM_SETSELENDCOL, static_cast<WPARAM>(to), 0);
      v->SetFocus();
      launched.clear();
      Key(v, VK_F1);
      return launched.empty() ? std::string() : launched[0].back();
    };
    // The line that reads "PRINT %WM_USER% here".
    const std::string shown = GetEditorText(*GetEditorState(v), false);
    const size_t at = shown.find("PRINT %WM_USER% here");
    ASSERT_NE(at, std::string::npos);
    int line = 0;
    // Counting the newlines before the text gives its line number in the viewer.
    for (size_t i = 0; i < at; ++i) line += shown[i] == '\n';
    ASSERT_GE(line, 0);
    // On "PRINT %WM_USER% here", columns 0 to 5 hold "PRINT", found beside the compiler's contents
    // file. Columns 6 to 15 hold "%WM_USER%" and 7 to 14 "WM_USER"; both open the API page,
    // whatever the letter case or the percent signs. Columns 16 to 20 hold "here", which has no
    // page and opens the API index.
    EXPECT_EQ(helpOn(line, 0, 5), (compiler / "print.html").string());
    EXPECT_EQ(helpOn(line, 6, 15), (api / "Wm_User.HTM").string());
    EXPECT_EQ(helpOn(line, 16, 20), (api / "index.html").string());
    EXPECT_EQ(helpOn(line, 7, 14), (api / "Wm_User.HTM").string());
    EXPECT_TRUE(boxes.empty());
    // After F1 the focus comes back to the viewer when the program is
    // activated again (the help viewer had it meanwhile).
    Item(1056)->SetFocus();
    NotifyApplicationActive(true);
    Pump();
    EXPECT_EQ(GetFocus(), v);
  });
}

TEST_F(DialogsTest, F1WithoutHelpFilesSaysWhereTheyAreSetUp) {
  // No API help path, and a compiler help path to a file that does not exist. F1 must then explain
  // where help is set up rather than launch anything.
  appHook = [&](mirt::AppState& a) {
    a.apiHelpPath.clear();
    a.compilerHelpPath = (dir / "nowhere" / "compiler.hlp").string();
  };
  Run([&](HWND) {
    ShowTopic(1);
    Viewer()->SetFocus();
    Key(Viewer(), VK_F1);
    ASSERT_EQ(boxes.size(), 1u);
    // The box says no help file is set up and names the user registry file. Its caption is the
    // window's title, and nothing is launched.
    EXPECT_NE(boxes[0].text.find("No help file has been set up"), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find(UserRegistryPath()), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].caption, app.windowTitle);
    EXPECT_TRUE(launched.empty());
  });
}

}  // namespace
