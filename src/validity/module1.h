#pragma once
#include "host/layers.h"
#include "host/ref.h"
#include "host/table.h"

// The validity tests that decide which inputs the dialog lists and whether the command is enabled.
namespace Module1 {

// True when the table has at least 4 numeric fields (types 0 to 3). Reports its own failure and
// then returns False.
bool ItsAValidTable(const host::Ref<host::IStandaloneTable>& pStandaloneTable);

// True when the feature class has at least 2 numeric fields; the shape type is the caller's test.
// Reports its own failure and then returns False.
bool ItsAValidPointFC(const host::Ref<host::IFeatureClass>& pFeatureClass);

}  // namespace Module1
