// The window keeps its search indexes by itself: after the first paint it
// builds a missing one in the background (the real mirt-search beside the
// tests, run as a child), a search meanwhile finds what the scan finds,
// closing the window mid-build returns at once and leaves nothing behind,
// and a read-only archive gets its index in the user's cache folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/index_keeper.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "controls/cell_text.h"
#include "platform/application.h"
#include "platform/message_box.h"
#include "platform/std_controls.h"
#include "platform/test_input.h"

#include "import_child.h"
#include "main_window_harness.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

using Clock = std::chrono::steady_clock;

// The topics of the rare word, and its forum: over the 4 MB below which
// stores are not indexed, of text varied enough that blocks differ.
const std::vector<int> kRareTopics = {7, 512, 1033};
constexpr int kTopics = 1100;

void WriteBigForum(const fs::path& dir) {
  static const char* const syllables[] = {"ka", "lo", "mi", "ne", "ru", "sta", "ver", "ding", "po", "te",
                                          "xu", "bra", "gle", "om", "sil", "tor", "an", "ze", "qui", "lam"};
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7fff;
  };
  std::string idx, dat;
  for (int t = 0; t < kTopics; ++t) {
    std::string text = "Topic " + std::to_string(t) + "\n\n";
    while (text.size() < 4600) {
      const int n = 1 + static_cast<int>(next() % 3);
      for (int s = 0; s < n; ++s) text += syllables[next() % 20];
      text += next() % 12 == 0 ? ".\n" : " ";
    }
    for (int r : kRareTopics)
      if (r == t) text += "a quorblat here\n";
    idx += "Topic " + std::to_string(t) + "\tWriter\tMarch 05, 2002 03:45 PM\t" + std::to_string(t) + "\t" +
           std::to_string(dat.size() + 1) + "\t" + std::to_string(text.size()) + "\n";
    dat += text;
  }
  testsupport::WriteAll(dir / "FORUM1.IDX", idx);
  testsupport::WriteAll(dir / "FORUM1.DAT", dat);
}

// Pumps the window's messages until ready() or the bound has passed.
bool WaitFor(const std::function<bool()>& ready, double seconds = 60) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    for (int i = 0; i < 5; ++i) DoEvents();
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return ready();
}

// The process id in a temporary's name ("FORUM1.NGX.tmp-1234"), -1 if none.
pid_t OwnerOfTemporary(const fs::path& dir) {
  for (const std::string& name : importchild::Temporaries(dir))
    return static_cast<pid_t>(std::atoi(name.substr(name.rfind('-') + 1).c_str()));
  return -1;
}

std::vector<std::string> FilesNamed(const fs::path& under, const std::string& name) {
  std::vector<std::string> out;
  if (!fs::exists(under)) return out;
  for (const auto& e : fs::recursive_directory_iterator(under))
    if (e.path().filename() == name) out.push_back(e.path().string());
  return out;
}

