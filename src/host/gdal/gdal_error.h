#pragma once
#include <string>

namespace host::gdal {

// Registers GDAL's drivers once per process; every entry point that opens or creates data calls it.
void ensureDriversRegistered();

// Raises GDAL's last failure as a host error (negative number). `what` names the operation and
// where it ran (driver, dataset, layer); GDAL's own message follows it in the description.
[[noreturn]] void raiseGdal(const std::string& what);

}  // namespace host::gdal
