// The main window's side of a running search: the grid and the Topic header
// follow the results at the steps the search reports, the progress dialog
// shows how far it is, and input runs at its pump points. It reaches the
// window only through SearchDisplay.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "app/search_display.h"
#include "archive/search.h"
#include "platform/window.h"

namespace mirt {

class WindowSearchObserver : public SearchObserver {
 public:
  explicit WindowSearchObserver(SearchDisplay& display) : display_(display) {}

  // The progress dialog's parts while it is up; null otherwise (a search
  // without the dialog shows only the grid and the header).
  platform::HWND progressBar = nullptr;
  platform::HWND foundLabel = nullptr;
  platform::HWND infoLabel = nullptr;
  // A search of all marked forums: each forum's start lets input run.
  bool allMarked = false;

  // Index results: listed again every 20, the first 6 shown at once, the
  // count every 10. Full text: listed every 200 (at most six rows), the first
  // 3 shown, the count below 4 and every 5 while the dialog is up.
  void ResultAdded(const TopicList& results, ResultKind kind) override;
  void ProgressStepUp(int64_t bytesSearched) override;
  void ForumStarted(int n) override;
  void PumpPoint() override;
  void ChunkDone() override;

 private:
  void ShowCount(const std::string& text, bool now);

  static constexpr int kPumpIntervalMs = 5;
  static constexpr int kHeaderPaintIntervalMs = 16;
  std::chrono::steady_clock::time_point lastHeaderPaint_{};
  SearchDisplay& display_;
  std::chrono::steady_clock::time_point lastPump_{};
};

}  // namespace mirt
