// Which addresses are opened and how: the address rule, the topic address,
// the help page lookup, and a real start of a stand-in handler that shows
// the address arrives as one untouched argument.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "dialogs/launching.h"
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
  for (const auto& c : cases) EXPECT_EQ(IsOpenableAddress(c.address), c.openable) << c.address.substr(0, 80);
}

TEST(Launching, TopicAddressIsTheFirstLineAfterItsFirstBlank) {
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
    SetMessageBoxHandler([this](const MessageBoxCall& c) {
      boxes.push_back(c);
      return IDOK;
    });
  }
  void TearDown() override {
    SetMessageBoxHandler(nullptr);
    SetLaunchRecorderForTest(nullptr);
    SetDesktopHandlerForTest("");
    fs::remove_all(dir);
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
  const std::string address = "http://x.example/a;touch${IFS}" + marker.string() + ";$(touch${IFS}" + marker.string() +
                              ")`touch${IFS}" + marker.string() + "`'\"|&";
  LaunchUrl(nullptr, address);
  EXPECT_TRUE(boxes.empty());
  for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(out));
  EXPECT_EQ(ReadAll(out), "1\n" + address + "\n");
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(LaunchTest, HostileAddressesNeverReachTheHandlerAndWarnOnce) {
  std::vector<std::vector<std::string>> started;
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
    EXPECT_EQ(boxes.size(), 1u) << address.substr(0, 40);
  }
  EXPECT_TRUE(started.empty());
  LaunchUrl(nullptr, "mailto:someone@example.org");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].size(), 2u);
  EXPECT_EQ(started[0][1], "mailto:someone@example.org");
}

TEST_F(LaunchTest, AHandlerThatCannotStartGivesTheWarningOnce) {
  SetDesktopHandlerForTest((dir / "no-such-handler").string());
  LaunchUrl(nullptr, "https://x.example/");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "No web-browser found!");
  EXPECT_EQ(boxes[0].type, MB_ICONWARNING);
}

}  // namespace
