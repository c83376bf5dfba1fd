#pragma once
#include <memory>

#include "host/feature_workspace.h"
#include "host/output_store.h"

namespace host::gdal {

// The shapefile store: a folder opened as a workspace creates line shapefiles with our own writer
// (other geometry through GDAL's driver), each staged and put in place whole.
Ref<IWorkspaceFactory> newShapefileWorkspaceFactory();
std::shared_ptr<const IOutputStore> newShapefileOutputStore();

}  // namespace host::gdal
