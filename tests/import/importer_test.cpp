// mirt-import end to end: fixture mail in, archive out, read back with the
// reader's own archive code (index loading, message shaping, search).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "archive/forum_names.h"
#include "archive/forum_numbers.h"
#include "archive/message_text.h"
#include "archive/search.h"
#include "archive/topic_list.h"
#include "archive/topic_record.h"
#include "archive/topic_sort.h"
#include "import/importer.h"
#include "import/mail_date.h"
#include "reader_zone.h"
#include "support/test_files.h"

namespace mirt::import {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadAll;
using testsupport::WriteAll;

// A list archive in mbox form: a thread of three (quoted-printable Latin-1,
// RFC 2047 subject, a reply whose references are lost), mboxrd quoting, and a
// second topic dated before the first.
const char kListMbox[] =
    "From alice@example.org Tue Mar  5 15:45:10 2002\n"
    "From: Alice Smith <alice@example.org>\n"
    "Subject: Hello world\n"
    "Date: Tue, 5 Mar 2002 15:45:10 +0100\n"
    "Message-ID: <a1@example.org>\n"
    "Archived-At: <https://lists.example.org/msg/a1>\n"
    "Content-Type: text/plain; charset=iso-8859-1\n"
    "Content-Transfer-Encoding: quoted-printable\n"
    "\n"
    "Caf=E9 is open. Zanzibar=\n"
    "quoted words\n"
    ">From the start of a line\n"
    ">>From twice quoted\n"
    "\n"
    "From bob@example.org Tue Mar  5 16:00:00 2002\n"
    "From: \"Doe, Bob\" <bob@example.org>\n"
    "Subject: =?UTF-8?Q?Re:_Hello_w=C3=B6rld?=\n"
    "Date: Tue, 5 Mar 2002 16:00:00 +0100\n"
    "Message-ID: <b1@example.org>\n"
    "In-Reply-To: <a1@example.org>\n"
    "Content-Type: text/plain; charset=utf-8\n"
    "\n"
    "A reply \xE2\x80\x93 with \xE2\x80\x9Cquotes\xE2\x80\x9D.\n"
    "\n"
    "From carol@example.org Wed Mar  6 09:00:00 2002\n"
    "From: carol@example.org\n"
    "Subject: Re: Hello world\n"
    "Date: Wed, 6 Mar 2002 09:00:00 +0000\n"
    "Message-ID: <c1@example.org>\n"
    "References: <lost@example.org>\n"
    "\n"
    "Late reply.\n"
    "\n"
    "From dave@example.org Mon Jan  7 08:00:00 2002\n"
    "From: Dave <dave@example.org>\n"
    "Subject: Earlier topic\n"
    "Date: Mon, 7 Jan 2002 08:00:00 -0500\n"
    "Message-ID: <d1@example.org>\n"
    "\n"
    "First of the year.\n";

class Import : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testsupport::MakeTestFolder("mirt-import"); }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Folder() const { return dir_.string() + "/"; }

  std::string Write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / name;
    fs::create_directories(p.parent_path());
    WriteAll(p, bytes);
    return p.string();
  }

  bool Run(std::vector<std::string> sources, ImportSummary& summary, int forum = 3,
           ImportReporter* reporter = nullptr) {
    ImportOptions o;
    o.folder = Folder();
    o.forum = forum;
    o.sources = std::move(sources);
    return RunImport(o, reporter, summary);
  }

  // Topic i of forum n as the viewer would show it.
  std::string Shown(int n, size_t i) {
    TopicList list;
    LoadTopicIndex(Folder(), n, list);
    std::string text;
    if (i >= list.size() || LoadTopicText(Folder(), list[i], text) != TopicTextResult::kShown) return "";
    return text;
  }

  fs::path dir_;
  // Dates are written on the reader's clock: the tests read in UTC.
  ReaderZone zone_{"UTC"};
};

