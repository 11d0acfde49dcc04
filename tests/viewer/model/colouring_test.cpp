#include "viewer/model/colouring.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace mirt {
namespace {

const KeywordTables& Tables() {
  static const KeywordTables tables = BuildKeywordTables();
  return tables;
}

char RoleLetter(ColourRole role) {
  switch (role) {
    case ColourRole::Keyword: return 'K';
    case ColourRole::String: return 'S';
    case ColourRole::Comment: return 'C';
    case ColourRole::Asm: return 'A';
    case ColourRole::Directive: return 'D';
  }
  return '?';
}

// "K0:PRINT|S6:\"x\"": role letter, column and the bytes to draw of each run.
std::string Describe(const ColouredLine& out) {
  std::string s;
  for (const ColourRun& run : out.runs) {
    if (!s.empty()) s += '|';
    s += RoleLetter(run.role);
    s += std::to_string(run.column) + ":";
    s += std::string(out.RunBytes(run));
  }
  return s;
}

std::string Colour(int language, const std::string& line, int keywordCase) {
  ColouredLine out;
  ColourLine(language, line, Tables(), keywordCase, out);
  return Describe(out);
}

struct Case {
  int language;
  int keywordCase;
  const char* line;
  const char* expected;
};

constexpr int kBas = 2, kHtm = 3, kRc = 4;

void RunCases(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    EXPECT_EQ(Colour(c->language, c->line, c->keywordCase), c->expected)
        << "language " << c->language << ", case " << c->keywordCase << ": " << c->line;
  }
}

TEST(ColourBasicLine, StringsCommentsAndKeywords) {
  const Case cases[] = {
      {kBas, 1, "print \"it's\" ' note", "K0:PRINT|S6:\"it's\"|C13:' note"},
      {kBas, 1, "print \"abc", "K0:PRINT|S6:\"abc"},  // unpaired quote runs to the end
      {kBas, 1, "print \"rem\"", "K0:PRINT|S6:\"rem\""},
      {kBas, 1, "end'x", "K0:END|C3:'x"},
      {kBas, 1, "end", "K0:END"},  // the line end finishes the word
      {kBas, 1, "dim x! as long", "K0:DIM|K7:AS|K10:LONG"},
      {kBas, 1, "x!print", ""},  // '!' inside a name joins it
      {kBas, 1, "$crlf + %vt_i4", "K0:$CRLF|K8:%VT_I4"},
      {kBas, 1, "print\xE9", "K0:PRINT"},  // Latin-1 letters are not word bytes
      {kBas, 1, "remark", ""},
      {kBas, 1, "'##### REPLY #####", "C0:'##### REPLY #####"},
      {kBas, 1, "", ""},
  };
  RunCases(std::begin(cases), std::end(cases));
}

TEST(ColourBasicLine, ContinuationAssemblerAndDirectives) {
  const Case cases[] = {
      {kBas, 1, "a = b + _ print", "C8:_ print"},
      {kBas, 1, "print_x print", "K8:PRINT"},  // an underscore inside a word belongs to it
      {kBas, 1, "!mov eax, 1 ; load", "A0:!mov eax, 1 |C12:; load"},
      {kBas, 1, "! a 'b;c", "A0:! a |C4:'b;c"},
      {kBas, 1, "x = 1 !nop", "A6:!nop"},
      {kBas, 1, "x=1!nop", ""},
      {kBas, 1, "asm mov eax, 1 ; c", "A0:ASM mov eax, 1 |C15:; c"},
      {kBas, 1, "Asm nop", "A0:ASM nop"},
      {kBas, 1, "#pbforms created", "D0:#PBForms created"},
      {kBas, 3, "rem hello print", "C0:REM hello print"},  // REM ignores the keyword case
      {kBas, 1, "x = 1 : Rem note", "C8:REM note"},
      {kBas, 1, "print\"a\" rem x", "K0:PRINT|S5:\"a\"|C9:REM x"},
  };
  RunCases(std::begin(cases), std::end(cases));
}

TEST(ColourBasicLine, KeywordCase) {
  const Case cases[] = {
      {kBas, 0, "Print x", "K0:Print"},
      {kBas, 1, "Print x", "K0:PRINT"},
      {kBas, 2, "PRINT x", "K0:Print"},
      {kBas, 2, "check3state", "K0:Check3State"},  // digits split words
      {kBas, 2, "%err_badfilemode", "K0:%Err_Badfilemode"},
      {kBas, 3, "LOCAL x AS LONG", "K0:local|K8:as|K11:long"},
      {kBas, 9, "Print x", "K0:Print"},  // unknown values draw as typed
  };
  RunCases(std::begin(cases), std::end(cases));
}

