// Dialogs on a real X server: with a window manager (--wm) a dialog is a
// transient, fixed-size dialog window that stays above its owner when the
// owner is clicked; without one, a dialog or message box takes the keyboard
// as it opens and keys that still reach the held owner go to the dialog.
// The test starts its own Xvfb (and window manager) and skips when it
// cannot; it ends everything it started.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QWindow>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/application.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/std_controls.h"
#include "platform/window.h"
#include "platform/window_host.h"

using namespace platform;

namespace {

bool gWithWindowManager = false;
std::string gSkipReason;  // set when the X server or the window manager did not start

// ---------------------------------------------------------------- processes

pid_t Spawn(const std::vector<std::string>& args, int keepFd = -1) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // The child ends with the test, also when the test dies.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  const int null = open("/dev/null", O_RDWR);
  dup2(null, 0);
  dup2(null, 1);
  dup2(null, 2);
  for (int fd = 3; fd < 256; ++fd)
    if (fd != keepFd) close(fd);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

void Stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

bool OnPath(const char* program) { return system((std::string("command -v ") + program + " >/dev/null").c_str()) == 0; }

// Starts Xvfb on a display number it picks itself; returns the display
// (":n") or "" when it does not come up within ten seconds.
std::string StartXvfb(pid_t& pid) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  pid =
      Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, fds[1]);
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until && number.find('\n') == std::string::npos) {
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    if (read(fds[0], &c, 1) != 1) break;
    number += c;
  }
  close(fds[0]);
  if (number.empty() || number.find('\n') == std::string::npos) {
    Stop(pid);
    return "";
  }
  return ":" + number.substr(0, number.find('\n'));
}

bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    DoEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// ---------------------------------------------------------------- X11 facts

std::string Hex(unsigned long id) {
  char buf[32];
  snprintf(buf, sizeof buf, "0x%lx", id);
  return buf;
}

unsigned long XId(HWND w) { return static_cast<unsigned long>(w->host()->window()->winId()); }

std::string Prop(unsigned long id, const std::string& names) { return Shell("xprop -id " + Hex(id) + " " + names); }

// The hexadecimal numbers in a text, in order.
std::vector<unsigned long> Numbers(const std::string& text) {
  std::vector<unsigned long> out;
  static const std::regex hex("0x[0-9a-fA-F]+");
  for (std::sregex_iterator it(text.begin(), text.end(), hex), end; it != end; ++it)
    out.push_back(std::stoul(it->str(), nullptr, 16));
  return out;
}

// The managed windows, bottom to top.
std::vector<unsigned long> Stacking() {
  const std::string out = Shell("xprop -root _NET_CLIENT_LIST_STACKING");
  const size_t hash = out.find('#');
  return hash == std::string::npos ? std::vector<unsigned long>() : Numbers(out.substr(hash));
}

int StackIndex(unsigned long id) {
  const std::vector<unsigned long> ids = Stacking();
  for (size_t i = 0; i < ids.size(); ++i)
    if (ids[i] == id) return static_cast<int>(i);
  return -1;
}

bool Exposed(QWidget* w) { return w && w->windowHandle() && w->windowHandle()->isExposed(); }

// WM_NORMAL_HINTS with a program minimum size equal to its maximum size.
bool FixedSizeHints(const std::string& hints) {
  std::smatch min, max;
  static const std::regex minRe("minimum size: (\\d+) by (\\d+)"), maxRe("maximum size: (\\d+) by (\\d+)");
  return std::regex_search(hints, min, minRe) && std::regex_search(hints, max, maxRe) && min[1] == max[1] &&
         min[2] == max[2];
}

// ---------------------------------------------------------------- windows

std::vector<UINT>* gOwnerKeys = nullptr;
std::function<void()> gOwnerScript;

LRESULT OwnerProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_KEYDOWN:
    case WM_CHAR:
      if (gOwnerKeys) gOwnerKeys->push_back(msg);
      return 0;
    case WM_USER + 1:
      if (gOwnerScript) gOwnerScript();
      return 0;
    default: return DefWindowProc(w, msg, wp, lp);
  }
}