TEST_F(Import, MboxArchiveFieldByField) {
  const std::string mbox = Write("src/list.mbox", kListMbox);
  ImportSummary s;
  ASSERT_TRUE(Run({mbox}, s)) << s.error;
  EXPECT_EQ(s.messages, 4u);
  EXPECT_EQ(s.topics, 2u);
  EXPECT_TRUE(s.skipped.empty());

  const std::string topic0 =
      "Topic: mid:d1@example.org\n\n"
      "Subject: Earlier topic\n"
      "Author:  Dave, <dave@example.org>\n"
      "Date:    January 07, 2002 01:00 PM\n\n"  // 08:00 -0500
      "First of the year.\n";
  const std::string topic1 =
      "Topic: https://lists.example.org/msg/a1\n\n"
      "Subject: Hello world\n"
      "Author:  Alice Smith, <alice@example.org>\n"
      "Date:    March 05, 2002 02:45 PM\n\n"  // 15:45 +0100
      "Caf\xE9 is open. Zanzibarquoted words\n"
      "From the start of a line\n"
      ">From twice quoted\n"
      "\n'FOLLOW-UP\n"
      "Subject: Re: Hello w\xF6rld\n"
      "Author:  Doe Bob, <bob@example.org>\n"
      "Date:    March 05, 2002 03:00 PM\n\n"
      "A reply \x96 with \x93quotes\x94.\n"
      "\n'FOLLOW-UP\n"
      "Subject: Re: Hello world\n"
      "Author:  carol@example.org, <carol@example.org>\n"
      "Date:    March 06, 2002 09:00 AM\n\n"
      "Late reply.\n";
  EXPECT_EQ(ReadAll(dir_ / "FORUM3.DAT"), topic0 + topic1);
  EXPECT_EQ(ReadAll(dir_ / "FORUM3.IDX"),
            "Earlier topic\tDave\tJanuary 07, 2002 01:00 PM\t0\t1\t" + std::to_string(topic0.size()) + "\n" +
                "Hello world\tAlice Smith\tMarch 05, 2002 02:45 PM\t1\t" + std::to_string(topic0.size() + 1) + "\t" +
                std::to_string(topic1.size()) + "\n");

  // Read back as the window reads it: one reply banner per reply.
  const std::string shown = Shown(3, 1);
  EXPECT_EQ(CountReplies(shown), 2);
  EXPECT_NE(shown.find("\r\n" + replyBanner + "\r\nSubject: Re: Hello w\xF6rld\r\n"), std::string::npos);
  EXPECT_EQ(TopicStatusText(Shown(3, 0)), "Len:  " + std::to_string(topic0.size() + 7) + "   Replies:  0");

  // The search finds a word of the quoted-printable body, and the author.
  SearchContext ctx;
  ctx.options.folder = Folder();
  ASSERT_TRUE(RunSearch(ctx, {"zanzibarquoted caf\xC9", kFindAllWords, kEntireMessage, 3, {}}, TopicList()));
  ASSERT_EQ(ctx.results.size(), 1u);
  EXPECT_EQ(FieldOf(ctx.results[0], 1), "Hello world");
  ASSERT_TRUE(
      RunSearch(ctx, {"dave", kFindAllWords, kAuthorOnly, kAllMarkedForums, {false, false, true, false}}, TopicList()));
  EXPECT_EQ(ctx.results.size(), 1u);
}

