#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/ref.h"

namespace host {

class SpatialReference;

enum GeometryKind : int {
    kGeometryNull = 0,
    kGeometryPoint = 1,
    kGeometryMultipoint = 2,
    kGeometryPolyline = 3,
    kGeometryPolygon = 4,
    kGeometryMultiPatch = 9,
};

class IGeometry {
public:
    virtual ~IGeometry() = default;
    virtual GeometryKind GeometryType() const = 0;
};

class IPoint : public virtual IGeometry {
public:
    virtual double X() const = 0;
    virtual double Y() const = 0;
    virtual double Z() const = 0;
    virtual void SetX(double) = 0;
    virtual void SetY(double) = 0;
    virtual void SetZ(double) = 0;
};

class ICurve : public virtual IGeometry {
public:
    // The end points, as new points with the coordinates last set (Z included); 91 when unset.
    virtual Ref<IPoint> FromPoint() const = 0;
    virtual Ref<IPoint> ToPoint() const = 0;
    // Setting an end point copies the point's coordinates.
    virtual void SetFromPoint(const Ref<IPoint>& p) = 0;
    virtual void SetToPoint(const Ref<IPoint>& p) = 0;
    // Planar length; Z plays no part.
    virtual double Length() const = 0;
};

class IPolyline : public virtual ICurve {};

// Plain storage of three doubles. A point without Z reports Z as a quiet NaN with a clear sign bit.
class Point final : public IPoint {
public:
    Point() = default;
    Point(double x, double y, double z) : x_(x), y_(y), z_(z) {}
    GeometryKind GeometryType() const override { return kGeometryPoint; }
    double X() const override { return x_; }
    double Y() const override { return y_; }
    double Z() const override { return z_; }
    void SetX(double v) override { x_ = v; }
    void SetY(double v) override { y_ = v; }
    void SetZ(double v) override { z_ = v; }

    static double noZ();  // the Z of a point that has none
    // Whether `z` is that value: only it stands for "no Z" (a quiet NaN with a clear sign bit).
    static bool isNoZ(double z);

private:
    double x_ = 0, y_ = 0, z_ = noZ();
};

// A two-point line; it starts empty.
class Polyline final : public IPolyline {
public:
    Polyline() = default;
    Polyline(const Point& from, const Point& to)
        : from_(from), to_(to), hasFrom_(true), hasTo_(true) {}
    GeometryKind GeometryType() const override { return kGeometryPolyline; }
    Ref<IPoint> FromPoint() const override;
    Ref<IPoint> ToPoint() const override;
    void SetFromPoint(const Ref<IPoint>& p) override;
    void SetToPoint(const Ref<IPoint>& p) override;
    double Length() const override;

    bool isEmpty() const { return !hasFrom_ && !hasTo_; }
    // Both end points set: from() and to() hold them, without the copies FromPoint() makes.
    bool isComplete() const { return hasFrom_ && hasTo_; }
    const Point& from() const { return from_; }
    const Point& to() const { return to_; }

private:
    Point from_, to_;
    bool hasFrom_ = false, hasTo_ = false;
};

struct LineVertex {
    double x = 0, y = 0, z = 0;
};

// A line of many vertices in one or more parts: the vertices in order, and the index of the first
// vertex of each part after the first (none: one part of them all).
struct LineParts {
    std::vector<LineVertex> vertices;
    std::vector<std::uint32_t> partStarts;

    void clear() {
        vertices.clear();
        partStarts.clear();
    }
};

// A polyline of many vertices, in parts, as a line drawn on the earth is: its ends are its first
// and last vertex.
class PartedLine final : public IPolyline {
public:
    GeometryKind GeometryType() const override { return kGeometryPolyline; }
    // 91 when the line has no vertex.
    Ref<IPoint> FromPoint() const override;
    Ref<IPoint> ToPoint() const override;
    // Move the first or last vertex; a line of no vertex takes its first.
    void SetFromPoint(const Ref<IPoint>& p) override;
    void SetToPoint(const Ref<IPoint>& p) override;
    // The planar length of its parts, Z playing no part.
    double Length() const override;

    LineParts& parts() { return parts_; }
    const LineParts& parts() const { return parts_; }

private:
    LineParts parts_;
};

// A shape the tool never takes apart (a polygon, a multipoint): it tells its type and nothing
// else.
class OtherGeometry final : public IGeometry {
public:
    explicit OtherGeometry(GeometryKind type) : type_(type) {}
    GeometryKind GeometryType() const override { return type_; }

private:
    GeometryKind type_;
};

// A spatial reference as the host knows it: a coordinate system in WKT, or none at all.
class ISpatialReference {
public:
    virtual ~ISpatialReference() = default;
    virtual std::string Name() const = 0;
    // The coordinate system as WKT; empty for an unknown coordinate system.
    virtual std::string Wkt() const = 0;
};

class SpatialReference : public ISpatialReference {
public:
    SpatialReference(std::string name, std::string wkt)
        : name_(std::move(name)), wkt_(std::move(wkt)) {}
    std::string Name() const override { return name_; }
    std::string Wkt() const override { return wkt_; }

private:
    std::string name_, wkt_;
};

// A spatial reference that carries no coordinate system.
class UnknownCoordinateSystem final : public SpatialReference {
public:
    UnknownCoordinateSystem() : SpatialReference("Unknown", "") {}
};

}  // namespace host