class IndexKeeperWindowTest : public MainWindowHarness {
 protected:
  void SetUp() override {
    dir = testsupport::MakeTestFolder("mirt-keep-archive");
    home = testsupport::MakeTestFolder("mirt-keep-home");
    for (const char* v : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
      const char* old = std::getenv(v);
      saved.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
      ::setenv(v, (home / v).string().c_str(), 1);
    }
    WriteBigForum(dir);
    SetMessageBoxHandler([this](const MessageBoxCall& c) {
      boxes.push_back(c.text);
      return IDOK;
    });
    app = mirt::MakeAppState(dir.string());
  }
  void TearDown() override {
    SetMessageBoxHandler(nullptr);
    StopAtTemporary(0);
    for (const auto& [name, value] : saved) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    if (readOnlyMount) std::system(("umount '" + dir.string() + "'").c_str());
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir);
    fs::remove_all(home);
  }
  // The index build the window starts stops itself right after creating its
  // kth temporary file (0: it runs through).
  static void StopAtTemporary(int k) {
    if (k == 0) {
      for (const char* name : {"LD_PRELOAD", "MIRT_TEST_STOP_AT", "MIRT_TEST_STOP_COUNT"}) ::unsetenv(name);
      return;
    }
    for (const std::string& entry : importchild::StopAtStaged(k)) {
      const size_t eq = entry.find('=');
      ::setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
  }
  // Forum 1's topics where the rare word is, searched through the window.
  std::vector<std::string> SearchRareWord() {
    SendMessage(Item(1054), CB_SETCURSEL, 0, 0);  // all words
    SendMessage(Item(1055), CB_SETCURSEL, 0, 0);  // the entire message
    SendMessage(Item(1057), CB_SETCURSEL, 1, 0);  // forum 1
    SendMessage(Item(1056), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("quorblat"));
    Item(1056)->SetFocus();
    SimulateKey(Item(1056), VK_F5, true, 0);
    SimulateKey(Item(1056), VK_F5, false, 0);
    Pump();
    std::vector<std::string> out;
    for (size_t i = 0; i < app.topicList.size(); ++i) out.emplace_back(mirt::RecordField(app.topicList[i], 1));
    return out;
  }
  bool IndexBuilt() const { return fs::exists(dir / "FORUM1.NGX") && fs::exists(dir / "FORUM1.NGT"); }

  fs::path dir, home;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  std::vector<std::string> boxes;
  bool readOnlyMount = false;
  const std::vector<std::string> expected = {"Topic 7", "Topic 512", "Topic 1033"};
};

