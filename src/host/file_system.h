#pragma once
#include <functional>
#include <string>
#include <vector>

#include "host/ref.h"

namespace host {

// The scripting file-system object.
class IFileSystemObject {
public:
    virtual ~IFileSystemObject() = default;
    // Whether a regular file exists under the full path.
    virtual bool FileExists(const std::string& path) = 0;
    // Deletes the files, all or none: every one is checked first (it still exists, is a file or
    // a symbolic link, not a folder, not read-only unless forced, in a folder that lets it go),
    // and the first that fails the check fails the call with 70 (53 when it has gone) before
    // anything is deleted. A symbolic link is deleted, never what it points to. The run
    // context's deletion listener (host/run_context.h) is told each path as it goes.
    virtual void DeleteFiles(const std::vector<std::string>& files, bool force = false) = 0;
};

// A new file-system object (what creating "scripting.filesystemobject" gives).
Ref<IFileSystemObject> CreateFileSystemObject();

}  // namespace host
