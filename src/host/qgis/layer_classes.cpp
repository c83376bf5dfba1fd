#include "host/qgis/layer_classes.h"

#include "host/host_error.h"
#include "host/qgis/cursors.h"

namespace host::qgis {
namespace {

// The workspace of a layer's data: it only tells where it is.
class PathWorkspace final : public IWorkspace {
public:
    explicit PathWorkspace(std::string path) : path_(std::move(path)) {}
    std::string PathName() const override { return path_; }

private:
    std::string path_;
};

}  // namespace

std::int32_t LayerTable::FindField(const std::string& name) const {
    return core_->schema().findField(name);
}

std::int32_t LayerTable::RowCount(const Ref<IQueryFilter>& filter) const {
    return core_->count(whereOf(filter));
}

Ref<ICursor> LayerTable::Search(const Ref<IQueryFilter>& filter, bool recycling) {
    return openRowCursor(core_, whereOf(filter), nullptr, recycling);
}

Ref<IWorkspace> LayerTable::Workspace() const {
    return std::make_shared<PathWorkspace>(core_->workspacePath());
}

std::int32_t LayerFeatureClass::FindField(const std::string& name) const {
    return core_->schema().findField(name);
}

std::int32_t LayerFeatureClass::FeatureCount(const Ref<IQueryFilter>& filter) const {
    return core_->count(whereOf(filter));
}

Ref<IFeatureCursor> LayerFeatureClass::Search(const Ref<IQueryFilter>& filter, bool recycling) {
    return openFeatureCursor(core_, whereOf(filter), nullptr, recycling);
}

Ref<IFeatureBuffer> LayerFeatureClass::CreateFeatureBuffer() {
    raiseHost(err::kHostFailure, "A QGIS layer is read only: " + core_->context());
}

Ref<IFeatureCursor> LayerFeatureClass::Insert(bool) {
    raiseHost(err::kHostFailure, "A QGIS layer is read only: " + core_->context());
}

Ref<IWorkspace> LayerFeatureClass::Workspace() const {
    return std::make_shared<PathWorkspace>(core_->workspacePath());
}

}  // namespace host::qgis
