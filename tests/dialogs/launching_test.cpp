// Which addresses are opened and how: the address rule, the topic address,
// the help page lookup, a real start of a stand-in handler that shows the
// address arrives as one untouched argument, and stand-in openers on the
// PATH that fail, succeed or keep running while the window goes on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "dialogs/launching.h"
#include "platform/application.h"
#include "platform/launcher.h"
#include "platform/message_box.h"

#include "support/test_files.h"

namespace fs = std::filesystem;
using namespace mirt;
using namespace platform;
using testsupport::MakeTestFolder;
using testsupport::ReadAll;
using testsupport::WriteAll;

namespace {

TEST(Launching, OnlyWebAndMailAddressesAreOpenable) {
  const struct {
    std::string address;
    bool openable;
  } cases[] = {
      {"http://forum.example.org/t/1", true},
      {"HTTPS://forum.example.org/t/1?a=1&b=2#x", true},
      {"ftp://files.example.org/pub/", true},
      {"mailto:someone@example.org", true},
      {"http://x.example/a;b$(id)`id`'\"|&<>", true},  // odd but harmless: it is never parsed by a shell
      {"http://" + std::string(kMaxAddressLength - 7, 'a'), true},
      {"http://" + std::string(kMaxAddressLength - 6, 'a'), false},
      {"http://x.example/" + std::string(10000, 'a'), false},
      {"", false},
      {"http://", false},
      {"http:///etc/passwd", false},
      {"mailto:", false},
      {"; rm -rf ~", false},
      {"$(touch /tmp/x)", false},
      {"file:///etc/passwd", false},
      {"/etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,x", false},
      {"-e http://x.example/", false},
      {" http://x.example/", false},
      {"http://x.example/a b", false},
      {"http://x.example/\t", false},
      {"http://x.example/\n", false},
      {std::string("http://x.example/\0a", 19), false},
      {"http://caf\xE9.example/", false},
      {"http://x.example/\x7F", false},
      {"httpx://x.example/", false},
      {"smb://server/share", false},
  };
  // The substr keeps the failure message short for the 10000-character cases.
  for (const auto& c : cases) EXPECT_EQ(IsOpenableAddress(c.address), c.openable) << c.address.substr(0, 80);
}

TEST(Launching, TopicAddressIsTheFirstLineAfterItsFirstBlank) {
  // Only the first line counts: the address is what follows its first blank, up to the line end,
  // with surrounding blanks trimmed. Blanks inside the address are kept, and no check of the
  // address happens here. A first line with no blank gives an empty address.
  const std::pair<std::string, std::string> cases[] = {
      {"Topic: http://x.example/t/1\r\nSubject: s", "http://x.example/t/1"},
      {"Topic:    http://x.example/t/1   \r\nmore", "http://x.example/t/1"},
      {"Topic: a b c", "a b c"},
      {"NoBlankHere\r\nTopic: http://x.example/", ""},
      {"", ""},
      {"Topic: ", ""},
      {"Topic: http://x.example/" + std::string(400, 'a'), "http://x.example/" + std::string(400, 'a')},
  };
  for (const auto& [text, address] : cases) EXPECT_EQ(TopicAddress(text), address) << text.substr(0, 60);
}

TEST(Launching, HelpTargetFindsTheKeywordsPageIgnoringCase) {
  // The path is either a folder of pages or a page in that folder. The keyword is trimmed and
  // matched without case against .htm and .html names in that folder only. A miss falls back to
  // INDEX.HTM; a folder without one is returned itself. A file of another kind is returned as it
  // is, and a missing file or empty path gives empty.
  const fs::path dir = MakeTestFolder("mirt-help");
  const fs::path pages = dir / "pages", bare = dir / "bare";
  fs::create_directories(pages / "sub");
  fs::create_directories(bare);
  WriteAll(pages / "INDEX.HTM", "i");
  WriteAll(pages / "Print.html", "p");
  WriteAll(pages / "wm_user.htm", "w");
  WriteAll(pages / "notes.txt", "n");
  WriteAll(pages / "sub" / "deep.html", "d");
  WriteAll(dir / "api.hlp", "h");
  const std::string P = pages.string();
  const struct {
    std::string path, keyword, target;
  } cases[] = {
      {P, "PRINT", (pages / "Print.html").string()},
      {P, "WM_USER", (pages / "wm_user.htm").string()},
      {P, "  WM_USER \r\n", (pages / "wm_user.htm").string()},
      {P, "NOTES", (pages / "INDEX.HTM").string()},  // not a page
      {P, "", (pages / "INDEX.HTM").string()},
      {P, "SUB/DEEP", (pages / "INDEX.HTM").string()},  // a keyword never leads into folders
      {P, "../PAGES/PRINT", (pages / "INDEX.HTM").string()},
      {(pages / "INDEX.HTM").string(), "print", (pages / "Print.html").string()},
      {(pages / "INDEX.HTM").string(), "MISSING", (pages / "INDEX.HTM").string()},
      {bare.string(), "PRINT", bare.string()},
      {(dir / "api.hlp").string(), "PRINT", (dir / "api.hlp").string()},
      {(dir / "missing.hlp").string(), "PRINT", ""},
      {"", "PRINT", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HelpTarget(c.path, c.keyword), c.target) << c.path << " " << c.keyword;
  fs::remove_all(dir);
}

class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTestFolder("mirt-launch");
    // Records every message box instead of showing it, and answers OK so no test waits on a box.
    SetMessageBoxHandler([this](const MessageBoxCall& c) {
      boxes.push_back(c);
      return IDOK;
    });
  }
  void TearDown() override {
    // No handler a test started stays watched into the next test.
    SetHandlerWatchForTest(1);
    // Shortening the watch bound to 1 ms before pumping lets any opener still being watched drop
    // out quickly. The hooks are cleared only after that.
    PumpUntilUnwatched();
    SetHandlerWatchForTest(0);
    SetMessageBoxHandler(nullptr);
    SetLaunchRecorderForTest(nullptr);
    SetDesktopHandlerForTest("");
    fs::remove_all(dir);
  }
  // Runs the event loop, as the window's own loop would, until no opener is
  // watched any more (at most 5 s).
  static void PumpUntilUnwatched() {
    // Polls every 5 ms until nothing is watched or 5 s have passed, then runs the loop once more.
    const auto start = std::chrono::steady_clock::now();
    while (WatchedHandlers() > 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
      DoEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    DoEvents();
  }

  fs::path dir;
  std::vector<MessageBoxCall> boxes;
};

TEST_F(LaunchTest, TheHandlerGetsTheAddressAsOneUntouchedArgument) {
  // A stand-in for the desktop's handler that writes down its arguments.
  const fs::path handler = dir / "handler", out = dir / "argv.txt", marker = dir / "owned";
  WriteAll(handler, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + out.string() + ".tmp\"\nmv \"" + out.string() +
                        ".tmp\" \"" + out.string() + "\"\n");
  ::chmod(handler.c_str(), 0700);
  SetDesktopHandlerForTest(handler.string());
  // Every shell form of running touch on the marker is embedded in the address. The marker appears
  // only if some shell reads the address.
  const std::string address = "http://x.example/a;touch${IFS}" + marker.string() + ";$(touch${IFS}" + marker.string() +
                              ")`touch${IFS}" + marker.string() + "`'\"|&";
  LaunchUrl(nullptr, address);
  EXPECT_TRUE(boxes.empty());
  // Waits up to 5 s (500 times 10 ms) for the handler to finish writing.
  for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(out));
  // "1" and then the address unchanged: the handler received exactly one argument, byte for byte.
  EXPECT_EQ(ReadAll(out), "1\n" + address + "\n");
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(LaunchTest, HostileAddressesNeverReachTheHandlerAndWarnOnce) {
  std::vector<std::vector<std::string>> started;
  // The recorder stands in for starting a program and reports success, so only the addresses that
  // would have been started are recorded.
  SetLaunchRecorderForTest([&](const std::vector<std::string>& argv) {
    started.push_back(argv);
    return true;
  });
  const std::string hostile[] = {"; rm -rf ~",
                                 "$(reboot)",
                                 "file:///etc/passwd",
                                 "javascript:alert(1)",
                                 "http://x.example/" + std::string(10000, 'a'),
                                 "http://\xE9t\xE9.example/",
                                 ""};
  for (const std::string& address : hostile) {
    boxes.clear();
    LaunchUrl(nullptr, address);
    // Each refused address raises exactly one box.
    EXPECT_EQ(boxes.size(), 1u) << address.substr(0, 40);
  }
  EXPECT_TRUE(started.empty());
  LaunchUrl(nullptr, "mailto:someone@example.org");
  ASSERT_EQ(started.size(), 1u);
  // The start is the handler followed by the address, nothing more.
  EXPECT_EQ(started[0].size(), 2u);
  EXPECT_EQ(started[0][1], "mailto:someone@example.org");
}

TEST_F(LaunchTest, AHandlerThatCannotStartGivesTheWarningOnce) {
  // A handler path that does not exist makes the start fail at once, which gives the no-browser
  // warning.
  SetDesktopHandlerForTest((dir / "no-such-handler").string());
  LaunchUrl(nullptr, "https://x.example/");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "No web-browser found!");
  EXPECT_EQ(boxes[0].type, MB_ICONWARNING);
}

