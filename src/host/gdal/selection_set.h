#pragma once
#include "host/core_classes.h"
#include "host/gdal/class_core.h"
#include "host/gdal/cursors.h"

namespace host::gdal {

inline constexpr char kUnreadSelection[] = "the selection's data source could not be opened";

// The records selected in a table or layer, as the map held them when it was asked.
using SelectionSet = SelectionOver<ClassCore, IdSet, kUnreadSelection>;

}  // namespace host::gdal
