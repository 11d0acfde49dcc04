// Mail sources: mbox splitting and quoting, folder order.
#include <gtest/gtest.h>

#include <filesystem>

#include "import/mail_source.h"
#include "support/test_files.h"

namespace mirt::import {
namespace {

// Each entry's [start, end) excludes the "From " separator line and the blank line just before the
// next separator.
std::vector<std::string> Bodies(const std::string& mbox) {
  std::vector<std::string> out;
  for (const MboxEntry& e : SplitMbox(mbox)) out.push_back(mbox.substr(e.start, e.end - e.start));
  return out;
}

TEST(MailSource, SplitMbox) {
  using V = std::vector<std::string>;
  // The "\n" that ends "body" stays, and the blank line before "From b" belongs to neither
  // message.
  EXPECT_EQ(Bodies("From a\nSubject: 1\n\nbody\n\nFrom b\nSubject: 2\n\nx\n"),
            (V{"Subject: 1\n\nbody\n", "Subject: 2\n\nx\n"}));
  // An unquoted "From " in a body is not followed by a header: it stays.
  EXPECT_EQ(Bodies("From a\nSubject: 1\n\nFrom here on\nwe go\n"), (V{"Subject: 1\n\nFrom here on\nwe go\n"}));
  // With CR LF the blank "\r\n" before the separator is dropped too, and "X-Y : z", with a space
  // before its colon, still passes as a header line after "From b".
  EXPECT_EQ(Bodies("From a\r\nSubject: 1\r\n\r\nb\r\n\r\nFrom b\r\nX-Y : z\r\n"),
            (V{"Subject: 1\r\n\r\nb\r\n", "X-Y : z\r\n"}));
  // A final "From b" with no header line after it stays in the body.
  EXPECT_EQ(Bodies("From a\nSubject: only a separator line at the end\n\nFrom b"),
            (V{"Subject: only a separator line at the end\n\nFrom b"}));
  // A separator with nothing after it still makes one empty message.
  EXPECT_EQ(Bodies("From a"), (V{""}));
  // Text that does not begin with a separator yields no messages, even when a separator and header
  // follow later.
  EXPECT_TRUE(Bodies("Subject: no separator\n\nFrom x\nSubject: y\n").empty());
  EXPECT_TRUE(Bodies("").empty());
}

TEST(MailSource, UnquoteFrom) {
  // Only a line that starts with one or more '>' directly followed by "From " loses one '>', so
  // ">>From" becomes ">From". "> From", ">Fromage" and a ">From" in mid-line are left as they are,
  // and the last line needs no newline.
  const std::string quoted = ">From one\n>>From two\n> From three\n>Fromage\nx >From y\n>From ";
  EXPECT_TRUE(HasQuotedFrom(quoted));
  EXPECT_EQ(UnquoteFrom(quoted), "From one\n>From two\n> From three\n>Fromage\nx >From y\nFrom ");
  // None of these lines is a quoted "From ", so nothing needs unquoting.
  EXPECT_FALSE(HasQuotedFrom("> From\n>Fromage\nFrom x"));
}

// What a file is, from its bytes: the table holds the real files that fooled
// the importer (a mailbox cut above its first "From " line, a saved message
// named .mbox) beside those that must keep working.
TEST(MailSource, ClassifyMailFile) {
  // The separator line carries a sender and a date, as a mailbox writes it.
  const std::string sep = "From a@x Tue Mar  5 15:45:10 2002\n";
  const std::string msg = "From: A <a@x>\nSubject: one\n\nbody\n";
  const struct {
    const char* name;
    std::string data;
    MailFileKind::Kind kind;
    // This is the byte offset where the mailbox or message begins. For example, the 3-byte BOM
    // plus "\n \r\n" (4 bytes) puts the separator at 7.
    size_t start;
    // It reports whether separator-plus-header lines further on show that a mailbox was cut above
    // its first message.
    bool several;
  } cases[] = {
      {"mbox", sep + msg, MailFileKind::kMbox, 0, false},
      {"mbox after a BOM and blank lines", "\xEF\xBB\xBF\n \r\n" + sep + msg, MailFileKind::kMbox, 7, false},
      {"one message", msg, MailFileKind::kMessage, 0, false},
      {"one message after a BOM", "\xEF\xBB\xBF" + msg, MailFileKind::kMessage, 3, false},
      {"a body's own From lines", msg + "\nFrom here on\nwe go\n" + sep + "not a header line\n", MailFileKind::kMessage,
       0, false},
      {"mbox cut in a header", msg + "\n" + sep + msg + "\n" + sep + msg, MailFileKind::kNotMail, 0, true},
      {"mbox cut in a body", "the end of a body\n\n" + sep + msg, MailFileKind::kNotMail, 0, true},
      {"mbox cut, CR LF", "Subject: a\r\n\r\nb\r\n\r\nFrom a@x Tue Mar  5 15:45:10 2002\r\nSubject: b\r\n",
       MailFileKind::kNotMail, 0, true},
      {"text", "just some words\nwithout a header\n", MailFileKind::kNotMail, 0, false},
      {"a header naming nothing", "X-Note: a\n\nbody\n", MailFileKind::kNotMail, 0, false},
      {"a compressed mbox", std::string("\x1F\x8B\x08\0\0\0\0\0", 8) + "\nFrom a@x Tue Mar  5 15:45:10 2002\nX: y\n",
       MailFileKind::kNotMail, 0, false},
      {"empty", "", MailFileKind::kEmpty, 0, false},
      {"blank lines", "\xEF\xBB\xBF\r\n\n  \n", MailFileKind::kEmpty, 0, false},
  };
  for (const auto& c : cases) {
    const MailFileKind k = ClassifyMailFile(c.data);
    EXPECT_EQ(k.kind, c.kind) << c.name;
    EXPECT_EQ(k.start, c.start) << c.name;
    EXPECT_EQ(k.severalMessages, c.several) << c.name;
    // A reason is given exactly when the file is refused as not mail.
    EXPECT_EQ(k.why.empty(), c.kind != MailFileKind::kNotMail) << c.name;
  }
  // The refusal says what was found and where.
  const std::string cut = msg + "\n" + sep + msg + "\n" + sep + msg;
  // The first later separator follows msg and its blank line, so it sits at msg.size() + 1. The
  // cut text holds two such separators, hence "2 lines".
  EXPECT_EQ(ClassifyMailFile(cut).why,
            "no \"From \" line begins it, so it is not an mbox, yet 2 lines further on begin messages (the first at "
            "byte " +
                std::to_string(msg.size() + 1) +
                "): a mailbox cut at the top? Put a \"From \" line before its first message to import it");
  EXPECT_EQ(ClassifyMailFile("BZh91AY&SY").why,
            "a compressed file (bzip2), neither an mbox nor a mail message: uncompress it first");
  EXPECT_EQ(ClassifyMailFile("just words\n").why,
            "neither an mbox (no \"From \" line begins it) nor a mail message (no header field begins it)");
  EXPECT_EQ(ClassifyMailFile("X-Note: a\n\nbody\n").why,
            "neither an mbox (no \"From \" line begins it) nor a mail message (its header names no sender, subject, "
            "date or Message-ID)");
  // Every message of an mbox past its blank lines is split out.
  const std::string padded = "\n\n" + sep + msg + "\n" + sep + msg;
  // Passing start to SplitMbox skips the leading blank lines, which it would otherwise treat as
  // text before any separator and so split nothing.
  EXPECT_EQ(SplitMbox(std::string_view(padded).substr(ClassifyMailFile(padded).start)).size(), 2u);
}

TEST(MailSource, MaildirFolderName) {
  // The leading dot is dropped and each further dot becomes "/". Each "&...-" run is decoded to
  // UTF-8, and "&-" gives a plain "&". A run that is unterminated, not base64, or only half of a
  // surrogate pair is kept as written.
  const std::pair<const char*, const char*> cases[] = {
      {".Sent", "Sent"},
      {".Lists.dev", "Lists/dev"},
      {".Entw&APw-rfe", "Entw\xC3\xBCrfe"},
      {".&ZeVnLIqe-", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"},
      {".&2D3eAA-", "\xF0\x9F\x98\x80"},  // a surrogate pair
      {".Tom &- Jerry", "Tom & Jerry"},
      {".open&APw", "open&APw"},    // not ended: kept
      {".bad&A!-x", "bad&A!-x"},    // not base64: kept
      {".lone&2D0-", "lone&2D0-"},  // half a pair: kept
  };
  for (const auto& [disk, shown] : cases) EXPECT_EQ(MaildirFolderName(disk), shown) << disk;
}

TEST(MailSource, FolderOrder) {
  namespace fs = std::filesystem;
  const fs::path dir = testsupport::MakeTestFolder("mirt-import-src");
  // A Maildir is recognised by its cur, new and tmp sub-folders.
  fs::create_directories(dir / "md" / "cur");
  fs::create_directories(dir / "md" / "new");
  fs::create_directories(dir / "md" / "tmp");
  testsupport::WriteAll(dir / "md" / "cur" / "200.b", "x");
  testsupport::WriteAll(dir / "md" / "new" / "100.a", "x");
  testsupport::WriteAll(dir / "md" / "tmp" / "050.t", "x");
  testsupport::WriteAll(dir / "md" / "cur" / ".hidden", "x");
  fs::create_directories(dir / "mh" / "sub");
  // The MH folder mixes numbered messages, a named file, a dot file and a sub-folder.
  for (const char* name : {"10", "9", "100", "notes.eml", ".mh_sequences"})
    testsupport::WriteAll(dir / "mh" / name, "x");
  testsupport::WriteAll(dir / "one.eml", "xyz");

  std::vector<MailFile> files;
  std::string error;
  // A trailing slash on a folder path is accepted, and a file may be named as a source directly.
  ASSERT_TRUE(ListMailFiles({(dir / "md/").string(), (dir / "mh").string(), (dir / "one.eml").string()}, files, error));
  std::vector<std::string> names;
  for (const MailFile& f : files) names.push_back(fs::path(f.path).lexically_relative(dir).string());
  // In the Maildir, new comes before cur, while tmp and dot files are skipped. MH numbers sort as
  // numbers (9, 10, 100) ahead of other names, and .mh_sequences and the sub-folder are skipped.
  EXPECT_EQ(names, (std::vector<std::string>{"md/new/100.a", "md/cur/200.b", "mh/9", "mh/10", "mh/100", "mh/notes.eml",
                                             "one.eml"}));
  // The size comes from the file itself: "xyz" is 3 bytes.
  EXPECT_EQ(files.back().size, 3u);

  // given marks a path named as a source, not one found inside a folder.
  EXPECT_TRUE(files.back().given);
  EXPECT_FALSE(files.front().given);

  // Maildir++: the sub-folders' messages follow the Maildir's own, each with
  // its folder; trash, junk and a nested Maildir are left out with a note,
  // and so is the sub-folder of an MH folder.
  for (const char* sub : {".Sent/cur", ".Lists.dev/new", ".Trash/cur", ".Junk/new", ".empty", "nested/cur"})
    fs::create_directories(dir / "md" / sub);
  testsupport::WriteAll(dir / "md" / ".Sent" / "cur" / "300.s", "x");
  testsupport::WriteAll(dir / "md" / ".Lists.dev" / "new" / "050.l", "x");
  testsupport::WriteAll(dir / "md" / ".Trash" / "cur" / "400.t", "x");
  testsupport::WriteAll(dir / "md" / ".Junk" / "new" / "500.j", "x");
  testsupport::WriteAll(dir / "md" / "nested" / "cur" / "600.n", "x");
  files.clear();
  std::vector<SourceNote> notes;
  // The optional notes vector collects what was left out and why.
  ASSERT_TRUE(ListMailFiles({(dir / "md").string(), (dir / "mh").string()}, files, error, &notes));
  names.clear();
  std::vector<std::string> folders;
  for (const MailFile& f : files) {
    names.push_back(fs::path(f.path).lexically_relative(dir).string());
    folders.push_back(f.folder);
  }
  // Sub-folders follow in name order, ".Lists.dev" before ".Sent". ".empty", with no cur or new,
  // adds no files and no note.
  EXPECT_EQ(names, (std::vector<std::string>{"md/new/100.a", "md/cur/200.b", "md/.Lists.dev/new/050.l",
                                             "md/.Sent/cur/300.s", "mh/9", "mh/10", "mh/100", "mh/notes.eml"}));
  // Messages of the Maildir itself have an empty folder name.
  EXPECT_EQ(folders, (std::vector<std::string>{"", "", "Lists/dev", "Sent", "", "", "", ""}));
  std::vector<std::string> noted;
  for (const SourceNote& n : notes) noted.push_back(fs::path(n.path).lexically_relative(dir).string() + ": " + n.what);
  // Notes come sorted by path, one per skipped folder.
  EXPECT_EQ(noted, (std::vector<std::string>{
                       "md/.Junk: the junk mail folder \"Junk\" is not imported with its Maildir; name it as a source "
                       "to import it",
                       "md/.Trash: the trash folder \"Trash\" is not imported with its Maildir; name it as a source to "
                       "import it",
                       "md/nested: a Maildir inside the Maildir, not entered; name it as a source to import it",
                       "mh/sub: a sub-folder, not entered; name it as a source to import it"}));

  files.clear();
  // A path that does not exist fails the whole listing, and the error names the path.
  EXPECT_FALSE(ListMailFiles({(dir / "missing").string()}, files, error));
  EXPECT_NE(error.find("missing"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace mirt::import
