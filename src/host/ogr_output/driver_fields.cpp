/*
 * Chooses, for one field of the tool, the OGR type, subtype and name that the layer's attribute is
 * created with. driverField switches on the field's type and lets the format decide only how reals
 * go; defn builds the result without setting a width or precision.
 */
#include "host/ogr_output/driver_fields.h"

#include "host/field_schema.h"
#include "host/host_error.h"

namespace host::gdal {
namespace {

// A whole number of up to 20 digits (a 64-bit integer with its sign) is an integer.
constexpr int kMaxWholeNumberDigits = 20;

std::unique_ptr<OGRFieldDefn> defn(const IField& field, OGRFieldType type,
                                   OGRFieldSubType subType = OFSTNone) {
    auto out = std::make_unique<OGRFieldDefn>(field.Name().c_str(), type);
    out->SetSubType(subType);
    return out;
}

}  // namespace

std::unique_ptr<OGRFieldDefn> driverField(const IField& field, const DriverFormat& format) {
    // Singles and the doubles that are not whole numbers use this; whole-number doubles stay
    // integers in text formats too.
    const OGRFieldType real = format.realsAsText ? OFTString : OFTReal;
    switch (field.Type()) {
        case kFieldOID:
        case kFieldGeometry:
            return nullptr;
        case kFieldSmallInteger:
            return defn(field, OFTInteger, OFSTInt16);
        case kFieldInteger:
            return defn(field, OFTInteger,
                        field.Length() == kBooleanLength ? OFSTBoolean : OFSTNone);
        case kFieldSingle:
            return defn(field, real, format.realsAsText ? OFSTNone : OFSTFloat32);
        case kFieldDouble:
            // Precision 12 with scale 0 gives a 64-bit integer; precision 21, precision 0 or scale
            // 3 leaves a real.
            if (field.Precision() > 0 && field.Scale() == 0 &&
                field.Precision() <= kMaxWholeNumberDigits)
                return defn(field, OFTInteger64);
            return defn(field, real);
        case kFieldString:
            return defn(field, OFTString);
        case kFieldDate:
            return defn(field, field.Length() == kDateTimeLength ? OFTDateTime : OFTDate);
        case kFieldBlob:
            return defn(field, OFTBinary);
    }
    // Reached by a type value outside the cases above.
    raiseHost(err::kHostInvalidArgument, "The field " + field.Name() + " has the unknown type " +
                                             std::to_string(static_cast<int>(field.Type())));
}

}  // namespace host::gdal
