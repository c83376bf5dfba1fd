/*
 * Raises the overflow error for an object id the caller has already found out of range.
 */
#include "host/records.h"

#include "host/host_error.h"

namespace host {

void raiseIdOverflow(std::int64_t id, const std::string& context) {
    throw HostError(err::kOverflow, "Quorvane.Host",
                    "Overflow: object id " + std::to_string(id) + " (" + context + ")");
}

}  // namespace host
