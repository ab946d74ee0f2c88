// Replacing a file whole. The new content goes into a temporary file beside the target, which is made
// durable and then renamed over it: a reader, or a crash at any moment, sees the old file or the new one,
// never a part. The temporary file is named .<target name>.<writer's process id>.XXXXXX, so that what a
// killed writer left behind can be told from what a live writer is still writing, whichever of the
// processes that write into the folder looks, and so that two writers of one target never share a
// temporary file: the last rename wins and the target is always one writer's whole file.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

struct FileReplacement {
    int descriptor = -1;  // -1 when the temporary file could not be made
    std::string path;     // the temporary file's
    int error = 0;        // the errno of the step that failed; 0 while none has
    // The errno of a sync of the folder after the rename that failed; the file is in place all the same.
    int folderSyncError = 0;
};

// The permission bits the new file gets.
struct ReplacementMode {
    mode_t bits = 0644;
    // As a file that open() creates with these bits: less the process's umask.
    bool lessUmask = false;
};

// Makes the empty temporary file (closed on exec) for `target` in its folder.
FileReplacement BeginFileReplacement(const std::string& target, ReplacementMode mode = {});

// Writes all of `bytes` at the temporary file's current offset; false, with `error` set, when it cannot.
bool WriteFileReplacement(FileReplacement& replacement, std::string_view bytes);

// Puts the temporary file, written through its descriptor or its path, in place of `target`: its bytes
// reach the disk before the rename, and the folder's entry after it. A target that exists and is no
// regular file (a directory, a FIFO, ...) is not replaced. Answers false, having removed the temporary
// file and set `error`, when the target was refused, the bytes could not be made durable or the rename
// failed.
bool CommitFileReplacement(FileReplacement& replacement, const std::string& target);

// Begin, write and commit: `target` holds exactly `bytes` afterwards, or is as it was. Answers 0, or the
// errno of the step that failed.
int ReplaceFileWith(const std::string& target, std::string_view bytes, ReplacementMode mode = {});

// Removes the temporary file without touching the target.
void AbandonFileReplacement(FileReplacement& replacement);

// Removes from `folder` the temporary files left by writers that are no longer running, for the target
// names that `isTargetName` accepts. A live writer's file in progress is left alone.
void RemoveAbandonedFileReplacements(const std::string& folder,
                                     const std::function<bool(std::string_view targetName)>& isTargetName);

// The path that `path` names once symbolic links in its last component are followed, whether or not the
// file at the end exists: replacing that path writes through the links and leaves them links. `path`
// itself when it is no link, or when the links go round.
std::string FollowSymbolicLinks(const std::string& path);
