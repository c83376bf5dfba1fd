// Reading a table's or layer's source with plain GDAL, beside the objects the tool reads through.
#include <cpl_string.h>
#include <ogrsf_frmts.h>

#include <map>
#include <optional>

#include "host/gdal/gdal_error.h"
#include "host/gdal/map_builder.h"
#include "host/gdal/map_layers.h"
#include "host/gdal/source_open.h"
#include "host/gdal/text_recoding.h"

namespace host::gdal {
namespace {

bool isNumber(const std::string& text) {
    const CPLValueType type = CPLGetValueType(text.c_str());
    if (type == CPL_VALUE_INTEGER || type == CPL_VALUE_REAL) return true;
    // A number with a decimal comma ("512000,5"), as semicolon CSV files and sheets hold them.
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos || text.find_first_of(",.", comma + 1) != std::string::npos ||
        text.find('.') != std::string::npos)
        return false;
    std::string pointed = text;
    pointed[comma] = '.';
    return CPLGetValueType(pointed.c_str()) == CPL_VALUE_REAL;
}

// A fresh dataset, so that reading it leaves the reading position of the map's own untouched.
bool readColumns(const std::string& source, const std::string& encoding, SourceColumns& columns) {
    const SourceParts parts = parseSource(source);
    const OpenedDataset opened = openVector(parts.path, encoding);
    if (!opened.dataset) return false;
    OGRLayer* layer = pickLayer(*opened.dataset, parts.layerName);
    if (!layer) return false;
    GdalMessages messages;
    columns = SourceColumns{};
    columns.geometryName = OGRGeometryTypeToName(layer->GetGeomType());

    struct Seen {
        bool number = false;
        std::optional<std::int64_t> textId;  // the record whose value made the column text
        std::string text;
    };
    std::map<int, Seen> seen;     // the text columns not yet decided, by index
    std::map<int, Seen> decided;  // those that hold a number and a text
    const OGRFeatureDefn* defn = layer->GetLayerDefn();
    for (int i = 0; i < defn->GetFieldCount(); ++i) {
        if (defn->GetFieldDefn(i)->GetType() == OFTString) seen[i] = {};
    }
    layer->ResetReading();
    while (!seen.empty()) {
        OGRFeatureUniquePtr feature(layer->GetNextFeature());
        if (!feature) break;
        for (auto it = seen.begin(); it != seen.end();) {
            Seen& column = it->second;
            const int index = it->first;
            const std::string value =
                feature->IsFieldSetAndNotNull(index)
                    ? std::string(CPLString(feature->GetFieldAsString(index)).Trim())
                    : std::string();
            if (!value.empty() && isNumber(value)) {
                column.number = true;
            } else if (!value.empty() && !column.textId) {
                column.textId = feature->GetFID();
                column.text = value;
            }
            if (column.number && column.textId) {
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
    // Names and values as the tool reads them; one that is no text of the encoding as it is.
    std::optional<TextRecoder> recoder;
    if (!opened.dataset->textEncoding().empty()) recoder.emplace(opened.dataset->textEncoding());
    const auto inUtf8 = [&](std::string text) {
        if (recoder) recoder->recode(text);
        return text;
    };
    for (const auto& [index, column] : decided) {
        if (!column.number) continue;
        columns.numericLookingText.push_back(
            {inUtf8(defn->GetFieldDefn(index)->GetNameRef()), column.textId, inUtf8(column.text)});
    }
    return true;
}

}  // namespace

bool readSourceColumns(const Ref<ILayer>& layer, SourceColumns& columns) {
    auto feature = std::dynamic_pointer_cast<FeatureLayer>(layer.shared());
    if (!feature || !feature->core() || !feature->source() || feature->source()->empty())
        return false;
    return readColumns(*feature->source(), feature->encoding(), columns);
}

bool readSourceColumns(const Ref<IStandaloneTable>& table, SourceColumns& columns) {
    auto ours = std::dynamic_pointer_cast<StandaloneTable>(table.shared());
    if (!ours || !ours->core() || ours->source().empty()) return false;
    return readColumns(ours->source(), ours->encoding(), columns);
}

}  // namespace host::gdal
