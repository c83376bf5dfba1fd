/*
 * Turns source texts and open GDAL handles into the tables and layers of a document. An add finds
 * or opens the dataset, picks its layer, wraps that in a ClassCore and puts the finished object
 * into the current map or a group; where no core results, the object is still made and carries the
 * reason. Impl holds the state the adds share: the document, the current map and the datasets
 * already open. Selections are ascending id lists that selectionWithin trims against the source
 * and the definition query before the object takes them. The describe functions read the same
 * objects back.
 */
#include "host/gdal/map_builder.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <system_error>

#include "host/document_application.h"
#include "host/gdal/class_core.h"
#include "host/gdal/earth_line_maker.h"
#include "host/gdal/gdal_error.h"
#include "host/gdal/map_document.h"
#include "host/gdal/map_layers.h"
#include "host/gdal/ogr_classes.h"
#include "host/gdal/source_open.h"
#include "host/gdal/spatial_reference.h"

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
    // For a dataset of two layers only 0 and 1 pass; any other index gives null, which classOver
    // turns into no class.
    if (!dataset || index < 0 || index >= dataset->dataset().GetLayerCount()) return nullptr;
    return dataset->dataset().GetLayer(index);
}

FallbackDataset fallbackOf(const SourceParts& parts) {
    std::error_code ec;
    // With the error code overload a failure gives an empty path, and so an empty folder, instead
    // of an exception. Normalizing comes before taking the parent: "data/../maps/roads.shp" under
    // /work gives /work/maps.
    fs::path folder = fs::absolute(parts.path, ec).lexically_normal().parent_path();
    return {fallbackName(parts), folder.string()};
}

std::vector<std::int64_t> ascending(std::vector<std::int64_t> ids) {
    // std::unique drops only neighbouring repeats, so the sort has to come first: {7, 3, 7}
    // becomes {3, 7}. The set operations in keepOnly need this order too.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// Of `ids` (ascending, no repeats) the ones in `of` (ascending); the others go to `rest`.
std::vector<std::int64_t> keepOnly(const std::vector<std::int64_t>& ids,
                                   const std::vector<std::int64_t>& of,
                                   std::vector<std::int64_t>* rest) {
    std::vector<std::int64_t> kept;
    // Both lists are walked once, side by side, which works only while both ascend. With ids {2,
    // 5, 9} and of {2, 9, 11}, kept is {2, 9} and rest gets {5}.
    std::set_intersection(ids.begin(), ids.end(), of.begin(), of.end(), std::back_inserter(kept));
    if (rest) {
        std::set_difference(ids.begin(), ids.end(), of.begin(), of.end(),
                            std::back_inserter(*rest));
    }
    return kept;
}

// The selection `ids` (ascending, no repeats) becomes within a class: when `checkHeld`, only ids
// the source holds; with a query, only what it shows. Over a source that could not be opened the
// ids stay as given: nothing can be checked there.
IdSet selectionWithin(const ClassCore* core, std::vector<std::int64_t> ids,
                      const std::string& query, bool checkHeld, MapBuilder::SelectionTrim& trim) {
    // Ids the source lacks go first, so that they count as missing and not as hidden. With ids {1,
    // 2, 3, 4}, a source holding 1 to 3 and a query showing 2 and 3, missing is {4}, hidden is 1
    // and {2, 3} stays.
    if (core && !ids.empty() && checkHeld) ids = keepOnly(ids, core->idsWhere(""), &trim.missing);
    if (core && !ids.empty() && !query.empty()) {
        std::vector<std::int64_t> shown = keepOnly(ids, core->idsWhere(query), nullptr);
        // shown is a subset of ids, so the difference cannot be negative; it has to be taken
        // before ids is replaced.
        trim.hidden = static_cast<std::int64_t>(ids.size() - shown.size());
        ids = std::move(shown);
    }
    // The result is a list even when it is empty, never a null pointer.
    return std::make_shared<const std::vector<std::int64_t>>(std::move(ids));
}

// Why a dataset that opened gives no layer for the source.
std::string noLayer(const SourceParts& parts) {
    if (parts.layerName.empty()) return "the dataset holds no layer";
    return "the dataset holds no layer named \"" + parts.layerName + "\"";
}

// Gets the host's own class behind an interface, sharing ownership with the caller's reference. A
// null object and an object of another implementation fail differently, and both fail before the
// caller has changed anything.
template <class T, class U>
std::shared_ptr<T> ours(const Ref<U>& object, const char* what) {
    if (!object) raiseObjectNotSet(what);
    auto p = std::dynamic_pointer_cast<T>(object.shared());
    if (!p) raiseTypeMismatch(std::string(what) + " was not built by this host");
    return p;
}

}  // namespace

