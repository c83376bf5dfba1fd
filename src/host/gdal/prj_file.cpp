/*
 * Exports a coordinate system as WKT and writes the text to a new file. The export is checked
 * before the file is created, and a failed write removes it again, so no partial file stays
 * behind.
 */
#include "host/gdal/prj_file.h"

#include <cpl_conv.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/gdal/gdal_error.h"
#include "host/gdal/spatial_reference.h"
#include "host/host_error.h"

namespace host::gdal {
namespace {

[[noreturn]] void cannotWrite(const std::string& path, const std::string& why) {
    throw HostError(err::kHostFailure, "Quorvane.Host",
                    "Cannot write the coordinate system file " + path + ": " + why);
}

}  // namespace

void writePrjFile(const std::string& path, const Ref<ISpatialReference>& sr) {
    const auto srs = toOgrSpatialReference(sr, path);
    if (!srs) cannotWrite(path, "the coordinate system is unknown");
    // Opened before the export so that reason() can tell what GDAL said during it.
    GdalMessages messages;
    char* wkt = nullptr;
    const char* const options[] = {"FORMAT=WKT1_ESRI", nullptr};
    const OGRErr rc = srs->exportToWkt(&wkt, options);
    const std::string text = wkt ? wkt : "";
    CPLFree(wkt);
    if (rc != OGRERR_NONE || text.empty())
        cannotWrite(path, "OGR cannot write it as ESRI's WKT: " + messages.reason());

    // O_EXCL: a file that appeared beside the output meanwhile is not ours to replace.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) cannotWrite(path, std::strerror(errno));
    int error = 0;
    // A write may take only part of the text: if 300 of 500 bytes go out, the next round starts at
    // byte 300. An interrupted call is simply repeated.
    for (std::size_t done = 0; !error && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            error = errno;
        else
            done += static_cast<std::size_t>(n);
    }
    // Closing can report a write error that came late; an earlier error is kept as the cause.
    if (::close(fd) != 0 && !error) error = errno;
    if (error) {
        ::unlink(path.c_str());
        cannotWrite(path, std::strerror(error));
    }
}

}  // namespace host::gdal
