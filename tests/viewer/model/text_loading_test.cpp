/*
 * Tests how text enters the viewer model: LoadFile reads a path, LoadFileBytes takes bytes plus a
 * file name, and SetEdm32editText replaces the text directly. The file name's ending chooses the
 * language, which changes how byte 26 is read. Loading also normalises line ends, zero bytes and
 * tabs, and resets caret, undo and bookmarks. StaticWrap is checked on its own, and a seeded
 * random test compares the one-pass set against ReferenceSetText, which applies each clean-up step
 * in turn.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "test_helpers.h"
#include "viewer/model/text_loading.h"
#include "viewer/model/undo.h"

namespace mirt {
namespace {

using test::Lines;
using V = std::vector<std::string>;

// Writes the bytes to a file in a directory named after the process id; the destructor removes
// that whole directory, so the file lasts exactly as long as the object.
class TempFile {
 public:
  TempFile(const std::string& name, const std::string& bytes) {
    dir_ = std::filesystem::temp_directory_path() / ("mirt_viewer_model_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / name).string();
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  ~TempFile() { std::filesystem::remove_all(dir_); }
  const std::string& path() const { return path_; }

 private:
  std::filesystem::path dir_;
  std::string path_;
};

// An empty file yields one empty line and length 0, and leaves the language as it was even though
// the name ends in .bas.
TEST(LoadFile, EmptyFileGivesOneEmptyLineAndKeepsLanguage) {
  TempFile f("empty.bas", "");
  EditorState st;
  st.language = kLanguageHtml;
  LoadResult r = LoadFile(st, f.path());
  EXPECT_EQ(r.length, 0);
  EXPECT_EQ(Lines(st), V{""});
  EXPECT_EQ(st.language, kLanguageHtml);
  EXPECT_EQ(st.fileName, f.path());
}

TEST(LoadFile, MissingFileResetsTextAndReportsMinusOne) {
  EditorState st;
  SetEdm32editText(st, "old text");
  st.fileName = "before";
  // A failed open reports -1 and empties the text but keeps the previous file name; a directory
  // path fails the same way.
  LoadResult r = LoadFile(st, "/nonexistent/dir/x.txt");
  EXPECT_EQ(r.length, -1);
  EXPECT_EQ(Lines(st), V{""});
  EXPECT_EQ(st.fileName, "before");
  EXPECT_EQ(LoadFile(st, std::filesystem::temp_directory_path().string()).length, -1);
}

TEST(LoadFile, EmptyPathOnlyClears) {
  EditorState st;
  SetEdm32editText(st, "x");
  // An empty path clears the text and reports 0, not -1.
  EXPECT_EQ(LoadFile(st, "").length, 0);
  EXPECT_EQ(Lines(st), V{""});
}

TEST(LoadFile, MixedLineEndsFromDisk) {
  TempFile f("mixed.txt", std::string("a\rb\nc\r\nd"));
  EditorState st;
  st.modified = true;
  LoadResult r = LoadFile(st, f.path());
  // Lone CR, lone LF and CR LF each end one line; the length 10 counts four one-byte lines plus
  // three two-byte CR LF pairs.
  EXPECT_EQ(Lines(st), (V{"a", "b", "c", "d"}));
  EXPECT_EQ(st.textLength(), 10);
  EXPECT_EQ(r.length, 10);
  EXPECT_EQ(st.language, kLanguagePlain);
  EXPECT_FALSE(st.modified);
}

struct LanguageCase {
  const char* name;
  int32_t language;
};

TEST(LoadFile, LanguageByEnding) {
  const LanguageCase cases[] = {
      {"a.txt", 1}, {"A.BAS", 2},  {"x.Inc", 2}, {"page.htm", 3}, {"page.html", 3}, {"h.bi", 2},
      {"r.rc", 4},  {"README", 1}, {"x.c", 1},   {"bi", 1},       {"XHTML", 3},     {".RC", 4},
  };
  for (const LanguageCase& c : cases) EXPECT_EQ(LanguageForFileName(c.name), c.language) << c.name;
}

TEST(LoadFile, ByteTwentySixEndsLinesOnlyInBasicSources) {
  EditorState st;
  // In a BASIC source byte 26 ends a line, so the text after the last CR LF becomes two empty
  // lines; in a .txt file it stays inside the line.
  LoadFileBytes(st, "x = 1\r\n\x1a", "PROG.BaS");
  EXPECT_EQ(st.language, kLanguageBasic);
  EXPECT_EQ(Lines(st), (V{"x = 1", "", ""}));
  LoadFileBytes(st, "x\x1ay", "notes.txt");
  EXPECT_EQ(Lines(st), V{"x\x1ay"});
}

TEST(LoadFile, RcWithLfLinesAndTabsOfFullWidth) {
  EditorState st;
  st.tabSize = 4;
  // A tab becomes tabSize blanks rather than padding to the next stop, and the final LF leaves an
  // empty last line.
  LoadFileBytes(st, "ab\tc\nDIALOG\n", "res.rc");
  EXPECT_EQ(st.language, kLanguageResource);
  EXPECT_EQ(Lines(st), (V{"ab    c", "DIALOG", ""}));
}

TEST(LoadFile, ZeroBytesMakeTheViewerReadOnly) {
  EditorState st;
  // Of the ten bytes, the run of two zeros and the run of three each become two blanks, while the
  // lone zero between b and c vanishes.
  LoadResult r = LoadFileBytes(st, std::string("a\0\0b\0c\0\0\0d", 10), "bin.txt");
  EXPECT_TRUE(r.madeReadOnly);
  EXPECT_TRUE(st.readOnly);
  EXPECT_EQ(Lines(st), V{"a  bc  d"});
  // Loading a clean file does not clear read-only.
  LoadFileBytes(st, "clean", "c.txt");
  EXPECT_TRUE(st.readOnly);
}

TEST(LoadFile, ResetsCaretUndoAndBookmarks) {
  EditorState st;
  SetEdm32editText(st, "a\r\nb\r\nc");
  SetBookmark(st, 2, true);
  // Leaves a bookmark, a moved caret and one undo step, all of which the next load must reset.
  InsertText(st, "zz", 0, 1, true, true, kActionPaste);
  LoadFileBytes(st, "p\r\nq\r\nr", "x.txt");
  EXPECT_EQ(st.undo().count, 0);
  EXPECT_EQ(st.caretCol(), 0);
  EXPECT_EQ(st.caretLine(), 0);
  EXPECT_FALSE(IsBookmarked(st, 2));
}

TEST(SetText, NormalisesZerosTabsAndLineEnds) {
  EditorState st;
  st.tabSize = 2;
  // The tab expands to two blanks, LF then CR make two breaks with an empty line between them, and
  // the zero inside 'd\0e' is dropped.
  ASSERT_TRUE(SetEdm32editText(st, std::string("a\tb\r\nc\n\rd\0e", 11)));
  EXPECT_EQ(Lines(st), (V{"a  b", "c", "", "de"}));
  EXPECT_FALSE(st.readOnly);
  EXPECT_FALSE(st.modified);
  EXPECT_EQ(st.undo().count, 0);
  EXPECT_EQ(st.caretCol(), 0);
}

TEST(SetText, ZeroRemovalHappensBeforeLineBreaksAreJoined) {
  EditorState st;
  // Dropping the zero first lets CR and LF meet as one CR LF, giving two lines instead of three.
  SetEdm32editText(st, std::string("a\r\0\nb", 5));
  EXPECT_EQ(Lines(st), (V{"a", "b"}));
}

TEST(SetText, WrapsAtVisibleColumnsWhenWordWrapIsOn) {
  EditorState st;
  st.wordWrap = true;
  st.visibleCols = 10;
  // The first line breaks at a blank within width 10, the twelve-letter word is kept whole, and
  // the control byte \x01 becomes a blank.
  SetEdm32editText(st, "aaa bbb ccc ddd\r\naaaaaaaaaaaa bb\r\nshort\x01x");
  EXPECT_EQ(Lines(st), (V{"aaa bbb", "ccc ddd", "aaaaaaaaaaaa", "bb", "short x"}));
  st.wordWrap = false;
  SetEdm32editText(st, "aaa bbb ccc ddd");
  EXPECT_EQ(Lines(st), V{"aaa bbb ccc ddd"});
}

TEST(StaticWrap, Rules) {
  // Each break appears in the output as a single CR.
  EXPECT_EQ(StaticWrap("aaa bbb ccc ddd", 10, false), "aaa bbb\rccc ddd");
  EXPECT_EQ(StaticWrap("aaaaaaaaaaaa bb", 10, false), "aaaaaaaaaaaa\rbb");
  // A long word in a later line never breaks an earlier one.
  EXPECT_EQ(StaticWrap("ab cd\rxxxxxxxxxxxxxxx", 4, false), "ab\rcd\rxxxxxxxxxxxxxxx");
  // Filter turns control bytes into blanks (which may then break); TAB, LF stay.
  EXPECT_EQ(StaticWrap(std::string("a\x01\x1f\t\nb", 6), 80, true), std::string("a  \t\nb", 6));
  // Without the filter, a control byte is kept as it is.
  EXPECT_EQ(StaticWrap(std::string("a\x01"
                                   "b",
                                   3),
                       80, false),
            std::string("a\x01"
                        "b",
                        3));
  // Width 0 breaks at every blank, a text without blanks is untouched.
  EXPECT_EQ(StaticWrap("a b c", 0, false), "a\rb\rc");
  EXPECT_EQ(StaticWrap(std::string(100, 'x'), 5, false), std::string(100, 'x'));
}

TEST(SetText, LongLineAndAllBytes) {
  EditorState st;
  std::string text;
  for (int i = 0; i < 256; ++i) text.push_back(static_cast<char>(i));
  text += std::string(1 << 20, 'q');
  ASSERT_TRUE(SetEdm32editText(st, text));
  EXPECT_TRUE(test::StoreConsistent(st));
  EXPECT_EQ(st.lastLine(), 2);  // LF, then CR (not followed by LF) end lines
  EXPECT_EQ(LineView(st, 2).size(), 256u - 14 + (1u << 20));
}

// The one-pass clean-up and wrap must agree with doing the steps one by one.
std::vector<std::string> ReferenceSetText(std::string text, int32_t tabSize, bool wrap, int32_t width) {
  // Applies in order: zero replacement, tab expansion to tabSize blanks, turning CR LF, lone LF
  // and lone CR into one CR each, an optional filtered wrap, then a split at every CR.
  text = ReplaceZeroBytes(text);
  std::string step;
  for (char c : text) {
    if (c == '\t') {
      step.append(static_cast<size_t>(tabSize), ' ');
    } else {
      step.push_back(c);
    }
  }
  std::string cr;
  for (size_t i = 0; i < step.size(); ++i) {
    // A CR followed by LF is consumed as one break; the byte pushed is then the LF, which becomes
    // CR just like a lone LF.
    if (step[i] == '\r' && i + 1 < step.size() && step[i + 1] == '\n') ++i;
    cr.push_back(step[i] == '\n' ? '\r' : step[i]);
  }
  // The filter is on only when wrapping, so control bytes become blanks in that case alone.
  if (wrap) cr = StaticWrap(cr, width, true);
  std::vector<std::string> lines(1);
  for (char c : cr) {
    if (c == '\r') {
      lines.emplace_back();
    } else {
      lines.back().push_back(c);
    }
  }
  return lines;
}

TEST(SetText, OnePassAgreesWithStepByStepCleanUp) {
  std::mt19937 rng(4711);
  // Eleven bytes, with the zero appended on its own: letters, blanks, tab, CR, LF, a control byte,
  // byte 26 and one upper-half byte.
  const std::string alphabet = std::string("ab  \t\r\n\x01\x1a\xe9", 10) + std::string(1, '\0');
  EditorState st;  // one viewer for all rounds: each text reuses the last one's storage
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    int n = static_cast<int>(rng() % 60);
    for (int i = 0; i < n; ++i) text.push_back(alphabet[rng() % alphabet.size()]);
    // Pasting first leaves undo and storage in use, so each set must reset them.
    InsertText(st, "edit\r\nmore", 0, st.lastLine(), true, true, kActionPaste);
    st.tabSize = static_cast<int32_t>(rng() % 4);
    st.wordWrap = rng() % 2 == 0;
    // Widths run from -1 to 10, so zero and negative widths are exercised too.
    st.visibleCols = static_cast<int32_t>(rng() % 12) - 1;
    SetEdm32editText(st, text);
    std::vector<std::string> expected =
        text.empty() ? V{""} : ReferenceSetText(text, st.tabSize, st.wordWrap, st.visibleCols);
    ASSERT_EQ(Lines(st), expected) << "round " << round;
    ASSERT_TRUE(test::StoreConsistent(st));
  }
}

}  // namespace
}  // namespace mirt