// The state behind one builder, with the steps its public methods share. Tables and layers go
// through table() and layer(), so that naming, open report and placing work alike for a source
// text and for a handle.
struct MapBuilder::Impl {
    // Declared before application, which is built from it: members are initialized in the order of
    // their declaration.
    std::shared_ptr<Document> document = std::make_shared<Document>();
    std::shared_ptr<DocumentApplication> application =
        std::make_shared<DocumentApplication>(document);
    // Null until a map is added or first needed.
    std::shared_ptr<Map> current;
    // Objects over one source share its dataset while any of them lives; each of them tells
    // what GDAL said when it was opened.
    struct OpenDataset {
        std::weak_ptr<SharedDataset> dataset;
        std::vector<std::string> errors;
    };
    // The weak pointers do not keep a dataset open. An entry whose dataset is gone stays, and the
    // next successful open of that source overwrites it.
    std::map<std::string, OpenDataset> byPath;  // by path and encoding
    // A handle is only an address, which a later dataset may get again once the first is closed.
    // The expired weak pointer then tells adopt to wrap the handle anew.
    std::map<void*, std::weak_ptr<SharedDataset>> byHandle;
    // A source opened to count its layers, kept open for the add that follows: a second open
    // would read it again (a shapefile's whole index) and leave the first one's memory behind.
    std::shared_ptr<SharedDataset> heldForNext;

    // Makes the map "Layers" on the first addition that needs one, so a builder that adds nothing
    // leaves the document without maps. It asks for no focus, yet gets it if it is the document's
    // first map.
    Map& map() {
        if (!current) {
            current = std::make_shared<Map>("Layers");
            document->addMap(current, false);
        }
        return *current;
    }

    OpenedDataset vectorDataset(const std::string& path, const std::string& encoding) {
        // A path holds no NUL, so the key tells the two apart.
        OpenDataset& known = byPath[path + '\0' + encoding];
        // Moved into a local, the kept dataset lives until this call returns: long enough for the
        // lock below to find it if the source is the same. If it is another source, the dataset is
        // let go at the end of the call.
        const std::shared_ptr<SharedDataset> held = std::move(heldForNext);
        // The failure is empty because only successful opens are remembered; the messages of that
        // open are repeated for each object that shares it.
        if (auto open = known.dataset.lock()) return {open, "", known.errors};
        OpenedDataset opened = openVector(path, encoding);
        // A failed open is not remembered, so the next add of the same source tries again.
        if (opened.dataset) known = {opened.dataset, opened.errors};
        return opened;
    }

    // The class over the layer a source names; nothing, and the reason, when there is none.
    std::shared_ptr<ClassCore> sourceClass(const SourceParts& parts, ClassKind kind,
                                           const std::string& source, const std::string& encoding,
                                           OpenReport& report) {
        OpenedDataset opened = vectorDataset(parts.path, encoding);
        report = {opened.failure, opened.errors};
        if (!opened.dataset) return nullptr;
        OGRLayer* layer = pickLayer(*opened.dataset, parts.layerName);
        if (!layer) {
            // The dataset did open, so there is no failure of GDAL's to pass on; the missing layer
            // becomes the reason and replaces the report set above.
            report = {noLayer(parts), {}};
            return nullptr;
        }
        return classOver(opened.dataset, layer, kind, source);
    }

    // The same handle may come more than once (one dataset, several layers); it is owned once.
    std::shared_ptr<SharedDataset> adopt(void* handle) {
        if (!handle) return nullptr;
        // A second owner for the same handle would close the dataset twice, so a wrapper that is
        // still alive is handed out again.
        if (auto open = byHandle[handle].lock()) return open;
        auto dataset = std::make_shared<SharedDataset>(
            GDALDatasetUniquePtr(GDALDataset::FromHandle(static_cast<GDALDatasetH>(handle))));
        byHandle[handle] = dataset;
        return dataset;
    }

    void place(const Ref<ILayer>& layer, const Ref<IGroupLayer>& group) {
        // A group takes the layer without touching the current map, so adding to a group does not
        // create one.
        if (group) {
            ours<GroupLayer>(group, "group layer")->append(layer);
        } else {
            map().appendLayer(layer);
        }
    }