class X11DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gSkipReason.empty()) GTEST_SKIP() << gSkipReason;
    if (!OnPath("xprop") || !OnPath("xdotool")) GTEST_SKIP() << "xprop or xdotool is missing";
    RegisterStandardControls();
    RegisterWindowClass("X11OWNER", OwnerProc, 0, COLOR_WINDOW + 1);
    gOwnerKeys = &ownerKeys;
    owner = CreateWindowEx(0, "X11OWNER", "Owner", WS_OVERLAPPEDWINDOW, 40, 40, 640, 480, nullptr, 0);
    ASSERT_NE(owner, nullptr);
    probe = CreateWindowEx(0, "X11OWNER", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 10, 10, 100, 30, owner, 100);
    owner->Show(SW_SHOW);
    owner->BringToFront();
    probe->SetFocus();
    // A window manager still settling in (a busy machine) may pass over the
    // first request to activate; ask again now and then.
    auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil(
        [&]() {
          if (Exposed(owner->host()) && QApplication::activeWindow() == owner->host()) return true;
          if (std::chrono::steady_clock::now() - asked > std::chrono::milliseconds(500)) {
            owner->BringToFront();
            asked = std::chrono::steady_clock::now();
          }
          return false;
        },
        15000))
        << "the owner window never became active";
    ownerKeys.clear();
  }
  void TearDown() override {
    gOwnerKeys = nullptr;
    gOwnerScript = nullptr;
    if (IsWindow(owner)) owner->Destroy();
    DoEvents();
  }

  // Runs a modal dialog over the owner; script runs once the dialog is on
  // the screen. Esc or the close box ends it with IDCANCEL; a dialog still
  // up two seconds after the script is ended with -7.
  int RunDialog(DWORD style, const std::function<void(HWND dlg)>& script) {
    bool cancelled = false;
    HWND dlg =
        CreateDialogWindow("Dialog", style, 0, 0, 160, 80, owner, [&](HWND w, UINT m, WPARAM wp, LPARAM) -> LRESULT {
          if (m == WM_INITDIALOG) {
            PostMessage(w, WM_USER + 2, 0, 0);
            return 1;
          }
          if (m == WM_USER + 2) {
            EXPECT_TRUE(WaitUntil([&]() { return Exposed(w->host()); }));
            script(w);
            if (!WaitUntil([&]() { return cancelled; }, 2000) && IsWindow(w)) EndDialog(w, -7);
            return 1;
          }
          if (m == WM_COMMAND && LOWORD(wp) == IDCANCEL) {
            cancelled = true;
            EndDialog(w, IDCANCEL);
            return 1;
          }
          return 0;
        });
    EXPECT_NE(dlg, nullptr);
    if (!dlg) return 0;
    CreateWindowEx(0, "BUTTON", "&Go", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 10, 10, 60, 20, dlg, 5);
    return RunModal(dlg);
  }

  HWND owner = nullptr;
  HWND probe = nullptr;
  std::vector<UINT> ownerKeys;
};

constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;

// ---------------------------------------------------------------- with a window manager

class WithWindowManager : public X11DialogTest {
 protected:
  void SetUp() override {
    if (!gWithWindowManager) GTEST_SKIP() << "runs with --wm only";
    X11DialogTest::SetUp();
  }
};