TEST_F(Import, MimeStructures) {
  std::string parts;
  for (int i = 0; i < 10000; ++i) parts += "--B\nContent-Type: text/plain\n\np" + std::to_string(i) + "\n";
  const struct {
    const char* name;
    std::string mail;
    std::string body;
  } cases[] = {
      {"alternative prefers plain",
       "From: a@x\nSubject: s\nMIME-Version: 1.0\nContent-Type: multipart/alternative; boundary=B\n\n"
       "--B\nContent-Type: text/html\n\n<p>html</p>\n--B\nContent-Type: text/plain\n\nplain text\n--B--\n",
       "plain text\n"},
      {"html only",
       "From: a@x\nSubject: s\nContent-Type: text/html; "
       "charset=utf-8\n\n<p>Hello&nbsp;<b>there</b></p><p>caf\xC3\xA9</p>",
       "Hello\xA0there\n\ncaf\xE9\n"},
      {"attachments listed, base64 decoded",
       "From: a@x\nSubject: s\nContent-Type: multipart/mixed; boundary=B\n\n"
       "--B\nContent-Type: text/plain\nContent-Transfer-Encoding: base64\n\nU2VlIGF0dGFjaGVkLg==\n"
       "--B\nContent-Type: application/octet-stream; name=\"data.bin\"\nContent-Transfer-Encoding: base64\n\n"
       "AAECAwQFBgcICQ==\n"
       "--B\nContent-Type: image/png\nContent-Disposition: attachment\n\nPNGDATA\n"
       "--B\nContent-Type: application/pgp-signature\n\nsig\n--B--\n",
       "See attached.\n\n[attachment: data.bin, 10 bytes]\n[attachment: unnamed image/png, 7 bytes]\n"},
      {"missing closing boundary",
       "From: a@x\nSubject: s\nContent-Type: multipart/mixed; boundary=B\n\n--B\nContent-Type: text/plain\n\ncut off",
       "cut off\n"},
      {"boundary never given", "From: a@x\nSubject: s\nContent-Type: multipart/mixed\n\nno parts here\n", ""},
      {"unknown charset",
       "From: a@x\nSubject: s\nContent-Type: text/plain; charset=x-unheard-of\n\nna\xC3\xAFve and \xE9\n",
       "na\xEFve and \xE9\n"},
      {"koi8-r converted, unmappable letters as ?",
       "From: a@x\nSubject: s\nContent-Type: text/plain; charset=koi8-r\n\n\xF0\xD2\xC9 ok\n", "??? ok\n"},
      {"NUL bytes", std::string("From: a@x\nSubject: s\n\nnul\0here\n", 30), "nul?here\n"},
      {"10,000 parts", "From: a@x\nSubject: s\nContent-Type: multipart/mixed; boundary=B\n\n" + parts + "--B--\n", ""},
  };
  for (const auto& c : cases) {
    const std::string file = Write("one.eml", c.mail);
    ImportSummary s;
    ASSERT_TRUE(Run({file}, s)) << c.name << ": " << s.error;
    const std::string dat = ReadAll(dir_ / "FORUM3.DAT");
    const size_t body = dat.find("\n\n", dat.find("Date:"));
    ASSERT_NE(body, std::string::npos) << c.name;
    if (std::string(c.name) == "10,000 parts") {
      EXPECT_EQ(dat.compare(body + 2, 8, "p0\n\np1\n\n"), 0) << c.name;
      EXPECT_NE(dat.find("\n\np9999\n"), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(dat.substr(body + 2), c.body) << c.name;
    }
  }
}

// Five messages written in one hour, from five zones, mixed up in the mbox:
// on the reader's clock (UTC-5 here) they run from 12:05 PM to 01:00 PM, and
// the Date sort lists them in the order they were written.
const char kFiveZonesMbox[] =
    "From k@example.in Tue Jan  8 17:45:00 2002\n"
    "From: Kolkata <k@example.in>\nSubject: fourth\nDate: Tue, 8 Jan 2002 23:15:00 +0530\nMessage-ID: <4@z>\n\n4\n\n"
    "From t@example.jp Tue Jan  8 17:05:00 2002\n"
    "From: Tokyo <t@example.jp>\nSubject: first\nDate: Wed, 9 Jan 2002 02:05:00 +0900\nMessage-ID: <1@z>\n\n1\n\n"
    "From l@example.com Tue Jan  8 18:00:00 2002\n"
    "From: Los Angeles <l@example.com>\nSubject: fifth\nDate: Tue, 8 Jan 2002 10:00:00 PST\nMessage-ID: <5@z>\n\n5\n\n"
    "From n@example.com Tue Jan  8 17:35:00 2002\n"
    "From: New York <n@example.com>\nSubject: third\nDate: Tue, 8 Jan 2002 12:35:00 -0500\nMessage-ID: <3@z>\n\n3\n\n"
    "From b@example.de Tue Jan  8 17:20:00 2002\n"
    "From: Berlin <b@example.de>\nSubject: second\nDate: Tue, 8 Jan 2002 18:20:00 CET\nMessage-ID: <2@z>\n\n2\n";

TEST_F(Import, FiveZonesInOneHourSortInTheOrderWritten) {
  ReaderZone reader("EST5");
  const std::string mbox = Write("src/zones.mbox", kFiveZonesMbox);
  ImportSummary s;
  ASSERT_TRUE(Run({mbox}, s)) << s.error;
  TopicList list;
  ASSERT_EQ(LoadTopicIndex(Folder(), 3, list), 4);  // the last row
  for (bool ascending : {false, true}) SortTopics(list, SortHeader::kDate, ascending, -1);
  std::vector<std::string> shown;
  for (size_t i = 0; i < list.size(); ++i) shown.push_back(std::string(FieldOf(list[i], 1)) + " " + std::string(FieldOf(list[i], 3)));
  EXPECT_EQ(shown, (std::vector<std::string>{"first January 08, 2002 12:05 PM", "second January 08, 2002 12:20 PM",
                                             "third January 08, 2002 12:35 PM", "fourth January 08, 2002 12:45 PM",
                                             "fifth January 08, 2002 01:00 PM"}));
  // The viewer's header line says the same.
  EXPECT_NE(Shown(3, 0).find("Date:    January 08, 2002 12:"), std::string::npos);
}

// A missing or unreadable Date is stood in for by the first Received
// header's date, then the mbox's From line.
TEST_F(Import, DateFallsBackToReceivedThenFromLine) {
  const std::string mbox = Write(
      "src/fallback.mbox",
      "From a@x Mon Jan  7 10:00:00 2002\n"
      "Received: from relay by mx; Mon, 7 Jan 2002 12:30:00 +0100\n"
      "Received: from origin by relay; Mon, 7 Jan 2002 11:00:00 +0100\n"
      "From: A <a@x>\nSubject: received\nDate: someday\nMessage-ID: <r@x>\n\nr\n\n"
      "From b@x Sun Jan  6 09:15:00 2002\n"
      "From: B <b@x>\nSubject: from line\nMessage-ID: <f@x>\n\nf\n");
  ImportSummary s;
  ASSERT_TRUE(Run({mbox}, s)) << s.error;
  TopicList list;
  ASSERT_EQ(LoadTopicIndex(Folder(), 3, list), 1);
  EXPECT_EQ(FieldOf(list[0], 1), "from line");
  EXPECT_EQ(FieldOf(list[0], 3), "January 06, 2002 09:15 AM");
  EXPECT_EQ(FieldOf(list[1], 1), "received");
  EXPECT_EQ(FieldOf(list[1], 3), "January 07, 2002 11:30 AM");
}

TEST_F(Import, SourcesOfEveryKind) {
  const std::string mail = "From: A <a@x>\nSubject: %s\nDate: %s\nMessage-ID: <%s>\n\nbody\n";
  auto Mail = [](const char* subject, const char* date, const char* id) {
    return std::string("From: A <a@x>\nSubject: ") + subject + "\nDate: " + date + "\nMessage-ID: <" + id +
           ">\n\nbody\n";
  };
  Write("md/cur/1.host:2,S", Mail("maildir cur", "1 Jan 2001 10:00 +0000", "m1"));
  Write("md/new/2.host", Mail("maildir new", "2 Jan 2001 10:00 +0000", "m2"));
  Write("mh/2", Mail("mh two", "4 Jan 2001 10:00 +0000", "h2"));
  Write("mh/1", Mail("mh one", "3 Jan 2001 10:00 +0000", "h1"));
  Write("mh/.mh_sequences", "unseen: 1-2\n");
  const std::string eml = Write("single.eml", Mail("single", "bad date", "s1"));
  const std::string dup = Write("dup.eml", Mail("duplicate", "5 Jan 2001 10:00 +0000", "m1"));
  // A file in a folder that is no message is skipped; named as a source it
  // would refuse the import (ImportedOrRefused below).
  Write("mh/junk.bin", std::string("\x89PNG\0\0\0", 7));
  const std::string empty = Write("empty.eml", "");
  ImportSummary s;
  ASSERT_TRUE(Run({Folder() + "md", Folder() + "mh", eml, dup, empty}, s, 1)) << s.error;
  EXPECT_EQ(s.messages, 5u);
  EXPECT_EQ(s.skipped, (std::map<std::string, uint64_t>{{"empty file", 1}, {"not a mail message", 1}}));
  EXPECT_EQ(s.duplicates, 1u);
  TopicList list;
  ASSERT_EQ(LoadTopicIndex(Folder(), 1, list), 4);
  std::vector<std::string> subjects;
  for (size_t i = 0; i < list.size(); ++i) subjects.emplace_back(FieldOf(list[i], 1));
  // Date order; the unreadable date (without a Received header) is the
  // file's time, which is now.
  EXPECT_EQ(subjects, (std::vector<std::string>{"maildir cur", "maildir new", "mh one", "mh two", "single"}));
  struct stat st;
  ASSERT_EQ(::stat(eml.c_str(), &st), 0);
  EXPECT_EQ(FieldOf(list[4], 3), ReaderDateText(MailDate{st.st_mtime, 0}));
}

// What an import tells its reporter besides progress.
struct StageRecorder : ImportReporter {
  std::vector<std::string> notes, duplicates;
  std::vector<ImportStage> stages;
  uint64_t topicsDone = 0, topicsTotal = 0, bytesDone = 0, bytesTotal = 0;
  void Noted(const std::string& location, const std::string& what) override { notes.push_back(location + ": " + what); }
  void Duplicate(const std::string& location, const std::string& id) override {
    duplicates.push_back(location + " <" + id + ">");
  }
  void Stage(ImportStage stage) override { stages.push_back(stage); }
  void Writing(uint64_t td, uint64_t tt, uint64_t bd, uint64_t bt) override {
    topicsDone = td;
    topicsTotal = tt;
    bytesDone = bd;
    bytesTotal = bt;
  }
};

// A file named as a source is an mbox (after a byte order mark and blank
// lines) or one message. Anything else is refused with the reason and
// nothing is written: a mailbox cut above its first "From " line used to
// become one topic holding every message.
TEST_F(Import, NamedFilesAreMboxesOrOneMessage) {
  const std::string sep = "From a@x Tue Mar  5 15:45:10 2002\n";
  auto mail = [](int i) {
    return "From: A <a@x>\nSubject: topic " + std::to_string(i) + "\nMessage-ID: <" + std::to_string(i) +
           "@x>\n\nbody\n";
  };
  std::string mbox;
  for (int i = 0; i < 5; ++i) mbox += sep + mail(i) + "\n";
  const struct {
    const char* name;
    std::string bytes;
    uint64_t messages;
    const char* refusal;
  } cases[] = {
      {"an mbox", mbox, 5, nullptr},
      {"an mbox after a byte order mark and a blank line", "\xEF\xBB\xBF\r\n" + mbox, 5, nullptr},
      {"one message named .mbox", mail(7), 1, nullptr},
      {"an mbox cut at the top", mbox.substr(sep.size()), 0, "yet 4 lines further on begin messages"},
      {"an mbox cut in a body", mbox.substr(sep.size() + mail(0).size() - 5), 0, "a mailbox cut at the top?"},
      {"neither", "just some words\n", 0, "neither an mbox"},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir_);
    const std::string path = Write("saved.mbox", c.bytes);
    const std::string good = Write("good.eml", mail(9));
    ImportSummary s;
    // Named after a good source: a refusal comes before anything is read.
    EXPECT_EQ(Run({good, path}, s), !c.refusal) << c.name << ": " << s.error;
    if (c.refusal) {
      EXPECT_EQ(s.error.rfind(path + ": ", 0), 0u) << c.name << ": " << s.error;
      EXPECT_NE(s.error.find(c.refusal), std::string::npos) << c.name << ": " << s.error;
      EXPECT_EQ(s.messages, 0u) << c.name;
      EXPECT_FALSE(fs::exists(dir_ / "FORUM3.IDX")) << c.name;
      continue;
    }
    EXPECT_EQ(s.messages, c.messages + 1) << c.name;
    EXPECT_EQ(s.topics, c.messages + 1) << c.name;
    EXPECT_TRUE(s.skipped.empty()) << c.name;
  }
}

