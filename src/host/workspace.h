#pragma once
#include <string>

#include "host/geometry.h"
#include "host/ref.h"

namespace host {

class IWorkspace {
public:
    virtual ~IWorkspace() = default;
    // The workspace's location: the folder of a shapefile, the file of a GeoPackage.
    virtual std::string PathName() const = 0;
};

class IDataset {
public:
    virtual ~IDataset() = default;
    // The dataset's name within its workspace (a shapefile's base name).
    virtual std::string Name() const = 0;
    virtual Ref<IWorkspace> Workspace() const = 0;
};

class IGeoDataset {
public:
    virtual ~IGeoDataset() = default;
    virtual Ref<ISpatialReference> SpatialReference() const = 0;
};

}  // namespace host
