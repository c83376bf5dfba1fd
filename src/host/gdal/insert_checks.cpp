/*
 * Guards an insert before its record is written, and words record counts for messages. checkInsert
 * stops at the first test that fails, leaving to the caller's callbacks what depends on its way of
 * writing.
 */
#include "host/gdal/insert_checks.h"

#include "host/host_error.h"
#include "host/shapefile/staged_shapefile.h"
#include "host/stop_request.h"

namespace host::gdal {

std::string recordsText(std::int64_t n) {
    return std::to_string(n) + (n == 1 ? " record" : " records");
}

void checkInsert(const Ref<IFeatureBuffer>& buffer, bool ours, const StagedShapefile* staged,
                 const std::string& path, const std::function<void()>& writable,
                 const std::function<std::string()>& filesState) {
    if (!buffer) raiseObjectNotSet("feature buffer");
    if (!ours) raiseTypeMismatch("the buffer was not made by this feature class");
    if (staged && staged->inPlace()) {
        raiseHost(err::kHostFailure,
                  "The shapefile " + path + " is complete and in place; it takes no more features");
    }
    writable();
    // A request to stop is honoured between records, so that the files hold whole ones.
    if (const int signal = stopRequested()) {
        // filesState is called only once a stop is certain, because it can be costly: the insert
        // cursor's syncs and checks the files.
        throw HostError(kUserInterrupt, "Quorvane.Host",
                        "Interrupted by " + signalName(signal) + ": " + filesState());
    }
}

}  // namespace host::gdal
