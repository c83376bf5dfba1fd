// The read floor of a benchmark case: GDAL reading a source alone, opened as the program's GDAL
// host opens it (the same open options per driver) and every feature read with every field and a
// point's coordinates fetched, on one thread, with nothing written. A run of the program cannot
// take less than this; the benchmark reports the program's time as a multiple of it.
//
// Usage: quorvane_read_floor SOURCE
// Prints "features N" and a checksum of the values read, so that nothing is skipped unseen.

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>
#include <gdal_priv.h>
#include <ogr_feature.h>
#include <ogrsf_frmts.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The options the host gives each driver when it opens a vector source for reading.
CPLStringList openOptions(const char* path) {
    CPLStringList options;
    GDALDriverH driver = GDALIdentifyDriverEx(path, GDAL_OF_VECTOR, nullptr, nullptr);
    const char* name = driver ? GDALGetDriverShortName(driver) : "";
    if (EQUAL(name, "CSV")) {
        options.SetNameValue("AUTODETECT_TYPE", "YES");
        options.SetNameValue("AUTODETECT_SIZE_LIMIT", "0");
    } else if (EQUAL(name, "ESRI Shapefile")) {
        options.SetNameValue("ADJUST_TYPE", "YES");
    }
    return options;
}

struct Tally {
    std::int64_t features = 0;
    std::int64_t nulls = 0;
    double sum = 0;  // every number and coordinate
    std::uint64_t textBytes = 0;
};

// Takes every field of the feature from its storage, as the host's value reader does, and the
// point's coordinates.
void take(const OGRFeature& feature, Tally& tally) {
    ++tally.features;
    if (const OGRGeometry* geometry = feature.GetGeometryRef()) {
        if (wkbFlatten(geometry->getGeometryType()) == wkbPoint && !geometry->IsEmpty()) {
            const OGRPoint* p = geometry->toPoint();
            tally.sum += p->getX() + p->getY() + (p->Is3D() ? p->getZ() : 0.0);
        }
    }
    const OGRFeatureDefn& defn = *feature.GetDefnRef();
    for (int i = 0; i < defn.GetFieldCount(); ++i) {
        if (!feature.IsFieldSetAndNotNull(i)) {
            ++tally.nulls;
            continue;
        }
        const OGRField& raw = *feature.GetRawFieldRef(i);
        switch (defn.GetFieldDefn(i)->GetType()) {
            case OFTInteger:
                tally.sum += raw.Integer;
                break;
            case OFTInteger64:
                tally.sum += static_cast<double>(raw.Integer64);
                break;
            case OFTReal:
                tally.sum += raw.Real;
                break;
            case OFTString:
                tally.textBytes += raw.String ? std::strlen(raw.String) : 0;
                break;
            default:
                tally.textBytes += std::strlen(feature.GetFieldAsString(i));
                break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvane_read_floor SOURCE\n");
        return 2;
    }
    const char* path = argv[1];
    GDALAllRegister();
    const CPLStringList options = openOptions(path);
    GDALDatasetUniquePtr ds;
    {
        CPLConfigOptionSetter wide("OGR_CSV_MAX_FIELD_COUNT", "100000", false);
        ds.reset(GDALDataset::Open(path, GDAL_OF_VECTOR | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR,
                                   nullptr, options.List(), nullptr));
    }
    if (!ds) {
        std::fprintf(stderr, "quorvane_read_floor: cannot open %s: %s\n", path,
                     CPLGetLastErrorMsg());
        return 1;
    }
    if (ds->GetLayerCount() < 1) {
        std::fprintf(stderr, "quorvane_read_floor: %s has no layer\n", path);
        return 1;
    }
    OGRLayer* layer = ds->GetLayer(0);
    Tally tally;
    CPLErrorReset();
    while (OGRFeatureUniquePtr feature{layer->GetNextFeature()}) take(*feature, tally);
    if (CPLGetLastErrorType() == CE_Failure) {
        std::fprintf(stderr, "quorvane_read_floor: reading %s failed: %s\n", path,
                     CPLGetLastErrorMsg());
        return 1;
    }
    std::printf("features %lld\nnulls %lld\nsum %.17g\ntext_bytes %llu\n",
                static_cast<long long>(tally.features), static_cast<long long>(tally.nulls),
                tally.sum, static_cast<unsigned long long>(tally.textBytes));
    return 0;
}
