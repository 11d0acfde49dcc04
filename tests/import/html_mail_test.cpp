// HTML mail and format=flowed mail as the text a reader sees: the structure
// each shape keeps, the character references, hostile documents, the sample
// of real-world shapes against a text browser's rendering, and both reaching
// a parsed message's body.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "text/utf8.h"
#include "import/html_entities.h"
#include "import/mail_text.h"
#include "import/mime_message.h"

namespace mirt::import {
namespace {

TEST(HtmlMail, Structure) {
  const struct {
    const char* name;
    const char* html;
    const char* text;
  } cases[] = {
      {"paragraphs and breaks", "<p>One</p><p>Two<br>Three<br><br>Four</p>", "One\n\nTwo\nThree\n\nFour"},
      {"empty div lines as a mail editor writes them", "<div>Hi,</div><div><br></div><div>text</div>", "Hi,\n\ntext"},
      {"a trailing <br> in a block adds no line", "<div>a<br></div><div>b</div>", "a\nb"},
      {"quote", "<p>On Monday A wrote:</p><blockquote><p>one</p><p>two</p></blockquote><p>reply</p>",
       "On Monday A wrote:\n\n> one\n>\n> two\n\nreply"},
      {"nested quotes", "<blockquote>outer<blockquote>inner</blockquote>outer again</blockquote>",
       "> outer\n> > inner\n> outer again"},
      {"list", "<ul><li>one<li>two</ul>after", "- one\n- two\n\nafter"},
      {"numbered list from its start", "<ol start=\"3\"><li>c</li><li>d</li></ol>", "3. c\n4. d"},
      {"nested list indented", "<ol><li>a<ul><li>x</li><li>y</li></ul></li><li>b</li></ol>",
       "1. a\n   - x\n   - y\n2. b"},
      {"blocks inside items start on the marker's line",
       "<ul><li><p>para in item</p></li><li><div>div in item</div></li></ul>",
       "- para in item\n\n- div in item"},
      {"list in a quote", "<blockquote><ul><li>q</li></ul></blockquote>", "> - q"},
      {"an item outside any list indents only itself", "<li>a<br>b</li><p>c</p>", "- a\n  b\n\nc"},
      {"a list's start out of range", "<ol start=\"99999999999999999999\"><li>x<li>y</ol>",
       "1000000000. x\n1000000001. y"},
      {"link address beside its text", "<a href=\"https://x.org/a?b=1&amp;c=2\">site</a>",
       "site <https://x.org/a?b=1&c=2>"},
      {"link showing its address", "<a href='http://y.org/'>y.org</a> <a href=\"mailto:a@b.c\">a@b.c</a>",
       "y.org a@b.c"},
      {"line ends inside an address", "<a href=\"https://x.org/a\n/b\">go</a>", "go <https://x.org/a/b>"},
      {"link without text or with a local address", "<a href=\"https://t.example/px\"></a><a href=\"#top\">top</a>",
       "top"},
      {"pre keeps its lines", "<p>x</p><pre>\n  keep\n\n    this</pre><p>y</p>", "x\n\n  keep\n\n    this\n\ny"},
      {"table rows as lines, cells blank-separated",
       "<table><tr><th>Item</th><th>Qty</th></tr><tr><td>Hose</td><td></td><td>1</td></tr></table>",
       "Item Qty\nHose 1"},
      {"script, style, head, title left out",
       "<html><head><title>T</title><style>p{}</style></head><body>Hi<script>x()</script></body></html>", "Hi"},
      {"unclosed head does not hide the body", "<head><meta charset=utf-8><body>unclosed head", "unclosed head"},
      {"preheader display:none", "<div style=\"display: none !important\">preview</div>Body", "Body"},
      {"preheader max-height:0", "<span style=\"max-height:0px;overflow:hidden\">preview</span>Body", "Body"},
      {"preheader opacity:0", "<span style=\"opacity:0\">preview</span>Body", "Body"},
      {"preheader visibility:hidden", "<div style=\"VISIBILITY:hidden\">preview</div>Body", "Body"},
      {"hidden attribute", "<div hidden>preview</div>Body", "Body"},
      {"font-size:0 hides its own text only",
       "<td style=\"font-size:0\">gap<div style=\"font-size:16px\">shown</div></td>", "shown"},
      {"opacity other than zero shows", "<span style=\"opacity:0.5\">half</span>", "half"},
      {"image alt text", "<img src=x alt=\" logo \"><img src=y alt=\"\">", "[logo]"},
      {"an empty paragraph is an empty line", "<p>a</p><p>&nbsp;</p><p>b</p>", "a\n\nb"},
      {"Word's paragraphs are lines, its empty ones blank lines",
       "<p class=MsoNormal>Regards,<o:p></o:p></p><p class=MsoNormal>Alex<o:p></o:p></p>"
       "<p class=MsoNormal><o:p>&nbsp;</o:p></p><p class=MsoNormal><b>From:</b> Jo</p>",
       "Regards,\nAlex\n\nFrom: Jo"},
      {"cut-off tag", "<a href=\"x\"", ""},
      {"comments", "<!-- hidden -->shown<!-- never closed", "shown"},
      {"a lone < is text", "1 < 2 and <3", "1 < 2 and <3"},
      {"the document's own charset is not believed", "<meta charset=\"iso-8859-1\"><p>caf\xC3\xA9</p>", "caf\xC3\xA9"},
      {"invalid UTF-8 read as Windows-1252", "<p>caf\xE9 \x93quoted\x94</p>",
       "caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D"},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlToText(c.html), c.text) << c.name;
}

TEST(HtmlMail, CharacterReferences) {
  const struct {
    const char* html;
    const char* text;
  } cases[] = {
      {"&amp; &lt;b&gt; &quot; &apos; &nbsp;", "& <b> \" ' \xC2\xA0"},
      // Names HTML 4 did not have.
      {"&rarrw; &NotEqualTilde; &fjlig; &bigstar; &Tab;x", "\xE2\x86\x9D \xE2\x89\x82\xCC\xB8 fj \xE2\x98\x85 x"},
      // Legacy names without ';' count unless a letter, digit or '=' follows.
      {"&copy 2025 &ampx &copy=2 &notit; &not;", "\xC2\xA9 2025 &ampx &copy=2 &notit; \xC2\xAC"},
      {"&#233; &#x20AC; &#X1F600;", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      // Numbers browsers read as Windows-1252, or as the replacement character.
      {"&#150; &#x92; &#0; &#xD800; &#x110000; &#99999999999;",
       "\xE2\x80\x93 \xE2\x80\x99 \xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD \xEF\xBF\xBD"},
      {"&bogus; & &;", "&bogus; & &;"},
      {"<a href=\"https://x.org/?a=1&amp;b=2&hellip;\">go</a>", "go <https://x.org/?a=1&b=2\xE2\x80\xA6>"},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlToText(c.html), c.text) << c.html;

  // The generated table is whole and sorted: every name is found again.
  ASSERT_NE(FindNamedReference("zwnj;"), nullptr);
  EXPECT_EQ(FindNamedReference("zwnj;")->first, 0x200Cu);
  EXPECT_EQ(FindNamedReference("AElig")->first, 0xC6u);
  EXPECT_EQ(FindNamedReference("nosuch;"), nullptr);
  EXPECT_EQ(FindNamedReference("hellip"), nullptr);  // only the legacy names go without ';'
}

// Hostile documents: each finishes (the test's time limit is the bound; the
// benchmark states the times measured) with a bounded result.
TEST(HtmlMail, HostileDocuments) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<div><span>";
  deep += "lost in the middle";
  for (int i = 0; i < 100000; ++i) deep += "</i>";
  std::string text = HtmlToText(deep);
  EXPECT_EQ(text.rfind(kHtmlNotRead, 0), 0u);
  EXPECT_NE(text.find("lost in the middle"), std::string::npos);
  EXPECT_LT(text.size(), 200u);

  std::string quotes;
  for (int i = 0; i < 100000; ++i) quotes += "<blockquote>";
  quotes += "deep";
  text = HtmlToText(quotes);
  EXPECT_EQ(text.rfind(kHtmlNotRead, 0), 0u);
  EXPECT_NE(text.find("deep"), std::string::npos);

  // 200 levels are read as HTML; the markers shown stop at 20.
  quotes.clear();
  for (int i = 0; i < 200; ++i) quotes += "<blockquote>";
  quotes += "deep";
  text = HtmlToText(quotes);
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "> ";
  EXPECT_EQ(text, twenty + "deep");

  std::string unclosed;
  while (unclosed.size() < (4u << 20)) unclosed += "<p><b><i><font color=red>word ";
  text = HtmlToText(unclosed);
  EXPECT_EQ(text.rfind(kHtmlNotRead, 0), 0u);
  EXPECT_NE(text.find("word word"), std::string::npos);

  const std::string attribute =
      "<p title=\"" + std::string(10u << 20, 'a') + "\">after</p><p alt=\"" + std::string(1u << 20, 'b');
  EXPECT_EQ(HtmlToText(attribute), "after");

  std::string table = "<table>";
  int rows = 0;
  while (table.size() < (8u << 20)) {
    table += "<tr><td>r" + std::to_string(rows) + "</td><td>x</td></tr>";
    ++rows;
  }
  text = HtmlToText(table);
  EXPECT_EQ(text.substr(0, 13), "r0 x\nr1 x\nr2 ");
  EXPECT_EQ(static_cast<int>(std::count(text.begin(), text.end(), '\n')), rows - 1);

  EXPECT_EQ(HtmlToText(std::string("a\0b<p>c\0", 8)),
            "a\xEF\xBF\xBD"
            "b\n\nc\xEF\xBF\xBD");
}

TEST(HtmlMail, TagsRemovedWhenUnreadable) {
  EXPECT_EQ(HtmlTagsRemoved("<div>one<br>two</div><!-- x -->\n\n\n<p>three &#8364;&#0;</p><b"),
            std::string(kHtmlNotRead) + "\n\none two\n\nthree \xE2\x82\xAC\xEF\xBF\xBD");
}

// The text browser's list bullets: "•", "◦" and "□".
const char* const kBullets[] = {"\xE2\x80\xA2", "\xE2\x97\xA6", "\xE2\x96\xA1"};

// True for the characters that separate words besides ASCII's: the no-break
// space, the zero-width non-joiner, the browser's bullets and table lines.
bool Separates(uint32_t cp) {
  return cp == 0xA0 || cp == 0x200C || cp == 0x2022 || cp == 0x25E6 || cp == 0x25A1 || (cp >= 0x2500 && cp <= 0x257F);
}

// The words of a text, in order: runs of ASCII letters and digits and of
// other characters that do not separate words.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (size_t i = 0; i < text.size();) {
    uint32_t cp;
    size_t n = mirt::DecodeUtf8(text, i, cp);
    if (!n) {
      cp = static_cast<unsigned char>(text[i]);
      n = 1;
    }
    const bool letter = cp < 0x80 ? std::isalnum(static_cast<int>(cp)) != 0 : !Separates(cp);
    if (letter) {
      word.append(text, i, n);
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
    i += n;
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What a line says about structure: its quote depth and whether it starts a
// list item. Ours: "> " markers, then "- " or "1. ". The browser's: four
// columns of indentation per quote, a bullet or a number.
struct LineShape {
  int quoteDepth = 0;
  bool item = false;
};

bool StartsWithNumber(const std::string& s) {
  const size_t dot = s.find(". ");
  return dot != std::string::npos && dot > 0 && s.find_first_not_of("0123456789") == dot;
}

LineShape OurShape(const std::string& line) {
  LineShape s;
  size_t i = 0;
  while (i < line.size() && line[i] == '>') {
    ++s.quoteDepth;
    ++i;
    if (i < line.size() && line[i] == ' ') ++i;
  }
  while (i < line.size() && line[i] == ' ') ++i;
  const std::string rest = line.substr(i);
  s.item = rest.rfind("- ", 0) == 0 || StartsWithNumber(rest);
  return s;
}

LineShape BrowserShape(const std::string& line) {
  LineShape s;
  const size_t indent = line.find_first_not_of(' ');
  if (indent == std::string::npos) return s;
  const std::string rest = line.substr(indent);
  s.item = StartsWithNumber(rest);
  for (const char* bullet : kBullets) s.item = s.item || rest.rfind(std::string(bullet) + " ", 0) == 0;
  s.quoteDepth = static_cast<int>(indent / 4);
  return s;
}

// A word and the line it is on.
struct Placed {
  std::string word;
  size_t line;
  bool first;  // the first word of its line
};

// A text's words with their lines; a line holding a run of three blanks
// inside it (columns laid side by side) counts as one line per column.
std::vector<Placed> PlacedWords(const std::vector<std::string>& lines, bool splitColumns) {
  std::vector<Placed> out;
  for (size_t n = 0; n < lines.size(); ++n) {
    std::string line = lines[n];
    if (splitColumns)
      for (size_t p = line.find_first_not_of(' '); (p = line.find("   ", p)) != std::string::npos;) {
        const size_t q = line.find_first_not_of(' ', p);
        if (q == std::string::npos) break;
        line[p] = '\n';
        p = q;
      }
    bool first = true;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\n');) {
      for (const std::string& w : Words(cell)) {
        out.push_back({w, n, first});
        first = false;
      }
      first = true;
    }
  }
  return out;
}

// Every sample under tests/data/html-mail, against the text browser's
// rendering beside it (NAME.w3m.txt, made once with
// "w3m -dump -T text/html -cols 80 -O UTF-8 -I UTF-8 -o display_link_number=0").
// Our text keeps every word the browser shows, in the browser's order (where
// the browser lays table columns side by side, in order within each column's
// piece of a line), except the words listed for a sample below with the
// reason. Every line the browser starts with a list bullet or number starts a
// list item in ours, and in the samples with quotes every browser line
// indented by a quote starts on a line quoted as deep in ours.
TEST(HtmlMail, RealWorldShapesKeepTheBrowsersWordsAndStructure) {
  const char* data = std::getenv("MIRT_TEST_DATA");
  ASSERT_NE(data, nullptr);
  const std::filesystem::path dir = std::filesystem::path(data) / "html-mail";
  const struct {
    const char* name;
    bool quotes;   // indentation in the rendering means quoting
    bool columns;  // the rendering lays table cells side by side
    // Words the browser shows that we leave out on purpose.
    std::vector<std::string> dropped;
  } samples[] = {
      {"gmail_reply", true, false, {}},
      {"apple_mail_reply", true, false, {}},
      {"outlook_reply", false, false, {}},
      // The preheader is hidden by its style, which the text browser ignores.
      {"newsletter",
       false,
       true,
       {"Spring", "planting", "starts", "now", "our", "guide", "to", "tomatoes", "beans", "and", "herbs"}},
      {"thunderbird_lists", false, false, {}},
      {"receipt_table", false, true, {}},
      {"list_post_pre", false, false, {}},
      // The text browser knows neither HTML 5's names, nor "&copy" without its
      // ';', nor the Windows-1252 reading of &#150;: there our words differ.
      {"entities", false, false, {"NotEqualTilde", "fjlig", "copy"}},
  };
  size_t seen = 0;
  for (const auto& s : samples) {
    SCOPED_TRACE(s.name);
    const std::string ours = HtmlToText(ReadFile(dir / (std::string(s.name) + ".html")));
    const std::string browser = ReadFile(dir / (std::string(s.name) + ".w3m.txt"));
    ASSERT_FALSE(browser.empty());
    ++seen;

    const std::vector<std::string> ourLines = Lines(ours), browserLines = Lines(browser);
    std::vector<Placed> want = PlacedWords(browserLines, s.columns);
    const std::vector<Placed> have = PlacedWords(ourLines, false);
    // The dropped words are taken out once each, from the start.
    for (const std::string& d : s.dropped) {
      auto it = std::find_if(want.begin(), want.end(), [&](const Placed& p) { return p.word == d; });
      ASSERT_NE(it, want.end()) << "not in the rendering: " << d;
      want.erase(it);
    }
    size_t k = 0;
    for (const Placed& w : want) {
      size_t from = k;
      // A column's piece may come before the last one matched.
      if (s.columns && w.first) from = 0;
      size_t j = from;
      while (j < have.size() && have[j].word != w.word) ++j;
      if (j == have.size() && s.columns && !w.first) {
        for (j = 0; j < have.size() && have[j].word != w.word;) ++j;
      }
      ASSERT_LT(j, have.size()) << "missing or out of order: \"" << w.word << "\" in\n" << ours;
      k = j + 1;
      if (!w.first) continue;
      const LineShape b = BrowserShape(browserLines[w.line]);
      const LineShape o = OurShape(ourLines[have[j].line]);
      if (b.item) {
        EXPECT_TRUE(o.item && have[j].first) << w.word;
      } else if (s.quotes) {
        EXPECT_EQ(o.quoteDepth, b.quoteDepth) << w.word;
      }
    }
  }
  EXPECT_EQ(seen, 8u);
}

TEST(FlowedMail, Paragraphs) {
  const struct {
    const char* name;
    const char* in;
    bool delSp;
    const char* out;
  } cases[] = {
      {"flowed lines join", "This is a \nlong line \nsplit.\nNext line.\n", false,
       "This is a long line split.\nNext line.\n"},
      {"CR LF", "one \r\ntwo\r\n\r\nthree\r\n", false, "one two\n\nthree\n"},
      {"space-stuffing removed", " From here \n >not a quote\n", false, "From here >not a quote\n"},
      {"DelSp removes the flowing blank", "Donau\xC2\xAD \ndampf \nschiff\n", true,
       "Donau\xC2\xAD"
       "dampfschiff\n"},
      {"quotes join at their depth", "> a \n> b\n>> c \n>> d\n", false, "> a b\n> > c d\n"},
      {"a change of depth ends a paragraph", "> quoted \nunquoted\n", false, "> quoted \nunquoted\n"},
      {"quoted blank line", ">\n> x\n", false, ">\n> x\n"},
      {"signature separator never flows", "Bye \n-- \nSam\n", false, "Bye -- \nSam\n"},
      {"signature separator alone", "Bye\n-- \nSam \nSmith\n", false, "Bye\n-- \nSam Smith\n"},
      {"flowed at the end", "last \n", false, "last \n"},
  };
  for (const auto& c : cases) EXPECT_EQ(FlowedToText(c.in, c.delSp), c.out) << c.name;
}

TEST(FlowedMail, AndHtmlInParsedMessages) {
  const struct {
    const char* name;
    const char* mail;
    const char* body;
  } cases[] = {
      {"format=flowed",
       "From: a@x\nSubject: s\nContent-Type: text/plain; charset=utf-8; format=flowed\n\n"
       "A paragraph \nthat flows.\n\n> quoted \n> too\n",
       "A paragraph that flows.\n\n> quoted too\n"},
      {"format=flowed with DelSp",
       "From: a@x\nSubject: s\nContent-Type: text/plain; format=Flowed; DelSp=Yes\n\nsupercali \nfragilistic\n",
       "supercalifragilistic\n"},
      {"plain text is left as it is", "From: a@x\nSubject: s\nContent-Type: text/plain\n\nnot \nflowed\n",
       "not\nflowed\n"},
      {"HTML quote",
       "From: a@x\nSubject: s\nContent-Type: text/html; charset=utf-8\n\n"
       "<p>Yes &rarrw; ok</p><blockquote type=cite>Question?</blockquote>",
       "Yes ? ok\n\n> Question?\n"},
  };
  for (const auto& c : cases) {
    ParsedMessage m;
    std::string reason;
    ASSERT_TRUE(ParseMessage(c.mail, m, reason)) << c.name << ": " << reason;
    EXPECT_EQ(m.body, c.body) << c.name;
  }
}

}  // namespace
}  // namespace mirt::import
