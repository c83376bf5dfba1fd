/*
 * Creates shapefiles in a folder and returns feature classes over them. A request is first checked
 * against the files already there and turned into a geometry type, a spatial reference and
 * attribute fields; only then is a staging object made. Polylines go to the project's own writer
 * and other geometry to GDAL's driver, both writing at the staged path while messages speak of the
 * chosen one. To read a line output, readableClass replaces its class with a GDAL one: over the
 * real file once that is in place, over an empty in-memory layer before.
 */
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal_priv.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "host/gdal/class_core.h"
#include "host/gdal/gdal_error.h"
#include "host/gdal/ogr_classes.h"
#include "host/gdal/source_open.h"
#include "host/gdal/spatial_reference.h"
#include "host/notices.h"
#include "host/shapefile/shapefile_fields.h"
#include "host/shapefile/shapefile_lines.h"
#include "host/shapefile/shapefile_output_store.h"
#include "host/shapefile/shapefile_parts.h"
#include "host/shapefile/shapefile_writer.h"
#include "host/shapefile/staged_shapefile.h"
#include "host/table.h"
#include "host/workspace.h"

namespace fs = std::filesystem;

namespace host {
namespace gdal {
namespace {

constexpr const char* kDriver = "ESRI Shapefile";

// Being noreturn, it can end the default case of shapefileGeometry, which has no value to return
// there.
[[noreturn]] void invalidArgument(const std::string& what) {
    raiseHost(err::kHostInvalidArgument, what);
}

// Gives the flat type only; the caller adds Z. Polyline is the one kind that yields wkbLineString,
// and CreateFeatureClass relies on that to choose the writer.
OGRwkbGeometryType shapefileGeometry(GeometryKind type) {
    switch (type) {
        case kGeometryPoint:
            return wkbPoint;
        case kGeometryMultipoint:
            return wkbMultiPoint;
        case kGeometryPolyline:
            return wkbLineString;
        case kGeometryPolygon:
            return wkbPolygon;
        default:
            invalidArgument("A shapefile cannot hold geometry type " +
                            std::to_string(static_cast<int>(type)));
    }
}

// What a new shapefile is made of, kept to write an empty one of the same definition.
struct ShapefileDefinition {
    OGRwkbGeometryType geometry = wkbUnknown;
    std::unique_ptr<OGRSpatialReference> srs;
    std::vector<std::unique_ptr<OGRFieldDefn>> attributes;
};

// Makes a dataset with no layer yet. `where` serves only the error text, so it can name the chosen
// path while `shpPath` lies in the staging folder.
GDALDatasetUniquePtr createDataset(const std::string& shpPath, const std::string& where,
                                   const GdalMessages& messages) {
    ensureDriversRegistered();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(kDriver);
    if (!driver) raiseGdal(std::string("The ") + kDriver + " driver is missing");
    // Clears GDAL's last error, so that one left by an earlier call is not taken for a failure of
    // this one.
    CPLErrorReset();
    // No width, height or bands and an unknown pixel type are how GDAL is asked for a vector
    // dataset.
    GDALDatasetUniquePtr created(driver->Create(shpPath.c_str(), 0, 0, 0, GDT_Unknown, nullptr));
    if (!created) raiseGdal("Creating the shapefile failed (" + where + ")", messages);
    return created;
}

// The layer with its fields. GDAL names the layer after the file, which bears the chosen name.
OGRLayer* makeLayer(GDALDataset& dataset, const std::string& base,
                    const ShapefileDefinition& definition, const std::string& where,
                    const GdalMessages& messages) {
    CPLStringList options;
    // Has the driver store attribute text as UTF-8 instead of in its default encoding.
    options.SetNameValue("ENCODING", "UTF-8");
    // Our own limit stops a run before this one; GDAL's backs it up.
    options.SetNameValue("2GB_LIMIT", "YES");
    CPLErrorReset();
    OGRLayer* layer = dataset.CreateLayer(base.c_str(), definition.srs.get(), definition.geometry,
                                          options.List());
    if (!layer) raiseGdal("Creating the shapefile failed (" + where + ")", messages);
    for (const auto& defn : definition.attributes) {
        CPLErrorReset();
        // TRUE lets the driver adjust a field it cannot hold exactly instead of refusing it. What
        // was really made must therefore be read back from the layer, not from the definition.
        if (layer->CreateField(defn.get(), TRUE) != OGRERR_NONE) {
            raiseGdal(std::string("Creating field ") + defn->GetNameRef() + " failed (" + where +
                          ", layer " + base + ")",
                      messages);
        }
    }
    // The dataset owns the layer: the pointer is good only while the dataset stays open.
    return layer;
}

// The .dbf's header: 32 bytes, 32 per field and a terminator; a record: the deletion flag and
// the fields' widths. A table of no fields gets one, "FID" of 11 digits, from GDAL.
constexpr int kGdalFidWidth = 11;

// Three fields give 32 + 96 + 1 = 129 bytes. A layer without fields is counted as having one, for
// the "FID" column, which gives 65.
std::int64_t dbfHeaderLength(OGRLayer& layer) {
    const int fields = std::max(layer.GetLayerDefn()->GetFieldCount(), 1);
    return 32 + 32 * static_cast<std::int64_t>(fields) + 1;
}

// Fields 10 and 24 wide give 1 + 34 = 35 bytes; no fields give 1 + 11 = 12. The widths come from
// the layer, so they are those the driver settled on.
std::int64_t dbfRecordLength(OGRLayer& layer) {
    const OGRFeatureDefn* defn = layer.GetLayerDefn();
    std::int64_t length = 1 + (defn->GetFieldCount() == 0 ? kGdalFidWidth : 0);
    for (int i = 0; i < defn->GetFieldCount(); ++i) length += defn->GetFieldDefn(i)->GetWidth();
    return length;
}

// Holds nothing but the folder's path: no file stays open here, and each class created has a
// staging object of its own.
class ShapefileWorkspace final : public IWorkspace, public IFeatureWorkspace {
public:
    explicit ShapefileWorkspace(std::string folder) : folder_(std::move(folder)) {}

