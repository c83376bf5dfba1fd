#pragma once
#include <string>

namespace host {

// The files behind what a document shows: the data of every table and layer of its maps, at any
// depth, of any kind (tables, feature layers, rasters) and in any state (a layer that is not
// valid still has the files it was opened from), with their companion and side files. The tool
// never deletes or writes over one of them.
class IDataFiles {
public:
    virtual ~IDataFiles() = default;
    // Whether `path` reaches one of those files, by file identity: through a symbolic link, a
    // hard link, ".." or any other spelling of the path.
    virtual bool HoldsFile(const std::string& path) const = 0;
};

}  // namespace host
