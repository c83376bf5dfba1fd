/*
 * Turns the place where a store put its output into a QGIS vector layer. Without a connection the
 * source goes to the OGR provider as it is; with one, the connection, table, geometry column and
 * key are packed into a data source URI.
 */
#include "host/qgis/output_layer.h"

#include <qgsdatasourceuri.h>

#include "host/qgis/text.h"

namespace host::qgis {

std::unique_ptr<QgsVectorLayer> outputLayer(const OutputLayerSource& source,
                                            const std::string& name) {
    if (source.connection.empty())
        return std::make_unique<QgsVectorLayer>(qtext(source.source), qtext(name), "ogr");
    // The connection's libpq words are the URI's own; a "schema.table" names its schema.
    QgsDataSourceUri uri(qtext(source.connection));
    // Split at the first dot: "gis.lines" gives schema "gis" and table "lines", while "lines"
    // alone leaves the schema empty.
    const auto dot = source.table.find('.');
    const std::string schema = dot == std::string::npos ? "" : source.table.substr(0, dot);
    const std::string table =
        dot == std::string::npos ? source.table : source.table.substr(dot + 1);
    uri.setDataSource(qtext(schema), qtext(table), qtext(source.geometryColumn), QString(),
                      qtext(source.key));
    return std::make_unique<QgsVectorLayer>(uri.uri(false), qtext(name), "postgres");
}

}  // namespace host::qgis