    std::string PathName() const override { return folder_; }

    // The unnamed arguments (both UIDs, the feature type and the last string) have no effect.
    // Name, existing files and definition are checked in that order, and the staging object comes
    // after them.
    Ref<IFeatureClass> CreateFeatureClass(const std::string& name, const Ref<IFields>& fields,
                                          const Ref<UID>&, const Ref<UID>&, FeatureType,
                                          const std::string& shapeFieldName,
                                          const std::string&) override {
        // "roads" and "roads.shp" both give the base "roads", so the extension added below is
        // never doubled.
        const std::string base = shapefileBase(name);
        // A slash would lead out of the workspace folder, and a NUL would cut the path short in
        // calls that take C strings.
        if (base.empty() || base.find('/') != std::string::npos ||
            base.find('\0') != std::string::npos) {
            invalidArgument("\"" + name + "\" is no shapefile name for folder " + folder_);
        }
        const std::string path = (fs::path(folder_) / (base + ".shp")).string();
        // The store writes only files it creates: any file of that shapefile already there (a
        // stale .prj or .cpg, a symbolic link, a folder) would be taken in or written through.
        const std::vector<std::string> existing = existingShapefileParts(path);
        if (!existing.empty()) {
            std::string list;
            for (const auto& f : existing) list += (list.empty() ? "" : ", ") + f;
            throw HostError(
                err::kHostFileExists, "Quorvane.Host",
                "The shapefile " + base + " already exists in " + folder_ + " (" + list + ")");
        }
        // Names the final path even though GDAL is given the staged one, so errors show the name
        // the user chose.
        const std::string where = std::string("driver ") + kDriver + ", dataset " + path;

        const GdalMessages messages;
        // Everything the definitions can get wrong fails before a file is made.
        if (!fields) raiseObjectNotSet("field list");
        Ref<IField> shape = geometryField(*fields, shapeFieldName);
        if (!shape) invalidArgument("The field list for " + path + " has no geometry field");
        Ref<IGeometryDef> def = shape->GeometryDef();
        if (!def) invalidArgument("The geometry field " + shape->Name() + " has no definition");
        // Shared because the empty writer set below keeps using it after this function returns,
        // and its unique_ptr members rule out a copy.
        auto definition = std::make_shared<ShapefileDefinition>();
        definition->geometry = shapefileGeometry(def->GeometryType());
        // Turns wkbPoint into wkbPoint25D, for example; the type must be flattened before it is
        // compared with a flat one.
        if (def->HasZ()) definition->geometry = wkbSetZ(definition->geometry);
        definition->srs = toOgrSpatialReference(def->SpatialReference(), where);
        definition->attributes = shapefileFields(*fields, where);

        // The files are written in a private folder beside the chosen name and move into place
        // when they are complete; a failure to make them leaves nothing there.
        std::shared_ptr<StagedShapefile> staged;
        try {
            staged = std::make_shared<StagedShapefile>(folder_, base);
            // Flattened, a line type matches with or without Z. Staging and line creation share
            // this try block, so a failure in either gets the added text.
            if (wkbFlatten(definition->geometry) == wkbLineString) {
                return createLines(staged, *definition, base, path, where, messages);
            }
        } catch (const HostError& e) {
            // Number and source are passed on unchanged, so a caller that tells errors apart by
            // number still can; only the description grows.
            throw HostError(e.number(), e.source(),
                            e.description() + "; nothing is put in place at " + path);
        }
        auto dataset = std::make_shared<SharedDataset>(
            createDataset(staged->writtenPath(), where, messages), staged);
        OGRLayer* layer = makeLayer(dataset->dataset(), base, *definition, where, messages);
        // Must follow makeLayer: both lengths are computed from the fields the layer has by then.
        staged->setDbfLayout(dbfHeaderLength(*layer), dbfRecordLength(*layer));
        // Captures by value, as it may run once the locals here are gone. It repeats the same two
        // creation steps at whatever path it is given, so the empty file has the same fields,
        // geometry and reference.
        staged->setEmptyWriter([definition, base, where](const std::string& shpPath) {
            const GdalMessages messages;
            GDALDatasetUniquePtr empty = createDataset(shpPath, where, messages);
            makeLayer(*empty, base, *definition, where, messages);
            CPLErrorReset();
            empty.reset();  // closing writes the .dbf's header
            // Resetting the pointer returns no status, so a failure to write while closing can be
            // seen only in the collected messages.
            if (messages.failed())
                raiseGdal("Writing the empty shapefile failed (" + where + ")", messages);
        });
        // Creation succeeded, so what GDAL said on the way is passed on as notices, not raised.
        for (const GdalMessage& m : messages.messages()) notice("creating " + path + ": " + m.text);
        auto core =
            std::make_shared<ClassCore>(dataset, *layer, ClassKind::FeatureClass, path, true);
        return std::make_shared<OgrFeatureClass>(core);
    }

private:
    // Lines, the output the tool writes, go through our own writer, with the fields the driver
    // would make. The class reads as empty.
    static Ref<IFeatureClass> createLines(const std::shared_ptr<StagedShapefile>& staged,
                                          const ShapefileDefinition& definition,
                                          const std::string& base, const std::string& path,
                                          const std::string& where, const GdalMessages& messages) {
        std::vector<std::string> said;
        // Runs before the messages are read below, so that anything GDAL says while the fields or
        // the .prj text are made is reported too.
        std::vector<ShapefileField> fields = driverFields(definition.attributes, where, base, said);
        const std::string prj = shapefilePrjText(definition.srs.get());
        for (const GdalMessage& m : messages.messages()) said.push_back(m.text);
        for (const std::string& text : said) notice("creating " + path + ": " + text);
        // The writer needs only the .dbf side of each field. The full list, with its 64-bit flag,
        // goes to the LineOutput, so this copy must be taken before `fields` is moved.
        std::vector<DbfField> dbf;
        for (const ShapefileField& f : fields) dbf.push_back(f.dbf);
        const bool z = OGR_GT_HasZ(definition.geometry);
        // The first base is where the files are made, the second the one its errors show. The
        // constructor creates the .shp, .shx, .dbf and .cpg at once, and a .prj if `prj` is not
        // empty, so it can fail here.
        staged->setWriter(std::make_unique<ShapefileWriter>(
            shapefileBase(staged->writtenPath()), shapefileBase(path),
            z ? ShapefileWriter::ShapeType::PolyLineZ : ShapefileWriter::ShapeType::PolyLine, dbf,
            prj));
        return newLineClass(std::make_shared<LineOutput>(
            staged, std::move(fields), z, toHostSpatialReference(definition.srs.get()), base));
    }

