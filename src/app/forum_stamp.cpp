/*
 * Records, through stat, the identity, size and modification time of a forum's index file and
 * store file. Comparing two stamps of the same forum then shows whether either file was replaced,
 * resized or rewritten in between. SameTopic treats two topic records as the same topic when their
 * first three fields match.
 */
#include "app/forum_stamp.h"

#include <sys/stat.h>

#include "archive/forum_numbers.h"
#include "archive/topic_record.h"

namespace mirt {

namespace {

// A path that stat cannot read gives the stamp untouched, with exists never set.
FileStamp StampOf(const std::string& path) {
  FileStamp s;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return s;
  s.exists = true;
  s.device = st.st_dev;
  s.inode = st.st_ino;
  s.size = st.st_size;
  s.modifiedSec = st.st_mtim.tv_sec;
  s.modifiedNsec = st.st_mtim.tv_nsec;
  return s;
}

}  // namespace

// All six fields must match. Device and inode catch a file replaced by rename even at the same
// size and time, and the nanoseconds catch two writes within one second.
bool FileStamp::operator==(const FileStamp& o) const {
  return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
         modifiedSec == o.modifiedSec && modifiedNsec == o.modifiedNsec;
}

ForumStamp TakeForumStamp(const std::string& folder, int n) {
  return {StampOf(ArchiveFilePath(folder, IndexFileName(n))), StampOf(ArchiveFilePath(folder, StoreFileName(n)))};
}

// Only fields 1 to 3 are compared, so records that differ only in later fields still count as the
// same topic.
bool SameTopic(std::string_view a, std::string_view b) {
  for (int k = 1; k <= 3; ++k)
    if (FieldOf(a, k) != FieldOf(b, k)) return false;
  return true;
}

}  // namespace mirt