TEST_F(LaunchTest, RefusedAddressesSayWhichAreOpenedNotThatNoBrowserIsThere) {
  std::vector<std::vector<std::string>> started;
  SetLaunchRecorderForTest([&](const std::vector<std::string>& argv) {
    started.push_back(argv);
    return true;
  });
  const struct {
    // Refused addresses get an explanation, not the no-browser warning. The box quotes the address
    // on a line of its own, with CR, LF and DEL each shown as '?'. Long addresses are cut to 100
    // characters plus "...": the 17-character prefix and 83 'a's.
    std::string address;
    std::string shown;  // what the box quotes of it
  } cases[] = {
      {"file:///etc/passwd", "file:///etc/passwd"},
      {"javascript:alert(1)", "javascript:alert(1)"},
      {"mid:1234.5678@mail.example.org", "mid:1234.5678@mail.example.org"},
      {"http://x.example/a b", "http://x.example/a b"},
      {" https://x.example/", " https://x.example/"},
      {"http://x.example/\r\nInjected: line\x7F", "http://x.example/??Injected: line?"},
      {"http://x.example/" + std::string(5000, 'a'), "http://x.example/" + std::string(83, 'a') + "..."},
      {"", ""},
  };
  for (const auto& c : cases) {
    boxes.clear();
    LaunchUrl(nullptr, c.address);
    ASSERT_EQ(boxes.size(), 1u) << c.address.substr(0, 40);
    EXPECT_NE(boxes[0].caption, "No web-browser found!") << c.address.substr(0, 40);
    EXPECT_EQ(boxes[0].type, MB_ICONWARNING);
    EXPECT_NE(boxes[0].text.find("Only web addresses (http, https, ftp) and mail addresses (mailto)"),
              std::string::npos);
    if (c.address.empty()) {
      // An empty address gets its own opening line instead of a quote.
      EXPECT_EQ(boxes[0].text.rfind("There is no address to open.", 0), 0u) << boxes[0].text;
    } else {
      EXPECT_NE(boxes[0].text.find("\r\n" + c.shown + "\r\n"), std::string::npos) << boxes[0].text.substr(0, 200);
    }
    // Apart from CR LF pairs, every byte in the box text must be printable, so no control byte
    // from the address reaches the box.
    for (size_t i = 0; i < boxes[0].text.size(); ++i) {
      const unsigned char b = static_cast<unsigned char>(boxes[0].text[i]);
      const bool lineEnd =
          boxes[0].text.compare(i, 2, "\r\n") == 0 || (i > 0 && boxes[0].text.compare(i - 1, 2, "\r\n") == 0);
      EXPECT_TRUE(lineEnd || (b >= 32 && b != 127)) << "control byte " << int(b) << " at " << i;
    }
  }
  EXPECT_TRUE(started.empty());
}

