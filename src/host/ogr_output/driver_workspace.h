#pragma once
#include <string>

#include "host/ogr_output/driver_formats.h"
#include "host/workspace.h"

namespace host::gdal {

// What the driver store writes: a layer of a format, named `layer` (empty: after its file).
struct DriverOutput {
    const DriverFormat* format = nullptr;
    std::string layer;

    // The file a chosen path names: the path itself when it ends in one of the format's
    // extensions, else with the first one added, as a file chooser gives it.
    std::string file(const std::string& chosenPath) const;
    // The layer's name in the file.
    std::string layerName(const std::string& file) const;
    // The file as messages show it: a connection string without its password.
    static std::string shown(const std::string& file);
};

// A folder opened as a workspace creating line layers of the output, each through GDAL's
// driver: a new file, or for a format of many layers a new layer in an existing file.
Ref<IWorkspaceFactory> newDriverWorkspaceFactory(const DriverOutput& output);

}  // namespace host::gdal
