/*
 * Carries coordinate systems between OGR objects and the host's name-and-WKT form, and writes the
 * ESRI text of a .prj. An absent, empty or inexpressible system becomes an UnknownCoordinateSystem
 * with empty WKT, which the way back turns into a null pointer, so "none" survives the round trip.
 */
#include "host/gdal/spatial_reference.h"

#include <cpl_conv.h>
#include <cpl_error.h>

#include "host/gdal/gdal_error.h"

namespace host::gdal {
namespace {

// Tries the formats in order and returns the first text that is not empty; an empty result means
// that neither worked.
std::string exportWkt(const OGRSpatialReference& srs) {
    // WKT1 as a .prj carries it; WKT2 for the few systems WKT1 cannot express.
    for (const char* format : {"FORMAT=WKT1", "FORMAT=WKT2_2019"}) {
        const char* const options[] = {format, nullptr};
        char* wkt = nullptr;
        CPLErrorHandlerPusher quiet(CPLQuietErrorHandler);
        const OGRErr rc = srs.exportToWkt(&wkt, options);
        std::string text = wkt ? wkt : "";
        // The text is copied by now, and freeing here covers a failed attempt too, before the next
        // one starts.
        CPLFree(wkt);
        if (rc == OGRERR_NONE && !text.empty()) return text;
    }
    return "";
}

}  // namespace

Ref<ISpatialReference> toHostSpatialReference(const OGRSpatialReference* srs) {
    GdalMessages quiet;
    if (!srs || srs->IsEmpty()) return std::make_shared<UnknownCoordinateSystem>();
    const std::string wkt = exportWkt(*srs);
    if (wkt.empty()) return std::make_shared<UnknownCoordinateSystem>();
    const char* name = srs->GetName();
    return std::make_shared<SpatialReference>(name ? name : "", wkt);
}

std::unique_ptr<OGRSpatialReference> toOgrSpatialReference(const Ref<ISpatialReference>& sr,
                                                           const std::string& context) {
    if (!sr) return nullptr;
    const std::string wkt = sr->Wkt();
    if (wkt.empty()) return nullptr;
    GdalMessages messages;
    auto srs = std::make_unique<OGRSpatialReference>();
    // Keeps x as longitude or easting, even where the system's authority puts latitude first, as
    // EPSG:4326 does.
    srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    CPLErrorReset();
    if (srs->importFromWkt(wkt.c_str()) != OGRERR_NONE) {
        raiseGdal("Reading the coordinate system \"" + sr->Name() + "\" failed (" + context + ")",
                  messages);
    }
    return srs;
}

std::string shapefilePrjText(const OGRSpatialReference* srs) {
    if (!srs) return "";
    GdalMessages messages;
    OGRSpatialReference clone(*srs);
    // Changing the strategy alters the object, hence the clone: the caller's system keeps its own
    // axis mapping.
    clone.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    char* wkt = nullptr;
    const char* const options[] = {"FORMAT=WKT1_ESRI", nullptr};
    std::string text;
    if (clone.exportToWkt(&wkt, options) == OGRERR_NONE && wkt) text = wkt;
    CPLFree(wkt);
    return text;
}

}  // namespace host::gdal