TEST(ColourHtmlLine, OnlyInsideTags) {
  const Case cases[] = {
      {kHtm, 1, "<table border=1>table border", "K1:TABLE|K7:BORDER"},
      {kHtm, 1, "<a href=\"x.htm\">", "K1:A|K3:HREF|S8:\"x.htm\""},
      {kHtm, 1, "<meta http-equiv=\"refresh\">", "K1:META|K6:HTTP-EQUIV|S17:\"refresh\""},
      {kHtm, 1, "<p title=\"x", "K1:P|K3:TITLE"},  // an unpaired quote does nothing
      {kHtm, 1, "<font\"x\">", "S5:\"x\""},        // the word before a string is dropped
      {kHtm, 1, "\"<b>\"", "K2:B"},                // quotes outside a tag do nothing
      {kHtm, 1, "</td>", "K2:TD"},
      {kHtm, 1, "border=1>", ""},  // a tag from the line before is not continued
      {kHtm, 3, "<TABLE>", "K1:table"},
      {kHtm, 2, "<tablE>", "K1:Table"},
      {kHtm, 0, "<Body>", "K1:Body"},
  };
  RunCases(std::begin(cases), std::end(cases));
}

TEST(ColourResourceLine, CommentsStringsAndTypedCase) {
  const Case cases[] = {
      {kRc, 1, "IDD_ABOUT dialog 0, 0, 100, 50 // about box", "K10:dialog|C31:// about box"},
      {kRc, 1, "caption \"Hello // world\"", "K0:caption|S8:\"Hello // world\""},
      {kRc, 1, "END//x", "C3://x"},  // the pending word is not drawn
      {kRc, 1, "begin/end", ""},     // a single slash joins the word
      {kRc, 1, "\"abc end", "K5:end"},
      {kRc, 1, "#include \"res.h\"", "K0:#include|S9:\"res.h\""},
      {kRc, 3, "DIALOG", "K0:DIALOG"},
      {kRc, 1, "'x' rem", ""},
  };
  RunCases(std::begin(cases), std::end(cases));
}

TEST(ColourLine, PlainTextAndUnknownLanguagesHaveNoRuns) {
  for (int language : {1, 0, 5, -1}) {
    ColouredLine out;
    ColourLine(language, "print \"x\" ' y", Tables(), 1, out);
    EXPECT_TRUE(out.runs.empty()) << language;
    EXPECT_EQ(out.text, "print \"x\" ' y");
  }
}

TEST(ColourOfRole, UsesTheMatchingField) {
  SyntaxColours colours;
  colours.clrKeyword = 1;
  colours.clrString = 2;
  colours.clrComment = 3;
  colours.clrAsm = 4;
  colours.clrDirective = 5;
  EXPECT_EQ(ColourOfRole(ColourRole::Keyword, colours), 1u);
  EXPECT_EQ(ColourOfRole(ColourRole::String, colours), 2u);
  EXPECT_EQ(ColourOfRole(ColourRole::Comment, colours), 3u);
  EXPECT_EQ(ColourOfRole(ColourRole::Asm, colours), 4u);
  EXPECT_EQ(ColourOfRole(ColourRole::Directive, colours), 5u);
  const SyntaxColours defaults;
  EXPECT_EQ(defaults.clrKeyword, 0x00FF0000u);
  EXPECT_EQ(defaults.clrComment, 0x00008000u);
  EXPECT_EQ(defaults.clrDirective, 0x008000C0u);
}

unsigned char Up(unsigned char c) {
  return ((c >= 'a' && c <= 'z') || (c >= 224 && c <= 254 && c != 247)) ? static_cast<unsigned char>(c - 32) : c;
}

