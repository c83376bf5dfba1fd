#include "host/geometry.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace host {

double Point::noZ() {
    // A quiet NaN with a clear sign bit, whatever the compiler's own NaN looks like.
    return std::bit_cast<double>(std::uint64_t{0x7FF8000000000000});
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

}  // namespace host