    Ref<IStandaloneTable> table(std::shared_ptr<ClassCore> core, const std::string& name,
                                const std::string& fallback, const std::string& source,
                                OpenReport report) {
        // The given name wins, then the source layer's name, then the fallback. This has to be
        // settled before the next statement moves the core away.
        const std::string title = !name.empty() ? name : core ? core->name() : fallback;
        auto table = std::make_shared<StandaloneTable>(title, source, std::move(core));
        table->setOpenReport(std::move(report));
        map().appendTable(table);
        return table;
    }

    Ref<IFeatureLayer> layer(std::shared_ptr<ClassCore> core, const std::string& name,
                             const SourceParts& parts, const std::string& source,
                             const Ref<IGroupLayer>& group, OpenReport report) {
        auto layer = std::make_shared<FeatureLayer>();
        layer->SetName(!name.empty() ? name : core ? core->name() : fallbackName(parts));
        // SetFeatureClass sets the source from the core and clears the report and encoding, so
        // setSource has to come after it, and setEncoding later still. Without a core the layer
        // keeps only what setSource gives it.
        if (core) layer->SetFeatureClass(std::make_shared<OgrFeatureClass>(core));
        // A layer from a handle has no path, so it gets an empty fallback and no folder.
        layer->setSource(source, parts.path.empty() ? FallbackDataset{} : fallbackOf(parts),
                         std::move(report));
        place(layer, group);
        return layer;
    }
};

MapBuilder::MapBuilder() : impl_(new Impl) { ensureDriversRegistered(); }

// The builder is the single owner of impl_, as copying is deleted. The document, layers and tables
// are shared, so those handed out outlive it.
MapBuilder::~MapBuilder() { delete impl_; }

Ref<IMap> MapBuilder::addMap(const std::string& name, bool focus) {
    // Later additions go here, and there is no way back to an earlier map. With `focus` false the
    // map still gets the focus if it is the first.
    impl_->current = std::make_shared<Map>(name);
    impl_->document->addMap(impl_->current, focus);
    return impl_->current;
}

Ref<IStandaloneTable> MapBuilder::addTable(const std::string& source, const std::string& name,
                                           const std::string& encoding) {
    // Checked before anything is opened or added, so a refused source leaves the document as it
    // was.
    requireNoNul(source, "source");
    GdalMessages quiet;
    const SourceParts parts = parseSource(source);
    OpenReport report;
    // A null core is no error here: report then says why, and the table is added all the same.
    auto core = impl_->sourceClass(parts, ClassKind::Table, source, encoding, report);
    auto table =
        impl_->table(std::move(core), name, fallbackName(parts), source, std::move(report));
    // Kept even if the source did not open, so that describeSource can give it back.
    ours<StandaloneTable>(table, "standalone table")->setEncoding(encoding);
    return table;
}

Ref<IStandaloneTable> MapBuilder::addTable(void* gdalDataset, int layer, const std::string& name) {
    GdalMessages quiet;
    // The handle is taken over even when `layer` is out of range. If no other object shares the
    // dataset then, it is closed when this call ends, so the caller must not use the handle
    // afterwards.
    auto dataset = impl_->adopt(gdalDataset);
    return impl_->table(classOver(dataset, layerAt(dataset, layer), ClassKind::Table, ""), name, "",
                        "", {});
}

Ref<IFeatureLayer> MapBuilder::addLayer(const std::string& source, const std::string& name,
                                        const Ref<IGroupLayer>& group,
                                        const std::string& encoding) {
    requireNoNul(source, "source");
    GdalMessages quiet;
    const SourceParts parts = parseSource(source);
    OpenReport report;
    auto core = impl_->sourceClass(parts, ClassKind::FeatureClass, source, encoding, report);
    auto layer = impl_->layer(std::move(core), name, parts, source, group, std::move(report));
    // Has to follow the making of the layer, since setting its feature class clears the encoding.
    ours<FeatureLayer>(layer, "feature layer")->setEncoding(encoding);
    return layer;
}

Ref<IFeatureLayer> MapBuilder::addLayer(void* gdalDataset, int layer, const std::string& name,
                                        const Ref<IGroupLayer>& group) {
    GdalMessages quiet;
    auto dataset = impl_->adopt(gdalDataset);
    // The empty SourceParts tells layer() that there is no path to derive a fallback from.
    return impl_->layer(classOver(dataset, layerAt(dataset, layer), ClassKind::FeatureClass, ""),
                        name, SourceParts{}, "", group, {});
}

