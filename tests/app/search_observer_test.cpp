// The window's search observer against a recording display: which results
// the grid is given and when, the counts on the Topic header and in the
// progress dialog, and the forum names, for index and full-text results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/search_observer.h"
#include "archive/forum_numbers.h"
#include "platform/application.h"
#include "platform/window.h"

using namespace platform;
using namespace mirt;

namespace {

// Stands in for the window during a search: each grid call is kept as text in calls, so a test can
// compare the whole order at once, and the Topic counts and their paint flags are kept in two
// parallel vectors.
class RecordingDisplay final : public SearchDisplay {
 public:
  void ListResults(const TopicList& results, int64_t last) override {
    calls.push_back("list " + std::to_string(last));
    // The address, not a copy, is kept so a test can check that the observer hands the grid the
    // very list it was given.
    listed = &results;
  }
  void RefreshResults() override { calls.push_back("refresh"); }
  // counts and paintedNow grow together, so entry i of one belongs to entry i of the other.
  void SetTopicCount(const std::string& text, bool paintNow) override {
    counts.push_back(text);
    paintedNow.push_back(paintNow);
  }
  // A fixed name lets the info label's text be predicted: forum 2 reads "Forum 2".
  std::string ForumName(int n) const override { return "Forum " + std::to_string(n); }
  void SearchChunkDone() override { ++chunks; }

  std::vector<std::string> calls;
  std::vector<std::string> counts;
  std::vector<bool> paintedNow;
  const TopicList* listed = nullptr;
  int chunks = 0;
};

// Only needs to exist so a label window can be created; every message goes to the default
// handling.
LRESULT LabelProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProc(w, msg, wp, lp); }

HWND MakeLabel() {
  RegisterWindowClass("OBSERVERTESTLABEL", LabelProc, 0, COLOR_WINDOW + 1);
  return CreateWindowEx(0, "OBSERVERTESTLABEL", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 20, nullptr, 0);
}

// Appends the rows one at a time and tells the observer after each one, so the observer sees the
// list grow 1, 2, 3 … as it does while a search runs.
void AddResults(WindowSearchObserver& observer, TopicList& results, int count, ResultKind kind) {
  for (int i = 0; i < count; ++i) {
    results.Append("Topic " + std::to_string(i) + "\tauthor\tdate\t0\t1\t1\t3");
    observer.ResultAdded(results, kind);
  }
}

TEST(WindowSearchObserver, IndexResultsAreShownFirstSixAtOnceThenEveryTwenty) {
  RecordingDisplay display;
  WindowSearchObserver observer(display);
  TopicList results;
  AddResults(observer, results, 45, ResultKind::kIndex);
  // For 45 index results, each of the first six is listed, and all but the first are followed by a
  // refresh; of the remaining 39, only "list 20" and "list 40" reach the grid, with no refresh
  // after them.
  const std::vector<std::string> calls = {"list 0",  "list 0",  "refresh", "list 1",  "refresh",
                                          "list 2",  "refresh", "list 3",  "refresh", "list 4",
                                          "refresh", "list 5",  "refresh", "list 20", "list 40"};
  EXPECT_EQ(display.calls, calls);
  EXPECT_EQ(display.listed, &results);
  // The header follows each of the first six results, then only the multiples of ten; 45 itself
  // never appears because no later step comes.
  const std::vector<std::string> counts = {"1 &Topic(s)",  "2 &Topic(s)", "3 &Topic(s)",  "4 &Topic(s)",
                                           "5 &Topic(s)",  "6 &Topic(s)", "10 &Topic(s)", "20 &Topic(s)",
                                           "30 &Topic(s)", "40 &Topic(s)"};
  EXPECT_EQ(display.counts, counts);
  // The first six are painted at once; the later counts as often as a frame.
  for (size_t i = 0; i < 6; ++i) EXPECT_TRUE(display.paintedNow[i]) << i;
}

TEST(WindowSearchObserver, FullTextShowsThreeRowsThenSixAndCountsInTheDialog) {
  // The same search runs once without and once with progress-dialog labels.
  for (bool withDialog : {false, true}) {
    SCOPED_TRACE(withDialog ? "progress dialog" : "no dialog");
    RecordingDisplay display;
    WindowSearchObserver observer(display);
    // Null labels mean no dialog; in that round the observer must leave the Topic count alone, so
    // the expected counts stay empty.
    HWND found = withDialog ? MakeLabel() : nullptr;
    HWND info = withDialog ? MakeLabel() : nullptr;
    observer.foundLabel = found;
    observer.infoLabel = info;
    TopicList results;
    observer.ForumStarted(2);
    AddResults(observer, results, 205, ResultKind::kFullText);
    observer.ProgressStepUp(100);
    observer.ChunkDone();
    // The first grid call carries -1, then rows 0 to 2 are listed with refreshes, and after all
    // 205 rows only "list 5" follows.
    const std::vector<std::string> calls = {"list -1", "list 0", "refresh", "list 1",
                                            "refresh", "list 2", "refresh", "list 5"};
    EXPECT_EQ(display.calls, calls);
    EXPECT_EQ(display.listed, &results);
    // ChunkDone reaches the display exactly once.
    EXPECT_EQ(display.chunks, 1);
    std::vector<std::string> counts;
    if (withDialog) {
      for (int k : {1, 2, 3}) counts.push_back(" " + std::to_string(k) + " &Topic(s)");
      // 1, 2 and 3, then every fifth up to 205: 3 + 41 = 44 counts in all.
      for (int k = 5; k <= 205; k += 5) counts.push_back(" " + std::to_string(k) + " &Topic(s)");
      EXPECT_EQ(found->Text(), "Found: 205 &Topic(s)");
      // The info label takes its forum text from ForumName, which was called with the number given
      // to ForumStarted.
      EXPECT_EQ(info->Text(), "Searching forum: Forum 2");
      for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(display.paintedNow[i]) << i;
      // The labels are destroyed inside the branch because only this round created them.
      found->Destroy();
      info->Destroy();
    }
    EXPECT_EQ(display.counts, counts);
  }
}

}  // namespace