// A Maildir's Maildir++ sub-folders are imported with it; each message from
// one says so in its header lines, the Maildir's own say nothing, and the
// trash is left out with a note.
TEST_F(Import, MaildirSubFoldersComeWithTheirMaildir) {
  Write("md/cur/1.h:2,S", "From: A <a@x>\nSubject: Plans\nDate: 1 Jan 2001 10:00 +0000\nMessage-ID: <p1@x>\n\nfirst\n");
  Write("md/.Sent/cur/2.h:2,S",
        "From: Me <me@x>\nSubject: Re: Plans\nDate: 2 Jan 2001 10:00 +0000\nMessage-ID: <p2@x>\n"
        "In-Reply-To: <p1@x>\n\nmine\n");
  Write("md/.Lists.dev/new/3.h",
        "From: L <l@x>\nSubject: Build\nDate: 3 Jan 2001 10:00 +0000\nMessage-ID: <l1@x>\n\nlist\n");
  Write("md/.Trash/cur/4.h", "From: T <t@x>\nSubject: Gone\nDate: 4 Jan 2001 10:00 +0000\nMessage-ID: <t1@x>\n\nold\n");
  StageRecorder reporter;
  ImportSummary s;
  ASSERT_TRUE(Run({Folder() + "md"}, s, 3, &reporter)) << s.error;
  EXPECT_EQ(s.messages, 3u);
  EXPECT_EQ(ReadAll(dir_ / "FORUM3.DAT"),
            "Topic: mid:p1@x\n\n"
            "Subject: Plans\nAuthor:  A, <a@x>\nDate:    January 01, 2001 10:00 AM\n\nfirst\n"
            "\n'FOLLOW-UP\n"
            "Subject: Re: Plans\nAuthor:  Me, <me@x>\nDate:    January 02, 2001 10:00 AM\nFolder:  Sent\n\nmine\n"
            "Topic: mid:l1@x\n\n"
            "Subject: Build\nAuthor:  L, <l@x>\nDate:    January 03, 2001 10:00 AM\nFolder:  Lists/dev\n\nlist\n");
  EXPECT_EQ(
      reporter.notes,
      (std::vector<std::string>{Folder() + "md/.Trash: the trash folder \"Trash\" is not imported with its Maildir; "
                                           "name it as a source to import it"}));
  // Named itself, the trash is a Maildir like any other.
  ASSERT_TRUE(Run({Folder() + "md/.Trash"}, s, 5)) << s.error;
  EXPECT_EQ(s.messages, 1u);
}

