#pragma once
#include <variant>

#include "host/layers.h"
#include "host/ref.h"

namespace linegen {

// The chosen input: a standalone table of the map or a feature layer; nothing before a choice.
using InputObject =
    std::variant<std::monostate, host::Ref<host::IStandaloneTable>, host::Ref<host::IFeatureLayer>>;

// The input taken as a standalone table or as a feature layer: 91 when nothing is chosen, 13
// when it is the other kind.
host::Ref<host::IStandaloneTable> asStandaloneTable(const InputObject& input);
host::Ref<host::IFeatureLayer> asFeatureLayer(const InputObject& input);

}  // namespace linegen
