#pragma once
#include <string>

#include "host/ref.h"

namespace host {

// The scripting file-system object.
class IFileSystemObject {
public:
    virtual ~IFileSystemObject() = default;
    // Whether a regular file exists under the full path.
    virtual bool FileExists(const std::string& path) = 0;
    // Deletes every file matching a full path whose last component may hold the wildcards "*"
    // and "?". Fails with 53 when nothing matches, 70 when a file is read-only (unless forced)
    // or cannot be deleted.
    virtual void DeleteFile(const std::string& pattern, bool force = false) = 0;
    // Deletes, in `folder` only, the file named `baseName` and every file whose name is `baseName`
    // followed by "." and anything, taking `baseName` literally (no wildcards). Returns how many
    // it deleted; fails like DeleteFile, leaving the files before the failing one deleted.
    virtual int DeleteFilesWithBaseName(const std::string& folder, const std::string& baseName,
                                        bool force = false) = 0;
};

// A new file-system object (what creating "scripting.filesystemobject" gives).
Ref<IFileSystemObject> CreateFileSystemObject();

}  // namespace host
