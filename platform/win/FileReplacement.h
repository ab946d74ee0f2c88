// Replacing a file whole. The new content goes into a temporary file beside the target, which is made
// durable and then renamed over it: a reader, or a crash at any moment, sees the old file or the new one,
// never a part. The temporary file is named .<target name>.<writer's process id>.XXXXXX, so that what a
// killed writer left behind can be told from what a live writer is still writing, whichever of the
// processes that write into the folder looks.
#pragma once

#include <functional>
#include <string>
#include <string_view>

struct FileReplacement {
    int descriptor = -1;  // -1 when the temporary file could not be made
    std::string path;     // the temporary file's
};

// Makes the empty temporary file (mode 0644, closed on exec) for `target` in its folder.
FileReplacement BeginFileReplacement(const std::string& target);

// Puts the temporary file, written through its path, in place of `target`: its bytes reach the disk
// before the rename, and the folder's entry after it. A target that exists and is no regular file (a
// directory, a FIFO, ...) is not replaced. Answers false, having removed the temporary file, when the
// target was refused, the bytes could not be made durable or the rename failed.
bool CommitFileReplacement(FileReplacement& replacement, const std::string& target);

// Removes the temporary file without touching the target.
void AbandonFileReplacement(FileReplacement& replacement);

// Removes from `folder` the temporary files left by writers that are no longer running, for the target
// names that `isTargetName` accepts. A live writer's file in progress is left alone.
void RemoveAbandonedFileReplacements(const std::string& folder,
                                     const std::function<bool(std::string_view targetName)>& isTargetName);
