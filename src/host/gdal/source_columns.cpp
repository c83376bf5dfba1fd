// Reading a table's or layer's source with plain GDAL, beside the objects the tool reads through.
#include <cpl_string.h>
#include <ogrsf_frmts.h>

#include <map>

#include "host/gdal/gdal_error.h"
#include "host/gdal/map_builder.h"
#include "host/gdal/map_layers.h"
#include "host/gdal/source_open.h"

namespace host::gdal {
namespace {

bool isNumber(const char* text) {
    const CPLValueType type = CPLGetValueType(text);
    return type == CPL_VALUE_INTEGER || type == CPL_VALUE_REAL;
}

// A fresh dataset, so that reading it leaves the reading position of the map's own untouched.
bool readColumns(const std::string& source, SourceColumns& columns) {
    const SourceParts parts = parseSource(source);
    const OpenedDataset opened = openVector(parts.path);
    if (!opened.dataset) return false;
    OGRLayer* layer = pickLayer(*opened.dataset, parts.layerName);
    if (!layer) return false;
    GdalMessages messages;
    columns = SourceColumns{};
    columns.geometryName = OGRGeometryTypeToName(layer->GetGeomType());

    struct Seen {
        bool number = false;
        std::int64_t textRow = 0;
        std::string text;
    };
    std::map<int, Seen> seen;     // the text columns not yet decided, by index
    std::map<int, Seen> decided;  // those that hold a number and a text
    const OGRFeatureDefn* defn = layer->GetLayerDefn();
    for (int i = 0; i < defn->GetFieldCount(); ++i) {
        if (defn->GetFieldDefn(i)->GetType() == OFTString) seen[i] = {};
    }
    layer->ResetReading();
    std::int64_t row = 0;
    while (!seen.empty()) {
        OGRFeatureUniquePtr feature(layer->GetNextFeature());
        if (!feature) break;
        ++row;
        for (auto it = seen.begin(); it != seen.end();) {
            Seen& column = it->second;
            const int index = it->first;
            const std::string value =
                feature->IsFieldSetAndNotNull(index)
                    ? std::string(CPLString(feature->GetFieldAsString(index)).Trim())
                    : std::string();
            if (!value.empty() && isNumber(value.c_str())) {
                column.number = true;
            } else if (!value.empty() && column.textRow == 0) {
                column.textRow = row;
                column.text = value;
            }
            if (column.number && column.textRow != 0) {
                decided.insert(*it);
                it = seen.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (messages.failed()) raiseGdal("Reading the records of " + source + " failed", messages);
    for (const GdalMessage& m : messages.messages()) {
        if (m.kind == CE_Warning) columns.warnings.push_back(m.text);
    }
    decided.merge(seen);
    for (const auto& [index, column] : decided) {
        if (!column.number) continue;
        columns.numericLookingText.push_back(
            {defn->GetFieldDefn(index)->GetNameRef(), column.textRow, column.text});
    }
    return true;
}

}  // namespace

bool readSourceColumns(const Ref<ILayer>& layer, SourceColumns& columns) {
    auto feature = std::dynamic_pointer_cast<FeatureLayer>(layer.shared());
    if (!feature || !feature->core() || !feature->source() || feature->source()->empty())
        return false;
    return readColumns(*feature->source(), columns);
}

bool readSourceColumns(const Ref<IStandaloneTable>& table, SourceColumns& columns) {
    auto ours = std::dynamic_pointer_cast<StandaloneTable>(table.shared());
    if (!ours || !ours->core() || ours->source().empty()) return false;
    return readColumns(ours->source(), columns);
}

}  // namespace host::gdal