TEST(Launching, MailAddressesLoseTheirAttachmentFieldsOnly) {
  // Query fields named attach or attachment are dropped, in any case, also when the name is
  // percent-encoded (%61 is 'a') or has no value. Fields that only contain the word in their
  // value, or have longer names such as attachments, stay. A query left empty loses its '?'.
  // Addresses other than mailto are untouched. Example: subject=Hi&ATTACHMENT=...&body=x keeps
  // subject=Hi&body=x.
  const std::pair<std::string, std::string> cases[] = {
      {"mailto:a@x.example?attach=/etc/passwd", "mailto:a@x.example"},
      {"mailto:a@x.example?subject=Hi&ATTACHMENT=%2Fhome%2Fu%2F.ssh%2Fid_rsa&body=x",
       "mailto:a@x.example?subject=Hi&body=x"},
      {"MAILTO:a@x.example?Attach=a&attachment=b&aTtAcH=c", "MAILTO:a@x.example"},
      {"mailto:a@x.example?%61ttach=/etc/shadow&cc=b@x.example", "mailto:a@x.example?cc=b@x.example"},
      {"mailto:a@x.example?attach&subject=s", "mailto:a@x.example?subject=s"},
      {"mailto:a@x.example?subject=attach&body=attachment%3D1",
       "mailto:a@x.example?subject=attach&body=attachment%3D1"},
      {"mailto:a@x.example?attachments=x&attached=y", "mailto:a@x.example?attachments=x&attached=y"},
      {"mailto:attach@x.example", "mailto:attach@x.example"},
      {"mailto:a@x.example?", "mailto:a@x.example"},
      {"https://x.example/?attach=/etc/passwd", "https://x.example/?attach=/etc/passwd"},
  };
  for (const auto& [address, safe] : cases) EXPECT_EQ(WithoutMailAttachments(address), safe) << address;
}

