#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/feature_workspace.h"
#include "host/file_system.h"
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

// Where a host finds a class a store created, to show it as a layer: a file GDAL opens, or a
// table of a database.
struct OutputLayerSource {
    // What GDAL opens: a file, or a file and its layer ("lines.gpkg|layername=lines").
    std::string source{};
    // For a database's table: the connection's libpq words ("dbname=gis host=db"), the table
    // (perhaps "schema.table"), its geometry column and key; all empty for a file.
    std::string connection{}, table{}, geometryColumn{}, key{};
};

// How an output names its fields: at most `maxBytes` bytes (0: no limit), and never ending in a
// blank where `trailingBlanks` is false. `what` is how a renaming names such a name ("a dBASE
// name"). `reserved`: names the format keeps for a column of its own (a CSV's "WKT"), which a
// copied field does not get.
struct FieldNaming {
    std::size_t maxBytes = 0;
    bool trailingBlanks = true;
    std::string what;
    std::vector<std::string> reserved;
};

// Where a run writes its new feature class. The tool creates the class, inserts and flushes
// through the workspace factory; the dialog and the hosts ask the store which files an output
// is made of, so that nothing outside the store knows a format's files.
class IOutputStore {
public:
    virtual ~IOutputStore() = default;
    // What users call one output of the store ("shapefile") and the extension its path ends in
    // (".shp"); none for a store whose output is no file (a table of a database).
    virtual std::string Kind() const = 0;
    virtual std::string Extension() const = 0;
    // Every extension its path may end in, Extension() first.
    virtual std::vector<std::string> Extensions() const { return {Extension()}; }
    // How the fields of its output are named.
    virtual FieldNaming FieldNames() const = 0;
    // The factory that opens an output folder as a workspace creating classes of the store.
    virtual Ref<IWorkspaceFactory> WorkspaceFactory() const = 0;
    // The existing entries the output a chosen path names consists of, whatever their kind:
    // what a Yes to deleting it deletes, and what the map must not hold. Full paths, sorted.
    virtual std::vector<std::string> ExistingFiles(const std::string& chosenPath) const = 0;
    // Whether the existing files of a chosen path hold the output itself, to be replaced only
    // after a Yes to ReplaceQuestion(); a file that holds other layers only takes the new one
    // beside them.
    virtual bool HoldsOutput(const std::string& chosenPath) const = 0;
    // The question asked before an existing output is replaced, and what its Yes does with the
    // output's existing files (`parts`, ExistingFiles): delete them, or the output's layer in
    // the file that holds others too.
    virtual std::string ReplaceQuestion() const = 0;
    virtual void Replace(const std::string& chosenPath, const std::vector<std::string>& parts,
                         IFileSystemObject& files) const = 0;
    // Whether `path` would be one of the files of the output a chosen path names, whether or not
    // either exists.
    virtual bool IsOutputFile(const std::string& path, const std::string& chosenPath) const = 0;
    // Where a host finds a class the store created, to show it as a layer; fails with a host
    // error when the dataset is none of the store's.
    virtual OutputLayerSource LayerSource(const IDataset& created) const = 0;
    // The output a chosen path names, as its files hold it now.
    virtual WrittenOutput ReadBack(const std::string& chosenPath) const = 0;
};

// The output store of the run in force (host/run_context.h); fails with a host error when it has
// none.
const IOutputStore& outputStore();
// What "new ShapefileWorkspaceFactory" gives: the workspace factory of that store.
Ref<IWorkspaceFactory> NewShapefileWorkspaceFactory();

}  // namespace host
