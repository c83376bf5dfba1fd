#pragma once
#include <cstdint>
#include <string>

#include "host/layers.h"
#include "host/ref.h"

namespace host {

// A class identifier, as a text in braces.
class UID final {
public:
    std::string Value() const { return value_; }
    void SetValue(const std::string& v) { value_ = v; }

private:
    std::string value_;
};

// The identifier of the geographic feature layer interface: IMap.Layers with it yields the
// feature layers.
inline constexpr const char* kGeoFeatureLayerUID = "{E156D7E5-22AF-11D3-9F99-00C04F6BC78E}";

class IEnumLayer {
public:
    virtual ~IEnumLayer() = default;
    virtual void Reset() = 0;
    // The next layer, or nothing at the end.
    virtual Ref<ILayer> Next() = 0;
};

class IMap {
public:
    virtual ~IMap() = default;
    virtual std::string Name() const = 0;
    virtual std::int32_t LayerCount() const = 0;
    // The top-level layer at a position; 9 when out of range.
    virtual Ref<ILayer> Layer(std::int32_t index) const = 0;
    // The layers of the kind `uid` names (all layers for nothing), entering group layers when
    // `recursive`; 5 for an identifier the map does not know.
    virtual Ref<IEnumLayer> Layers(const Ref<UID>& uid, bool recursive) const = 0;
    // Adds a layer at the top of the map.
    virtual void AddLayer(const Ref<ILayer>& layer) = 0;
};

class IStandaloneTableCollection {
public:
    virtual ~IStandaloneTableCollection() = default;
    virtual std::int32_t StandaloneTableCount() const = 0;
    // 9 when out of range.
    virtual Ref<IStandaloneTable> StandaloneTable(std::int32_t index) const = 0;
};

class IDocument {
public:
    virtual ~IDocument() = default;
};

class IMxDocument : public virtual IDocument {
public:
    // Nothing when the document has no map.
    virtual Ref<IMap> FocusMap() const = 0;
};

class IApplication {
public:
    virtual ~IApplication() = default;
    virtual Ref<IDocument> Document() const = 0;
};

// The running application (what "new AppRef" gives): the application of the run context in
// force (host/run_context.h); fails when no host application runs.
Ref<IApplication> AppRef();

}  // namespace host