TEST_F(IndexKeeperWindowTest, TheWindowBuildsAMissingIndexAfterItsFirstPaint) {
  mirt::MainWindowOptions options;
  bool childAtFirstPaint = true, indexAtFirstPaint = true;
  options.firstPainted = [&] {
    errno = 0;
    childAtFirstPaint = !(::waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD);
    indexAtFirstPaint = fs::exists(dir / "FORUM1.NGX");
  };
  RunWindow([&](HWND) {
    ASSERT_TRUE(WaitFor([&] { return IndexBuilt(); })) << "no index after a minute";
    EXPECT_EQ(SearchRareWord(), expected);
  }, options);
  EXPECT_FALSE(childAtFirstPaint) << "a child ran before the first paint";
  EXPECT_FALSE(indexAtFirstPaint);
  EXPECT_TRUE(importchild::Temporaries(dir).empty());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(IndexKeeperWindowTest, ASearchDuringTheBuildFindsWhatTheIndexedSearchFinds) {
  StopAtTemporary(1);
  std::vector<std::string> during, after;
  RunWindow([&](HWND) {
    // The build holds at its temporary: half an index, none in place.
    ASSERT_TRUE(WaitFor([&] { return OwnerOfTemporary(dir) > 0; }));
    const pid_t child = OwnerOfTemporary(dir);
    EXPECT_FALSE(fs::exists(dir / "FORUM1.NGX"));
    during = SearchRareWord();
    ::kill(child, SIGCONT);
    ASSERT_TRUE(WaitFor([&] { return IndexBuilt(); }));
    after = SearchRareWord();
  });
  EXPECT_EQ(during, expected);
  EXPECT_EQ(after, expected);
  EXPECT_TRUE(importchild::Temporaries(dir).empty());
}

TEST_F(IndexKeeperWindowTest, ClosingMidBuildReturnsAtOnceAndLeavesNoTemporaries) {
  StopAtTemporary(1);
  pid_t child = -1;
  Clock::time_point closed;
  RunWindow([&](HWND) {
    ASSERT_TRUE(WaitFor([&] { return OwnerOfTemporary(dir) > 0; }));
    child = OwnerOfTemporary(dir);
    closed = Clock::now();
  });
  const double seconds = std::chrono::duration<double>(Clock::now() - closed).count();
  ASSERT_GT(child, 0);
  EXPECT_LT(seconds, 2.0) << "closing waited for the build";
  // The child is gone (reaped) and took its temporary with it.
  EXPECT_NE(::kill(child, 0), 0);
  EXPECT_TRUE(importchild::Temporaries(dir).empty());
  EXPECT_FALSE(fs::exists(dir / "FORUM1.NGX"));
}

TEST_F(IndexKeeperWindowTest, TheStatusFieldShowsTheBuildWhileItRuns) {
  // Held at its second temporary (the chunk table's), the build has read
  // the whole store and said so.
  StopAtTemporary(2);
  std::string during, after;
  mirt::IndexProgress full;
  full.forum = 1;
  full.done = full.total = 1;
  const std::vector<std::string> forms = mirt::IndexStatusForms(full);
  RunWindow([&](HWND) {
    ASSERT_TRUE(WaitFor([&] {
      const pid_t owner = OwnerOfTemporary(dir);
      return owner > 0 && fs::exists(dir / ("FORUM1.NGT.tmp-" + std::to_string(owner)));
    }));
    const pid_t child = OwnerOfTemporary(dir);
    WaitFor([&] { return Item(300)->Text() != ""; }, 10);
    during = Item(300)->Text();
    ::kill(child, SIGCONT);
    ASSERT_TRUE(WaitFor([&] { return IndexBuilt() && Item(300)->Text().empty(); }));
    after = Item(300)->Text();
  });
  EXPECT_NE(std::find(forms.begin(), forms.end(), during), forms.end()) << during;
  EXPECT_EQ(after, "");
}

TEST_F(IndexKeeperWindowTest, AReadOnlyArchiveGetsItsIndexInTheCacheFolder) {
  fs::permissions(dir, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  if (::access(dir.c_str(), W_OK) == 0) {
    // Root writes anyway: a read-only bind mount stops it.
    const std::string d = "'" + dir.string() + "'";
    if (std::system(("mount --bind " + d + " " + d + " 2>/dev/null").c_str()) == 0) {
      readOnlyMount = true;
      std::system(("mount -o remount,bind,ro " + d + " " + d + " 2>/dev/null").c_str());
    }
  }
  if (::access(dir.c_str(), W_OK) == 0) GTEST_SKIP() << "cannot make a read-only folder here";
  const auto before = importchild::Contents(dir);
  RunWindow([&](HWND) {
    ASSERT_TRUE(WaitFor([&] { return !FilesNamed(home / "XDG_CACHE_HOME", "FORUM1.NGT").empty(); }));
    EXPECT_EQ(SearchRareWord(), expected);
  });
  const std::vector<std::string> built = FilesNamed(home / "XDG_CACHE_HOME", "FORUM1.NGX");
  ASSERT_EQ(built.size(), 1u);
  EXPECT_EQ(fs::path(built[0]).parent_path().parent_path(), home / "XDG_CACHE_HOME" / "mirt");
  EXPECT_EQ(importchild::Names(importchild::Contents(dir)), importchild::Names(before));
}

// The records mirt-search writes, as the keeper reads them; anything else
// changes nothing.
TEST(IndexRecords, AreReadAsWrittenAndOthersIgnored) {
  struct Case {
    std::string line;
    bool known;
    int forum;
    int64_t done, total;
    int forumsDone;
  } cases[] = {
      {"indexing 3 100 400", true, 3, 100, 400, 0},
      {"indexed 3", true, -1, 0, 0, 1},
      {"indexing 0 1 2", false, 7, 5, 10, 0},
      {"indexing 100 1 2", false, 7, 5, 10, 0},
      {"indexing 3 500 400", false, 7, 5, 10, 0},
      {"indexing 3 -1 400", false, 7, 5, 10, 0},
      {"indexing 3 1", false, 7, 5, 10, 0},
      {"indexed", false, 7, 5, 10, 0},
      {"", false, 7, 5, 10, 0},
      {"progress 1 2 3", false, 7, 5, 10, 0},
  };
  for (const Case& c : cases) {
    mirt::IndexProgress p;
    p.forum = 7;
    p.done = 5;
    p.total = 10;
    EXPECT_EQ(mirt::ApplyIndexRecord(c.line, p), c.known) << c.line;
    EXPECT_EQ(p.forum, c.forum) << c.line;
    EXPECT_EQ(p.done, c.done) << c.line;
    EXPECT_EQ(p.total, c.total) << c.line;
    EXPECT_EQ(p.forumsDone, c.forumsDone) << c.line;
  }
}

}  // namespace
