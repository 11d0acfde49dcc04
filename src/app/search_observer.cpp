#include "app/search_observer.h"

#include <algorithm>

#include "archive/forum_numbers.h"
#include "controls/progress_bar.h"
#include "platform/application.h"

namespace mirt {

using namespace platform;

namespace {

void SetText(HWND w, const std::string& text) { SendMessage(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())); }

}  // namespace

void WindowSearchObserver::ResultAdded(const TopicList& results, ResultKind kind) {
  const size_t k = results.size();  // after adding
  const size_t before = k - 1;
  auto setList = [&](int64_t last) { display_.ListResults(results, last); };
  const size_t step = kind == ResultKind::kIndex ? 20 : 200;
  if (before % step == 0) {
    // The grid reads the rows from the results as it paints them; it is
    // listed again at each step (which also clears its selection). A
    // full-text search shows at most its first six rows until it ends.
    setList(kind == ResultKind::kIndex ? static_cast<int64_t>(before)
                                       : std::min<int64_t>(static_cast<int64_t>(before) - 1, 5));
  }
  if (kind == ResultKind::kIndex) {
    if (before < 6) {
      setList(static_cast<int64_t>(before));
      display_.RefreshResults();
      display_.SetTopicCount(std::to_string(before + 1) + " &Topic(s)", true);
    }
    if (k % 10 == 0) ShowCount(std::to_string(k) + " &Topic(s)", false);
  } else {
    if (k < 4) {
      setList(static_cast<int64_t>(k) - 1);
      display_.RefreshResults();
    }
    if ((k < 4 || k % 5 == 0) && foundLabel) {
      const std::string s = " " + std::to_string(k) + " &Topic(s)";
      SetText(foundLabel, "Found:" + s);
      foundLabel->Invalidate(nullptr, false);
      ShowCount(s, k < 4);
    }
  }
}

void WindowSearchObserver::ProgressStepUp(int64_t) {
  if (progressBar) SendMessage(progressBar, P3DM_STEPUP, 0, 0);
}

void WindowSearchObserver::ForumStarted(int n) {
  if (infoLabel) {
    SetText(infoLabel, "Searching forum: " + display_.ForumName(n));
    infoLabel->Invalidate(nullptr, false);
  }
  if (allMarked) PumpOneMessage();
}

// Input runs at the search's pump points, but no more often than every few
// milliseconds: a pass through the event queue costs more than searching
// five topics, and Cancel still reacts well within a tenth of a second.
void WindowSearchObserver::PumpPoint() {
  const auto now = std::chrono::steady_clock::now();
  if (now - lastPump_ < std::chrono::milliseconds(kPumpIntervalMs)) return;
  lastPump_ = now;
  PumpOneMessage();
}

void WindowSearchObserver::ChunkDone() { display_.SearchChunkDone(); }

// The header takes each new count, but is painted at most about once a
// frame: thousands of repaints a second would cost more than the search.
void WindowSearchObserver::ShowCount(const std::string& text, bool now) {
  const auto t = std::chrono::steady_clock::now();
  const bool paintNow = now || t - lastHeaderPaint_ >= std::chrono::milliseconds(kHeaderPaintIntervalMs);
  if (paintNow) lastHeaderPaint_ = t;
  display_.SetTopicCount(text, paintNow);
}

}  // namespace mirt
