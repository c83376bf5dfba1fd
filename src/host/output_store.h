#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/feature_workspace.h"
#include "host/ref.h"
#include "host/workspace.h"

namespace host {

// An output as it lies on disk after a run, read back from outside the store's writer.
struct WrittenOutput {
    std::string path;     // the file that stands for the output (a shapefile's .shp)
    bool exists = false;  // whether any file of it is there
    // What it holds; nothing when it cannot be read, and then `problem` says why.
    std::optional<std::int64_t> records;
    std::vector<std::string> fields;
    std::string problem;  // why it cannot be read, or how its files disagree; empty when whole
};

// Where a run writes its new feature class. The tool creates the class, inserts and flushes
// through the workspace factory; the dialog and the hosts ask the store which files an output
// is made of, so that nothing outside the store knows a format's files.
class IOutputStore {
public:
    virtual ~IOutputStore() = default;
    // What users call one output of the store ("shapefile") and the extension its path ends in
    // (".shp").
    virtual std::string Kind() const = 0;
    virtual std::string Extension() const = 0;
    // The factory that opens an output folder as a workspace creating classes of the store.
    virtual Ref<IWorkspaceFactory> WorkspaceFactory() const = 0;
    // The existing entries the output a chosen path names consists of, whatever their kind:
    // what a Yes to deleting it deletes, and what the map must not hold. Full paths, sorted.
    virtual std::vector<std::string> ExistingFiles(const std::string& chosenPath) const = 0;
    // Whether `path` would be one of the files of the output a chosen path names, whether or not
    // either exists.
    virtual bool IsOutputFile(const std::string& path, const std::string& chosenPath) const = 0;
    // The file a host opens to show a class the store created as a layer; fails with a host
    // error when the dataset is none of the store's.
    virtual std::string LayerSource(const IDataset& created) const = 0;
    // The output a chosen path names, as its files hold it now.
    virtual WrittenOutput ReadBack(const std::string& chosenPath) const = 0;
};

// The output store of the run in force (host/run_context.h); fails with a host error when it has
// none.
const IOutputStore& outputStore();
// What "new ShapefileWorkspaceFactory" gives: the workspace factory of that store.
Ref<IWorkspaceFactory> NewShapefileWorkspaceFactory();

}  // namespace host
