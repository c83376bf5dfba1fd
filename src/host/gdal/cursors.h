#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/gdal/class_core.h"
#include "host/rows.h"

namespace host::gdal {

// Object ids of a selection, ascending; nothing means every record.
using IdSet = std::shared_ptr<const std::vector<std::int64_t>>;

// A row cursor over the records of a class that the filter lets through and, when given, whose
// ids are in `ids`, in the data source's order. Fails with GDAL's message for a bad filter.
Ref<ICursor> openRowCursor(std::shared_ptr<ClassCore> core, const std::string& where, IdSet ids,
                           bool recycling);
// The same delivering features; the cursor is also an ICursor whose rows are those features.
Ref<IFeatureCursor> openFeatureCursor(std::shared_ptr<ClassCore> core, const std::string& where,
                                      IdSet ids, bool recycling);
// A cursor that inserts features into a writable class.
Ref<IFeatureCursor> openInsertCursor(std::shared_ptr<ClassCore> core);

}  // namespace host::gdal
