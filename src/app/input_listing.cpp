/*
 * Judges which tables and layers of a map can serve as input and words the reasons for those that
 * cannot. The tables are taken first, then the layers, with group layers walked recursively; each
 * becomes one MapInput holding either the offered flag or a reason, plus notes on its columns. The
 * text functions at the end work on those records alone and do not go back to the map.
 */
#include "app/input_listing.h"

#include "host/fields.h"
#include "host/gdal/map_builder.h"
#include "host/host_error.h"
#include "linegen/output_fields.h"

namespace app {
namespace {

// Counts the fields whose type lies from kFieldSmallInteger to kFieldDouble, both included. This
// relies on the order of the host's type values, so a numeric type outside that range is not
// counted.
std::int32_t numericFields(const host::Ref<host::IFields>& fields) {
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < fields->FieldCount(); ++i) {
        const host::FieldType type = fields->Field(i)->Type();
        if (type >= host::kFieldSmallInteger && type <= host::kFieldDouble) ++count;
    }
    return count;
}

std::string fieldCount(std::int32_t n) {
    return std::to_string(n) + (n == 1 ? " numeric field" : " numeric fields");
}

// A column without an objectId was declared text by its source; otherwise the note names the
// record that made it text. With object id 7 and value "n/a" it reads: holds numbers, but the
// record with object id 7 holds "n/a", which made it text.
std::vector<std::string> notesOn(const host::gdal::SourceColumns& columns) {
    std::vector<std::string> notes;
    for (const auto& c : columns.numericLookingText) {
        notes.push_back(
            !c.objectId
                ? "text column \"" + c.field +
                      "\": every value is a number, but the source declares the column text"
                : "text column \"" + c.field + "\" holds numbers, but the record with object id " +
                      std::to_string(*c.objectId) + " holds \"" + c.value +
                      "\", which made it text");
    }
    for (const std::string& warning : columns.warnings)
        notes.push_back("GDAL said while reading it: " + warning);
    return notes;
}

// The copied fields the output names otherwise than the input, as a run without Z names them.
void noteRenamedFields(const host::Ref<host::IClass>& inputClass, std::vector<std::string>& notes) {
    for (const linegen::FieldPlan& plan : linegen::planOutputFields(inputClass, false)) {
        if (!plan.passedOver && plan.outputName != plan.name)
            notes.push_back(linegen::renamedNotice(plan.name, plan.outputName, plan.renamed));
    }
}

// Serves tables and layers alike. When describeSource leaves openFailure empty, the sentence ends
// without a cause.
template <class T>
std::string notValid(const host::Ref<T>& object) {
    host::gdal::SourceInfo info;
    host::gdal::describeSource(object, info);
    return "not valid: the source cannot be opened" +
           (info.openFailure.empty() ? std::string() : ": " + info.openFailure);
}

// A reading failure is told in the listing rather than ending it.
template <class T>
host::gdal::SourceColumns columnsOf(const host::Ref<T>& object, std::vector<std::string>& notes) {
    host::gdal::SourceColumns columns;
    try {
        // This replaces whatever notes held, so columnsOf has to run before noteRenamedFields,
        // which appends. On a HostError the columns gathered so far are still returned, and the
        // caller goes on judging the input.
        if (host::gdal::readSourceColumns(object, columns)) notes = notesOn(columns);
    } catch (const host::HostError& e) {
        notes.push_back("its columns cannot be read: " + e.description());
    }
    return columns;
}

// Adds one entry per layer that is not a group; a group adds only what is inside it, so an empty
// one adds nothing. The group path grows on the way down: a layer in Old, itself in Survey, gets
// the group "Survey/Old".
void walk(const host::Ref<host::ILayer>& layer, const std::string& group,
          std::vector<MapInput>& out) {
    if (layer.Is<host::ICompositeLayer>()) {
        const auto composite = layer.As<host::ICompositeLayer>();
        const std::string inside = group.empty() ? layer->Name() : group + "/" + layer->Name();
        for (std::int32_t i = 0; i < composite->Count(); ++i)
            walk(composite->Layer(i), inside, out);
        return;
    }
    MapInput input;
    input.name = layer->Name();
    input.group = group;
    if (!layer.Is<host::IFeatureLayer>()) {
        input.whyNot = "a raster layer, not a feature layer";
    } else if (!layer->Valid()) {
        input.whyNot = notValid(layer);
    } else {
        const auto featureClass = layer.As<host::IFeatureLayer>()->FeatureClass();
        const host::gdal::SourceColumns columns = columnsOf(layer, input.columnNotes);
        const std::int32_t numeric = numericFields(featureClass->Fields());
        // The geometry is tested before the field count, so a line layer with one numeric field is
        // told only that its features are not points. A point layer with one numeric field gets
        // "holds 1 numeric field; a point layer needs 2".
        if (featureClass->ShapeType() != host::kGeometryPoint) {
            input.whyNot = "its features are " +
                           (columns.geometryName.empty() ? "no points" : columns.geometryName) +
                           ", not points";
        } else if (numeric < 2) {
            input.whyNot = "holds " + fieldCount(numeric) + "; a point layer needs 2";
        } else {
            input.offered = true;
            noteRenamedFields(featureClass, input.columnNotes);
        }
    }
    out.push_back(std::move(input));
}

}  // namespace

