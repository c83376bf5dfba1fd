/*
 * Makes an unfilled record on the class's OGR field layout, tied to the core its later writes go
 * through.
 */
#include "host/gdal/ogr_classes.h"

#include "host/gdal/records.h"

namespace host::gdal {

Ref<IFeatureBuffer> newFeatureBuffer(const std::shared_ptr<ClassCore>& core) {
    OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(core->schema().definition()));
    return std::make_shared<OgrFeature>(core, std::move(feature));
}

}  // namespace host::gdal
