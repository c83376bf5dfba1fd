/*
 * Implements the layers and tables a map holds, over a ClassCore that is null when the source gave
 * no layer. Searches, names and workspaces come from the core; without one, the remembered source
 * supplies a fallback or an object for unavailable data, and what needs records fails or gets the
 * null core.
 */
#include "host/gdal/map_layers.h"

#include "host/gdal/ogr_classes.h"
#include "host/gdal/selection_set.h"
#include "host/path_workspace.h"
#include "host/shapefile/shapefile_lines.h"
#include "host/unavailable_data.h"

namespace host::gdal {

Ref<IFeatureClass> FeatureLayer::FeatureClass() const {
    // A source without a class means it did not open, which differs from a layer never given a
    // class: that one returns null.
    if (!class_ && source_) return unavailableData<IFeatureClass>("layer", name_, *source_);
    return class_;
}

void FeatureLayer::SetFeatureClass(const Ref<IFeatureClass>& fc) {
    if (!fc) {
        class_ = nullptr;
        core_ = nullptr;
        source_.reset();
        openReport_ = {};
        encoding_.clear();
        return;
    }
    // Both checks come before the first assignment, so a refused class leaves the layer as it was.
    auto ours = std::dynamic_pointer_cast<OgrFeatureClass>(readableClass(fc).shared());
    if (!ours) raiseTypeMismatch("the feature class does not belong to this host");
    class_ = fc;
    core_ = ours->core();
    // The source now follows the class, and the old report and encoding no longer apply; a caller
    // with its own values must set them afterwards.
    source_ = core_->source();
    openReport_ = {};
    encoding_.clear();
}

Ref<IFeatureCursor> FeatureLayer::Search(const Ref<IQueryFilter>& filter, bool recycling) {
    if (!core_) raiseObjectNotSet("layer " + name_ + " has no feature class");
    // The definition query and the caller's filter are combined, so a search cannot reach past the
    // query.
    return openFeatureCursor(core_, bothWhere(definitionQuery_, whereOf(filter)), nullptr,
                             recycling);
}

Ref<ISelectionSet> FeatureLayer::SelectionSet() const {
    return std::make_shared<gdal::SelectionSet>(core_, selection_);
}

std::string FeatureLayer::datasetName() const {
    if (core_) return core_->name();
    // The name worked out from the source text stands in when there is no open layer to ask.
    if (source_) return fallback_.name;
    raiseObjectNotSet("layer " + name_ + " has no feature class");
}

Ref<IWorkspace> FeatureLayer::Workspace() const {
    if (core_) return std::make_shared<PathWorkspace>(core_->workspacePath());
    if (source_) return std::make_shared<PathWorkspace>(fallback_.folder);
    raiseObjectNotSet("layer " + name_ + " has no feature class");
}

Ref<ISpatialReference> FeatureLayer::SpatialReference() const {
    if (!core_) raiseObjectNotSet("layer " + name_ + " has no feature class");
    return core_->spatialReference();
}

// Leaves class and core alone, so it can follow SetFeatureClass or stand alone for a source that
// did not open.
void FeatureLayer::setSource(std::string source, FallbackDataset fallback, OpenReport report) {
    source_ = std::move(source);
    fallback_ = std::move(fallback);
    openReport_ = std::move(report);
}

Ref<ILayer> GroupLayer::Layer(std::int32_t index) const {
    // Checked before the cast, which would turn -1 into a huge position.
    if (index < 0 || index >= Count()) {
        throw HostError(
            err::kSubscriptOutOfRange, "Quorvane.Host",
            "Subscript out of range: layer " + std::to_string(index) + " of group " + name_);
    }
    return layers_[static_cast<std::size_t>(index)];
}

StandaloneTable::StandaloneTable(std::string name, std::string source,
                                 std::shared_ptr<ClassCore> core)
    : name_(std::move(name)), source_(std::move(source)), core_(std::move(core)) {
    // table_ stays null without a core, and Table() then answers with unavailable data.
    if (core_) table_ = std::make_shared<OgrTable>(core_);
}

Ref<ITable> StandaloneTable::Table() const {
    if (!table_) return unavailableData<ITable>("table", name_, source_);
    return table_;
}

Ref<ISelectionSet> StandaloneTable::SelectionSet() const {
    return std::make_shared<gdal::SelectionSet>(core_, selection_);
}

}  // namespace host::gdal
