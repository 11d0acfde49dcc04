// One running copy per name: a later copy with the same name hands its
// request to the first and is told to end; another name runs on its own. The
// copies here are objects of one process: the lock is taken per open file, so
// they meet as two processes would.
#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/application.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using platform::SingleInstance;
using platform::SingleInstanceFileName;

namespace {

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A short folder: the socket's path must fit in a socket address.
    std::string name = "/tmp/mirt-si-XXXXXX";
    ASSERT_NE(::mkdtemp(&name[0]), nullptr);
    dir = name;
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) oldRuntime = old;
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  void TearDown() override {
    if (oldRuntime.empty())
      unsetenv("XDG_RUNTIME_DIR");
    else
      setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
    fs::remove_all(dir);
  }
  fs::path dir;
  std::string oldRuntime;
};

TEST_F(SingleInstanceTest, ASecondCopyOfTheSameNameHandsOverItsRequestAnotherNameRunsItsOwn) {
  std::vector<std::string> got;
  auto first = std::make_unique<SingleInstance>("MIRT x\n/srv/a/", [&](const std::string& r) { got.push_back(r); });
  ASSERT_EQ(first->result(), SingleInstance::Result::First);

  // Any bytes, NULs and line ends too, up to the bound.
  const std::string request = std::string("import\0/m/a b.mbox\0/m/x\ny\0", 26) + std::string(100000, 'z');
  const std::vector<std::string> sent = {"", request};
  for (const std::string& r : sent) {
    SingleInstance later(
        "MIRT x\n/srv/a/", [](const std::string&) { ADD_FAILURE() << "a later copy activated"; }, r);
    EXPECT_EQ(later.result(), SingleInstance::Result::OtherRunning);
  }
  ASSERT_TRUE(platform::RunEventLoopUntil([&] { return got.size() == sent.size(); }, 10000));
  EXPECT_EQ(got, sent);

  // Another folder: a copy of its own, and the first hears nothing of it.
  SingleInstance other("MIRT x\n/srv/b/", [](const std::string&) {});
  EXPECT_EQ(other.result(), SingleInstance::Result::First);
  platform::RunEventLoopUntil([] { return false; }, 200);
  EXPECT_EQ(got.size(), sent.size());

  // When the first ends, its names go and the next copy is first again.
  first.reset();
  SingleInstance again("MIRT x\n/srv/a/", [](const std::string&) {});
  EXPECT_EQ(again.result(), SingleInstance::Result::First);
}

TEST(SingleInstanceFileNameTest, NamesNeverMeetAndLongOnesFitASocketAddress) {
  EXPECT_EQ(SingleInstanceFileName("MIRT test copy"), "mirt-MIRT_20test_20copy");
  // Escaping keeps names apart that a plain replacement would join.
  const std::vector<std::string> names = {"x\n/a/b/",
                                          "x\n/a_b/",
                                          "x\n/a/b_",
                                          "x /a/b/",
                                          "x\n/a/b/" + std::string(200, 'c'),
                                          "x\n/a/b/" + std::string(199, 'c') + "d"};
  std::set<std::string> files;
  for (const std::string& n : names) {
    const std::string f = SingleInstanceFileName(n);
    files.insert(f);
    EXPECT_LE(f.size(), 65u) << f;
    for (char c : f) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') << f;
  }
  EXPECT_EQ(files.size(), names.size());
  EXPECT_EQ(SingleInstanceFileName(names[4]), SingleInstanceFileName(names[4]));  // the same every time
  // A deep runtime folder leaves less room: the hash alone still tells them apart.
  for (size_t longest : {45u, 37u, 10u}) {
    std::set<std::string> shorter;
    for (const std::string& n : names) {
      const std::string f = SingleInstanceFileName(n, longest);
      EXPECT_LE(f.size(), std::max<size_t>(longest, 37)) << f;
      shorter.insert(f);
    }
    EXPECT_EQ(shorter.size(), names.size()) << longest;
  }
}

}  // namespace
