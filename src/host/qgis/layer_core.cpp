/*
 * Gives tables, feature classes and cursors their access to one QGIS vector layer. A read puts the
 * filter on a request with applyWhere(), opens it with features() and calls checkEnd() after the
 * last feature, as count() does from start to end. Both checks report a failed read through
 * unreadable(). The dataset's name and folder are worked out from the path that sourcePath()
 * decodes.
 */
#include "host/qgis/layer_core.h"

#include <qgsexpression.h>
#include <qgsfeatureiterator.h>
#include <qgsproviderregistry.h>

#include <filesystem>
#include <limits>
#include <system_error>

#include "host/connection_text.h"
#include "host/host_error.h"
#include "host/qgis/spatial_reference.h"
#include "host/qgis/text.h"

namespace fs = std::filesystem;

namespace host::qgis {

// Name, coordinate system, geometry type and schema are taken once and do not follow later changes
// of the layer. Members are initialised in the order of their declaration, so spatialReference_
// must stay declared before schema_, which is built from it.
LayerCore::LayerCore(QgsVectorLayer& layer, ClassKind kind)
    : layer_(&layer),
      name_(utf8(layer.name())),
      spatialReference_(hostSpatialReference(layer.crs())),
      shapeType_(hostGeometryType(layer)),
      schema_(layer, kind, spatialReference_) {}

QgsVectorLayer& LayerCore::layer() const {
    if (!layer_) raiseObjectNotSet("layer " + name_ + ", no longer in the project");
    return *layer_;
}

// Tests layer_ itself instead of calling layer(), which would raise: messages can still be
// composed after the layer is gone, then with the kept name alone.
std::string LayerCore::context() const {
    if (!layer_) return "layer " + name_;
    return "layer " + name_ + " (provider " + utf8(layer_->providerType()) + ", source " +
           withoutPassword(utf8(layer_->source())) + ")";
}

void LayerCore::applyWhere(QgsFeatureRequest& request, const std::string& where) const {
    if (where.empty()) return;
    // Parsed here only to catch a syntax error and quote QGIS's explanation; the request is given
    // the text, not this object.
    const QgsExpression expression(qtext(where));
    if (expression.hasParserError()) {
        throw HostError(err::kHostInvalidArgument, "Quorvane.Host",
                        "QGIS cannot read the filter \"" + where +
                            "\": " + utf8(expression.parserErrorString()) + " (" + context() + ")");
    }
    request.setFilterExpression(qtext(where));
}

QgsFeatureIterator LayerCore::features(const QgsFeatureRequest& request,
                                       const std::string& task) const {
    QgsVectorLayer& vl = layer();
    QgsFeatureIterator it = vl.getFeatures(request);
    // A layer in edit mode delivers the features added in its edit buffer first and opens its
    // data source's iterator only after them: until then QGIS calls it not valid. Its source is
    // checked where the features end.
    if (!vl.isEditable() && !it.isValid()) unreadable(task);
    return it;
}

void LayerCore::checkEnd(const QgsFeatureIterator& iterator, const std::string& task) const {
    // nextFeature() returns false both at the end of the data and after a failed read; the
    // iterator's validity tells the two apart.
    if (!iterator.isValid()) unreadable(task);
}

void LayerCore::unreadable(const std::string& task) const {
    raiseHost(err::kHostFailure, task + " failed: QGIS could not read the " + context());
}

std::int32_t LayerCore::count(const std::string& where) const {
    QgsFeatureRequest request;
    request.setFlags(QgsFeatureRequest::NoGeometry);
    // Attributes are left out only without a filter, as an expression may need their values.
    if (where.empty()) request.setNoAttributes();
    applyWhere(request, where);
    const std::string task = "Counting the records";
    QgsFeatureIterator it = features(request, task);
    // Counted in 64 bits, so that one record more than 2147483647 raises the overflow below
    // instead of wrapping to a negative count.
    std::int64_t n = 0;
    QgsFeature feature;
    while (it.nextFeature(feature)) ++n;
    checkEnd(it, task);
    if (n > std::numeric_limits<std::int32_t>::max()) {
        throw HostError(err::kOverflow, "Quorvane.Host",
                        "Overflow: more records than a count holds (" + context() + ")");
    }
    return static_cast<std::int32_t>(n);
}

namespace {

// Sources that keep one layer per file live in a folder of such files, as the GDAL host sees
// them; any other file is a workspace of its own.
bool onePerFile(const QgsVectorLayer& layer, const fs::path& path) {
    // Delimited text counts whatever its extension, so a .txt file read by that provider also
    // belongs to its folder.
    if (layer.providerType() == "delimitedtext") return true;
    const QString extension = QString::fromStdString(path.extension().string()).toLower();
    return extension == ".shp" || extension == ".dbf" || extension == ".csv";
}

}  // namespace

std::string LayerCore::name() const {
    QgsVectorLayer& vl = layer();
    const std::string path = sourcePath(vl);
    if (path.empty()) return utf8(vl.name());
    const QString layerName = QgsProviderRegistry::instance()
                                  ->decodeUri(vl.providerType(), vl.source())
                                  .value("layerName")
                                  .toString();
    // The layer name matters only where a file can hold several layers: "roads" in town.gpkg gives
    // "roads", while roads.shp gives its base name whatever layer name the source carries.
    if (!layerName.isEmpty() && !onePerFile(vl, path)) return utf8(layerName);
    return fs::path(path).stem().string();
}

std::string LayerCore::workspacePath() const {
    QgsVectorLayer& vl = layer();
    const std::string path = sourcePath(vl);
    if (path.empty()) return "";
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec).lexically_normal();
    // A directory or a file of several layers is its own workspace: /data/town.gpkg stays as it
    // is, while /data/roads.shp gives /data.
    if (fs::is_directory(absolute, ec) || !onePerFile(vl, absolute)) return absolute.string();
    return absolute.parent_path().string();
}

std::string sourcePath(const QgsMapLayer& layer) {
    const QVariantMap parts =
        QgsProviderRegistry::instance()->decodeUri(layer.providerType(), layer.source());
    // A source whose decoded parts have no "path" yields an empty string, which name() and
    // workspacePath() take as "not a file".
    return utf8(parts.value("path").toString());
}

}  // namespace host::qgis