// Duplicates are counted apart from skipped messages and named to the
// reporter; the stages come in order, and the writing ends at its totals.
TEST_F(Import, DuplicatesCountedAndEveryStageReported) {
  const std::string mbox = Write("src/list.mbox", kListMbox);
  const std::string copy = Write("src/copy.mbox", kListMbox);
  StageRecorder reporter;
  ImportSummary s;
  ASSERT_TRUE(Run({mbox, copy}, s, 3, &reporter)) << s.error;
  EXPECT_EQ(s.messages, 4u);
  EXPECT_EQ(s.duplicates, 4u);
  EXPECT_TRUE(s.skipped.empty());
  ASSERT_EQ(reporter.duplicates.size(), 4u);
  EXPECT_EQ(reporter.duplicates[0], copy + ", message 1 (byte 0) <a1@example.org>");
  EXPECT_EQ(reporter.stages,
            (std::vector<ImportStage>{ImportStage::kListing, ImportStage::kReading, ImportStage::kGrouping,
                                      ImportStage::kWriting, ImportStage::kSaving}));
  EXPECT_EQ(reporter.topicsDone, s.topics);
  EXPECT_EQ(reporter.topicsTotal, s.topics);
  EXPECT_EQ(reporter.bytesDone, fs::file_size(dir_ / "FORUM3.DAT"));
  EXPECT_EQ(reporter.bytesTotal, reporter.bytesDone);
}

