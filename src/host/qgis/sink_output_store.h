#pragma once
#include <qgscoordinatereferencesystem.h>
#include <qgsfeaturesink.h>
#include <qgsfields.h>
#include <qgswkbtypes.h>

#include <functional>
#include <memory>

#include "host/output_store.h"

namespace host::qgis {

// Makes the sink a created class writes into, for its fields, line type and coordinate system;
// the caller keeps it. Fails with a host error when QGIS cannot create it.
using SinkMaker = std::function<QgsFeatureSink*(const QgsFields& fields, QgsWkbTypes::Type type,
                                                const QgsCoordinateReferenceSystem& crs)>;

// An output store whose one output is a QGIS feature sink (a temporary layer, a layer of any
// format QGIS writes): the path a run chooses only names it, no file of it exists beforehand and
// its field names stay whole. Each insert goes to the sink as one feature; a value its field
// cannot hold as read fails its record. A store made without a maker checks choices only:
// creating a class through it fails.
std::shared_ptr<const IOutputStore> newSinkOutputStore(SinkMaker make);

}  // namespace host::qgis
