#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/gdal/class_core.h"
#include "host/gdal/cursors.h"
#include "host/gdal/shared_dataset.h"
#include "host/layers.h"
#include "host/selection.h"
#include "host/table.h"
#include "host/workspace.h"

namespace host::gdal {

// ILayer and IDataset both declare Name(); these two bases give each its own meaning in a
// feature layer: the layer's title, and its data's name.
class NamedFeatureLayer : public IFeatureLayer {
public:
    std::string Name() const final { return layerName(); }

protected:
    virtual std::string layerName() const = 0;
};
class NamedDataset : public IDataset {
public:
    std::string Name() const final { return datasetName(); }

protected:
    virtual std::string datasetName() const = 0;
};

// What GDAL said when a layer's or table's source was opened: why it could not be, or the
// failures it reported while opening one that did open.
struct OpenReport {
    std::string failure;
    std::vector<std::string> errors;
};

// Where a layer's data would be when its source could not be opened.
struct FallbackDataset {
    std::string name;
    std::string folder;
};

// A feature layer: a title, a feature class (nothing when not valid), the map's selection of its
// features and a definition query that its own Search applies.
class FeatureLayer final : public NamedFeatureLayer,
                           public NamedDataset,
                           public IFeatureSelection,
                           public IGeoDataset {
public:
    FeatureLayer() = default;

    void SetName(const std::string& name) override { name_ = name; }
    const std::string& title() const { return name_; }  // Name() is ambiguous here
    bool Valid() const override { return core_ != nullptr; }
    // Nothing when not valid; for a source that could not be opened, a nothing that names the
    // layer and its source when used.
    Ref<IFeatureClass> FeatureClass() const override;
    // 13 for a class that is not one of this host's GDAL feature classes.
    void SetFeatureClass(const Ref<IFeatureClass>& fc) override;
    Ref<IFeatureCursor> Search(const Ref<IQueryFilter>& filter, bool recycling) override;

    Ref<ISelectionSet> SelectionSet() const override;

    Ref<IWorkspace> Workspace() const override;
    Ref<ISpatialReference> SpatialReference() const override;

    // What the map builder gives a layer built from a source.
    void setSource(std::string source, FallbackDataset fallback, OpenReport report);
    const std::optional<std::string>& source() const { return source_; }
    const OpenReport& openReport() const { return openReport_; }
    // The encoding the source was added with, kept for writing the map back.
    void setEncoding(std::string encoding) { encoding_ = std::move(encoding); }
    const std::string& encoding() const { return encoding_; }
    void setDefinitionQuery(std::string where) { definitionQuery_ = std::move(where); }
    const std::string& definitionQuery() const { return definitionQuery_; }
    void setSelection(IdSet ids) { selection_ = std::move(ids); }
    const IdSet& selection() const { return selection_; }
    const std::shared_ptr<ClassCore>& core() const { return core_; }

protected:
    std::string layerName() const override { return name_; }
    std::string datasetName() const override;

private:
    std::string name_;
    Ref<IFeatureClass> class_;
    std::shared_ptr<ClassCore> core_;
    std::optional<std::string> source_;
    FallbackDataset fallback_;
    OpenReport openReport_;
    std::string encoding_;
    std::string definitionQuery_;
    IdSet selection_;
};

class GroupLayer final : public IGroupLayer {
public:
    explicit GroupLayer(std::string name) : name_(std::move(name)) {}
    std::string Name() const override { return name_; }
    void SetName(const std::string& name) override { name_ = name; }
    bool Valid() const override { return true; }
    std::int32_t Count() const override { return static_cast<std::int32_t>(layers_.size()); }
    Ref<ILayer> Layer(std::int32_t index) const override;

    void append(const Ref<ILayer>& layer) { layers_.push_back(layer); }

private:
    std::string name_;
    std::vector<Ref<ILayer>> layers_;
};

// A raster layer: a layer, but no feature layer; it keeps its raster open.
class RasterLayer final : public ILayer {
public:
    RasterLayer(std::string name, std::string source, std::shared_ptr<SharedDataset> dataset)
        : name_(std::move(name)), source_(std::move(source)), dataset_(std::move(dataset)) {}
    std::string Name() const override { return name_; }
    void SetName(const std::string& name) override { name_ = name; }
    bool Valid() const override { return dataset_ != nullptr; }
    const std::string& source() const { return source_; }
    const std::shared_ptr<SharedDataset>& dataset() const { return dataset_; }
    void setOpenReport(OpenReport report) { openReport_ = std::move(report); }
    const OpenReport& openReport() const { return openReport_; }

private:
    std::string name_;
    std::string source_;
    std::shared_ptr<SharedDataset> dataset_;
    OpenReport openReport_;
};

// A standalone table; its coordinate system is the one the map gives it (tables carry none of
// their own), unknown until then.
class StandaloneTable final : public IStandaloneTable, public ITableSelection, public IGeoDataset {
public:
    // `core` is nothing when the source could not be opened.
    StandaloneTable(std::string name, std::string source, std::shared_ptr<ClassCore> core);

    std::string Name() const override { return name_; }
    void SetName(const std::string& name) override { name_ = name; }
    bool Valid() const override { return core_ != nullptr; }
    // Nothing, naming the table and its source when used, when the source could not be opened.
    Ref<ITable> Table() const override;
    Ref<ISelectionSet> SelectionSet() const override;
    Ref<ISpatialReference> SpatialReference() const override { return spatialReference_; }

    const std::string& source() const { return source_; }
    // `text` is what the map gave, kept for writing the map back.
    void setSpatialReference(Ref<ISpatialReference> sr, std::string text) {
        spatialReference_ = std::move(sr);
        spatialReferenceText_ = std::move(text);
    }
    const std::string& spatialReferenceText() const { return spatialReferenceText_; }
    // The encoding the source was added with, kept for writing the map back.
    void setEncoding(std::string encoding) { encoding_ = std::move(encoding); }
    const std::string& encoding() const { return encoding_; }
    void setOpenReport(OpenReport report) { openReport_ = std::move(report); }
    const OpenReport& openReport() const { return openReport_; }
    void setSelection(IdSet ids) { selection_ = std::move(ids); }
    const IdSet& selection() const { return selection_; }
    const std::shared_ptr<ClassCore>& core() const { return core_; }

private:
    std::string name_;
    std::string source_;
    OpenReport openReport_;
    std::shared_ptr<ClassCore> core_;
    Ref<ITable> table_;
    IdSet selection_;
    Ref<ISpatialReference> spatialReference_ = std::make_shared<UnknownCoordinateSystem>();
    std::string spatialReferenceText_;
    std::string encoding_;
};

}  // namespace host::gdal
