// Random edit scripts on random texts: undoing every step must give back the
// original text, redoing every step the edited one.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "test_helpers.h"
#include "viewer/model/editing.h"
#include "viewer/model/find_replace.h"
#include "viewer/model/text_commands.h"
#include "viewer/model/text_loading.h"
#include "viewer/model/undo.h"

namespace mirt {
namespace {

// Draws every random choice of one edit script from a single mt19937 seeded per script, so a given
// script number always replays the same choices.
class Script {
 public:
  explicit Script(uint32_t seed) : rng_(seed) {}

  // Returns a uniform value in 0..n-1, so n must be at least 1.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  bool Chance(int percent) { return Pick(100) < percent; }

  // Returns a byte from a fixed set of common bytes 85 percent of the time, and otherwise any byte
  // 0..255, which includes CR, LF and zero.
  char RandomByte() {
    static const std::string common = "abcXYZ  '-_.,(\xE9\xC0\xFF";
    if (Chance(85)) return common[static_cast<size_t>(Pick(static_cast<int>(common.size())))];
    return static_cast<char>(Pick(256));
  }

  // Builds up to maxLen pieces: each is a CR LF with a 12 percent chance, a lone CR or LF with 2
  // percent, or else one byte. Because a CR LF is two bytes, the result can be longer than maxLen
  // bytes.
  std::string RandomText(int maxLen) {
    std::string s;
    int n = Pick(maxLen + 1);
    for (int i = 0; i < n; ++i) {
      int r = Pick(100);
      if (r < 12) {
        s += "\r\n";
      } else if (r < 14) {
        s += Chance(50) ? "\r" : "\n";
      } else {
        s.push_back(RandomByte());
      }
    }
    return s;
  }

  // Picks any line, then a column up to the line end, or up to four past it when the caret is
  // free, so positions in free space are tried too.
  void RandomPosition(const EditorState& st, int32_t* col, int32_t* line) {
    *line = Pick(st.lastLine() + 1);
    int32_t len = LineLength(st, *line);
    *col = Pick(len + 1 + (st.clampCaret ? 0 : 4));
  }

  void RandomCaretAndSelection(EditorState& st) {
    int32_t c, l;
    RandomPosition(st, &c, &l);
    st.SetCaret(c, l);
    if (Chance(50)) {
      // Half of the steps run with no selection.
      HideSelection(st);
    } else {
      int32_t c2, l2;
      RandomPosition(st, &c2, &l2);
      // Anchor elsewhere, the other end on the caret; either order.
      SetSelection(st, c2, l2, c, l);
    }
  }

  // Picks one of 18 operations, and op 17 falls to the default, which types a blank. The op, the
  // caret and the selection start are logged before the step runs, so a failing assertion prints
  // the whole script so far.
  void Step(EditorState& st, std::ostream& log) {
    RandomCaretAndSelection(st);
    int op = Pick(18);
    log << "op" << op << "@(" << st.caretCol() << "," << st.caretLine() << " sel " << st.selStartCol() << ","
        << st.selStartLine() << ") ";
    switch (op) {
      case 0: TypeCharacter(st, RandomByte(), false); break;
      case 1: NewLine(st, Chance(70)); break;
      case 2: Backspace(st); break;
      case 3: DeleteForward(st); break;
      case 4: Paste(st, RandomText(12)); break;
      case 5: {
        std::string cut;
        Cut(st, &cut);
        break;
      }
      case 6: ReplaceSelection(st, RandomText(6)); break;
      case 7: BlockCommand(st, Pick(5), Pick(5)); break;
      case 8: {
        static const int32_t actions[] = {kActionUpperCase,  kActionCapitalize, kActionLowerCase,
                                          kActionToggleCase, kActionOemToAnsi,  kActionAnsiToOem};
        CaseCommand(st, actions[Pick(6)]);
        break;
      }
      case 9: {
        // A fifth of the searches look for "^P", the others for one random byte.
        std::string what = Chance(20) ? "^P" : std::string(1, RandomByte());
        ReplaceAll(st, what, RandomText(3), Chance(50), Chance(30), false);
        break;
      }
      case 10: ClearSelection(st, Chance(10)); break;
      case 11: FindText(st, std::string(1, RandomByte()), Chance(50), Chance(50), Chance(50), true); break;
      case 12:
        // Undo a step and maybe redo it: the scripts also walk the store.
        if (Undo(st) && Chance(50)) Redo(st);
        break;
      case 13: Tab(st, Chance(30)); break;
      case 14: DeleteWordBefore(st); break;
      case 15: TypeCharacter(st, RandomByte(), true); break;
      case 16: {
        int32_t c, l;
        RandomPosition(st, &c, &l);
        MoveSelection(st, c, l);
        break;
      }
      default: TypeCharacter(st, ' ', false); break;
    }
  }

 private:
  std::mt19937 rng_;
};

// Runs 3000 seeded scripts of 5 to 34 steps each. Each script starts on a random text of up to 80
// pieces, with clamping of the caret on 70 percent of the time and a tab size from 0 to 5.
TEST(UndoProperty, UndoAllRestoresOriginalAndRedoAllRestoresEdits) {
  constexpr int kScripts = 3000;
  for (int i = 0; i < kScripts; ++i) {
    Script s(static_cast<uint32_t>(i) * 7919u + 17u);
    EditorState st;
    st.clampCaret = s.Chance(70);
    st.tabSize = s.Pick(6);
    SetEdm32editText(st, s.RandomText(80));
    const std::string original = test::Whole(st);
    std::ostringstream log;
    int steps = 5 + s.Pick(30);
    for (int k = 0; k < steps; ++k) {
      s.Step(st, log);
      // The store must stay consistent after every step, not only at the end.
      ASSERT_TRUE(test::StoreConsistent(st)) << "script " << i << ": " << log.str();
    }
    // Make the edited state the newest one before walking back.
    while (Redo(st)) {
    }
    const std::string edited = test::Whole(st);
    // Redo must later end again at this record count.
    const int32_t records = st.undo().count;
    while (Undo(st)) {
    }
    ASSERT_EQ(test::Whole(st), original) << "script " << i << ": " << log.str();
    // Walking all the way back must end at record position 0.
    ASSERT_EQ(st.undo().pos, 0);
    while (Redo(st)) {
    }
    ASSERT_EQ(test::Whole(st), edited) << "script " << i << ": " << log.str();
    // Redoing every record must bring the position back to the newest record.
    ASSERT_EQ(st.undo().pos, records);
    ASSERT_TRUE(test::StoreConsistent(st));
  }
}

}  // namespace
}  // namespace mirt