bool MapBuilder::addEachLayer(const std::string& source, EachLayer& added,
                              const std::string& encoding) {
    requireNoNul(source, "source");
    GdalMessages quiet;
    const SourceParts parts = parseSource(source);
    if (!parts.layerName.empty()) return false;
    // Held while the layers are added, so that each of them takes this dataset.
    const OpenedDataset opened = impl_->vectorDataset(parts.path, encoding);
    if (!opened.dataset) return false;
    GDALDataset& dataset = opened.dataset->dataset();
    // A single layer is left to the caller to add by the plain source; the dataset waits in
    // heldForNext so that the add finds it open.
    if (dataset.GetLayerCount() < 2) {
        impl_->heldForNext = opened.dataset;
        return false;
    }
    std::vector<std::pair<std::string, bool>> layers;  // name, has geometry
    for (int i = 0; i < dataset.GetLayerCount(); ++i) {
        OGRLayer* layer = dataset.GetLayer(i);
        // Only wkbNone counts as having no geometry; a layer of unknown geometry type becomes a
        // feature layer.
        layers.emplace_back(layer->GetName(), layer->GetGeomType() != wkbNone);
    }
    // Cleared only once the layers are certain to be added, so a false return leaves the caller's
    // value untouched.
    added = EachLayer{};
    for (const auto& [name, geometry] : layers) {
        // For "town.gpkg" with layers roads and owners, the second without geometry, this adds
        // "town.gpkg|layername=roads" as a feature layer and "town.gpkg|layername=owners" as a
        // table.
        const std::string one = source + "|layername=" + name;
        if (geometry)
            added.layers.push_back(addLayer(one, "", nullptr, encoding));
        else
            added.tables.push_back(addTable(one, "", encoding));
    }
    return true;
}

Ref<IGroupLayer> MapBuilder::addGroup(const std::string& name, const Ref<IGroupLayer>& group) {
    auto layer = std::make_shared<GroupLayer>(name);
    impl_->place(layer, group);
    return layer;
}

Ref<ILayer> MapBuilder::addRaster(const std::string& source, const std::string& name,
                                  const Ref<IGroupLayer>& group) {
    requireNoNul(source, "source");
    GdalMessages quiet;
    // The default name is the file name without its last extension: "dem.v2.tif" gives "dem.v2".
    const std::string title = !name.empty() ? name : fs::path(source).stem().string();
    // Rasters do not go through the shared datasets of Impl: each add opens its own. When that
    // fails, the layer is made with a null dataset and the report below tells why.
    OpenedDataset opened = openRaster(source);
    auto layer = std::make_shared<RasterLayer>(title, source, std::move(opened.dataset));
    layer->setOpenReport({std::move(opened.failure), std::move(opened.errors)});
    impl_->place(layer, group);
    return layer;
}

void MapBuilder::setSpatialReference(const Ref<IStandaloneTable>& table, const std::string& text) {
    requireNoNul(text, "coordinate system");
    auto ourTable = ours<StandaloneTable>(table, "standalone table");
    // The text is read before the table is touched, so a text OGR refuses leaves the earlier
    // coordinate system in place. The text itself is kept for describeSource.
    ourTable->setSpatialReference(spatialReferenceNamed(text), text);
}

MapBuilder::SelectionTrim MapBuilder::select(const Ref<IStandaloneTable>& table,
                                             const std::vector<std::int64_t>& oids) {
    auto ourTable = ours<StandaloneTable>(table, "standalone table");
    SelectionTrim trim;
    // A table has no definition query, so only `missing` can be filled here.
    ourTable->setSelection(
        selectionWithin(ourTable->core().get(), ascending(oids), "", true, trim));
    return trim;
}

MapBuilder::SelectionTrim MapBuilder::select(const Ref<IFeatureLayer>& layer,
                                             const std::vector<std::int64_t>& oids) {
    auto ourLayer = ours<FeatureLayer>(layer, "feature layer");
    SelectionTrim trim;
    // The ids come from outside, so they are checked against the source first and against the
    // query second.
    ourLayer->setSelection(selectionWithin(ourLayer->core().get(), ascending(oids),
                                           ourLayer->definitionQuery(), true, trim));
    return trim;
}

MapBuilder::SelectionTrim MapBuilder::selectWhere(const Ref<IStandaloneTable>& table,
                                                  const std::string& where) {
    requireNoNul(where, "selection filter");
    auto ourTable = ours<StandaloneTable>(table, "standalone table");
    // The filter can only be run on an open source, so this check has to come before idsWhere.
    // Selecting by ids needs no core and so has no such check.
    if (!ourTable->core()) raiseObjectNotSet("table " + ourTable->Name() + " is not valid");
    SelectionTrim trim;
    // These ids were just read from the source, so nothing is checked again and the trim comes
    // back empty.
    ourTable->setSelection(selectionWithin(ourTable->core().get(),
                                           ourTable->core()->idsWhere(where), "", false, trim));
    return trim;
}

