#include "host/gdal/ogr_classes.h"

#include "host/gdal/cursors.h"
#include "host/gdal/path_workspace.h"
#include "host/gdal/records.h"

namespace host::gdal {

std::int32_t OgrTable::FindField(const std::string& name) const {
    return core_->schema().findField(name);
}

std::int32_t OgrTable::RowCount(const Ref<IQueryFilter>& filter) const {
    return core_->count(whereOf(filter));
}

Ref<ICursor> OgrTable::Search(const Ref<IQueryFilter>& filter, bool recycling) {
    return openRowCursor(core_, whereOf(filter), nullptr, recycling);
}

Ref<IWorkspace> OgrTable::Workspace() const {
    return std::make_shared<PathWorkspace>(core_->workspacePath());
}

std::int32_t OgrFeatureClass::FindField(const std::string& name) const {
    return core_->schema().findField(name);
}

std::int32_t OgrFeatureClass::FeatureCount(const Ref<IQueryFilter>& filter) const {
    return core_->count(whereOf(filter));
}

Ref<IFeatureCursor> OgrFeatureClass::Search(const Ref<IQueryFilter>& filter, bool recycling) {
    return openFeatureCursor(core_, whereOf(filter), nullptr, recycling);
}

Ref<IFeatureBuffer> OgrFeatureClass::CreateFeatureBuffer() {
    OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(core_->schema().definition()));
    return std::make_shared<OgrFeature>(core_, std::move(feature));
}

Ref<IFeatureCursor> OgrFeatureClass::Insert(bool) {
    // Every insert goes through GDAL's own file buffers; buffering needs nothing more.
    return openInsertCursor(core_);
}

Ref<IWorkspace> OgrFeatureClass::Workspace() const {
    return std::make_shared<PathWorkspace>(core_->workspacePath());
}

}  // namespace host::gdal
