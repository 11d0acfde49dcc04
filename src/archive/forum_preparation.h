// What a program does to one forum's files before it reads them: pending
// changes completed (file_commit.h), dead writers' leftovers removed.
// PrepareArchive (forum_reservation.h) runs it for the forums that need it.
#pragma once

#include <string>

#include "archive/file_error.h"

namespace mirt {

// Completes the changes of forum n's files (1 to 3, 5 to kMaxForum) that a
// killed or failed write left pending (its store and index, FORUM<n>.COMMIT;
// its search index, "FORUM<n>.NGX-commit"), and then removes every
// "FORUM<n>.<name>.tmp-<pid>" whose process no longer runs, and a
// reservation (FORUM<n>.LOCK, archive/forum_reservation.h) that no live
// process holds. Every program
// runs it before it reads the forum. False (error filled) when a pending
// change cannot be completed yet, e.g. in a folder that cannot be written;
// the dead writers' files a pending change needs then stay for it.
bool PrepareForum(const std::string& folder, int n, FileError* error = nullptr);

}  // namespace mirt
