/*
 * Answers a run's questions about its output when that goes through a GDAL vector driver: what is
 * already there, how to replace it, whether a path belongs to it, and what was written. The
 * answers split three ways by format: a file that is itself the output, a file holding several
 * layers, and a database table with no file. A method that has to look inside opens its own
 * dataset and closes it before returning, so the store keeps no GDAL handle between calls.
 * Creating the layer is left to the workspace factory, which gets the same DriverOutput.
 */
#include "host/ogr_output/driver_output_store.h"

#include <gdal_priv.h>

#include <filesystem>
#include <system_error>

#include "host/fields.h"
#include "host/file_identity.h"
#include "host/gdal/gdal_error.h"
#include "host/gdal/ogr_classes.h"
#include "host/host_error.h"
#include "host/ogr_output/driver_workspace.h"
#include "host/run_context.h"

namespace fs = std::filesystem;

namespace host::gdal {
namespace {

// The files SQLite keeps beside a database while it writes it.
constexpr const char* kSidecars[] = {"-wal", "-shm", "-journal"};

class DriverOutputStore final : public IOutputStore {
public:
    explicit DriverOutputStore(DriverOutput output) : output_(std::move(output)) {}

    std::string Kind() const override { return format().kind; }
    std::string Extension() const override {
        return format().extensions.empty() ? "" : format().extensions.front();
    }
    std::vector<std::string> Extensions() const override { return format().extensions; }
    FieldNaming FieldNames() const override { return format().naming; }
    Ref<IWorkspaceFactory> WorkspaceFactory() const override {
        return newDriverWorkspaceFactory(output_);
    }

    std::vector<std::string> ExistingFiles(const std::string& chosenPath) const override {
        // A table is no file: its entry only says that it is there.
        if (format().connection) {
            // The layer is looked up in the database itself, so one that cannot be opened raises
            // here instead of giving an empty list.
            if (!HoldsOutput(chosenPath)) return {};
            const std::string file = output_.file(chosenPath);
            return {DriverOutput::shown(file) + "|layername=" + output_.layerName(file)};
        }
        std::vector<std::string> files;
        for (const std::string& file : ownFiles(chosenPath)) {
            std::error_code ec;
            // symlink_status does not follow links, so a link whose target is gone still counts as
            // a file in the way.
            if (fs::exists(fs::symlink_status(file, ec))) files.push_back(file);
        }
        return files;
    }

    bool HoldsOutput(const std::string& chosenPath) const override {
        // An unlayered file is the output by itself, so the disk is not looked at; a layered one
        // is opened, and open() raises if that fails.
        if (!format().layered) return true;
        const std::string file = output_.file(chosenPath);
        const GdalMessages messages;
        GDALDatasetUniquePtr dataset = open(file, false, messages);
        return dataset->GetLayerByName(output_.layerName(file).c_str()) != nullptr;
    }

    std::string ReplaceQuestion() const override {
        return format().layered ? "A layer with this name already exists.  Replace it?"
                                : "A file with this name already exists.  Delete it first?";
    }

    void Replace(const std::string& chosenPath, const std::vector<std::string>& parts,
                 IFileSystemObject& files) const override {
        if (!format().layered) {
            files.DeleteFiles(parts);
            return;
        }
        // Only the layer, never the file that holds it with others.
        const std::string file = output_.file(chosenPath);
        const std::string layer = output_.layerName(file);
        const GdalMessages messages;
        GDALDatasetUniquePtr dataset = open(file, true, messages);
        // DeleteLayer takes a position, so the name is searched for by index. When no layer bears
        // it, the loop ends and nothing is changed or reported.
        for (int i = 0; i < dataset->GetLayerCount(); ++i) {
            if (dataset->GetLayer(i)->GetName() != layer) continue;
            CPLErrorReset();
            if (dataset->DeleteLayer(i) != OGRERR_NONE || messages.failed())
                raiseGdal("Deleting the layer " + layer + " of " + file + " failed", messages);
            // Closing the dataset first writes the deletion out before the listener is told of it.
            dataset.reset();
            if (const auto& listener = currentRun().deletionListener)
                listener("layer " + layer + " of " + DriverOutput::shown(file));
            return;
        }
    }

    bool IsOutputFile(const std::string& path, const std::string& chosenPath) const override {
        if (format().connection) return false;
        // Comparing normalized text also covers files that do not exist yet: with the working
        // folder /w, "a/../b.gpkg" and "/w/b.gpkg" agree. The identity then catches one file under
        // two names that the text cannot match.
        const std::string file = fs::absolute(path).lexically_normal().string();
        const auto identity = fileIdentity(path);
        for (const std::string& own : ownFiles(chosenPath)) {
            if (file == fs::absolute(own).lexically_normal().string()) return true;
            if (identity && identity == fileIdentity(own)) return true;
        }
        return false;
    }

