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
    // Creates a feature class. A store refuses a name whose files exist (the shapefile store
    // strips a ".shp" the name carries) and reports every failure of its own as a host error.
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

}  // namespace host
