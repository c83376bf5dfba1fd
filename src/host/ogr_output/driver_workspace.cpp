/*
 * Creates the layer that a run's lines are written into, through a GDAL vector driver. The factory
 * opens a folder, or takes a connection string in its place, and CreateFeatureClass then works in
 * a fixed order: check names and definitions, build the attributes, set the thread's options, open
 * or create the dataset, add the layer and its fields, and hand the dataset to the returned class.
 * Undo guards the stretch between making the dataset and that handover. DriverOutput's functions
 * turn a chosen path into file and layer names, and the output store calls the same ones to find
 * the layer again.
 */
#include "host/ogr_output/driver_workspace.h"

#include <cpl_error.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>

#include <filesystem>
#include <system_error>

#include "host/connection_text.h"
#include "host/feature_workspace.h"
#include "host/gdal/class_core.h"
#include "host/gdal/gdal_error.h"
#include "host/gdal/ogr_classes.h"
#include "host/gdal/spatial_reference.h"
#include "host/host_error.h"
#include "host/notices.h"
#include "host/ogr_output/driver_fields.h"
#include "host/run_options.h"
#include "host/table.h"

namespace fs = std::filesystem;

namespace host::gdal {
namespace {

[[noreturn]] void invalidArgument(const std::string& what) {
    raiseHost(err::kHostInvalidArgument, what);
}

bool isWgs84(const OGRSpatialReference& srs) {
    OGRSpatialReference wgs84;
    wgs84.SetWellKnownGeogCS("WGS84");
    // The axis mapping says only in which order coordinates are handed over, so a WGS 84 object
    // set to longitude first is still the same system.
    const char* const criteria[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", nullptr};
    return srs.IsSame(&wgs84, criteria);
}

GDALDriver& driverOf(const DriverFormat& format) {
    ensureDriversRegistered();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(format.driver.c_str());
    if (!driver) raiseGdal("The " + format.driver + " driver is missing");
    return *driver;
}

// What a creation made, undone when it fails before the class is handed out: the file it
// created, or in an existing file the layer it added; nothing else is touched.
class Undo {
public:
    Undo(std::string file, bool newFile) : file_(std::move(file)), newFile_(newFile) {}
    ~Undo() {
        if (done_) return;
        const GdalMessages quiet;
        // The layer goes while the dataset is open, the dataset closes next, and a new file is
        // removed last, when this object no longer holds it open.
        if (dataset_ && layer_ >= 0) dataset_->DeleteLayer(layer_);
        dataset_.reset();
        if (newFile_) VSIUnlink(file_.c_str());
    }
    void watch(GDALDatasetUniquePtr dataset) { dataset_ = std::move(dataset); }
    void setLayer(int layer) { layer_ = layer; }
    GDALDatasetUniquePtr release() {
        done_ = true;
        return std::move(dataset_);
    }
    GDALDataset& dataset() { return *dataset_; }

private:
    std::string file_;
    bool newFile_;
    GDALDatasetUniquePtr dataset_;
    // -1 while there is no layer to take back; for a new file it stays so, as the whole file goes.
    int layer_ = -1;
    bool done_ = false;
};

class DriverWorkspace final : public IWorkspace, public IFeatureWorkspace {
public:
    DriverWorkspace(std::string folder, DriverOutput output)
        : folder_(std::move(folder)), output_(std::move(output)) {}

    std::string PathName() const override { return folder_; }

    Ref<IFeatureClass> CreateFeatureClass(const std::string& name, const Ref<IFields>& fields,
                                          const Ref<UID>&, const Ref<UID>&, FeatureType,
                                          const std::string& shapeFieldName,
                                          const std::string&) override {
        const DriverFormat& format = *output_.format;
        // A slash would lead out of the folder, and a null character would cut the name short
        // where it is passed on as a C string.
        if (name.empty() || name.find('/') != std::string::npos ||
            name.find('\0') != std::string::npos) {
            invalidArgument("\"" + name + "\" is no " + format.kind + " name for folder " +
                            folder_);
        }
        // A database's connection string is the "folder" of the chosen "CONNECTION/LAYER".
        const std::string path =
            format.connection ? folder_ : output_.file((fs::path(folder_) / name).string());
        // A database's table is named by `name` itself; a file's layer by the layer name chosen
        // for the run, or else by the file: "roads.gpkg" gives "roads".
        const std::string layerName = format.connection ? name : output_.layerName(path);
        const std::string shown = DriverOutput::shown(path);
        const std::string where = "driver " + format.driver + ", dataset " + shown;

        // Everything the definitions can get wrong fails before anything is made.
        if (!fields) raiseObjectNotSet("field list");
        Ref<IField> shape = geometryField(*fields, shapeFieldName);
        if (!shape) invalidArgument("The field list for " + path + " has no geometry field");
        Ref<IGeometryDef> def = shape->GeometryDef();
        if (!def) invalidArgument("The geometry field " + shape->Name() + " has no definition");
        if (def->GeometryType() != kGeometryPolyline)
            invalidArgument("The " + format.kind + " store writes lines only (" + where + ")");
        // Lines cut at the antimeridian come in parts: every line of the layer is a multi-line.
        const auto& lines = runOptions().lines;
        const OGRwkbGeometryType line =
            lines && lines->MayPart() ? wkbMultiLineString : wkbLineString;
        // Heights make it the 3D kind: a multi-line with Z becomes wkbMultiLineString25D.
        const OGRwkbGeometryType geometry = def->HasZ() ? OGR_GT_SetZ(line) : line;
        const auto srs = toOgrSpatialReference(def->SpatialReference(), where);
        // Without a coordinate system there is nothing to compare, so the check passes and
        // CreateLayer gets a null pointer.
        if (format.wgs84Only && srs && !isWgs84(*srs)) {
            invalidArgument("A " + format.kind +
                            " holds WGS 84 longitudes and latitudes only, and GDAL would "
                            "transform the lines into them; the output's coordinate system is " +
                            std::string(srs->GetName() ? srs->GetName() : "another") + " (" +
                            where + ")");
        }
        std::vector<std::unique_ptr<OGRFieldDefn>> attributes;
        std::string columnTypes;  // of the reals a database keeps as numbers from their text
        for (std::int32_t i = 0; i < fields->FieldCount(); ++i) {
            const Ref<IField> field = fields->Field(i);
            auto defn = driverField(*field, format);
            if (!defn) continue;
            // A text attribute from a field that is no text can only be a real under realsAsText.
            // For PostgreSQL a double LEN and a single W give "LEN=float8,W=float4"; the CSV
            // format names no column types, so its list stays empty.
            const bool textReal = defn->GetType() == OFTString && field->Type() != kFieldString;
            const std::string type = !textReal                       ? ""
                                     : field->Type() == kFieldSingle ? format.singleColumnType
                                                                     : format.doubleColumnType;
            if (!type.empty()) {
                if (field->Name().find_first_of(",=") != std::string::npos)
                    invalidArgument("The field name " + field->Name() +
                                    " holds a comma or \"=\", which GDAL's list of column types "
                                    "cannot name (" +
                                    where + ")");
                columnTypes += (columnTypes.empty() ? "" : ",") + field->Name() + "=" + type;
            }
            attributes.push_back(std::move(defn));
        }

        // These are set before the dataset is opened or created, so that options read at that
        // moment count, and they stay set on this thread for the writing that follows.
        // "OGR_SQLITE_CACHE=32" splits at the first "=" into name and value.
        for (const std::string& option : format.threadOptions) {
            const auto equals = option.find('=');
            CPLSetThreadLocalConfigOption(option.substr(0, equals).c_str(),
                                          option.substr(equals + 1).c_str());
        }
        const GdalMessages messages;
        std::error_code ec;
        // A database is taken as existing, so it is opened and never created here.
        const bool existing = format.connection || fs::exists(fs::symlink_status(path, ec));
        if (existing && !format.layered) {
            throw HostError(err::kHostFileExists, "Quorvane.Host",
                            "The " + format.kind + " " + shown + " already exists");
        }
        GDALDriver& driver = driverOf(format);
        CPLErrorReset();
        GDALDatasetUniquePtr dataset;
        if (existing) {
            const char* const drivers[] = {format.driver.c_str(), nullptr};
            // No openPrefix is put before the path: only layered formats get here, and none of
            // those in the table has one.
            dataset.reset(GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, drivers,
                                            nullptr, nullptr));
            if (!dataset)
                raiseGdal("Opening the " + format.kind + " to add a layer failed (" + where + ")",
                          messages);
            // This fails before Undo exists, so the layer already there is not touched.
            if (dataset->GetLayerByName(layerName.c_str())) {
                throw HostError(
                    err::kHostFileExists, "Quorvane.Host",
                    "The " + format.kind + " " + shown + " already holds a layer " + layerName);
            }
        } else {
            // No size, no bands and no pixel type: GDAL's way to ask for a dataset of vectors
            // only.
            dataset.reset(driver.Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
            if (!dataset)
                raiseGdal("Creating the " + format.kind + " failed (" + where + ")", messages);
        }
        Undo undo(path, !existing);
        undo.watch(std::move(dataset));
        CPLStringList options;
        for (const std::string& option : format.layerOptions) options.AddString(option.c_str());
        if (!columnTypes.empty()) options.SetNameValue("COLUMN_TYPES", columnTypes.c_str());
        CPLErrorReset();
        OGRLayer* layer =
            undo.dataset().CreateLayer(layerName.c_str(), srs.get(), geometry, options.List());
        // A driver may return a layer and still have reported an error, so both are checked.
        if (!layer || messages.failed())
            raiseGdal("Creating the layer " + layerName + " failed (" + where + ")", messages);
        // In an existing file, the layer is what a failure from here removes.
        for (int i = 0; existing && i < undo.dataset().GetLayerCount(); ++i) {
            // DeleteLayer wants a position, which is found by comparing pointers.
            if (undo.dataset().GetLayer(i) == layer) undo.setLayer(i);
        }
        for (const auto& defn : attributes) {
            CPLErrorReset();
            // Exactly as asked, or a failure: a driver that would take another type says so.
            if (layer->CreateField(defn.get(), FALSE) != OGRERR_NONE || messages.failed()) {
                raiseGdal(std::string("Creating field ") + defn->GetNameRef() + " failed (" +
                              where + ", layer " + layerName + ")",
                          messages);
            }
        }
        // Messages left at this point did not stop the creation, so they go to the user as
        // notices.
        for (const GdalMessage& m : messages.messages())
            notice("creating " + shown + ": " + m.text);
        // Past release() Undo removes nothing, so creating the layer and its fields has to be
        // finished before it.
        auto shared = std::make_shared<SharedDataset>(undo.release());
        // The values go by position; the last two are both flags, so swapping them would still
        // compile.
        shared->setWriteRules(
            {format.transactionRecords, format.coordinateDecimals, format.nanStoredAsNull,
             format.packedSpatialIndex});
        // The source names the layer where the file holds others, as a map's source does.
        const std::string source = format.layered ? path + "|layername=" + layerName : path;
        auto core =
            std::make_shared<ClassCore>(shared, *layer, ClassKind::FeatureClass, source, true);
        return std::make_shared<OgrFeatureClass>(core);
    }

private:
    std::string folder_;
    DriverOutput output_;
};

class DriverWorkspaceFactory final : public IWorkspaceFactory {
public:
    explicit DriverWorkspaceFactory(DriverOutput output) : output_(std::move(output)) {}

    Ref<IWorkspace> OpenFromFile(const std::string& path, std::int32_t) override {
        const std::string folder = path.empty() ? "/" : path;
        std::error_code ec;
        // A connection string is no folder and is not tried here; a bad one shows when
        // CreateFeatureClass opens it.
        if (!output_.format->connection && !fs::is_directory(folder, ec)) {
            raiseHost(err::kHostFailure, "No " + output_.format->kind + " workspace at " + folder +
                                             ": the folder does not exist");
        }
        return std::make_shared<DriverWorkspace>(folder, output_);
    }

private:
    DriverOutput output_;
};

}  // namespace

std::string DriverOutput::file(const std::string& chosenPath) const {
    // Cuts at the last slash: "PG:dbname=d/roads" gives "PG:dbname=d"; without a slash the whole
    // text is kept.
    if (format->connection) return chosenPath.substr(0, chosenPath.rfind('/'));
    const std::string extension = fs::path(chosenPath).extension().string();
    // For a GeoPackage, "a.GPKG" stays as it is, "a" becomes "a.gpkg" and "roads.v2" becomes
    // "roads.v2.gpkg".
    for (const std::string& e : format->extensions) {
        if (equalsIgnoringCase(e, extension)) return chosenPath;
    }
    // front() needs at least one extension; the table's one format without any is a connection,
    // which has returned above.
    return chosenPath + format->extensions.front();
}

std::string DriverOutput::layerName(const std::string& file) const {
    return layer.empty() ? fs::path(file).stem().string() : layer;
}

std::string DriverOutput::shown(const std::string& file) { return withoutPassword(file); }

Ref<IWorkspaceFactory> newDriverWorkspaceFactory(const DriverOutput& output) {
    return std::make_shared<DriverWorkspaceFactory>(output);
}

}  // namespace host::gdal
