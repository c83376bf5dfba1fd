#pragma once
#include <memory>
#include <string>

#include "host/output_store.h"

namespace host::gdal {

// The store that writes the run's lines through the GDAL vector driver of short name `format`
// (driver_formats.h), into a layer named `layer` (empty: after its file). Fails (host invalid
// argument) for a driver it does not write, naming those it does.
std::shared_ptr<const IOutputStore> newDriverOutputStore(const std::string& format,
                                                         const std::string& layer);

}  // namespace host::gdal
