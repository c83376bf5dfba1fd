#pragma once
#include <qgsvectorlayer.h>

#include <memory>
#include <string>

#include "host/output_store.h"

namespace host::qgis {

// The layer QGIS itself would make of a store's output: a file through its OGR provider, a
// database's table through its own provider for it (PostGIS: "postgres", with the connection,
// table, geometry column and key a URI of its own names). Not checked for validity.
std::unique_ptr<QgsVectorLayer> outputLayer(const OutputLayerSource& source,
                                            const std::string& name);

}  // namespace host::qgis
