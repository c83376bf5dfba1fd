#include "host/shapefile/shapefile_fields.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "host/gdal/field_values.h"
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
// A dBASE field is at most 255 characters wide; a whole number of up to 20 digits (a 64-bit
// integer with its sign) is written as an integer, so that no digit goes through a double.
constexpr int kMaxNumberWidth = 255;
constexpr int kMaxWholeNumberDigits = 20;

[[noreturn]] void refuse(const std::string& what) { raiseHost(err::kHostInvalidArgument, what); }

std::unique_ptr<OGRFieldDefn> number(const IField& field, OGRFieldType type, int width,
                                     int decimals) {
    const bool sized = field.Precision() > 0;
    if (field.Precision() > kMaxNumberWidth) {
        refuse("The field " + field.Name() + " is " + std::to_string(field.Precision()) +
               " digits wide; a dBASE number holds at most " + std::to_string(kMaxNumberWidth));
    }
    if (type == OFTReal && sized && field.Scale() == 0 &&
        field.Precision() <= kMaxWholeNumberDigits) {
        type = OFTInteger64;
    }
    auto defn = std::make_unique<OGRFieldDefn>(field.Name().c_str(), type);
    // The values of a single are floats: exact when they read back as the same float.
    if (field.Type() == kFieldSingle && type == OFTReal) defn->SetSubType(OFSTFloat32);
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
            refuse("The field " + field.Name() +
                   " holds binary data (a BLOB), which a shapefile's dBASE table cannot hold");
    }
    refuse("The field " + field.Name() + " has the unknown type " +
           std::to_string(static_cast<int>(field.Type())));
}

std::vector<std::unique_ptr<OGRFieldDefn>> shapefileFields(const IFields& fields,
                                                           const std::string& where) {
    std::vector<std::unique_ptr<OGRFieldDefn>> out;
    try {
        for (std::int32_t i = 0; i < fields.FieldCount(); ++i) {
            const Ref<IField> field = fields.Field(i);
            auto defn = shapefileField(*field);
            if (!defn) continue;
            const std::string name = field->Name();
            if (name.empty() || name.size() > static_cast<std::size_t>(kMaxShapefileFieldName)) {
                refuse("The field name \"" + name + "\" is " + std::to_string(name.size()) +
                       " bytes long; a dBASE field name has 1 to " +
                       std::to_string(kMaxShapefileFieldName));
            }
            if (name.find('\0') != std::string::npos) {
                refuse("The field name \"" + name + "\" holds a NUL character");
            }
            if (firstInvalidUtf8(name) != std::string::npos) {
                refuse("The field name " + shownValue(Variant(name)) +
                       " is not UTF-8 text, and the shapefile's text is UTF-8; " +
                       kNameTheEncoding);
            }
            for (const auto& earlier : out) {
                if (equalsIgnoringCase(earlier->GetNameRef(), name)) {
                    refuse("The fields " + std::string(earlier->GetNameRef()) + " and " + name +
                           " have the same name ignoring case, which a dBASE table cannot tell "
                           "apart");
                }
            }
            out.push_back(std::move(defn));
        }
        if (out.size() > static_cast<std::size_t>(kMaxShapefileFields)) {
            refuse("The output would have " + std::to_string(out.size()) +
                   " attribute fields; a shapefile's dBASE table holds at most " +
                   std::to_string(kMaxShapefileFields) +
                   ", the most dBASE IV and later readers accept");
        }
    } catch (const HostError& e) {
        throw HostError(e.number(), e.source(), e.description() + " (" + where + ")");
    }
    return out;
}

namespace {

bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string upperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// The name the driver gives a field, the upper-case names of the fields before it taken.
std::string launderedName(const std::string& name, std::set<std::string>& taken,
                          const std::string& where, const std::string& layer) {
    std::string radix = name.substr(0, std::min<std::size_t>(name.size(), kMaxShapefileFieldName));
    while (!radix.empty() && isCSpace(radix.back())) radix.pop_back();
    std::replace(radix.begin(), radix.end(), ':', '_');
    std::string laundered = radix;
    for (int n = 1; taken.count(upperAscii(laundered)) != 0; ++n) {
        if (n >= 100) {
            raiseHost(err::kHostFailure, "Creating field " + name + " failed (" + where +
                                             ", layer " + layer + "): Too many field names like '" +
                                             radix + "' when truncated to " +
                                             std::to_string(kMaxShapefileFieldName) +
                                             " letters for Shapefile format.");
        }
        char numbered[kMaxShapefileFieldName + 1];
        std::snprintf(numbered, sizeof numbered, n < 10 ? "%.8s_%.1d" : "%.8s%.2d", radix.c_str(),
                      n);
        laundered = numbered;
    }
    taken.insert(upperAscii(laundered));
    return laundered;
}

}  // namespace

std::vector<ShapefileField> driverFields(const std::vector<std::unique_ptr<OGRFieldDefn>>& defns,
                                         const std::string& where, const std::string& layer,
                                         std::vector<std::string>& said) {
    std::vector<ShapefileField> out;
    std::set<std::string> taken;
    for (const auto& defn : defns) {
        ShapefileField field;
        DbfField& dbf = field.dbf;
        const std::string name = defn->GetNameRef();
        dbf.name = launderedName(name, taken, where, layer);
        if (upperAscii(dbf.name) != upperAscii(name))
            said.push_back("Normalized/laundered field name: '" + name + "' to '" + dbf.name + "'");
        const int width = defn->GetWidth();
        switch (defn->GetType()) {
            case OFTInteger:
                dbf.kind = DbfField::Kind::Integer;
                dbf.width = width > 0 ? width : 9;
                break;
            case OFTInteger64:
                dbf.kind = DbfField::Kind::Integer;
                dbf.width = width > 0 ? width : 18;
                field.int64 = true;
                break;
            case OFTReal:
                dbf.kind = DbfField::Kind::Real;
                dbf.width = width > 0 ? width : 24;
                dbf.decimals = width > 0 ? defn->GetPrecision() : 15;
                dbf.float32 = defn->GetSubType() == OFSTFloat32;
                break;
            case OFTDate:
                dbf.kind = DbfField::Kind::Date;
                dbf.width = 8;
                break;
            default:
                dbf.kind = DbfField::Kind::Text;
                dbf.width = width > 0 ? std::min(width, kMaxTextWidth) : 80;
                break;
        }
        out.push_back(std::move(field));
    }
    return out;
}

}  // namespace host::gdal
