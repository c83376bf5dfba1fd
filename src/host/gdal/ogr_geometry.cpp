#include "host/gdal/ogr_geometry.h"

namespace host::gdal {
namespace {

// A 2D vertex gets noZ() because OGR's getZ would answer 0, which looks like a real height.
Point hostPoint(const OGRSimpleCurve& curve, int i) {
    return Point(curve.getX(i), curve.getY(i), curve.Is3D() ? curve.getZ(i) : Point::noZ());
}

// With no vertices in either line the result is still a Polyline, but with no end points set, so
// callers get an empty line rather than nothing.
Ref<IGeometry> polyline(const OGRSimpleCurve* first, const OGRSimpleCurve* last) {
    auto line = std::make_shared<Polyline>();
    if (first && first->getNumPoints() > 0 && last && last->getNumPoints() > 0) {
        line->SetFromPoint(std::make_shared<Point>(hostPoint(*first, 0)));
        line->SetToPoint(std::make_shared<Point>(hostPoint(*last, last->getNumPoints() - 1)));
    }
    return line;
}

}  // namespace

// `partStarts` holds the starts of the parts after the first, in ascending order: 10 vertices with
// starts {4, 7} give the parts [0, 4), [4, 7) and [7, 10).
std::unique_ptr<OGRGeometry> partedGeometry(const LineParts& parts, bool z, bool multi) {
    const auto& v = parts.vertices;
    const auto part = [&](std::size_t begin, std::size_t end) {
        auto line = std::make_unique<OGRLineString>();
        line->setNumPoints(static_cast<int>(end - begin), FALSE);
        for (std::size_t i = begin; i < end; ++i) {
            const auto at = static_cast<int>(i - begin);
            if (z)
                line->setPoint(at, v[i].x, v[i].y, v[i].z);
            else
                line->setPoint(at, v[i].x, v[i].y);
        }
        return line;
    };
    if (!multi && parts.partStarts.empty()) return part(0, v.size());
    auto lines = std::make_unique<OGRMultiLineString>();
    std::size_t begin = 0;
    for (std::size_t k = 0; k <= parts.partStarts.size(); ++k) {
        // A start past the last vertex is cut to the vertex count; the part it leaves empty, like
        // one from a repeated start, is skipped.
        const std::size_t end = k < parts.partStarts.size()
                                    ? std::min<std::size_t>(parts.partStarts[k], v.size())
                                    : v.size();
        if (end > begin) lines->addGeometryDirectly(part(begin, end).release());
        begin = end;
    }
    // Adding 3D parts already gives the multi-line Z; this covers one that got no parts.
    if (z) lines->set3D(TRUE);
    return lines;
}

// Sizing the line first meets the two-point condition of setTwoPointLine, so its result needs no
// check.
void setLine(OGRLineString& line, const Polyline& polyline) {
    line.setNumPoints(2, FALSE);
    setTwoPointLine(line, polyline);
}

bool setTwoPointLine(OGRLineString& line, const Polyline& polyline) {
    if (line.getNumPoints() != 2) return false;
    // The line's own dimension decides, not the Polyline's. The setPoint without Z would leave a
    // 3D line the heights of its previous record.
    if (line.Is3D()) {
        line.setPoint(0, polyline.from().X(), polyline.from().Y(), polyline.from().Z());
        line.setPoint(1, polyline.to().X(), polyline.to().Y(), polyline.to().Z());
        return true;
    }
    line.setPoint(0, polyline.from().X(), polyline.from().Y());
    line.setPoint(1, polyline.to().X(), polyline.to().Y());
    return true;
}

GeometryKind hostGeometryType(OGRwkbGeometryType type) {
    // Flattening drops the Z and M flags, so a 3D line matches wkbLineString too.
    switch (wkbFlatten(type)) {
        case wkbPoint:
            return kGeometryPoint;
        case wkbMultiPoint:
            return kGeometryMultipoint;
        case wkbLineString:
        case wkbMultiLineString:
            return kGeometryPolyline;
        case wkbPolygon:
        case wkbMultiPolygon:
            return kGeometryPolygon;
        default:
            return kGeometryNull;
    }
}

Ref<IGeometry> toHostGeometry(const OGRGeometry* geometry) {
    if (!geometry) return nullptr;
    switch (wkbFlatten(geometry->getGeometryType())) {
        case wkbPoint: {
            const auto* p = geometry->toPoint();
            if (p->IsEmpty()) return nullptr;
            return std::make_shared<Point>(p->getX(), p->getY(),
                                           p->Is3D() ? p->getZ() : Point::noZ());
        }
        case wkbLineString: {
            const auto* line = geometry->toLineString();
            return polyline(line, line);
        }
        // The gaps between parts are lost: (0 0, 1 1) and (5 5, 9 9) become one line from 0 0 to 9
        // 9.
        case wkbMultiLineString: {
            const auto* lines = geometry->toMultiLineString();
            const int n = lines->getNumGeometries();
            if (n == 0) return polyline(nullptr, nullptr);
            return polyline(lines->getGeometryRef(0), lines->getGeometryRef(n - 1));
        }
        default:
            return std::make_shared<OtherGeometry>(hostGeometryType(geometry->getGeometryType()));
    }
}

std::unique_ptr<OGRGeometry> toOgrGeometry(const Ref<IGeometry>& geometry) {
    if (!geometry) return nullptr;
    if (auto point = std::dynamic_pointer_cast<IPoint>(geometry.shared())) {
        return std::make_unique<OGRPoint>(point->X(), point->Y());
    }
    // An empty Polyline becomes an empty line string, not a missing geometry.
    if (const auto* plain = dynamic_cast<const Polyline*>(geometry.shared().get());
        plain && (plain->isEmpty() || plain->isComplete())) {
        auto line = std::make_unique<OGRLineString>();
        if (plain->isComplete()) setLine(*line, *plain);
        return line;
    }
    // Comes before the curve branch, which would keep only the two ends.
    if (const auto* parted = dynamic_cast<const PartedLine*>(geometry.shared().get()))
        return partedGeometry(parted->parts(), false, false);
    if (auto curve = std::dynamic_pointer_cast<ICurve>(geometry.shared())) {
        auto line = std::make_unique<OGRLineString>();
        const Ref<IPoint> from = curve->FromPoint();
        const Ref<IPoint> to = curve->ToPoint();
        line->addPoint(from->X(), from->Y());
        line->addPoint(to->X(), to->Y());
        return line;
    }
    raiseTypeMismatch("the shapefile store takes points and lines only");
}

}  // namespace host::gdal
