#pragma once
class QgsProject;
class QgsVectorLayer;
#include "host/geometry.h"
#include "host/map.h"
#include "host/ref.h"

namespace host::qgis {

// The application over one vector layer, as a tool run outside the dialog sees it: its focus map
// holds the layer alone, as a standalone table (in the coordinate system `tableSr`, nothing for
// none) when it has no geometry, else as a feature layer. Its data files are those of the layer
// and of every layer of `project` (which may be nothing), none of which a run writes over. The
// layer and the project must outlive what this returns.
Ref<IApplication> newLayerApplication(QgsVectorLayer& layer, QgsProject* project,
                                      Ref<ISpatialReference> tableSr);

}  // namespace host::qgis
