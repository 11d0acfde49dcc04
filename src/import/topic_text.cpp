#include "import/topic_text.h"

#include "import/mail_text.h"

namespace mirt::import {

namespace {

// The reader turns the reply marker anywhere in a text into a reply banner,
// the address line too: its apostrophe is written percent-encoded, which an
// address reads the same.
std::string DefusedAddress(std::string url) {
  for (size_t p = url.find(kReplyMarker); p != std::string::npos; p = url.find(kReplyMarker, p + 3))
    url.replace(p, 1, "%27");
  return url;
}

}  // namespace

std::string TopicAddress(const std::string& archivedAt, const std::string& messageId, const std::string& urlTemplate) {
  if (!archivedAt.empty()) return DefusedAddress(archivedAt);
  if (messageId.empty()) return "(no address)";
  const std::string id = PercentEncode(messageId);
  if (!urlTemplate.empty()) {
    std::string url = urlTemplate;
    const std::string_view mark = "{msgid}";
    for (size_t p = url.find(mark); p != std::string::npos; p = url.find(mark, p + id.size()))
      url.replace(p, mark.size(), id);
    return DefusedAddress(url);
  }
  return DefusedAddress("mid:" + id);
}

std::optional<MailDate> SeparatorDate(std::string_view line) {
  line.remove_prefix(5);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  const size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  return ParseMailDate(line.substr(blank + 1));
}

void MakeTopicMessage(ParsedMessage& m, std::string_view raw, std::string_view separator, int64_t fileTime,
                      const std::string& folder, const std::string& urlTemplate, TopicMessage& out) {
  ThreadInput& t = out.thread;
  if (!m.messageId.empty()) t.id = HashId(m.messageId);
  // A message without a Message-ID is known again by its bytes.
  out.key = t.id ? t.id : HashId("\x01" + std::string(raw));
  if (!m.date && !m.received.empty()) m.date = ReceivedDate(m.received);
  if (!m.date && !separator.empty()) m.date = SeparatorDate(separator);
  if (!m.date) m.date = MailDate{fileTime, 0};
  for (const std::string& r : m.references) t.parents.push_back(HashId(r));
  const std::string key = SubjectKey(m.subject, t.replySubject);
  t.subjectKey = key.empty() ? 0 : HashId(key);
  if (m.date) {
    t.dated = true;
    t.time = m.date->UtcSeconds();
    out.zoneMinutes = m.date->zoneMinutes;
  }
  out.subject = m.subject.empty() ? "(no subject)" : m.subject;
  out.author = !m.authorName.empty() ? m.authorName : !m.authorAddress.empty() ? m.authorAddress : "(unknown)";
  out.date = m.date ? ReaderDateText(*m.date) : std::string();
  out.address = TopicAddress(m.archivedAt, m.messageId, urlTemplate);
  // The reader takes the author up to the first comma of this line; the
  // favorites take the first three lines as they are. The folder follows
  // them, so that a reply from "Sent" says where it was kept.
  out.head = "Subject: " + out.subject + "\nAuthor:  " + out.author + ", " +
             (m.authorAddress.empty() ? std::string("(no address)") : "<" + m.authorAddress + ">") +
             "\nDate:    " + out.date + "\n" + (folder.empty() ? std::string() : "Folder:  " + folder + "\n") + "\n";
}

}  // namespace mirt::import