std::vector<MapInput> focusMapInputs(const host::Ref<host::IMap>& map) {
    std::vector<MapInput> inputs;
    if (map.Is<host::IStandaloneTableCollection>()) {
        const auto tables = map.As<host::IStandaloneTableCollection>();
        for (std::int32_t i = 0; i < tables->StandaloneTableCount(); ++i) {
            const auto table = tables->StandaloneTable(i);
            MapInput input;
            input.name = table->Name();
            input.isTable = true;
            if (!table->Valid()) {
                input.whyNot = notValid(table);
            } else {
                // Called for its notes alone; the columns returned are not needed here. It runs
                // before the field count is judged, so a refused table also shows which text
                // columns look numeric.
                columnsOf(table, input.columnNotes);
                const std::int32_t numeric = numericFields(table->Table()->Fields());
                if (numeric < 4)
                    input.whyNot = "holds " + fieldCount(numeric) + "; a table needs 4";
                else
                    input.offered = true;
                if (input.offered) noteRenamedFields(table->Table(), input.columnNotes);
            }
            inputs.push_back(std::move(input));
        }
    }
    for (std::int32_t i = 0; i < map->LayerCount(); ++i) walk(map->Layer(i), "", inputs);
    return inputs;
}

// Each input told gets one line with its reason, followed by its column notes, indented further.
// The heading is added only when there is at least one such line; otherwise the result is empty.
std::string notOfferedText(const std::vector<MapInput>& inputs, bool commandDisabled) {
    std::string text;
    for (const MapInput& input : inputs) {
        // An offered input is normally skipped. With commandDisabled, an offered layer in a group
        // is told as well, while offered tables and layers at the top, whose group is empty, are
        // still skipped.
        if (input.offered && !(commandDisabled && !input.group.empty())) continue;
        const std::string why =
            input.offered ? "a point layer in a group; only one at the top of the map enables "
                            "the command"
                          : input.whyNot;
        text += "  " + input.name + " (" + (input.isTable ? "table" : "layer") +
                (input.group.empty() ? "" : " in group \"" + input.group + "\"") + "): " + why +
                "\n";
        for (const std::string& note : input.columnNotes) text += "    " + note + "\n";
    }
    return text.empty() ? text : "Not offered:\n" + text;
}

// Does not look at offered: a layer in a group gets the note even if it was refused, so the caller
// chooses which entries to ask about.
std::string groupNote(const MapInput& input) {
    if (input.isTable || input.group.empty()) return "";
    return "in group \"" + input.group +
           "\": listed, but only a point layer at the top of the map enables the command";
}

}  // namespace app