// On any bytes: runs stay inside the line, in order and apart; the drawn
// text differs from the line only in letter case and only inside runs.
TEST(ColourLine, RunsAreOrderedAndOnlyChangeCaseInsideThem) {
  std::mt19937 rng(12345);
  const std::string alphabet = "printREMasm#PBFORMS <>\"'!;/_-$%&?0123 \xE9\xC9\xFF\xB7";
  ColouredLine out;
  for (int iteration = 0; iteration < 3000; ++iteration) {
    std::string line(rng() % 60, ' ');
    for (char& ch : line) {
      ch = rng() % 4 == 0 ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
    }
    const int language = 2 + static_cast<int>(rng() % 3);
    const int keywordCase = static_cast<int>(rng() % 4);
    ColourLine(language, line, Tables(), keywordCase, out);
    ASSERT_EQ(out.text.size(), line.size());
    std::vector<bool> covered(line.size(), false);
    int previousEnd = 0;
    for (const ColourRun& run : out.runs) {
      ASSERT_GE(run.column, previousEnd) << line;
      ASSERT_GT(run.length, 0) << line;
      ASSERT_LE(static_cast<std::size_t>(run.column + run.length), line.size()) << line;
      previousEnd = run.column + run.length;
      for (int k = run.column; k < previousEnd; ++k) covered[k] = true;
    }
    for (std::size_t k = 0; k < line.size(); ++k) {
      const unsigned char a = static_cast<unsigned char>(line[k]);
      const unsigned char b = static_cast<unsigned char>(out.text[k]);
      if (!covered[k]) {
        ASSERT_EQ(a, b) << line;
      }
      ASSERT_EQ(Up(a), Up(b)) << line;
    }
  }
}

// A megabyte line of tokens, quotes and tag marks colours in one pass and
// keeps its runs inside the line.
TEST(ColourLine, MegabyteLine) {
  std::string line;
  while (line.size() < (1u << 20)) line += "<print \"a\" x!y / end> \"";
  ColouredLine out;
  for (int language = 2; language <= 4; ++language) {
    ColourLine(language, line, Tables(), 1, out);
    ASSERT_EQ(out.text.size(), line.size());
    ASSERT_FALSE(out.runs.empty()) << language;
    const ColourRun& last = out.runs.back();
    EXPECT_LE(static_cast<std::size_t>(last.column + last.length), line.size());
  }
}

TEST(WriteBackBasicKeywords, ConvertsKeywordsInTheStoredLine) {
  struct WriteCase {
    int keywordCase;
    const char* before;
    const char* after;
  };
  const WriteCase cases[] = {
      {3, "PRINT ", "print "},
      {1, "print \"print\" ' print", "PRINT \"print\" ' print"},
      {2, "local x as long", "Local x As Long"},
      {1, "rem print", "rem print"},  // REM is only drawn in capitals
      {1, "asm push eax", "asm push eax"},
      {1, "#pbforms new", "#pbforms new"},
      {0, "print x", "print x"},  // as typed: nothing to write
      {4, "print x", "print x"},
  };
  for (const WriteCase& c : cases) {
    std::string line = c.before;
    const bool changed = ApplyTypedKeywordCase(line, Tables().basic, c.keywordCase);
    EXPECT_EQ(line, c.after) << c.before;
    EXPECT_EQ(changed, std::string(c.before) != c.after) << c.before;
    EXPECT_FALSE(ApplyTypedKeywordCase(line, Tables().basic, c.keywordCase)) << "second pass on " << c.before;
  }
}

// The painter may hand over a line that no longer matches the store (it
// was cut, or changed since); the write-back stays inside the stored line.
TEST(WriteBackBasicKeywords, StaysInsideAShorterStoredLine) {
  ColouredLine painted;
  ColourBasicLine("x = 1 : print", Tables().basic, 1, painted);
  std::string shorter = "x = 1 : pri";
  EXPECT_TRUE(WriteBackBasicKeywords(shorter, painted, 1));
  EXPECT_EQ(shorter, "x = 1 : PRI");
  std::string tiny = "x";
  EXPECT_FALSE(WriteBackBasicKeywords(tiny, painted, 1));
  EXPECT_EQ(tiny, "x");
}

TEST(WriteBackBasicKeywords, OnlyTheDrawnPartOfALongLine) {
  std::string line(kMaxColouredLineBytes - 2, ' ');
  line += "print print";
  EXPECT_FALSE(ApplyTypedKeywordCase(line, Tables().basic, 1));
  // "pr" before the cut is drawn as the word PR, not a keyword; the rest is not drawn.
  EXPECT_EQ(line.substr(kMaxColouredLineBytes - 2), "print print");
  line = std::string(kMaxColouredLineBytes - 5, ' ') + "print print";
  ASSERT_TRUE(ApplyTypedKeywordCase(line, Tables().basic, 1));
  EXPECT_EQ(line.substr(kMaxColouredLineBytes - 5), "PRINT print");
}

}  // namespace
}  // namespace mirt
