#pragma once
#include <cstdint>
#include <string>

#include "host/fields.h"
#include "host/map.h"
#include "host/ref.h"
#include "host/table.h"
#include "host/workspace.h"

namespace host {

class IFeatureWorkspace {
public:
    virtual ~IFeatureWorkspace() = default;
    // Creates a feature class. The shapefile store strips a ".shp" the name carries, refuses a
    // name whose .shp, .shx or .dbf exists, and reports every failure of the store as a host error.
    virtual Ref<IFeatureClass> CreateFeatureClass(const std::string& name,
                                                  const Ref<IFields>& fields, const Ref<UID>& clsid,
                                                  const Ref<UID>& extclsid, FeatureType featureType,
                                                  const std::string& shapeFieldName,
                                                  const std::string& configKeyword) = 0;
};

class IWorkspaceFactory {
public:
    virtual ~IWorkspaceFactory() = default;
    // Opens a folder as a workspace (the workspace is also an IFeatureWorkspace); fails when it
    // is no folder.
    virtual Ref<IWorkspace> OpenFromFile(const std::string& path, std::int32_t hWnd) = 0;
};

// The shapefile store: what "new ShapefileWorkspaceFactory" gives.
Ref<IWorkspaceFactory> NewShapefileWorkspaceFactory();

}  // namespace host