TEST_F(WithWindowManager, ADialogStaysAboveItsOwnerWhenTheOwnerIsClicked) {
  std::string props, hints, actions;
  int ownerIndex = -1, dialogIndex = -1;
  const int result = RunDialog(kDialogStyle, [&](HWND dlg) {
    ASSERT_TRUE(WaitUntil([&]() { return StackIndex(XId(dlg)) >= 0; })) << "the dialog was never managed";
    props = Prop(XId(dlg), "WM_TRANSIENT_FOR _NET_WM_WINDOW_TYPE");
    hints = Prop(XId(dlg), "WM_NORMAL_HINTS");
    actions = Prop(XId(dlg), "_NET_WM_ALLOWED_ACTIONS _MOTIF_WM_HINTS");
    // A click on a free part of the owner, as a user trying to get back to it.
    const RECT d = dlg->WindowRect();
    const POINT p = owner->ClientToScreen(POINT{20, 440});
    ASSERT_FALSE(p.x >= d.left && p.x < d.right && p.y >= d.top && p.y < d.bottom);
    Shell("xdotool mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) + " click 1");
    WaitUntil([]() { return false; }, 300);
    ownerIndex = StackIndex(XId(owner));
    dialogIndex = StackIndex(XId(dlg));
    // The keyboard is the dialog's still: Esc closes it.
    Shell("xdotool key Escape");
  });
  EXPECT_NE(props.find("WM_TRANSIENT_FOR(WINDOW): window id # " + Hex(XId(owner))), std::string::npos) << props;
  EXPECT_NE(props.find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos) << props;
  EXPECT_TRUE(FixedSizeHints(hints)) << hints;
  // The window manager lets the user close and move it, not resize or
  // maximise it; the frame asked for has no minimise or maximise button.
  EXPECT_NE(actions.find("_NET_WM_ACTION_CLOSE"), std::string::npos) << actions;
  for (const char* action : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"})
    EXPECT_EQ(actions.find(action), std::string::npos) << actions;
  const std::vector<unsigned long> motif = Numbers(actions.substr(actions.find("_MOTIF_WM_HINTS")));
  ASSERT_GE(motif.size(), 3u) << actions;
  constexpr unsigned long kDecorationsGiven = 0x2, kCloseFunction = 0x20, kMinimiseButton = 0x20,
                          kMaximiseButton = 0x40;
  EXPECT_TRUE((motif[0] & kDecorationsGiven) && !(motif[2] & (kMinimiseButton | kMaximiseButton))) << actions;
  EXPECT_TRUE(motif[1] & kCloseFunction) << actions;
  ASSERT_GE(ownerIndex, 0);
  EXPECT_GT(dialogIndex, ownerIndex) << "the dialog fell behind its owner";
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_TRUE(ownerKeys.empty());
}

TEST_F(WithWindowManager, AMessageBoxIsAFixedDialogOfItsOwner) {
  std::string props, hints;
  bool answered = true;
  gOwnerScript = [&]() {
    QWidget* box = nullptr;
    ASSERT_TRUE(WaitUntil([&]() {
      box = QApplication::activeModalWidget();
      return Exposed(box) && StackIndex(box->winId()) >= 0;
    })) << "no message box came up";
    props = Prop(box->winId(), "WM_TRANSIENT_FOR _NET_WM_WINDOW_TYPE");
    hints = Prop(box->winId(), "WM_NORMAL_HINTS");
    Shell("xdotool key Escape");
    if (!WaitUntil([&]() { return !box->isVisible(); }, 2000)) {
      answered = false;
      box->close();
    }
  };
  PostMessage(owner, WM_USER + 1, 0, 0);
  EXPECT_EQ(MessageBox(probe, "Sure?", "Question", MB_OKCANCEL), IDCANCEL);
  EXPECT_TRUE(answered);
  EXPECT_NE(props.find("WM_TRANSIENT_FOR(WINDOW): window id # " + Hex(XId(owner))), std::string::npos) << props;
  EXPECT_NE(props.find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos) << props;
  EXPECT_TRUE(FixedSizeHints(hints)) << hints;
}

// ---------------------------------------------------------------- without one

class WithoutWindowManager : public X11DialogTest {
 protected:
  void SetUp() override {
    if (gWithWindowManager) GTEST_SKIP() << "runs without --wm only";
    X11DialogTest::SetUp();
  }
};

TEST_F(WithoutWindowManager, ADialogTakesTheKeyboardAsItOpens) {
  const int result = RunDialog(kDialogStyle, [&](HWND) { Shell("xdotool key Tab key Escape"); });
  EXPECT_EQ(result, IDCANCEL) << "Esc did not reach the dialog";
  EXPECT_TRUE(ownerKeys.empty());
}

TEST_F(WithoutWindowManager, KeysThatReachTheHeldOwnerGoToTheDialog) {
  const int result = RunDialog(kDialogStyle, [&](HWND) {
    // The desktop hands the keyboard back to the owner, as a click on it
    // does where nothing keeps a dialog in front.
    Shell("xdotool windowfocus --sync " + Hex(XId(owner)));
    Shell("xdotool key Escape");
  });
  EXPECT_EQ(result, IDCANCEL) << "Esc did not reach the dialog";
  EXPECT_TRUE(ownerKeys.empty());
}

TEST_F(WithoutWindowManager, AMessageBoxTakesTheKeyboardAsItOpens) {
  bool answered = true;
  gOwnerScript = [&]() {
    QWidget* box = nullptr;
    ASSERT_TRUE(WaitUntil([&]() {
      box = QApplication::activeModalWidget();
      return Exposed(box);
    })) << "no message box came up";
    Shell("xdotool key Escape");
    if (!WaitUntil([&]() { return !box->isVisible(); }, 2000)) {
      answered = false;
      box->close();
    }
  };
  PostMessage(owner, WM_USER + 1, 0, 0);
  EXPECT_EQ(MessageBox(probe, "Sure?", "Question", MB_OKCANCEL), IDCANCEL);
  EXPECT_TRUE(answered) << "Esc did not reach the message box";
  EXPECT_TRUE(ownerKeys.empty());
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--wm") == 0) gWithWindowManager = true;

  std::string runtime = (std::filesystem::temp_directory_path() / "mirt-x11-test-XXXXXX").string();
  if (::mkdtemp(&runtime[0])) setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

  pid_t xvfb = -1, wm = -1;
  std::string display;
  if (!OnPath("Xvfb")) {
    gSkipReason = "Xvfb is not installed";
  } else if ((display = StartXvfb(xvfb)).empty()) {
    gSkipReason = "Xvfb could not start";
  } else {
    setenv("DISPLAY", display.c_str(), 1);
    if (gWithWindowManager) {
      if (!OnPath("openbox")) {
        gSkipReason = "openbox is not installed";
      } else {
        wm = Spawn({"openbox", "--sm-disable"});
        bool up = false;
        for (int i = 0; i < 100 && !up; ++i) {
          up = Shell("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
          if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!up) gSkipReason = "openbox did not start";
      }
    }
  }
  // The toolkit needs a display even to skip: the offscreen one then.
  setenv("QT_QPA_PLATFORM", gSkipReason.empty() ? "xcb" : "offscreen", 1);

  int result;
  {
    Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  Stop(wm);
  Stop(xvfb);
  std::error_code ec;
  std::filesystem::remove_all(runtime, ec);
  return result;
}