TEST_F(Import, RerunIsByteIdenticalAndFailuresKeepTheOldArchive) {
  const std::string mbox = Write("src/list.mbox", kListMbox);
  ImportSummary s;
  ASSERT_TRUE(Run({mbox}, s));
  const std::string idx = ReadAll(dir_ / "FORUM3.IDX"), dat = ReadAll(dir_ / "FORUM3.DAT");
  ASSERT_TRUE(Run({mbox}, s));
  EXPECT_EQ(ReadAll(dir_ / "FORUM3.IDX"), idx);
  EXPECT_EQ(ReadAll(dir_ / "FORUM3.DAT"), dat);

  // Nothing importable: exit with a reason, archive untouched.
  const std::string junk = Write("junk.txt", "just some words\nwithout any header\n");
  EXPECT_FALSE(Run({junk}, s));
  EXPECT_EQ(s.error, junk +
                         ": neither an mbox (no \"From \" line begins it) nor a mail message (no header field "
                         "begins it)");
  Write("junk/note.txt", "just some words\nwithout any header\n");
  EXPECT_FALSE(Run({Folder() + "junk"}, s));
  EXPECT_EQ(s.error, "no message could be imported");
  EXPECT_FALSE(Run({Folder() + "nowhere"}, s));
  EXPECT_EQ(ReadAll(dir_ / "FORUM3.DAT"), dat);

  // The index cannot be replaced (a folder stands in its place): the commit
  // is refused before it is decided, and the store stays as it was.
  fs::remove(dir_ / "FORUM3.IDX");
  fs::create_directories(dir_ / "FORUM3.IDX" / "x");
  const std::string other = Write("other.eml", "From: a@x\nSubject: other\n\ntext\n");
  EXPECT_FALSE(Run({other}, s));
  EXPECT_EQ(ReadAll(dir_ / "FORUM3.DAT"), dat);
  fs::remove_all(dir_ / "FORUM3.IDX");

  // A case variant of the archive's names is the file replaced.
  fs::rename(dir_ / "FORUM3.DAT", dir_ / "forum3.dat");
  ASSERT_TRUE(Run({other}, s));
  EXPECT_FALSE(fs::exists(dir_ / "FORUM3.DAT"));
  EXPECT_NE(ReadAll(dir_ / "forum3.dat").find("Subject: other"), std::string::npos);

  // Nothing is left behind: no work or temporary files.
  for (const auto& e : fs::directory_iterator(dir_)) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "src" || name == "junk.txt" || name == "junk" || name == "other.eml" || name == "forum3.dat" ||
                name == "FORUM3.IDX" || name == "FORUM3.DB")
        << name;
  }
}

TEST_F(Import, ForumName) {
  const std::string eml = Write("a.eml", "From: a@x\nSubject: s\n\nt\n");
  ImportOptions o;
  o.folder = Folder();
  o.forum = 2;
  o.setName = true;
  o.name = "Linux kernel list";
  o.sources = {eml};
  ImportSummary s;
  ASSERT_TRUE(RunImport(o, nullptr, s));
  o.forum = 1;
  o.name = "Caf\xE9 talk";
  ASSERT_TRUE(RunImport(o, nullptr, s));
  const ForumNames names = ForumNames::Load(Folder());
  EXPECT_EQ(names.Name(1), "Caf\xE9 talk");
  EXPECT_EQ(names.Name(2), "Linux kernel list");
  EXPECT_EQ(names.Name(3), "General Discussion");
  EXPECT_EQ(ReadAll(dir_ / "FORUMNAMES.TXT"), "1=Caf\xE9 talk\r\n2=Linux kernel list\r\n");
}

