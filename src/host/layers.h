#pragma once
#include <cstdint>
#include <string>

#include "host/ref.h"
#include "host/table.h"

namespace host {

class ILayer {
public:
    virtual ~ILayer() = default;
    virtual std::string Name() const = 0;
    virtual void SetName(const std::string& name) = 0;
    // False when the layer's data could not be opened.
    virtual bool Valid() const = 0;
};

class IFeatureLayer : public virtual ILayer {
public:
    // Nothing when the layer is not valid.
    virtual Ref<IFeatureClass> FeatureClass() const = 0;
    virtual void SetFeatureClass(const Ref<IFeatureClass>& fc) = 0;
    // Like the feature class's search, restricted by the layer's definition query.
    virtual Ref<IFeatureCursor> Search(const Ref<IQueryFilter>& filter, bool recycling) = 0;
};

// The layers of a group layer.
class ICompositeLayer {
public:
    virtual ~ICompositeLayer() = default;
    virtual std::int32_t Count() const = 0;
    virtual Ref<ILayer> Layer(std::int32_t index) const = 0;
};

class IGroupLayer : public virtual ILayer, public virtual ICompositeLayer {};

class IStandaloneTable {
public:
    virtual ~IStandaloneTable() = default;
    virtual std::string Name() const = 0;
    virtual void SetName(const std::string& name) = 0;
    virtual bool Valid() const = 0;
    // Nothing when the table is not valid.
    virtual Ref<ITable> Table() const = 0;
};

}  // namespace host
