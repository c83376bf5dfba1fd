#include "host/shapefile/shapefile_output_store.h"

#include <filesystem>

#include "host/file_identity.h"
#include "host/shapefile/shapefile_check.h"
#include "host/shapefile/shapefile_parts.h"

namespace fs = std::filesystem;

namespace host::gdal {
namespace {

class ShapefileOutputStore final : public IOutputStore {
public:
    std::string Kind() const override { return "shapefile"; }
    std::string Extension() const override { return ".shp"; }
    // The dBASE table's rule.
    FieldNaming FieldNames() const override { return {10, false, "a dBASE name", {}}; }
    Ref<IWorkspaceFactory> WorkspaceFactory() const override {
        return newShapefileWorkspaceFactory();
    }

    std::vector<std::string> ExistingFiles(const std::string& chosenPath) const override {
        return existingShapefileParts(chosenPath);
    }

    bool HoldsOutput(const std::string&) const override { return true; }
    std::string ReplaceQuestion() const override {
        return "A file with this name already exists.  Delete it first?";
    }
    void Replace(const std::string&, const std::vector<std::string>& parts,
                 IFileSystemObject& files) const override {
        // Only the output's own files, all or none.
        files.DeleteFiles(parts);
    }

    bool IsOutputFile(const std::string& path, const std::string& chosenPath) const override {
        const fs::path file = fs::absolute(path);
        const fs::path base(shapefileBase(fs::absolute(chosenPath).string()));
        const auto folder = fileIdentity(file.parent_path().string());
        if (folder && folder == fileIdentity(base.parent_path().string()) &&
            isShapefilePart(file.filename().string(), base.filename().string()))
            return true;
        // Another name for one of its files (a link, another path to the folder).
        const auto identity = fileIdentity(path);
        if (!identity) return false;
        for (const auto& part : existingShapefileParts(chosenPath)) {
            if (identity == fileIdentity(part)) return true;
        }
        return false;
    }

    OutputLayerSource LayerSource(const IDataset& created) const override {
        return {created.Workspace()->PathName() + "/" + created.Name() + ".shp"};
    }

    WrittenOutput ReadBack(const std::string& chosenPath) const override {
        const std::string base = shapefileBase(chosenPath);
        WrittenOutput out;
        out.path = base + ".shp";
        out.exists = !existingShapefileParts(chosenPath).empty();
        // The headers are read directly rather than by opening the output with GDAL, which
        // reads the whole index into memory (16 bytes a record): the read-back would then be a
        // run's peak.
        const auto dbf = readDbfHeader(base + ".dbf", base + ".dbf", out.problem);
        if (!dbf) return out;
        out.problem = shapefileDisagreement(base, base, dbf->records);
        if (!out.problem.empty()) return out;
        out.records = dbf->records;
        out.fields = dbf->fields;
        return out;
    }
};

}  // namespace

std::shared_ptr<const IOutputStore> newShapefileOutputStore() {
    return std::make_shared<ShapefileOutputStore>();
}

}  // namespace host::gdal