MapBuilder::SelectionTrim MapBuilder::selectWhere(const Ref<IFeatureLayer>& layer,
                                                  const std::string& where) {
    requireNoNul(where, "selection filter");
    auto ourLayer = ours<FeatureLayer>(layer, "feature layer");
    if (!ourLayer->core()) raiseObjectNotSet("layer " + ourLayer->title() + " is not valid");
    SelectionTrim trim;
    // The filter runs over the whole source, and the definition query then cuts its result: 5
    // matches of which the query shows 3 give a selection of 3 and hidden 2.
    ourLayer->setSelection(selectionWithin(ourLayer->core().get(),
                                           ourLayer->core()->idsWhere(where),
                                           ourLayer->definitionQuery(), false, trim));
    return trim;
}

MapBuilder::SelectionTrim MapBuilder::setDefinitionQuery(const Ref<IFeatureLayer>& layer,
                                                         const std::string& where) {
    requireNoNul(where, "definition query");
    auto ourLayer = ours<FeatureLayer>(layer, "feature layer");
    SelectionTrim trim;
    // Without a core the query is stored unchecked, and the selection stays as it is.
    if (const ClassCore* core = ourLayer->core().get()) {
        const IdSet& selected = ourLayer->selection();
        // Only a selection with records and a query with text need the ids read; otherwise
        // checking the filter is enough.
        if (selected && !selected->empty() && !where.empty()) {
            // Reading what the query shows also checks that the driver understands it.
            ourLayer->setSelection(selectionWithin(core, *selected, where, false, trim));
        } else {
            core->checkWhere(where);
        }
    }
    // Stored last, so a filter that fails above leaves both the old query and the old selection.
    // The selection only shrinks: an id dropped by one query does not come back when the query is
    // later widened or cleared.
    ourLayer->setDefinitionQuery(where);
    return trim;
}

Ref<IApplication> MapBuilder::application() const { return impl_->application; }

bool describeSource(const Ref<ILayer>& layer, SourceInfo& info) {
    if (auto feature = std::dynamic_pointer_cast<FeatureLayer>(layer.shared())) {
        // A layer whose feature class was cleared has no source; info is then left as the caller
        // passed it.
        if (!feature->source()) return false;
        // Starting afresh keeps values of an earlier call out of the fields this kind of layer
        // does not set.
        info = SourceInfo{};
        info.source = *feature->source();
        info.definitionQuery = feature->definitionQuery();
        info.encoding = feature->encoding();
        // The ids are copied, so later changes to the layer's selection do not reach info; a null
        // selection gives an empty list.
        if (feature->selection()) info.selection = *feature->selection();
        info.openFailure = feature->openReport().failure;
        info.openErrors = feature->openReport().errors;
        return true;
    }
    if (auto raster = std::dynamic_pointer_cast<RasterLayer>(layer.shared())) {
        info = SourceInfo{};
        info.source = raster->source();
        info.isRaster = true;
        info.openFailure = raster->openReport().failure;
        info.openErrors = raster->openReport().errors;
        return true;
    }
    return false;
}

bool describeSource(const Ref<IStandaloneTable>& table, SourceInfo& info) {
    auto ourTable = std::dynamic_pointer_cast<StandaloneTable>(table.shared());
    // A table of this host is described even when it came from a handle; its source is then empty.
    if (!ourTable) return false;
    info = SourceInfo{};
    info.source = ourTable->source();
    info.spatialReference = ourTable->spatialReferenceText();
    info.encoding = ourTable->encoding();
    if (ourTable->selection()) info.selection = *ourTable->selection();
    info.openFailure = ourTable->openReport().failure;
    info.openErrors = ourTable->openReport().errors;
    return true;
}

std::vector<Ref<IMap>> documentMaps(const Ref<IApplication>& app, int* focusIndex) {
    // Set at once, so that the early returns below also leave -1, the value for no focus map.
    if (focusIndex) *focusIndex = -1;
    if (!app) return {};
    auto document = std::dynamic_pointer_cast<Document>(app->Document().shared());
    if (!document) return {};
    if (focusIndex) *focusIndex = document->focusIndex();
    return document->maps();
}

}  // namespace host::gdal
