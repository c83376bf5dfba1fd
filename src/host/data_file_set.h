#pragma once
#include <set>
#include <string>

#include "host/file_identity.h"

namespace host {

// The files some data lives in, by identity, for refusing to delete or overwrite them.
class DataFileSet {
public:
    void addFile(const std::string& path);
    // What a source path names on disk, whether it could be opened or not: the file or folder
    // itself, and the files beside it that belong to it (side files such as ".prj" or
    // "name.tif.aux.xml", every part of a shapefile named by one; a folder: everything in it).
    void addSource(const std::string& path);
    // Whether the file `path` reaches, or the entry itself (a symbolic link), is one of them.
    bool holds(const std::string& path) const;

private:
    std::set<FileIdentity> ids_;
};

}  // namespace host
