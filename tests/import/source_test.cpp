// Mail sources: mbox splitting and quoting, folder order.
#include <gtest/gtest.h>

#include <filesystem>

#include "import/mail_source.h"
#include "support/test_files.h"

namespace mirt::import {
namespace {

std::vector<std::string> Bodies(const std::string& mbox) {
  std::vector<std::string> out;
  for (const MboxEntry& e : SplitMbox(mbox)) out.push_back(mbox.substr(e.start, e.end - e.start));
  return out;
}

TEST(MailSource, SplitMbox) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Bodies("From a\nSubject: 1\n\nbody\n\nFrom b\nSubject: 2\n\nx\n"),
            (V{"Subject: 1\n\nbody\n", "Subject: 2\n\nx\n"}));
  // An unquoted "From " in a body is not followed by a header: it stays.
  EXPECT_EQ(Bodies("From a\nSubject: 1\n\nFrom here on\nwe go\n"), (V{"Subject: 1\n\nFrom here on\nwe go\n"}));
  EXPECT_EQ(Bodies("From a\r\nSubject: 1\r\n\r\nb\r\n\r\nFrom b\r\nX-Y : z\r\n"),
            (V{"Subject: 1\r\n\r\nb\r\n", "X-Y : z\r\n"}));
  EXPECT_EQ(Bodies("From a\nSubject: only a separator line at the end\n\nFrom b"),
            (V{"Subject: only a separator line at the end\n\nFrom b"}));
  EXPECT_EQ(Bodies("From a"), (V{""}));
  EXPECT_TRUE(Bodies("Subject: no separator\n\nFrom x\nSubject: y\n").empty());
  EXPECT_TRUE(Bodies("").empty());
}

TEST(MailSource, UnquoteFrom) {
  const std::string quoted = ">From one\n>>From two\n> From three\n>Fromage\nx >From y\n>From ";
  EXPECT_TRUE(HasQuotedFrom(quoted));
  EXPECT_EQ(UnquoteFrom(quoted), "From one\n>From two\n> From three\n>Fromage\nx >From y\nFrom ");
  EXPECT_FALSE(HasQuotedFrom("> From\n>Fromage\nFrom x"));
}

TEST(MailSource, FolderOrder) {
  namespace fs = std::filesystem;
  const fs::path dir = testsupport::MakeTestFolder("mirt-import-src");
  fs::create_directories(dir / "md" / "cur");
  fs::create_directories(dir / "md" / "new");
  fs::create_directories(dir / "md" / "tmp");
  testsupport::WriteAll(dir / "md" / "cur" / "200.b", "x");
  testsupport::WriteAll(dir / "md" / "new" / "100.a", "x");
  testsupport::WriteAll(dir / "md" / "tmp" / "050.t", "x");
  testsupport::WriteAll(dir / "md" / "cur" / ".hidden", "x");
  fs::create_directories(dir / "mh" / "sub");
  for (const char* name : {"10", "9", "100", "notes.eml", ".mh_sequences"})
    testsupport::WriteAll(dir / "mh" / name, "x");
  testsupport::WriteAll(dir / "one.eml", "xyz");

  std::vector<MailFile> files;
  std::string error;
  ASSERT_TRUE(ListMailFiles({(dir / "md/").string(), (dir / "mh").string(), (dir / "one.eml").string()}, files, error));
  std::vector<std::string> names;
  for (const MailFile& f : files) names.push_back(fs::path(f.path).lexically_relative(dir).string());
  EXPECT_EQ(names, (std::vector<std::string>{"md/new/100.a", "md/cur/200.b", "mh/9", "mh/10", "mh/100", "mh/notes.eml",
                                             "one.eml"}));
  EXPECT_EQ(files.back().size, 3u);

  files.clear();
  EXPECT_FALSE(ListMailFiles({(dir / "missing").string()}, files, error));
  EXPECT_NE(error.find("missing"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace mirt::import
