// Mail bytes from the fuzzer through every step of the importer that reads
// outside input. Checks what the archive relies on: shaped texts carry no CR,
// no control byte but TAB and LF, no reply marker and no separator; header
// lines are single lines; dates written back read the same; every message
// lands in exactly one topic, in date order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/message_text.h"
#include "import/mail_date.h"
#include "import/mail_source.h"
#include "import/mail_text.h"
#include "import/mime_message.h"
#include "import/threading.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

void CheckArchiveText(std::string_view text, bool oneLine) {
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    Check(b != '\r' && (b >= 0x20 || b == '\t' || (!oneLine && b == '\n')));
    if (oneLine) Check(c != '\t');
  }
  Check(text.find(mirt::kReplyMarker) == std::string_view::npos);
  Check(text.find(mirt::kReplySeparator) == std::string_view::npos);
}

void Dates(std::string_view text) {
  const auto d = mirt::import::ParseMailDate(text);
  if (!d) return;
  const std::string written = mirt::import::ArchiveDateText(*d);
  if (written.empty()) return;  // past the year 9999 on the sender's clock
  Check(written.size() >= 22 && written.size() <= 27);
  // The text is the sender's clock to the minute, read back as UTC.
  const auto again = mirt::import::ParseMailDate(written);
  const int64_t local = d->utcSeconds + int64_t(d->zoneMinutes) * 60;
  Check(again && again->zoneMinutes == 0 && again->utcSeconds == local - (local % 60 + 60) % 60);
}

void Texts(std::string_view text) {
  const std::string body = mirt::import::ShapeBodyText(text);
  CheckArchiveText(body, false);
  Check(body.empty() || body.back() == '\n');
  const std::string line = mirt::import::OneLineText(text, 64);
  CheckArchiveText(line, true);
  Check(line.size() <= 64);
  const std::string cp = mirt::import::ToWindows1252(text);
  Check(cp.size() <= text.size());
  Check(mirt::import::IsValidUtf8(mirt::import::RepairUtf8(text)));
  CheckArchiveText(mirt::import::ShapeBodyText(mirt::import::ToWindows1252(mirt::import::HtmlToText(text))), false);
  // A Maildir++ folder name of valid UTF-8 decodes to valid UTF-8.
  if (mirt::import::IsValidUtf8(text)) Check(mirt::import::IsValidUtf8(mirt::import::MaildirFolderName(text)));
}

void Mbox(std::string_view data) {
  // What a file is: an mbox's split starts at its first "From " line.
  const mirt::import::MailFileKind kind = mirt::import::ClassifyMailFile(data);
  Check(kind.start <= data.size());
  Check(kind.why.empty() == (kind.kind != mirt::import::MailFileKind::kNotMail));
  if (kind.kind == mirt::import::MailFileKind::kMbox) {
    Check(mirt::import::LooksLikeMbox(data.substr(kind.start)));
    Check(!mirt::import::SplitMbox(data.substr(kind.start)).empty());
  }
  size_t last = 0;
  for (const mirt::import::MboxEntry& e : mirt::import::SplitMbox(data)) {
    Check(e.separator >= last && e.separator < e.start && e.start <= e.end && e.end <= data.size());
    last = e.end;
    const std::string_view message = data.substr(e.start, e.end - e.start);
    if (mirt::import::HasQuotedFrom(message)) Check(mirt::import::UnquoteFrom(message).size() < message.size());
  }
}

void Threads(const uint8_t* data, size_t size) {
  // Four bytes a message: id, parent, subject, time (0 = undated).
  std::vector<mirt::import::ThreadInput> in;
  for (size_t i = 0; i + 4 <= size && in.size() < 512; i += 4) {
    mirt::import::ThreadInput t;
    t.id = data[i] ? mirt::import::HashId(std::string(1, static_cast<char>(data[i]))) : 0;
    if (data[i + 1]) t.parents.push_back(mirt::import::HashId(std::string(1, static_cast<char>(data[i + 1]))));
    const std::string subject = (data[i + 2] & 1 ? "Re: s" : "s") + std::to_string(data[i + 2] >> 4);
    t.subjectKey = mirt::import::HashId(mirt::import::SubjectKey(subject, t.replySubject));
    t.dated = data[i + 3] != 0;
    t.time = data[i + 3];
    in.push_back(t);
  }
  std::vector<int> seen(in.size(), 0);
  for (const auto& topic : mirt::import::GroupTopics(in)) {
    Check(!topic.empty());
    for (size_t k = 0; k < topic.size(); ++k) {
      ++seen[topic[k]];
      if (k) {
        const auto& a = in[topic[k - 1]];
        const auto& b = in[topic[k]];
        Check(a.dated ? (!b.dated || a.time <= b.time) : !b.dated);
      }
    }
  }
  for (int s : seen) Check(s == 1);
}

void Message(std::string_view raw) {
  mirt::import::ParsedMessage m;
  std::string reason;
  if (!mirt::import::ParseMessage(raw, m, reason)) {
    Check(!reason.empty());
    return;
  }
  CheckArchiveText(m.subject, true);
  CheckArchiveText(m.authorName, true);
  Check(m.authorName.find(',') == std::string::npos);
  CheckArchiveText(m.body, false);
  for (char c : m.archivedAt) Check(static_cast<unsigned char>(c) > 0x20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 5) {
    case 0: Dates(rest); break;
    case 1: Texts(rest); break;
    case 2: Mbox(rest); break;
    case 3: Threads(data + 1, size - 1); break;
    default: Message(rest); break;
  }
  return 0;
}
