// The commands that read forums whole: forums, list and sort.
#include "commands.h"


#include <cstdio>
#include <string>
#include <vector>

#include "archive/forum_names.h"
#include "archive/forum_numbers.h"
#include "archive/topic_list.h"
#include "archive/topic_sort.h"

#include "arguments.h"

namespace mirt_search {

// The names are the archive's own where its names file gives them.
int CmdForums(Archive& archive, Output& output, const std::vector<std::string>& args) {
  if (!args.empty()) return Usage("forums takes no arguments");
  const mirt::ForumNames names = mirt::ForumNames::Load(archive.folder);
  std::vector<int> forums = mirt::MessageForums(archive.folder);
  // The favorites forum is inserted into the list of message forums so that it comes
  // kFavoritesForum - 1 entries in, rather than being appended at the end.
  forums.insert(forums.begin() + (mirt::kFavoritesForum - 1), mirt::kFavoritesForum);
  for (int n : forums) {
    mirt::TopicList list;
    // If the favorites are not ready, the whole listing stops with status 1, but the forums before
    // it have already been written and flushed.
    if (n == mirt::kFavoritesForum && !FavoritesReady(archive)) return 1;
    mirt::LoadTopicIndex(archive.FolderOf(n), n, list);
    std::string& line = output.line;
    // Each forum is one line: a JSON object with forum, name and topics, or three tab-separated
    // columns. The name goes through AppendText so that it is in the output's character set.
    if (output.format == Output::Format::Json) {
      line += '{';
      AppendJsonField(line, "forum", n);
      AppendJsonField(line, "name", names.Name(n));
      AppendJsonField(line, "topics", static_cast<long long>(list.size()));
      line += '}';
    } else {
      line += std::to_string(n) + "\t";
      output.AppendText(names.Name(n));
      line += "\t" + std::to_string(list.size());
    }
    line += output.end;
    // Each line is written as soon as it is built, and a failed write ends the command with status
    // 1.
    if (!output.Flush()) return 1;
  }
  // The final fflush shows whether buffered standard output really reached its destination.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int CmdList(Archive& archive, Output& output, const std::vector<std::string>& args) {
  int n;
  if (args.size() != 1 || !ParseForum(args[0], n)) return Usage("list needs a forum number 1 to 99");
  if (!ForumExists(archive, n)) return 1;
  if (n == mirt::kFavoritesForum && !FavoritesReady(archive)) return 1;
  mirt::TopicList list;
  mirt::LoadTopicIndex(archive.FolderOf(n), n, list);
  // With knownPlaces true, a record's place in this list is its place in the forum's index, so
  // JSON "index" is simply i.
  if (!PrintRecords(archive, output, list, true)) return 1;
  // The count goes to standard error so that standard output holds only records.
  std::fprintf(stderr, "%zu topic(s)\n", list.size());
  return 0;
}

int CmdSort(Archive& archive, Output& output, const std::vector<std::string>& args) {
  int n;
  if (args.size() != 3 || !ParseForum(args[0], n)) return Usage("sort needs N, a column and asc or desc");
  mirt::SortHeader header;
  if (args[1] == "topic")
    header = mirt::SortHeader::kTopic;
  else if (args[1] == "name")
    header = mirt::SortHeader::kName;
  else if (args[1] == "date")
    header = mirt::SortHeader::kDate;
  else if (args[1] == "forum")
    header = mirt::SortHeader::kForum;
  else
    return Usage("the column is topic, name, date or forum");
  if (args[2] != "asc" && args[2] != "desc") return Usage("the direction is asc or desc");
  if (!ForumExists(archive, n)) return 1;
  if (n == mirt::kFavoritesForum && !FavoritesReady(archive)) return 1;
  mirt::TopicList list;
  mirt::LoadTopicIndex(archive.FolderOf(n), n, list);
  const mirt::ForumNames names = mirt::ForumNames::Load(archive.folder);
  // After sorting, a record's position no longer matches the index, so PrintRecords is told false
  // and JSON asks each forum for the record's place.
  mirt::SortTopics(list, header, args[2] == "asc", -1, &names);
  if (!PrintRecords(archive, output, list, false)) return 1;
  std::fprintf(stderr, "%zu topic(s)\n", list.size());
  return 0;
}

}  // namespace mirt_search