// Records what the importer reports; can cut a source short at a message.
class Recorder : public ImportReporter {
 public:
  void Skipped(const std::string& location, const std::string& reason) override {
    skips.push_back(location + ": " + reason);
  }
  void Progress(uint64_t messages, uint64_t, uint64_t) override {
    if (messages == truncateAt && !truncatePath.empty()) fs::resize_file(truncatePath, 0);
  }
  std::vector<std::string> skips;
  std::string truncatePath;
  uint64_t truncateAt = 0;
};

// An mbox of count messages, message i with the subject "Message i" and a
// body of bodyBytes letters; replies to message 1 when thread is set.
std::string NumberedMbox(int count, size_t bodyBytes, bool thread) {
  std::string mbox;
  for (int i = 1; i <= count; ++i) {
    mbox += "From m@x Tue Mar  5 15:45:10 2002\nFrom: m@x\nMessage-ID: <m" + std::to_string(i) + "@x>\n";
    mbox += "Date: Tue, 5 Mar 2002 15:" + std::to_string(10 + i) + ":00 +0000\n";
    if (thread && i > 1)
      mbox += "Subject: Re: Message 1\nIn-Reply-To: <m1@x>\n";
    else
      mbox += "Subject: Message " + std::to_string(i) + "\n";
    mbox += "\nbody " + std::to_string(i) + " " + std::string(bodyBytes, 'b') + "\n\n";
  }
  return mbox;
}

TEST_F(Import, SourceCutShortWhileReadIsReportedNotFatal) {
  // A mail client compacts the mbox while it is imported: the pages past the
  // new end are gone from the map.
  const std::string mbox = Write("src/list.mbox", NumberedMbox(40, 2000, false));
  Recorder recorder;
  recorder.truncatePath = mbox;
  recorder.truncateAt = 3;  // while the fourth message is read
  ImportOptions o;
  o.folder = Folder();
  o.sources = {mbox};
  ImportSummary s;
  ASSERT_TRUE(RunImport(o, &recorder, s)) << s.error;
  EXPECT_EQ(s.messages, 4u);
  EXPECT_EQ(
      recorder.skips,
      (std::vector<std::string>{mbox + ": cut short while it was read (changed by another program?); the rest of it "
                                       "is left out"}));
  TopicList list;
  ASSERT_EQ(LoadTopicIndex(Folder(), 3, list), 3);
  EXPECT_EQ(FieldOf(list[3], 1), "Message 4");
}

TEST_F(Import, TopicsStayWithinWhatTheReaderShows) {
  // A thread of seven messages of about 1,100 bytes where the reader takes 3,000: the
  // thread becomes parts of two messages; a message of 4,000 bytes alone is
  // too large for any topic and skipped.
  const std::string mbox = Write("src/list.mbox", NumberedMbox(7, 1000, true) + NumberedMbox(1, 4000, false));
  const uint64_t largest = 3000;
  Recorder recorder;
  ImportOptions o;
  o.folder = Folder();
  o.sources = {mbox};
  o.largestTopic = largest;
  ImportSummary s;
  ASSERT_TRUE(RunImport(o, &recorder, s)) << s.error;
  EXPECT_EQ(s.messages, 7u);
  EXPECT_EQ(s.topics, 4u);
  EXPECT_EQ(recorder.skips,
            (std::vector<std::string>{mbox + ", message 8 (byte " + std::to_string(NumberedMbox(7, 1000, true).size()) +
                                      "): larger than the reader shows (3000 bytes)"}));
  TopicList list;
  ASSERT_EQ(LoadTopicIndex(Folder(), 3, list), 3);
  std::vector<std::string> subjects;
  std::string bodies;
  for (size_t i = 0; i < list.size(); ++i) {
    subjects.emplace_back(FieldOf(list[i], 1));
    std::string text;
    ASSERT_EQ(LoadTopicText(Folder(), list[i], text, "", largest), TopicTextResult::kShown) << i;
    for (size_t at = text.find("body "); at != std::string::npos; at = text.find("body ", at + 1))
      bodies += text.substr(at + 5, 1);
  }
  EXPECT_EQ(subjects,
            (std::vector<std::string>{"Message 1", "Message 1 (part 2)", "Message 1 (part 3)", "Message 1 (part 4)"}));
  // Every message once, in the thread's order.
  EXPECT_EQ(bodies, "1234567");
  // A later part's first message gives its author, date and address.
  EXPECT_EQ(FieldOf(list[1], 3), "March 05, 2002 03:13 PM");
  EXPECT_EQ(ReadAll(dir_ / "FORUM3.DAT").find("Topic: mid:m3@x\n"), std::stoul(std::string(FieldOf(list[1], 5))) - 1);
}

