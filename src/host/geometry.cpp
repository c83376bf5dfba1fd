/*
 * Holds the end points and planar lengths of two-point and many-vertex lines, and the NaN that
 * marks a missing Z. End points are copied both ways, so changing a point handed out or taken in
 * does not move the line. Asking an unset end raises an error, whereas the length of an incomplete
 * line is simply 0.
 */
#include "host/geometry.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace host {

double Point::noZ() {
    // A quiet NaN with a clear sign bit, whatever the compiler's own NaN looks like.
    return std::bit_cast<double>(std::uint64_t{0x7FF8000000000000});
}

// Tests NaN, the quiet bit and the sign, not the whole pattern: 0x7FF8000000000001 still counts as
// no Z, 0xFFF8000000000000 does not.
bool Point::isNoZ(double z) {
    const auto bits = std::bit_cast<std::uint64_t>(z);
    return std::isnan(z) && (bits & 0x0008000000000000ull) != 0 && !std::signbit(z);
}

Ref<IPoint> Polyline::FromPoint() const {
    if (!hasFrom_) raiseObjectNotSet("the line has no from point");
    return std::make_shared<Point>(from_);
}

Ref<IPoint> Polyline::ToPoint() const {
    if (!hasTo_) raiseObjectNotSet("the line has no to point");
    return std::make_shared<Point>(to_);
}

void Polyline::SetFromPoint(const Ref<IPoint>& p) {
    from_ = Point(p->X(), p->Y(), p->Z());
    hasFrom_ = true;
}

void Polyline::SetToPoint(const Ref<IPoint>& p) {
    to_ = Point(p->X(), p->Y(), p->Z());
    hasTo_ = true;
}

double Polyline::Length() const {
    if (!hasFrom_ || !hasTo_) return 0.0;
    const double dx = to_.X() - from_.X();
    const double dy = to_.Y() - from_.Y();
    return std::sqrt(dx * dx + dy * dy);
}

Ref<IPoint> PartedLine::FromPoint() const {
    if (parts_.vertices.empty()) raiseObjectNotSet("the line has no from point");
    const LineVertex& v = parts_.vertices.front();
    return std::make_shared<Point>(v.x, v.y, v.z);
}

Ref<IPoint> PartedLine::ToPoint() const {
    if (parts_.vertices.empty()) raiseObjectNotSet("the line has no to point");
    const LineVertex& v = parts_.vertices.back();
    return std::make_shared<Point>(v.x, v.y, v.z);
}

void PartedLine::SetFromPoint(const Ref<IPoint>& p) {
    // front() needs an element, so an empty line gets one first; otherwise the vertex is
    // overwritten in place and the indexes in partStarts stay valid.
    if (parts_.vertices.empty()) parts_.vertices.emplace_back();
    parts_.vertices.front() = {p->X(), p->Y(), p->Z()};
}

void PartedLine::SetToPoint(const Ref<IPoint>& p) {
    if (parts_.vertices.empty()) parts_.vertices.emplace_back();
    parts_.vertices.back() = {p->X(), p->Y(), p->Z()};
}

double PartedLine::Length() const {
    double length = 0;
    const auto& v = parts_.vertices;
    std::size_t next = 0;  // of partStarts
    // partStarts must ascend and hold no 0, as `next` moves on only when its entry equals i. With
    // vertices (0,0), (3,4), (10,10), (10,12) and partStarts {2}, i=1 adds 5, i=2 is skipped and
    // i=3 adds 2, giving 7.
    for (std::size_t i = 1; i < v.size(); ++i) {
        // No segment joins the last vertex of a part to the first of the next.
        if (next < parts_.partStarts.size() && parts_.partStarts[next] == i) {
            ++next;
            continue;
        }
        length += std::hypot(v[i].x - v[i - 1].x, v[i].y - v[i - 1].y);
    }
    return length;
}

}  // namespace host
