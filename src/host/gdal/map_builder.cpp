#include "host/gdal/map_builder.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

#include "host/gdal/class_core.h"
#include "host/gdal/gdal_error.h"
#include "host/gdal/map_document.h"
#include "host/gdal/map_layers.h"
#include "host/gdal/ogr_classes.h"
#include "host/gdal/source_open.h"

namespace fs = std::filesystem;

namespace host::gdal {
namespace {

// A class over one layer of an open dataset; nothing when the dataset has no such layer.
std::shared_ptr<ClassCore> classOver(const std::shared_ptr<SharedDataset>& dataset, OGRLayer* layer,
                                     ClassKind kind, const std::string& source) {
    if (!dataset || !layer) return nullptr;
    return std::make_shared<ClassCore>(dataset, *layer, kind, source, false);
}

OGRLayer* layerAt(const std::shared_ptr<SharedDataset>& dataset, int index) {
    if (!dataset || index < 0 || index >= dataset->dataset().GetLayerCount()) return nullptr;
    return dataset->dataset().GetLayer(index);
}

FallbackDataset fallbackOf(const SourceSpec& spec) {
    std::error_code ec;
    fs::path folder = fs::absolute(spec.path, ec).lexically_normal().parent_path();
    return {fallbackName(spec), folder.string()};
}

IdSet idSet(std::vector<std::int64_t> ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return std::make_shared<const std::vector<std::int64_t>>(std::move(ids));
}

template <class T, class U>
std::shared_ptr<T> ours(const Ref<U>& object, const char* what) {
    if (!object) raiseObjectNotSet(what);
    auto p = std::dynamic_pointer_cast<T>(object.shared());
    if (!p) raiseTypeMismatch(std::string(what) + " was not built by this host");
    return p;
}

}  // namespace

struct MapBuilder::Impl {
    std::shared_ptr<Document> document = std::make_shared<Document>();
    std::shared_ptr<Application> application = std::make_shared<Application>(document);
    std::shared_ptr<Map> current;
    // Objects over one source share its dataset while any of them lives.
    std::map<std::string, std::weak_ptr<SharedDataset>> byPath;
    std::map<void*, std::weak_ptr<SharedDataset>> byHandle;

    Map& map() {
        if (!current) {
            current = std::make_shared<Map>("Layers");
            document->addMap(current, false);
        }
        return *current;
    }

    std::shared_ptr<SharedDataset> vectorDataset(const std::string& path) {
        if (auto open = byPath[path].lock()) return open;
        auto dataset = openVector(path);
        if (dataset) byPath[path] = dataset;
        return dataset;
    }

    // The same handle may come more than once (one dataset, several layers); it is owned once.
    std::shared_ptr<SharedDataset> adopt(void* handle) {
        if (!handle) return nullptr;
        if (auto open = byHandle[handle].lock()) return open;
        auto dataset = std::make_shared<SharedDataset>(
            GDALDatasetUniquePtr(GDALDataset::FromHandle(static_cast<GDALDatasetH>(handle))));
        byHandle[handle] = dataset;
        return dataset;
    }

    void place(const Ref<ILayer>& layer, const Ref<IGroupLayer>& group) {
        if (group) {
            ours<GroupLayer>(group, "group layer")->append(layer);
        } else {
            map().appendLayer(layer);
        }
    }

    Ref<IStandaloneTable> table(std::shared_ptr<ClassCore> core, const std::string& name,
                                const std::string& fallback, const std::string& source) {
        const std::string title = !name.empty() ? name : core ? core->name() : fallback;
        auto table = std::make_shared<StandaloneTable>(title, source, std::move(core));
        map().appendTable(table);
        return table;
    }

