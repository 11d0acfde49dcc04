#include <gtest/gtest.h>

#include <string>

#include "test_helpers.h"
#include "viewer/model/editing.h"
#include "viewer/model/find_replace.h"
#include "viewer/model/text_loading.h"
#include "viewer/model/undo.h"

namespace mirt {
namespace {

// A 100 MB message of 2,000,000 lines plus one line of 1 MB: set with word
// wrap, edited at the end, searched and undone without losing a byte.
TEST(LargeText, HundredMegabytesWithAMegabyteLine) {
  std::string text;
  text.reserve(101u << 20);
  const std::string line = "the quick brown fox jumps over the lazy dog, 0123456789\r\n";
  while (text.size() < (100u << 20)) text += line;
  text += std::string(1u << 20, 'x');
  text += " END";

  EditorState st;
  st.wordWrap = true;
  st.visibleCols = 120;
  ASSERT_TRUE(SetEdm32editText(st, text));
  ASSERT_TRUE(test::StoreConsistent(st));
  EXPECT_EQ(st.textLength(), static_cast<int64_t>(text.size()) + 1);  // one blank became CR LF
  EXPECT_EQ(LineView(st, st.lastLine()), "END");                      // the 1 MB word could only break at its blank

  st.SetCaret(LineLength(st, st.lastLine()), st.lastLine());
  TypeCharacter(st, '!', false);
  NewLine(st, true);
  EXPECT_EQ(FindText(st, "END!", true, true, false, false), st.textLength() - 5);
  ASSERT_TRUE(Undo(st));
  ASSERT_TRUE(Undo(st));
  std::string back = GetEditorText(st, false);
  back.replace(back.size() - 5, 2, " ");  // the wrap turned the last blank into a break
  EXPECT_TRUE(back == text);
}

}  // namespace
}  // namespace mirt
