// What mirt-import tells while it imports: on standard error, skipped
// messages, notes and a progress line on a terminal; on --progress-fd, the
// progress records (progress_records.h).
#pragma once

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "import/importer.h"
#include "import/mail_text.h"
#include "progress_records.h"

namespace mirt::import_tool {

// Paths and messages for the terminal: a control character in a file name is
// shown escaped, never sent.
inline std::string Shown(const std::string& text) { return mirt::import::EscapeControls(text); }

// Tells the user on standard error what the import does: skipped messages and
// notes always, duplicates with --verbose, and, on a terminal, one progress
// line from the first file listed to the last byte of the search index,
// redrawn at most five times a second and at each change of stage; and the
// progress records of --progress-fd, whose reader going away cancels.
class Reporter : public mirt::import::ImportReporter {
 public:
  Reporter(bool bar, bool verbose, ProgressRecords& records) : bar_(bar), verbose_(verbose), records_(records) {}

  void Skipped(const std::string& location, const std::string& reason) override {
    ClearBar();
    std::fprintf(stderr, "mirt-import: skipped %s: %s\n", Shown(location).c_str(), Shown(reason).c_str());
  }

  void Noted(const std::string& location, const std::string& what) override {
    ClearBar();
    std::fprintf(stderr, "mirt-import: %s: %s\n", Shown(location).c_str(), Shown(what).c_str());
  }

  void Duplicate(const std::string& location, const std::string& messageId) override {
    if (!verbose_) return;
    ClearBar();
    std::fprintf(stderr, "mirt-import: duplicate skipped: %s: Message-ID <%s> was read before\n",
                 Shown(location).c_str(), Shown(messageId).c_str());
  }

  void Stage(mirt::import::ImportStage stage) override {
    using mirt::import::ImportStage;
    stageStart_ = Seconds();
    shown_ = 0;
    switch (stage) {
      case ImportStage::kListing: Draw("listing the sources"); break;
      case ImportStage::kGrouping: Draw("grouping " + Grouped(messages_) + " messages into topics"); break;
      case ImportStage::kSaving: Draw("saving the forum"); break;
      case ImportStage::kReading:
      case ImportStage::kWriting: break;  // their counts follow at once
    }
  }

  void Progress(uint64_t messages, uint64_t done, uint64_t total) override {
    messages_ = messages;
    done_ = done;
    total_ = total;
    records_.Progress(messages, done, total);
    if (Due()) Draw(Meter(done, total) + " " + Grouped(messages) + " messages, " + Rate(done, total));
  }

  bool CancelRequested() override { return records_.readerGone(); }

  void Writing(uint64_t topicsDone, uint64_t topicsTotal, uint64_t bytesDone, uint64_t bytesTotal) override {
    if (Due())
      Draw(Meter(bytesDone, bytesTotal) + " writing " + Grouped(topicsDone) + " of " + Grouped(topicsTotal) +
           " topics, " + Rate(bytesDone, bytesTotal));
  }

  // The search index's build, after the import.
  void Indexing(int64_t done, int64_t total) {
    if (stageStart_ == 0 || done == 0) {
      stageStart_ = Seconds();
      shown_ = 0;
    }
    if (Due()) {
      const uint64_t d = static_cast<uint64_t>(std::max<int64_t>(done, 0));
      const uint64_t t = static_cast<uint64_t>(std::max<int64_t>(total, 0));
      Draw(Meter(d, t) + " search index, " + Rate(d, t));
    }
  }
  void StartIndexing() { stageStart_ = 0; }
  bool bar() const { return bar_; }

  void ClearBar() {
    if (!drawn_) return;
    std::fputs("\r\033[K", stderr);
    drawn_ = false;
  }

  // The last progress as a record, whatever the rate limit held back. The
  // import reports before each message: once it has read all, so says the
  // record.
  void LastProgress(bool readAll, uint64_t messages) {
    if (readAll) {
      messages_ = std::max(messages_, messages);
      done_ = total_;
    }
    records_.Progress(messages_, done_, total_, true);
  }

 private:
  static std::string Grouped(uint64_t n) { return mirt::import::GroupedCount(n); }

  bool Due() {
    if (!bar_) return false;
    const double now = Seconds();
    if (now - shown_ < 0.2) return false;
    shown_ = now;
    return true;
  }

  static std::string Meter(uint64_t done, uint64_t total) {
    const double fraction = total ? std::min(1.0, static_cast<double>(done) / total) : 0;
    std::string meter(static_cast<size_t>(fraction * 10), '#');
    meter.resize(10, '.');
    return "[" + meter + "]";
  }

  // "34.4 of 161.6 MB, 21.1 MB/s, 0:06 left" for the stage so far.
  std::string Rate(uint64_t done, uint64_t total) const {
    const double elapsed = Seconds() - stageStart_;
    const double rate = elapsed > 0.05 ? done / elapsed : 0;
    const long left = rate > 0 && total > done ? static_cast<long>((total - done) / rate + 0.5) : 0;
    char text[120];
    if (left >= 3600)
      std::snprintf(text, sizeof text, "%.1f of %.1f MB, %.1f MB/s, %ld:%02ld:%02ld left", done / 1e6, total / 1e6,
                    rate / 1e6, left / 3600, left / 60 % 60, left % 60);
    else
      std::snprintf(text, sizeof text, "%.1f of %.1f MB, %.1f MB/s, %ld:%02ld left", done / 1e6, total / 1e6,
                    rate / 1e6, left / 60, left % 60);
    return text;
  }

  // One line, cut to the terminal's width so that it never wraps (a wrapped
  // line is not redrawn in place).
  void Draw(std::string line) {
    if (!bar_) return;
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 && line.size() >= size.ws_col)
      line.resize(size.ws_col - 1u);
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
    drawn_ = true;
  }

  bool bar_;
  bool verbose_;
  ProgressRecords& records_;
  uint64_t done_ = 0, total_ = 0;
  double stageStart_ = 0;
  double shown_ = 0;
  bool drawn_ = false;
  uint64_t messages_ = 0;
};

}  // namespace mirt::import_tool
