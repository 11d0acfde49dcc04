// What a forum's files were when its topics were listed (inode, size and
// modification time of its index and store), so that files replaced under the
// window, by an import or another program, are noticed before a text is read
// with a record that no longer fits them.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace mirt {

struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  int64_t size = 0;
  int64_t modifiedSec = 0;
  int64_t modifiedNsec = 0;
  bool operator==(const FileStamp& other) const;
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

struct ForumStamp {
  FileStamp index;
  FileStamp store;
  bool operator==(const ForumStamp& other) const { return index == other.index && store == other.store; }
  bool operator!=(const ForumStamp& other) const { return !(*this == other); }
};

// The stamp of forum n's files in folder (the forum's own folder: the
// favorites may live apart).
ForumStamp TakeForumStamp(const std::string& folder, int n);

// Whether two records name the same topic: subject, author and date alike.
// An import may renumber the topics (field 4) and moves their texts.
bool SameTopic(std::string_view a, std::string_view b);

}  // namespace mirt
