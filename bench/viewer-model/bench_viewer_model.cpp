// Setting a 10 MB text against a memcpy of the same bytes, and single edits
// (typing, Enter, Backspace, undo) at the end of a 200,000-line text against
// the same edits on a 10-line text. Edits are timed in batches of kBatch;
// restoring the text between batches is not timed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "viewer/model/text_loading.h"
#include "viewer/model/text_store.h"
#include "viewer/model/undo.h"

namespace {

// Each timed iteration covers 1000 edits, so the reported time is for a whole batch, not for one
// edit.
constexpr int kBatch = 1000;

// Deterministic text of `lines` lines of words, about 50 bytes each.
std::string MakeText(int lines) {
  // A fixed-seed linear congruential generator picks words from bits 16 and up, so every run
  // builds the same text. Each line grows until it holds at least 48 bytes.
  static const char* const kWords[] = {"PRINT", "x",    "=",     "LEN(a$)", "' comment",  "FOR",  "i",
                                       "TO",    "NEXT", "hello", "world",   "\"string\"", "CALL", "Foo"};
  std::string text;
  // 52 bytes are reserved per line, about 50 bytes of words plus "\r\n".
  text.reserve(static_cast<size_t>(lines) * 52);
  uint32_t r = 12345;
  for (int k = 0; k < lines; ++k) {
    size_t start = text.size();
    while (text.size() - start < 48) {
      r = r * 1103515245u + 12345u;
      text += kWords[(r >> 16) % 14];
      text += ' ';
    }
    // No line end follows the last line, so lastLine() is the last line of words.
    if (k + 1 < lines) text += "\r\n";
  }
  return text;
}

// The text is built once, on the first call, and shared by all the benchmarks that use 200,000
// lines.
const std::string& BigText() {
  static const std::string text = MakeText(200000);
  return text;
}

// This is the floor for BM_SetTextWrapped: the same bytes copied with nothing else done.
void BM_Memcpy(benchmark::State& state) {
  const std::string& text = BigText();
  std::unique_ptr<char[]> dst(new char[text.size()]);
  for (auto _ : state) {
    std::memcpy(dst.get(), text.data(), text.size());
    benchmark::DoNotOptimize(dst.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

void BM_SetTextWrapped(benchmark::State& state) {
  const std::string& text = BigText();
  mirt::EditorState st;
  st.wordWrap = true;
  st.visibleCols = 40;  // wraps most lines once
  for (auto _ : state) {
    mirt::SetEdm32editText(st, text);
    // Reading lastLine() keeps the set-text call from being optimised away.
    benchmark::DoNotOptimize(st.lastLine());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SetTextWrapped)->Unit(benchmark::kMicrosecond);

// The caret goes to the end of the last line with the selection hidden, so every edit lands at the
// end of the text. 200,000 lines reuse BigText instead of building it again.
void Prepare(mirt::EditorState& st, int lines) {
  mirt::SetEdm32editText(st, lines == 200000 ? BigText() : MakeText(lines));
  st.SetCaret(mirt::LineLength(st, st.lastLine()), st.lastLine());
  mirt::HideSelection(st);
}

template <typename Op>
double TimeBatch(Op op) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kBatch; ++i) op();
  auto t1 = std::chrono::steady_clock::now();
  return std::chrono::duration<double>(t1 - t0).count();
}

void TypeChar(mirt::EditorState& st) {
  mirt::InsertText(st, "x", st.caretCol(), st.caretLine(), true, true, mirt::kActionInputText);
  // Moving the caret past the new character makes the next one land after it.
  st.SetCaret(st.caretCol() + 1, st.caretLine());
  mirt::HideSelection(st);
}

void BM_TypeAtEnd(benchmark::State& state) {
  mirt::EditorState st;
  Prepare(st, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.SetIterationTime(TimeBatch([&] { TypeChar(st); }));
    // The untimed undos remove the batch, and ResetUndo empties the history, so each iteration
    // starts from the same text with no history.
    for (int i = 0; i < kBatch; ++i) mirt::Undo(st);
    mirt::ResetUndo(st);
  }
}
BENCHMARK(BM_TypeAtEnd)->Arg(10)->Arg(200000)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_EnterAtEnd(benchmark::State& state) {
  mirt::EditorState st;
  Prepare(st, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.SetIterationTime(
        TimeBatch([&] { mirt::InsertText(st, "\r\n", st.caretCol(), st.caretLine(), true, true, mirt::kActionNewLine); }));
    for (int i = 0; i < kBatch; ++i) mirt::Undo(st);
    mirt::ResetUndo(st);
  }
}
BENCHMARK(BM_EnterAtEnd)->Arg(10)->Arg(200000)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_BackspaceAtEnd(benchmark::State& state) {
  mirt::EditorState st;
  Prepare(st, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // The characters are typed without timing and their history is dropped. Only the 1000
    // step-back-and-delete pairs, which act as Backspace, are timed.
    for (int i = 0; i < kBatch; ++i) TypeChar(st);
    mirt::ResetUndo(st);
    state.SetIterationTime(TimeBatch([&] {
      st.SetCaret(st.caretCol() - 1, st.caretLine());
      mirt::DeleteText(st, mirt::kDeleteNext, true, mirt::kActionBackspace);
    }));
    mirt::ResetUndo(st);
  }
}
BENCHMARK(BM_BackspaceAtEnd)->Arg(10)->Arg(200000)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_UndoAtEnd(benchmark::State& state) {
  mirt::EditorState st;
  Prepare(st, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) TypeChar(st);
    // These undos take away the 1000 characters typed just before, so the text returns to its
    // prepared state.
    state.SetIterationTime(TimeBatch([&] { mirt::Undo(st); }));
    mirt::ResetUndo(st);
  }
}
BENCHMARK(BM_UndoAtEnd)->Arg(10)->Arg(200000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
