#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "host/rows.h"

namespace host::gdal {

class StagedShapefile;

// What every insert cursor checks before it writes a record, in this order: a buffer (91), one
// this class made (`ours`; 13), files not complete and in place (a `staged` shapefile at `path`),
// `writable` (which fails when the files take no more), and no stop requested (18). The failures
// of the last two end in `filesState()`, what the files hold.
void checkInsert(const Ref<IFeatureBuffer>& buffer, bool ours, const StagedShapefile* staged,
                 const std::string& path, const std::function<void()>& writable,
                 const std::function<std::string()>& filesState);

// "1 record", "2 records".
std::string recordsText(std::int64_t n);

}  // namespace host::gdal
