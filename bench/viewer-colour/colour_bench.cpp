// Cost of colouring one visible page: 60 rows of 120 columns, as the viewer
// repaints them on every scroll or keystroke.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "viewer/model/colouring.h"

namespace {

// One page holds 7200 characters (60 × 120), the bytes counted per iteration.
constexpr int kRows = 60;
constexpr int kColumns = 120;

// Rows built from statements joined with ": " and cut at kColumns, so that
// the page mixes keywords, names, numbers, strings and comments.
std::vector<std::string> MakePage(const std::vector<std::string>& statements, const char* joiner) {
  // Each row keeps adding statements until it holds at least kColumns characters. The statement
  // list must not be empty, since it is used as a modulus.
  std::vector<std::string> page;
  std::size_t next = 0;
  for (int row = 0; row < kRows; ++row) {
    std::string line;
    while (line.size() < kColumns) {
      if (!line.empty()) line += joiner;
      // The index keeps running across rows, so each row starts with the statement after the last
      // one used on the row above.
      line += statements[next++ % statements.size()];
    }
    // The row is cut to exactly 120 characters, often in the middle of a statement, so that every
    // row matches the byte count.
    line.resize(kColumns);
    page.push_back(line);
  }
  return page;
}

std::vector<std::string> BasicPage() {
  return MakePage(
      {"local hWnd as dword", "dim sBuffer as string * 260", "if lResult = %ERR_NOERROR then incr nCount",
       "sText = left$(sText, instr(sText, $crlf) - 1)", "print #1, \"Value: \"; format$(nValue, \"0.00\")",
       "for i = lbound(a()) to ubound(a()) step 2", "select case as long cbMsg",
       "x = varptr(udtRect) + sizeof(udtRect)", "function = iif&(bFlag, 1, 0)",
       "control set text cbHndl, %IDC_LABEL, \"Ready\"", "while isfalse eof(1) : line input #1, sLine : wend", "next i",
       "end if", "' remember the last position", "nValue = nValue * 3 + 7 mod 5"},
      " : ");
}

std::vector<std::string> HtmlPage() {
  return MakePage({"<table border=1 cellpadding=\"2\" width=\"100%\">", "<tr><td align=left valign=top>",
                   "some text between tags", "<a href=\"page.htm\" target=\"_blank\">link</a>", "</td></tr>",
                   "<font face=\"Arial\" size=2 color=#ff0000>", "<img src=\"x.gif\" alt=\"pic\">"},
                  " ");
}

std::vector<std::string> ResourcePage() {
  return MakePage({"IDD_MAIN DIALOG DISCARDABLE 0, 0, 200, 120", "STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION",
                   "CAPTION \"Settings\"", "FONT 8, \"MS Sans Serif\"", "BEGIN",
                   "PUSHBUTTON \"OK\", IDOK, 10, 10, 50, 14", "LTEXT \"Name:\", -1, 10, 30, 40, 8 // label", "END"},
                  " ");
}

// The keyword tables are built before the loop, so only colouring is timed. The page is copied so
// that each line can be handed on as a mutable string, and any change to it stays for later
// iterations.
void ColourPage(benchmark::State& state, int language, const std::vector<std::string>& page, bool writeBack) {
  const mirt::KeywordTables tables = mirt::BuildKeywordTables();
  std::vector<std::string> stored = page;
  // One result object serves every line of every iteration.
  mirt::ColouredLine out;
  for (auto _ : state) {
    for (std::string& line : stored) {
      mirt::ColourLine(language, line, tables, 1, out);
      if (writeBack) mirt::WriteBackBasicKeywords(line, out, 1);
      // This keeps the runs of each line alive so the colouring cannot be dropped.
      benchmark::DoNotOptimize(out.runs.data());
    }
    benchmark::ClobberMemory();
  }
  // Throughput is the page's 7200 bytes per iteration.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kRows * kColumns);
}

void BM_ColourBasicPage(benchmark::State& state) { ColourPage(state, 2, BasicPage(), false); }
// The same page with the keyword write-back step added after each line, as happens while typing.
void BM_ColourBasicPageWhileTyping(benchmark::State& state) { ColourPage(state, 2, BasicPage(), true); }
void BM_ColourHtmlPage(benchmark::State& state) { ColourPage(state, 3, HtmlPage(), false); }
void BM_ColourResourcePage(benchmark::State& state) { ColourPage(state, 4, ResourcePage(), false); }

// Each page is reported in microseconds, the unit of one repaint.
BENCHMARK(BM_ColourBasicPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColourBasicPageWhileTyping)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColourHtmlPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColourResourcePage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
