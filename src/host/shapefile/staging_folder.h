#pragma once
#include <string>

namespace host::gdal {

// The file in a staging folder that names the process writing there; it is no part of the output.
inline constexpr const char* kStagingOwnerFile = ".owner";

// Makes a private folder `.quorvane-PID-XXXXXX` in `folder`, holding the file that names this
// process (its id, the system's boot and process-id namespace, the host) as its owner. Fails with
// a host error naming the folder when it cannot.
std::string makeStagingFolder(const std::string& folder);

// Removes the owner file of a staging folder kept for the user, so that it is never taken for
// the leftover of a run that ended.
void disownStagingFolder(const std::string& path);

// Removes from `folder` the staging folders of runs that have ended (killed, or the machine
// restarted), telling each one as a notice. A folder is removed only when it is provably one:
// a folder, not a link, of our name pattern and our user, whose owner file names a process that
// no longer runs on this system, and which holds no folder. Every other is left alone.
void removeLeftoverStagingFolders(const std::string& folder);

}  // namespace host::gdal
