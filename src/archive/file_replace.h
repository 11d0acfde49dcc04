// Safe replacement of one file: the new content goes to a temporary file
// beside the target ("<target>.tmp-<pid>"), is flushed and renamed over it, so
// that a crash or a full disk never leaves a mixture; links are followed and
// the target's mode and owner kept. Temporaries whose writer died are removed
// by the next writer of the file. Several files changed as one: file_commit.h.
#pragma once

#include <string>
#include <string_view>

#include "archive/file_error.h"

namespace mirt {

// The file a write to path must replace: symbolic links followed to their
// target (which need not exist yet), as an absolute path, so that a linked
// file gets the change and the link stays a link.
std::string ResolveWriteTarget(const std::string& path);

// Removes the temporary files a killed write left beside path
// ("<name>.tmp-<pid>" whose process no longer runs). path is taken as given;
// pass ResolveWriteTarget's result.
void RemoveStaleTempFiles(const std::string& path);

// Writes data to a temporary file beside path's target, flushes it to disk
// and renames it over the target, so that it holds either the old or the new
// content, never a mixture. The target keeps its permission bits and, where
// the process may set them, its owner and group. False (and
// the target untouched, error filled when given) on any failure, e.g. a full
// disk. Stale temporary files of earlier killed writes are removed first.
bool ReplaceFileAtomically(const std::string& path, std::string_view data, FileError* error = nullptr);

// Removes path's target (a link stays, for the next write to follow). True
// when it is gone or was never there.
bool RemoveFile(const std::string& path, FileError* error = nullptr);

// The pid of a "<anything>.tmp-<pid>" file name, 0 for any other name.
long TempFileOwner(std::string_view name);
// Whether a process of that pid may still run (only "no such process" says no).
bool ProcessRuns(long pid);

}  // namespace mirt
