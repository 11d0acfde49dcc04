// Writing records as text, bytes or JSON Lines, with their place in their
// forum for JSON.
#include "record_output.h"

#include <cstdio>
#include <string>
#include <unordered_map>

#include "archive/forum_numbers.h"
#include "archive/message_text.h"
#include "archive/topic_record.h"

namespace mirt_search {

bool WriteAll(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    size_t n = std::fwrite(bytes.data() + done, 1, bytes.size() - done, stdout);
    if (n == 0) return false;
    done += n;
  }
  return true;
}

void AppendJsonField(std::string& out, const char* name, std::string_view text) {
  out += out.size() > 1 ? ",\"" : "\"";
  out += name;
  out += "\":\"";
  mirt::AppendJsonString(text, out);
  out += '"';
}

void AppendJsonField(std::string& out, const char* name, long long value, bool isNull) {
  out += out.size() > 1 ? ",\"" : "\"";
  out += name;
  out += "\":";
  out += isNull ? "null" : std::to_string(value);
}

namespace {

// index is the record's place in its forum's index, -1 when unknown.
bool WriteRecord(Output& output, const mirt::ForumNames& names, std::string_view record, long long index) {
  std::string& line = output.line;
  if (output.format == Output::Format::Json) {
    line += '{';
    AppendJsonField(line, "subject", mirt::FieldOf(record, mirt::kFieldSubject));
    AppendJsonField(line, "author", mirt::FieldOf(record, mirt::kFieldAuthor));
    const std::string_view date = mirt::FieldOf(record, mirt::kFieldDate);
    AppendJsonField(line, "date", date);
    const std::string iso = mirt::IsoDateOf(date);
    if (iso.empty())
      AppendJsonField(line, "date_iso", 0, true);
    else
      AppendJsonField(line, "date_iso", iso);
    AppendJsonField(line, "number", mirt::BasicVal(mirt::FieldOf(record, mirt::kFieldNumber)));
    AppendJsonField(line, "position", mirt::RecordPosition(record));
    AppendJsonField(line, "length", mirt::RecordLength(record));
    const int forum = mirt::RecordForum(record);
    AppendJsonField(line, "forum", forum);
    AppendJsonField(line, "forum_name", names.Name(forum));
    AppendJsonField(line, "index", index, index < 0);
    line += '}';
  } else if (output.format == Output::Format::Raw) {
    line.append(record);
  } else {
    // The CR that ends a line of an index written with CR LF (the favorites')
    // belongs to no column: on a terminal it would hide the forum number.
    size_t start = 0;
    while (start <= record.size()) {
      size_t tab = record.find('\t', start);
      if (tab == std::string_view::npos) tab = record.size();
      std::string_view field = record.substr(start, tab - start);
      while (!field.empty() && field.back() == '\r') field.remove_suffix(1);
      output.AppendText(field);
      if (tab < record.size()) line += '\t';
      start = tab + 1;
    }
  }
  line += output.end;
  return output.Flush();
}

// Where each record stands in its forum's index, for the JSON "index": the
// forums are read once, when first asked about.
class IndexFinder {
 public:
  explicit IndexFinder(Archive& archive) : archive_(archive) {}
  long long Find(std::string_view record) {
    const int n = mirt::RecordForum(record);
    if (!mirt::IsForumNumber(n)) return -1;
    Forum& forum = forums_[static_cast<size_t>(n - 1)];
    if (!forum.loaded) {
      forum.loaded = true;
      if (n == mirt::kFavoritesForum && !FavoritesReady(archive_)) return -1;
      mirt::LoadTopicIndex(archive_.FolderOf(n), n, forum.list);
      for (size_t i = forum.list.size(); i-- > 0;) forum.where[forum.list[i]] = static_cast<long long>(i);
    }
    const auto it = forum.where.find(record);
    return it == forum.where.end() ? -1 : it->second;
  }

 private:
  struct Forum {
    bool loaded = false;
    mirt::TopicList list;
    std::unordered_map<std::string_view, long long> where;  // first place of each record
  };
  Archive& archive_;
  Forum forums_[mirt::kMaxForum];
};

}  // namespace

bool PrintRecords(Archive& archive, Output& output, const mirt::TopicList& list, bool knownPlaces) {
  const mirt::ForumNames names = mirt::ForumNames::Load(archive.folder);
  std::unique_ptr<IndexFinder> finder;
  if (output.format == Output::Format::Json && !knownPlaces) finder = std::make_unique<IndexFinder>(archive);
  for (size_t i = 0; i < list.size(); ++i) {
    const long long index = finder ? finder->Find(list[i]) : static_cast<long long>(i);
    if (!WriteRecord(output, names, list[i], index)) return false;
  }
  return std::fflush(stdout) == 0;
}

}  // namespace mirt_search
