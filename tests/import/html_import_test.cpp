// HTML-only and format=flowed mail imported from a fixture mailbox
// (tests/data/html-mail/daily-reading.mbox) and read back as the viewer shows
// each topic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "archive/message_text.h"
#include "archive/topic_list.h"
#include "import/importer.h"
#include "support/test_files.h"

namespace mirt::import {
namespace {

namespace fs = std::filesystem;

TEST(HtmlImport, HtmlAndFlowedMailReadAsText) {
  const char* data = std::getenv("MIRT_TEST_DATA");
  ASSERT_NE(data, nullptr);
  const fs::path dir = testsupport::MakeTestFolder("mirt-html-import");
  ImportOptions o;
  o.folder = dir.string() + "/";
  o.forum = 3;
  o.sources = {(fs::path(data) / "html-mail" / "daily-reading.mbox").string()};
  ImportSummary s;
  ASSERT_TRUE(RunImport(o, nullptr, s)) << s.error;
  EXPECT_EQ(s.messages, 4u);

  TopicList list;
  LoadTopicIndex(o.folder, 3, list);
  ASSERT_EQ(list.size(), 4u);
  std::string all;
  for (size_t i = 0; i < list.size(); ++i) {
    std::string text;
    ASSERT_EQ(LoadTopicText(o.folder, list[i], text), TopicTextResult::kShown);
    all += text + "\n";
  }
  all.erase(std::remove(all.begin(), all.end(), '\r'), all.end());  // the viewer's CR LF
  fs::remove_all(dir);

  // Windows-1252 text: the ellipsis is 0x85, the euro sign 0x80, e acute 0xE9.
  const char* const expected[] = {
      // HTML-only, quoted-printable: the quote marked, references decoded.
      "Agreed \x85 let's ship it on Friday.\n\nOn Mon, 3 Mar 2025 Sam wrote:\n"
      "> Shall we ship the release this week? It costs \x80"
      "0 to try.\n",
      // format=flowed with DelSp=yes: paragraphs joined, quotes joined per depth.
      "The meeting notes are in the shared folder; please read them before Thursday and add your comments "
      "at the end.\n\n> Where are the notes?\n> > Ask Pat.\n\n--\nPat\n",
      // The text/plain alternative, flowed.
      "Plain text that flows into one line.\n",
      // The document's own charset is not believed; the hidden preview is left out.
      "Caf\xE9 news\n\n- First item\n- Second item\n\nRead more <https://example.com/more>\n",
  };
  for (const char* e : expected) EXPECT_NE(all.find(e), std::string::npos) << e << "\nin:\n" << all;
  EXPECT_EQ(all.find("Preview text"), std::string::npos);
  EXPECT_EQ(all.find("color:red"), std::string::npos);
}

}  // namespace
}  // namespace mirt::import
