/*
 * Shows the layers of a QGIS project to the tool as feature layers, groups, other layers and
 * standalone tables. childLayers() goes through one group of the layer tree and picks the wrapper
 * for each node; a GroupLayer calls it again whenever it is asked for its content. Once the QGIS
 * object is gone, Name() still answers with the kept name, while layer() and group() raise. Data
 * requests build a new LayerCore through coreOf().
 */
#include "host/qgis/map_layers.h"

#include <qgslayertree.h>
#include <qgslayertreelayer.h>

#include "host/host_error.h"
#include "host/qgis/cursors.h"
#include "host/qgis/layer_classes.h"
#include "host/qgis/selection_set.h"
#include "host/qgis/spatial_reference.h"
#include "host/qgis/text.h"
#include "host/unavailable_data.h"

namespace host::qgis {
namespace {

[[noreturn]] void gone(const QString& name) {
    raiseObjectNotSet("layer " + utf8(name) + ", no longer in the project");
}

// Null stands for a layer that exists but is invalid, and each caller handles it in its own way:
// FeatureClass() and Table() return an unavailable object, Search() raises, and SelectionSet()
// passes the null on. As the core is new on each call, its schema shows the layer's fields of that
// moment.
std::shared_ptr<LayerCore> coreOf(QgsVectorLayer& layer, ClassKind kind) {
    if (!layer.isValid()) return nullptr;
    return std::make_shared<LayerCore>(layer, kind);
}

// The data of a layer QGIS could not open: nothing, naming the layer and its source when used.
template <class T>
Ref<T> unavailable(const char* kind, const QgsVectorLayer& layer) {
    return unavailableData<T>(kind, utf8(layer.name()), utf8(layer.source()));
}

}  // namespace

// Avoids layer(), which raises for a removed layer, because error messages such as the one in
// SpatialReference() need the name even then.
std::string FeatureLayer::Name() const { return utf8(layer_ ? layer_->name() : name_); }

void FeatureLayer::SetName(const std::string& name) { layer().setName(qtext(name)); }

// A removed layer is simply not valid: this returns false where layer() would raise.
bool FeatureLayer::Valid() const { return layer_ && layer_->isValid(); }

QgsVectorLayer& FeatureLayer::layer() const {
    if (!layer_) gone(name_);
    return *layer_;
}

Ref<IFeatureClass> FeatureLayer::FeatureClass() const {
    // layer() has already raised for a removed layer, so a null core can only mean an invalid one.
    auto core = coreOf(layer(), ClassKind::FeatureClass);
    if (!core) return unavailable<IFeatureClass>("layer", layer());
    return std::make_shared<LayerFeatureClass>(std::move(core));
}

void FeatureLayer::SetFeatureClass(const Ref<IFeatureClass>&) {
    raiseTypeMismatch("the data of a QGIS layer is its own");
}

Ref<IFeatureCursor> FeatureLayer::Search(const Ref<IQueryFilter>& filter, bool recycling) {
    auto core = coreOf(layer(), ClassKind::FeatureClass);
    if (!core) raiseObjectNotSet("layer " + Name() + " has no feature class");
    // The null id set means every record: a search pays no heed to the layer's selection and is
    // narrowed by the filter alone.
    return openFeatureCursor(std::move(core), whereOf(filter), nullptr, recycling);
}

Ref<ISelectionSet> FeatureLayer::SelectionSet() const {
    QgsVectorLayer& vl = layer();
    return std::make_shared<qgis::SelectionSet>(coreOf(vl, ClassKind::FeatureClass),
                                                selectedIds(&vl));
}

Ref<ISpatialReference> FeatureLayer::SpatialReference() const {
    // Valid() is false for a removed layer as well as an invalid one, so both end in this message
    // and layer() below cannot raise.
    if (!Valid()) raiseObjectNotSet("layer " + Name() + " has no feature class");
    return hostSpatialReference(layer().crs());
}

std::string GroupLayer::Name() const { return utf8(group_ ? group_->name() : name_); }

void GroupLayer::SetName(const std::string& name) { group().setName(qtext(name)); }

QgsLayerTreeGroup& GroupLayer::group() const {
    if (!group_) raiseObjectNotSet("group " + utf8(name_) + ", no longer in the project");
    return *group_;
}

std::int32_t GroupLayer::Count() const {
    // Counts what childLayers() lists, not the nodes of the tree: a group of two feature layers
    // and one standalone table has a count of 2, and its valid indexes are 0 and 1.
    return static_cast<std::int32_t>(childLayers(group()).size());
}

Ref<ILayer> GroupLayer::Layer(std::int32_t index) const {
    // Listed anew on each call, so an index refers to the tree as it is now; a change since
    // Count() can shift it or put it out of range. The wrappers are new too, so two calls with one
    // index return different objects.
    const std::vector<Ref<ILayer>> layers = childLayers(group());
    if (index < 0 || static_cast<std::size_t>(index) >= layers.size()) {
        throw HostError(
            err::kSubscriptOutOfRange, "Quorvane.Host",
            "Subscript out of range: layer " + std::to_string(index) + " of group " + Name());
    }
    return layers[static_cast<std::size_t>(index)];
}

std::string OtherLayer::Name() const { return utf8(layer_ ? layer_->name() : name_); }

void OtherLayer::SetName(const std::string& name) {
    // This class has no layer() accessor in use here, so the check for a removed layer is made in
    // place.
    if (!layer_) gone(name_);
    layer_->setName(qtext(name));
}

bool OtherLayer::Valid() const { return layer_ && layer_->isValid(); }

std::string StandaloneTable::Name() const { return utf8(layer_ ? layer_->name() : name_); }

void StandaloneTable::SetName(const std::string& name) { layer().setName(qtext(name)); }

bool StandaloneTable::Valid() const { return layer_ && layer_->isValid(); }

QgsVectorLayer& StandaloneTable::layer() const {
    if (!layer_) gone(name_);
    return *layer_;
}

Ref<ITable> StandaloneTable::Table() const {
    // The Table kind leads to a schema without the "Shape" field, unlike the FeatureClass kind
    // that FeatureLayer asks for.
    auto core = coreOf(layer(), ClassKind::Table);
    if (!core) return unavailable<ITable>("table", layer());
    return std::make_shared<LayerTable>(std::move(core));
}

Ref<ISelectionSet> StandaloneTable::SelectionSet() const {
    QgsVectorLayer& vl = layer();
    return std::make_shared<qgis::SelectionSet>(coreOf(vl, ClassKind::Table), selectedIds(&vl));
}

bool isStandaloneTable(const QgsMapLayer* layer) {
    // The cast gives null for a null pointer and for layers that are not vector layers, so neither
    // is a table. An invalid vector layer is none either, which is why childLayers() lists it as a
    // feature layer.
    const auto* vector = qobject_cast<const QgsVectorLayer*>(layer);
    return vector && vector->isValid() && vector->geometryType() == QgsWkbTypes::NullGeometry;
}

std::vector<Ref<ILayer>> childLayers(const QgsLayerTreeGroup& group) {
    std::vector<Ref<ILayer>> layers;
    for (QgsLayerTreeNode* node : group.children()) {
        if (QgsLayerTree::isGroup(node)) {
            // A nested group becomes one entry and is not descended into; its own layers are
            // listed when that GroupLayer is asked.
            layers.push_back(std::make_shared<GroupLayer>(*QgsLayerTree::toGroup(node)));
            continue;
        }
        if (!QgsLayerTree::isLayer(node)) continue;
        QgsMapLayer* layer = QgsLayerTree::toLayer(node)->layer();
        // A tree node can stand for a layer that is not loaded and then has a null pointer.
        // Standalone tables are left out because they are not layers to the tool.
        if (!layer || isStandaloneTable(layer)) continue;
        if (auto* vector = qobject_cast<QgsVectorLayer*>(layer)) {
            layers.push_back(std::make_shared<FeatureLayer>(*vector));
        } else {
            layers.push_back(std::make_shared<OtherLayer>(*layer));
        }
    }
    return layers;
}

}  // namespace host::qgis