    // Kept as the factory passed it, neither made absolute nor normalised; paths and messages are
    // built from it.
    std::string folder_;
};

class ShapefileWorkspaceFactory final : public IWorkspaceFactory {
public:
    Ref<IWorkspace> OpenFromFile(const std::string& path, std::int32_t) override {
        // A file in the root directory has an empty folder text, as a drive's root does.
        const std::string folder = path.empty() ? "/" : path;
        std::error_code ec;
        // The error_code form does not throw: a path that cannot be examined is refused just like
        // one that is no folder.
        if (!fs::is_directory(folder, ec)) {
            raiseHost(err::kHostFailure,
                      "No shapefile workspace at " + folder + ": the folder does not exist");
        }
        return std::make_shared<ShapefileWorkspace>(folder);
    }
};

// A line output whose files are not in place yet holds no record a reader could find: it reads
// as an empty layer of its fields, in memory.
std::shared_ptr<SharedDataset> emptyLines(const LineOutput& output) {
    const GdalMessages messages;
    ensureDriversRegistered();
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("Memory");
    if (!driver) raiseGdal("The Memory driver is missing");
    GDALDatasetUniquePtr dataset(driver->Create("", 0, 0, 0, GDT_Unknown, nullptr));
    // A dataset that could not be made gives a null layer too, so the one check below covers both
    // failures. The layer gets no spatial reference.
    OGRLayer* layer = dataset ? dataset->CreateLayer(output.name().c_str(), nullptr,
                                                     output.z() ? wkbLineString25D : wkbLineString)
                              : nullptr;
    if (!layer) raiseGdal("Making the empty layer of " + output.path() + " failed", messages);
    for (const ShapefileField& f : output.fields()) {
        // Indexed by the number of the field's kind, so the order here must follow that enum: kind
        // 1 gives OFTReal. A kind added there needs an entry here.
        static const OGRFieldType kTypes[] = {OFTInteger, OFTReal, OFTString, OFTDate};
        OGRFieldType type = kTypes[static_cast<int>(f.dbf.kind)];
        // The kind alone does not tell 32-bit from 64-bit integers; the flag does, and it
        // overrides the table.
        if (f.int64) type = OFTInteger64;
        OGRFieldDefn defn(f.dbf.name.c_str(), type);
        if (f.dbf.float32) defn.SetSubType(OFSTFloat32);
        defn.SetWidth(f.dbf.width);
        defn.SetPrecision(f.dbf.decimals);
        if (layer->CreateField(&defn) != OGRERR_NONE)
            raiseGdal("Making the empty layer of " + output.path() + " failed", messages);
    }
    return std::make_shared<SharedDataset>(std::move(dataset));
}

}  // namespace

// A class that is not a line output comes back as it is. For a line output the choice is made
// once, at this call: a class obtained before the files are in place stays empty after they move,
// so ask again to read the records.
Ref<IFeatureClass> readableClass(const Ref<IFeatureClass>& featureClass) {
    const std::shared_ptr<LineOutput> output = lineOutputOf(featureClass);
    if (!output) return featureClass;
    const std::string& path = output->path();
    std::shared_ptr<SharedDataset> dataset;
    if (output->staged().inPlace()) {
        OpenedDataset opened = openVector(path);
        // The reason is added only if there is one, so the message does not end in a bare colon.
        if (!opened.dataset) {
            raiseHost(err::kHostFailure, "The new shapefile " + path + " cannot be opened" +
                                             (opened.failure.empty() ? "" : ": " + opened.failure));
        }
        dataset = opened.dataset;
    } else {
        dataset = emptyLines(*output);
    }
    OGRLayer* layer = pickLayer(*dataset, "");
    if (!layer) raiseHost(err::kHostFailure, "The new shapefile " + path + " holds no layer");
    // The class is given the dataset along with the layer, since the layer belongs to it.
    return std::make_shared<OgrFeatureClass>(
        std::make_shared<ClassCore>(dataset, *layer, ClassKind::FeatureClass, path, false));
}

Ref<IWorkspaceFactory> newShapefileWorkspaceFactory() {
    return std::make_shared<ShapefileWorkspaceFactory>();
}

}  // namespace gdal
}  // namespace host