TEST_F(Import, NoHeaderLineMakesAReplyBanner) {
  // The reader makes a banner of the marker anywhere in a stored text.
  const struct {
    const char* name;
    std::string header;
    std::string urlTemplate;
  } cases[] = {
      {"Archived-At", "Archived-At: <https://lists.example.org/'FOLLOW-UP>\nMessage-ID: <m@x>\n", ""},
      {"Message-ID as mid:", "Message-ID: <'FOLLOW-UP@x>\n", ""},
      {"URL template", "Message-ID: <m@x>\n", "https://x.org/'FOLLOW-UP/{msgid}"},
      {"Subject", "Subject: 'FOLLOW-UP\n", ""},
      {"author", "From: \"'FOLLOW-UP\" <'FOLLOW-UP@x>\n", ""},
      {"separator in the subject", "Subject: ## REPLY ##\n", ""},
  };
  for (const auto& c : cases) {
    const std::string eml = Write("one.eml", "From: a@x\nSubject: s\n" + c.header + "\nbody\n");
    ImportOptions o;
    o.folder = Folder();
    o.urlTemplate = c.urlTemplate;
    o.sources = {eml};
    ImportSummary s;
    ASSERT_TRUE(RunImport(o, nullptr, s)) << c.name << ": " << s.error;
    const std::string shown = Shown(3, 0);
    EXPECT_EQ(CountReplies(shown), 0) << c.name << ":\n" << shown;
    EXPECT_EQ(shown.find(replyBanner), std::string::npos) << c.name;
  }
  EXPECT_EQ(TopicAddress("https://a/'FOLLOW-UP'FOLLOW-UP?q='x", "", ""), "https://a/%27FOLLOW-UP%27FOLLOW-UP?q='x");
}

// The import is library code: it leaves the process's signal handling to the
// program's main (a window that ran it on a thread had its SIGTERM taken over).
// Asked while it runs, before it writes and while it does; its cancellation
// flag is the reporter's.
TEST_F(Import, InstallsNoSignalHandlerAndStopsOnItsCancellationFlag) {
  class Watcher : public ImportReporter {
   public:
    void Progress(uint64_t messages, uint64_t, uint64_t) override {
      for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now {};
        ::sigaction(sig, nullptr, &now);
        if (now.sa_handler != SIG_DFL) changed.push_back(sig);
      }
      seen = messages;
    }
    bool CancelRequested() override { return seen >= cancelAt; }
    std::vector<int> changed;
    uint64_t seen = 0, cancelAt = ~uint64_t(0);
  };
  Write("list.mbox", NumberedMbox(30, 10, false));
  ImportOptions o;
  o.folder = Folder();
  o.forum = 2;
  o.sources = {(dir_ / "list.mbox").string()};
  Watcher watcher;
  ImportSummary s;
  ASSERT_TRUE(RunImport(o, &watcher, s)) << s.error;
  EXPECT_EQ(watcher.seen, 30u);  // told before each message and once the file is read
  EXPECT_TRUE(watcher.changed.empty()) << "signal " << watcher.changed.front() << " handled by the import";

  Watcher stopper;
  stopper.cancelAt = 10;
  o.forum = 3;
  ImportSummary cancelled;
  EXPECT_FALSE(RunImport(o, &stopper, cancelled));
  EXPECT_TRUE(cancelled.cancelled);
  EXPECT_EQ(stopper.seen, 10u);
  EXPECT_FALSE(fs::exists(dir_ / "FORUM3.IDX"));
}

TEST(TopicAddress, Choice) {
  EXPECT_EQ(TopicAddress("https://a/b", "id@x", "https://t/{msgid}"), "https://a/b");
  EXPECT_EQ(TopicAddress("", "id with blank@x", "https://t/{msgid}/raw/{msgid}"),
            "https://t/id%20with%20blank@x/raw/id%20with%20blank@x");
  EXPECT_EQ(TopicAddress("", "id@x", ""), "mid:id@x");
  EXPECT_EQ(TopicAddress("", "", "https://t/{msgid}"), "(no address)");
}

}  // namespace
}  // namespace mirt::import