    Ref<IFeatureLayer> layer(std::shared_ptr<ClassCore> core, const std::string& name,
                             const SourceSpec& spec, const std::string& source,
                             const Ref<IGroupLayer>& group) {
        auto layer = std::make_shared<FeatureLayer>();
        layer->SetName(!name.empty() ? name : core ? core->name() : fallbackName(spec));
        if (core) layer->SetFeatureClass(std::make_shared<OgrFeatureClass>(core));
        layer->setSource(source, spec.path.empty() ? FallbackDataset{} : fallbackOf(spec));
        place(layer, group);
        return layer;
    }
};

MapBuilder::MapBuilder() : impl_(new Impl) { ensureDriversRegistered(); }

MapBuilder::~MapBuilder() { delete impl_; }

Ref<IMap> MapBuilder::addMap(const std::string& name, bool focus) {
    impl_->current = std::make_shared<Map>(name);
    impl_->document->addMap(impl_->current, focus);
    return impl_->current;
}

Ref<IStandaloneTable> MapBuilder::addTable(const std::string& source, const std::string& name) {
    const SourceSpec spec = parseSource(source);
    auto dataset = impl_->vectorDataset(spec.path);
    OGRLayer* layer = dataset ? pickLayer(*dataset, spec.layerName) : nullptr;
    return impl_->table(classOver(dataset, layer, ClassKind::Table, source), name,
                        fallbackName(spec), source);
}

Ref<IStandaloneTable> MapBuilder::addTable(void* gdalDataset, int layer, const std::string& name) {
    auto dataset = impl_->adopt(gdalDataset);
    return impl_->table(classOver(dataset, layerAt(dataset, layer), ClassKind::Table, ""), name, "",
                        "");
}

Ref<IFeatureLayer> MapBuilder::addLayer(const std::string& source, const std::string& name,
                                        const Ref<IGroupLayer>& group) {
    const SourceSpec spec = parseSource(source);
    auto dataset = impl_->vectorDataset(spec.path);
    OGRLayer* layer = dataset ? pickLayer(*dataset, spec.layerName) : nullptr;
    return impl_->layer(classOver(dataset, layer, ClassKind::FeatureClass, source), name, spec,
                        source, group);
}

Ref<IFeatureLayer> MapBuilder::addLayer(void* gdalDataset, int layer, const std::string& name,
                                        const Ref<IGroupLayer>& group) {
    auto dataset = impl_->adopt(gdalDataset);
    return impl_->layer(classOver(dataset, layerAt(dataset, layer), ClassKind::FeatureClass, ""),
                        name, SourceSpec{}, "", group);
}

Ref<IGroupLayer> MapBuilder::addGroup(const std::string& name, const Ref<IGroupLayer>& group) {
    auto layer = std::make_shared<GroupLayer>(name);
    impl_->place(layer, group);
    return layer;
}

Ref<ILayer> MapBuilder::addRaster(const std::string& source, const std::string& name,
                                  const Ref<IGroupLayer>& group) {
    const std::string title = !name.empty() ? name : fs::path(source).stem().string();
    auto layer = std::make_shared<RasterLayer>(title, source, openRaster(source));
    impl_->place(layer, group);
    return layer;
}

void MapBuilder::select(const Ref<IStandaloneTable>& table, const std::vector<std::int64_t>& oids) {
    ours<StandaloneTable>(table, "standalone table")->setSelection(idSet(oids));
}

void MapBuilder::select(const Ref<IFeatureLayer>& layer, const std::vector<std::int64_t>& oids) {
    ours<FeatureLayer>(layer, "feature layer")->setSelection(idSet(oids));
}

void MapBuilder::selectWhere(const Ref<IStandaloneTable>& table, const std::string& where) {
    auto ourTable = ours<StandaloneTable>(table, "standalone table");
    if (!ourTable->core()) raiseObjectNotSet("table " + ourTable->Name() + " is not valid");
    ourTable->setSelection(idSet(ourTable->core()->idsWhere(where)));
}

void MapBuilder::selectWhere(const Ref<IFeatureLayer>& layer, const std::string& where) {
    auto ourLayer = ours<FeatureLayer>(layer, "feature layer");
    if (!ourLayer->core()) raiseObjectNotSet("layer " + ourLayer->title() + " is not valid");
    ourLayer->setSelection(idSet(ourLayer->core()->idsWhere(where)));
}

void MapBuilder::setDefinitionQuery(const Ref<IFeatureLayer>& layer, const std::string& where) {
    auto ourLayer = ours<FeatureLayer>(layer, "feature layer");
    if (ourLayer->core()) ourLayer->core()->checkWhere(where);
    ourLayer->setDefinitionQuery(where);
}

Ref<IApplication> MapBuilder::application() const { return impl_->application; }

bool describeSource(const Ref<ILayer>& layer, SourceInfo& info) {
    if (auto feature = std::dynamic_pointer_cast<FeatureLayer>(layer.shared())) {
        if (!feature->source()) return false;
        info = SourceInfo{};
        info.source = *feature->source();
        info.definitionQuery = feature->definitionQuery();
        if (feature->selection()) info.selection = *feature->selection();
        return true;
    }
    if (auto raster = std::dynamic_pointer_cast<RasterLayer>(layer.shared())) {
        info = SourceInfo{};
        info.source = raster->source();
        info.isRaster = true;
        return true;
    }
    return false;
}

bool describeSource(const Ref<IStandaloneTable>& table, SourceInfo& info) {
    auto ourTable = std::dynamic_pointer_cast<StandaloneTable>(table.shared());
    if (!ourTable) return false;
    info = SourceInfo{};
    info.source = ourTable->source();
    if (ourTable->selection()) info.selection = *ourTable->selection();
    return true;
}

std::vector<Ref<IMap>> documentMaps(const Ref<IApplication>& app, int* focusIndex) {
    if (focusIndex) *focusIndex = -1;
    if (!app) return {};
    auto document = std::dynamic_pointer_cast<Document>(app->Document().shared());
    if (!document) return {};
    if (focusIndex) *focusIndex = document->focusIndex();
    return document->maps();
}

}  // namespace host::gdal
