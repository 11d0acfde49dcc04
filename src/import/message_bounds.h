// The bounds a message keeps before GMime sees it. GMime and GLib end the
// process when an allocation fails, and what they allocate grows with the
// number of header fields and MIME parts, not only with the bytes (a message
// of 4 million header lines takes over 2 GB). A cheap scan counts them first,
// so that a hostile message is skipped instead of ending the import.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mirt::import {

struct MessageBounds {
  // Lines of all header blocks: the message's, its parts' and those of the
  // messages it carries (message/rfc822). A folded line counts once per line.
  uint64_t headerLines = 50000;
  uint64_t headerBytes = uint64_t(8) << 20;  // the same blocks, line ends included
  // Lines that may open a MIME part ("--" and a declared boundary at the
  // start of a line); each costs GMime an object tree.
  uint64_t parts = 20000;
};

// What the scan counted, stopping once a bound is passed.
struct MessageLoad {
  uint64_t headerLines = 0;
  uint64_t headerBytes = 0;
  uint64_t parts = 0;
};

// Counts raw (a message's bytes) as GMime would split it into header blocks
// and parts, erring on the high side: a line that begins with "--" and any
// boundary declared anywhere in the message opens a part (any "--" line when
// a multipart's boundary cannot be read simply), and its lines up to the next
// blank line count as header lines. A message without a multipart or
// message/ type is scanned only up to its body.
MessageLoad MeasureMessage(std::string_view raw, const MessageBounds& bounds);

// "" when raw keeps within bounds; otherwise why not, for the skip report.
std::string ExceededBound(std::string_view raw, const MessageBounds& bounds = MessageBounds());

}  // namespace mirt::import
