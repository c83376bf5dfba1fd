#pragma once
#include <ogrsf_frmts.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/field_schema.h"
#include "host/fields.h"
#include "host/geometry.h"
#include "host/ref.h"

namespace host::gdal {

// What one position of the tool's field list stands for in the OGR layer.
struct FieldSlot {
    using Kind = SlotKind;
    Kind kind = Kind::Attribute;
    int ogrIndex = -1;  // attributes only
};

// The host type code of an OGR field. A 64-bit integer is a double (3) whose definition has no
// decimals and its digits as the precision (its values stay 64-bit integers); a time of day is
// text (4); dates and date-times are dates (5).
FieldType hostFieldType(const OGRFieldDefn& field);

// The field list the tool sees over an OGR layer: the identifier field first (the driver's FID
// column name, else "FID" for a feature class and "OID" for a table), then "Shape" for a feature
// class, then the layer's attributes. With `encoding` (see SharedDataset::textEncoding) the
// attributes' names are read from it into UTF-8; a name that is no text of it fails with 5.
class Schema final : public FieldSchema<FieldSlot> {
public:
    Schema(OGRLayer& layer, ClassKind kind, const Ref<ISpatialReference>& spatialReference,
           const std::string& encoding = "");

    OGRFeatureDefn* definition() const { return definition_; }

private:
    OGRFeatureDefn* definition_;  // owned by the layer
};

}  // namespace host::gdal
