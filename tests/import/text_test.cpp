// Mail text into archive text: code page, transliteration, HTML, shaping.
#include <gtest/gtest.h>

#include "import/mail_text.h"

namespace mirt::import {
namespace {

// Characters with a look-alike in the code page are transliterated, and those without become "?".
// Input that is not valid UTF-8 (a lone Latin-1 byte, a cut sequence, an encoded surrogate) passes
// through byte for byte.
TEST(MailText, Windows1252FromUtf8) {
  const struct {
    const char* utf8;
    const char* cp1252;
  } cases[] = {
      {"plain ascii", "plain ascii"},
      {"caf\xC3\xA9 \xC3\xBF", "caf\xE9 \xFF"},                                        // Latin-1 letters stay
      {"\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\x93", "\x80 \x93q\x94 \x96"},  // code page's own 0x80-0x9F
      {"\xC4\x8D\xC5\x82\xC5\x91", "clo"},  // c caron, l stroke, o double acute
      {"a\xE2\x80\x82"
       "b\xE2\x80\x91"
       "c",
       "a b-c"},                                            // en space, non-breaking hyphen
      {"\xCE\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80", "? ? ?"},  // no look-alike: "?"
      {"zero\xE2\x80\x8Bwidth\xEF\xBB\xBF", "zerowidth"},   // invisible characters left out
      {"latin1 \xE9 byte", "latin1 \xE9 byte"},             // not UTF-8: taken as the code page
      {"cut \xC3", "cut \xC3"},
      {"\xED\xA0\x80", "\xED\xA0\x80"},  // a surrogate is no UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(ToWindows1252(c.utf8), c.cp1252) << c.utf8;
  // The reverse direction maps 0x80 to its own code point and 0xE9 to a Latin-1 letter. The
  // unassigned 0x81 becomes the replacement character, so the call never fails.
  EXPECT_EQ(Windows1252ToUtf8("\x80\xE9\x81"), "\xE2\x82\xAC\xC3\xA9\xEF\xBF\xBD");
}

TEST(MailText, Windows1252ExactlyRefusesStandIns) {
  const struct {
    const char* utf8;
    const char* cp1252;  // nullptr: refused
    uint32_t missing;
  } cases[] = {
      {"Caf\xC3\xA9 \xE2\x82\xAC\xE2\x84\xA2 \xC5\xBD", "Caf\xE9 \x80\x99 \x8E", 0},  // in the code page
      {"latin1 \xE9 byte", "latin1 \xE9 byte", 0},                                    // not UTF-8: as it is
      {"\xC4\x8D", nullptr, 0x10D},        // c caron: ToWindows1252 would give "c"
      {"a\xE2\x80\x8B", nullptr, 0x200B},  // zero width: would be left out
      {"\xD0\x96", nullptr, 0x416},        // Cyrillic: would be "?"
      {"\xC2\x81", nullptr, 0x81},         // a code point the code page leaves unassigned
  };
  // On failure, missing holds the first code point with no exact byte in the code page, and out is
  // not checked.
  for (const auto& c : cases) {
    std::string out;
    uint32_t missing = 0;
    EXPECT_EQ(ToWindows1252Exactly(c.utf8, out, missing), c.cp1252 != nullptr) << c.utf8;
    if (c.cp1252)
      EXPECT_EQ(out, c.cp1252) << c.utf8;
    else
      EXPECT_EQ(missing, c.missing) << c.utf8;
  }
}

TEST(MailText, EscapeControls) {
  // C0 controls, newline, tab and DEL all become uppercase "\xHH" escapes, so an escape sequence
  // cannot reach a terminal.
  EXPECT_EQ(EscapeControls("new/1.x\x1B[31mred\nline\ttab\x7F"), "new/1.x\\x1B[31mred\\x0Aline\\x09tab\\x7F");
  // A C1 control in UTF-8 is escaped byte by byte, while other non-ASCII text, including a
  // no-break space, is kept.
  EXPECT_EQ(EscapeControls("csi \xC2\x9B"
                           "2J, caf\xC3\xA9 \xC2\xA0"),
            "csi \\xC2\\x9B"
            "2J, caf\xC3\xA9 \xC2\xA0");
  EXPECT_EQ(EscapeControls("plain/path"), "plain/path");
}

// Line ends become LF, leading blank lines and trailing spaces go, and non-empty text ends in
// exactly one newline. Tabs are kept. A leading apostrophe becomes 0x92, and the space before a
// second "##" after "## REPLY" becomes 0xA0.
TEST(MailText, ShapeBodyText) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a\r\nb\rc\n", "a\nb\nc\n"},
      {"\n\n  \nbody  \t\n\n\n", "body\n"},
      {"tab\tkept", "tab\tkept\n"},
      {"'FOLLOW-UP in a body",
       "\x92"
       "FOLLOW-UP in a body\n"},
      {"x ## REPLY ## y", "x ## REPLY\xA0## y\n"},
      {"", ""},
      {" \r\n\t", ""},
  };
  // The explicit length keeps the embedded NUL; NUL and other controls become "?".
  EXPECT_EQ(ShapeBodyText(std::string("nul\0byte\x01", 9)), "nul?byte?\n");
  for (const auto& c : cases) EXPECT_EQ(ShapeBodyText(c.in), c.out) << c.in;
}

TEST(MailText, OneLineText) {
  // Runs of whitespace, line breaks included, collapse to one space and the ends are trimmed.
  EXPECT_EQ(OneLineText("  a\tb\r\n  c  "), "a b c");
  EXPECT_EQ(OneLineText("'FOLLOW-UP"),
            "\x92"
            "FOLLOW-UP");
  EXPECT_EQ(OneLineText("abcdef", 4), "abcd");
  // The byte limit applies after collapsing: "ab    cdef" becomes "ab cdef", then it is cut to 4
  // bytes.
  EXPECT_EQ(OneLineText("ab    cdef", 4), "ab c");
  // NUL bytes are dropped rather than replaced, so only NULs give an empty line.
  EXPECT_EQ(OneLineText(std::string("\0\0", 2)), "");
}

TEST(MailText, PercentEncode) {
  // Letters, digits, ".-_~" and "@" stay as they are.
  EXPECT_EQ(PercentEncode("a1.b-c_d~e@host"), "a1.b-c_d~e@host");
  // Every other byte, high bytes included, becomes "%" and two uppercase hex digits.
  EXPECT_EQ(PercentEncode("x y%z\"<>#?&\xE9"), "x%20y%25z%22%3C%3E%23%3F%26%E9");
}

TEST(HtmlText, Conversion) {
  const struct {
    const char* html;
    const char* text;
  } cases[] = {
      {"<p>One</p><p>Two<br>Three</p>", "One\n\nTwo\nThree"},
      {"a  \n  b &amp; c &lt;d&gt; &#233; &#x20AC; &nbsp;x &bogus; &",
       "a b & c <d> \xC3\xA9 \xE2\x82\xAC \xC2\xA0x &bogus; &"},
      {"<html><head><title>T</title><style>p{}</style></head><body>Hi<script>x()</script></body></html>", "Hi"},
      {"<head><meta charset=utf-8><body>unclosed head", "unclosed head"},
      {"<ul><li>one<li>two</ul>after", "- one\n- two\n\nafter"},
      {"<a href=\"http://x.org/a?b=1&amp;c=2\">site</a> <a href='http://y.org'>http://y.org</a>",
       "site <http://x.org/a?b=1&c=2> http://y.org"},
      {"<pre>  keep\n    this</pre>", "  keep\n    this"},
      {"<!-- hidden -->shown<!-- never closed", "shown"},
      {"1 < 2 and <3", "1 < 2 and <3"},
      {"<div>cell<table><tr><td>a</td><td>b</td></tr></table></div>", "cell\n\na b"},
      {"<img src=x alt=\"logo\">", "[logo]"},
      {"<a href=\"x\"", ""},
  };
  // Paragraphs and blocks are separated by a blank line and br by a newline, and other whitespace
  // collapses except in pre. Named and numeric entities are decoded, while unknown ones and a lone
  // "&" stay. head, style, script and comments vanish even when unclosed. A "<" that opens no tag
  // is text. A link whose text differs from its URL gains " <url>", an image gives "[alt]", and an
  // unterminated tag yields nothing.
  for (const auto& c : cases) EXPECT_EQ(HtmlToText(c.html), c.text) << c.html;
}

}  // namespace
}  // namespace mirt::import
