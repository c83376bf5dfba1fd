#include "host/gdal/gdal_error.h"

#include <cpl_error.h>
#include <gdal.h>

#include <mutex>

#include "host/host_error.h"

namespace host::gdal {

void ensureDriversRegistered() {
    static std::once_flag once;
    std::call_once(once, [] {
        GDALAllRegister();
        // GDAL's messages reach the user inside the host errors that carry them; printing them
        // as well would mix driver noise into the program's output.
        CPLSetErrorHandler(CPLQuietErrorHandler);
    });
}

void raiseGdal(const std::string& what) {
    const char* msg = CPLGetLastErrorMsg();
    const std::string reason = (msg && *msg) ? msg : "GDAL gave no reason";
    throw HostError(err::kHostFailure, "Quorvane.Host", what + ": " + reason);
}

}  // namespace host::gdal
