// mirt-import's work: reads the messages of the sources, threads them into
// topics and replaces one forum's index and store with them.
//
// Messages are parsed one at a time; what a topic's text needs of each is
// written at once to a spool file (nameless), and only the short header
// values and thread keys stay in memory. Once all are read, the store and the
// index are written in topic order to temporary files beside the archive and
// replaced together through the archive's two-file commit (marker
// FORUM<n>.COMMIT), so that a reader sees the old pair or the new one.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "archive/message_text.h"

namespace mirt::import {

struct ImportOptions {
  std::string folder = "./";  // the archive folder, ending in "/"
  int forum = 3;              // 1 to 3 or 5 to 99
  bool setName = false;       // write name to the forum-names file
  std::string name;           // Windows-1252
  // Address of a message's page; "{msgid}" stands for its Message-ID. Empty:
  // "mid:" addresses.
  std::string urlTemplate;
  std::vector<std::string> sources;
  // The largest topic text the reader shows, in bytes: longer threads are cut
  // into topics "(part 2)", "(part 3)"..., a longer message is skipped.
  uint64_t largestTopic = static_cast<uint64_t>(kLargestShownTopic);
};

struct ImportSummary {
  uint64_t messages = 0;  // imported
  uint64_t topics = 0;
  std::map<std::string, uint64_t> skipped;  // reason -> count
  bool written = false;                     // the archive files were replaced
  bool cancelled = false;                   // stopped on CancelRequested
  std::string error;                        // why nothing was written, when it was not
};

// Told about the import as it goes; the defaults do nothing.
class ImportReporter {
 public:
  virtual ~ImportReporter() = default;
  // A message left out: where it is (file, or mbox and byte offset) and why.
  virtual void Skipped(const std::string& location, const std::string& reason) {
    (void)location;
    (void)reason;
  }
  // After each message read.
  virtual void Progress(uint64_t messages, uint64_t bytesDone, uint64_t bytesTotal) {
    (void)messages;
    (void)bytesDone;
    (void)bytesTotal;
  }
  // Asked between messages and before the commit, from the importing thread:
  // true stops the import with the forum as it was and no temporary file left.
  virtual bool CancelRequested() { return false; }
};

// Messages larger than this are skipped ("message too large"). Their header
// lines and MIME parts are bounded too (import/message_bounds.h).
inline constexpr uint64_t kMaxMessageBytes = uint64_t(512) << 20;

// Imports options.sources into forum options.forum of options.folder. True when
// the archive was replaced (at least one message imported); otherwise
// summary.error says why and the folder is unchanged. A pending change of the
// forum is completed first; while it runs, SIGINT, SIGTERM and SIGHUP remove
// its temporary files before they end the process.
bool RunImport(const ImportOptions& options, ImportReporter* reporter, ImportSummary& summary);

// The text of a message's topic address: Archived-At when given, otherwise the
// template with the percent-encoded Message-ID, otherwise "mid:" and the
// encoded id; "(no address)" without a Message-ID. A reply marker in it has
// its apostrophe percent-encoded.
std::string TopicAddress(const std::string& archivedAt, const std::string& messageId, const std::string& urlTemplate);

}  // namespace mirt::import