TEST_F(LaunchTest, TheHandlerGetsTheMailAddressWithoutAttachments) {
  std::vector<std::vector<std::string>> started;
  SetLaunchRecorderForTest([&](const std::vector<std::string>& argv) {
    started.push_back(argv);
    return true;
  });
  // Both attachment fields go before the start, the subject stays, and no box is shown.
  LaunchUrl(nullptr, "mailto:a@x.example?subject=Hi&attachment=/home/u/.ssh/id_rsa&Attach=%2Fetc%2Fpasswd");
  EXPECT_TRUE(boxes.empty());
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0][1], "mailto:a@x.example?subject=Hi");
}

// A stand-in for the desktop's opener, found on the PATH as the real one
// is: it waits, notes that it ran, and ends with the given status.
class OpenerTest : public LaunchTest {
 protected:
  void SetUp() override {
    LaunchTest::SetUp();
    const char* path = std::getenv("PATH");
    oldPath = path ? path : "";
    fs::create_directories(dir / "bin");
    ::setenv("PATH", ((dir / "bin").string() + ":" + oldPath).c_str(), 1);
    SetHandlerWatchForTest(kBoundMs);
    ran = dir / "ran";
  }
  void TearDown() override {
    LaunchTest::TearDown();
    ::setenv("PATH", oldPath.c_str(), 1);
  }
  void MakeOpener(const std::string& sleepSeconds, int status) {
    const fs::path opener = dir / "bin" / "xdg-open";
    WriteAll(opener, "#!/bin/sh\nsleep " + sleepSeconds + "\necho \"$1\" > \"" + ran.string() + "\"\nexit " +
                         std::to_string(status) + "\n");
    ::chmod(opener.c_str(), 0700);
  }
  static constexpr int kBoundMs = 2500;
  std::string oldPath;
  fs::path ran;
};

TEST_F(OpenerTest, AnOpenerThatFailsAfterItStartedIsToldOnceWithoutBlocking) {
  MakeOpener("0.5", 3);  // what the opener does when no program takes the address
  const auto start = std::chrono::steady_clock::now();
  // The opener takes 0.5 s, but LaunchUrl must return within 400 ms. Its failure status is
  // reported only once the loop runs after it ends.
  LaunchUrl(nullptr, "https://x.example/");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
  EXPECT_TRUE(boxes.empty());  // not known yet: the window goes on meanwhile
  EXPECT_EQ(WatchedHandlers(), 1);
  PumpUntilUnwatched();
  EXPECT_EQ(ReadAll(ran), "https://x.example/\n");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "No web-browser found!");
  EXPECT_EQ(boxes[0].type, MB_ICONWARNING);
}

TEST_F(OpenerTest, AnOpenerThatSucceedsShowsNothing) {
  MakeOpener("0.1", 0);
  // Exit status 0 is watched like any other run and raises no box.
  LaunchUrl(nullptr, "mailto:a@x.example");
  EXPECT_EQ(WatchedHandlers(), 1);
  PumpUntilUnwatched();
  EXPECT_EQ(ReadAll(ran), "mailto:a@x.example\n");
  EXPECT_TRUE(boxes.empty());
}

TEST_F(OpenerTest, AnOpenerStillRunningAtTheBoundIsLeftAloneAndNeverBlocks) {
  // The opener sleeps 4 s, beyond the 2.5 s bound.
  MakeOpener("4", 1);  // fails, but only long after the watch ended
  const auto start = std::chrono::steady_clock::now();
  LaunchUrl(nullptr, "https://x.example/long");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  PumpUntilUnwatched();
  const auto watched = std::chrono::steady_clock::now() - start;
  // The watch ends at the bound, before the opener writes anything and well before its 4 s.
  EXPECT_GE(watched, std::chrono::milliseconds(kBoundMs));
  EXPECT_LT(watched, std::chrono::milliseconds(3900));
  EXPECT_FALSE(fs::exists(ran));
  // Not killed: it finishes its work after the watch gave it up.
  for (int i = 0; i < 800 && !fs::exists(ran); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ReadAll(ran), "https://x.example/long\n");
  for (int i = 0; i < 10; ++i) DoEvents();
  EXPECT_TRUE(boxes.empty());
}

TEST_F(OpenerTest, NoOpenerOnThePathGivesTheNoBrowserWarning) {
  ::setenv("PATH", (dir / "bin").string().c_str(), 1);  // an empty folder only
  LaunchUrl(nullptr, "https://x.example/");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "No web-browser found!");
  EXPECT_EQ(WatchedHandlers(), 0);
}

}  // namespace
