#include "host/gdal/shapefile_fields.h"

#include <algorithm>

#include "host/host_error.h"

namespace host::gdal {
namespace {

// Widths for definitions that leave them at 0: small integer 5 and integer 9 digits (a wider
// integer reads back as 64-bit), single 13 with 6 decimals, double 24 with 15 (GDAL's own
// default), text 50 characters; dBASE holds at most 254.
constexpr int kSmallIntegerWidth = 5;
constexpr int kIntegerWidth = 9;
constexpr int kSingleWidth = 13, kSingleDecimals = 6;
constexpr int kDoubleWidth = 24, kDoubleDecimals = 15;
constexpr int kTextWidth = 50, kMaxTextWidth = 254;

std::unique_ptr<OGRFieldDefn> number(const IField& field, OGRFieldType type, int width,
                                     int decimals) {
    auto defn = std::make_unique<OGRFieldDefn>(field.Name().c_str(), type);
    const bool sized = field.Precision() > 0;
    defn->SetWidth(sized ? field.Precision() : width);
    if (type == OFTReal) defn->SetPrecision(sized || field.Scale() > 0 ? field.Scale() : decimals);
    return defn;
}

}  // namespace

std::unique_ptr<OGRFieldDefn> shapefileField(const IField& field) {
    switch (field.Type()) {
        case kFieldOID:
        case kFieldGeometry:
            return nullptr;
        case kFieldSmallInteger:
            return number(field, OFTInteger, kSmallIntegerWidth, 0);
        case kFieldInteger:
            return number(field, OFTInteger, kIntegerWidth, 0);
        case kFieldSingle:
            return number(field, OFTReal, kSingleWidth, kSingleDecimals);
        case kFieldDouble:
            return number(field, OFTReal, kDoubleWidth, kDoubleDecimals);
        case kFieldString: {
            auto defn = std::make_unique<OGRFieldDefn>(field.Name().c_str(), OFTString);
            const int length = field.Length() > 0 ? field.Length() : kTextWidth;
            defn->SetWidth(std::min(length, kMaxTextWidth));
            return defn;
        }
        case kFieldDate:
            return std::make_unique<OGRFieldDefn>(field.Name().c_str(), OFTDate);
        case kFieldBlob:
            // The driver refuses it with its own message.
            return std::make_unique<OGRFieldDefn>(field.Name().c_str(), OFTBinary);
    }
    throw HostError(err::kInvalidArgument, "Quorvane.Host",
                    "Invalid procedure call or argument: field " + field.Name() +
                        " has the unknown type " + std::to_string(static_cast<int>(field.Type())));
}

}  // namespace host::gdal
