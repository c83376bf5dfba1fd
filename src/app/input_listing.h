#pragma once
#include <string>
#include <vector>

#include "host/layers.h"
#include "host/map.h"
#include "host/ref.h"

namespace app {

// A table or feature layer of the focus map as the input list judges it, with why it is not
// listed, for `quorvane inputs`.
struct MapInput {
    std::string name;
    bool isTable = false;
    std::string group;  // the group layers it sits in ("Survey/Old"); empty at the map's top
    bool offered = false;
    std::string whyNot;  // when not offered
    // Lines on its text columns that look numeric (which value made each one text).
    std::vector<std::string> columnNotes;
};

// The focus map's tables, then its layers depth first (group layers opened, not listed), in the
// input list's order. The decision is the dialog's (four numeric fields for a table; points and
// two numeric fields for a layer), read through the host; the column notes come from reading each
// source with plain GDAL.
std::vector<MapInput> focusMapInputs(const host::Ref<host::IMap>& map);

// The lines `quorvane inputs` prints for what the dialog does not list, and the note on an entry
// in a group layer (the command's enabling sees only the map's top).
// With the command disabled the dialog lists nothing, so a point layer in a group is told too.
std::string notOfferedText(const std::vector<MapInput>& inputs, bool commandDisabled = false);
std::string groupNote(const MapInput& input);

}  // namespace app