    OutputLayerSource LayerSource(const IDataset& created) const override {
        // The cast gives null for a class of another kind; the driver name then rules out an OGR
        // class that belongs to another format.
        const auto* lines = dynamic_cast<const OgrFeatureClass*>(&created);
        if (!lines || lines->core()->dataset().driverName() != format().driver)
            raiseHost(err::kHostInvalidArgument,
                      "The class " + created.Name() + " is none the " + Kind() + " store made");
        OutputLayerSource layer{lines->core()->source()};
        if (format().connection) {
            const std::string path = lines->core()->dataset().path();
            OGRLayer& table = lines->core()->layer();
            // "PG:host=h dbname=d" becomes "host=h dbname=d"; the prefix is GDAL's and no part of
            // the connection itself.
            layer.connection = equalsIgnoringCase(path.substr(0, 3), "PG:") ? path.substr(3) : path;
            layer.table = table.GetName();
            layer.geometryColumn = table.GetGeometryColumn();
            layer.key = table.GetFIDColumn();
        }
        return layer;
    }

    WrittenOutput ReadBack(const std::string& chosenPath) const override {
        const std::string file = output_.file(chosenPath);
        const std::string layerName = output_.layerName(file);
        WrittenOutput out;
        out.path =
            format().layered ? DriverOutput::shown(file) + " (layer " + layerName + ")" : file;
        std::error_code ec;
        // A missing file ends here with no problem set; a database has no path to test and goes on
        // to open().
        if (!format().connection && !fs::exists(fs::symlink_status(file, ec))) return out;
        const GdalMessages messages;
        GDALDatasetUniquePtr dataset;
        try {
            dataset = open(file, false, messages);
        } catch (const HostError& e) {
            // Something that cannot be opened is reported as there but with a problem, and the
            // HostError does not leave this method.
            out.exists = true;
            out.problem = e.description();
            return out;
        }
        OGRLayer* layer =
            format().layered ? dataset->GetLayerByName(layerName.c_str()) : dataset->GetLayer(0);
        // An unlayered file counts as there once it opens, even with no layer in it; a layered one
        // only when it has the layer.
        out.exists = layer != nullptr || !format().layered;
        if (!layer && format().connection) return out;
        if (!layer) {
            out.problem = "it holds no layer " + layerName;
            return out;
        }
        // TRUE makes the driver count by reading the records if it has no quicker way; a negative
        // count is taken as a failure.
        const GIntBig count = layer->GetFeatureCount(TRUE);
        if (count < 0 || messages.failed()) {
            out.problem = "counting its lines failed: " + messages.reason();
            return out;
        }
        out.records = count;
        const OGRFeatureDefn* defn = layer->GetLayerDefn();
        for (int i = 0; i < defn->GetFieldCount(); ++i)
            out.fields.push_back(defn->GetFieldDefn(i)->GetNameRef());
        return out;
    }

private:
    const DriverFormat& format() const { return *output_.format; }

    // The file of the output and those its driver keeps beside it while writing.
    std::vector<std::string> ownFiles(const std::string& chosenPath) const {
        if (format().connection) return {};
        const std::string file = output_.file(chosenPath);
        std::vector<std::string> files{file};
        if (format().layered) {
            // "a.gpkg" also yields "a.gpkg-wal", "a.gpkg-shm" and "a.gpkg-journal", whether or not
            // they exist.
            for (const char* sidecar : kSidecars) files.push_back(file + sidecar);
        }
        return files;
    }

    GDALDatasetUniquePtr open(const std::string& file, bool update,
                              const GdalMessages& messages) const {
        ensureDriversRegistered();
        // Naming the one driver keeps GDAL from opening the file with another that also recognizes
        // it.
        const char* const drivers[] = {format().driver.c_str(), nullptr};
        CPLErrorReset();
        GDALDatasetUniquePtr dataset(
            GDALDataset::Open((format().openPrefix + file).c_str(),
                              GDAL_OF_VECTOR | (update ? GDAL_OF_UPDATE : GDAL_OF_READONLY),
                              drivers, nullptr, nullptr));
        if (!dataset) {
            if (format().connection)
                raiseGdal("GDAL's " + format().driver + " driver cannot open " +
                              DriverOutput::shown(file),
                          messages);
            raiseGdal("The file " + file + " is there, but GDAL's " + format().driver +
                          " driver cannot open it; choose another name",
                      messages);
        }
        // A failed open has raised by now, so callers use the result unchecked.
        return dataset;
    }

    DriverOutput output_;
};

}  // namespace

std::shared_ptr<const IOutputStore> newDriverOutputStore(const std::string& format,
                                                         const std::string& layer) {
    DriverOutput output;
    // driverFormat returns a reference into a static table, so the pointer stays valid in the
    // stores and workspaces that copy it.
    output.format = &driverFormat(format);
    output.layer = layer;
    return std::make_shared<DriverOutputStore>(std::move(output));
}

}  // namespace host::gdal
