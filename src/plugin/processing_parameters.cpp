/*
 * Keeps the algorithm's parameters in one table and derives from it both their QGIS definitions
 * and the reading of their values. parameterSpecs() holds the rows, makeParameter() turns one row
 * into a definition, and readChoices() walks the same rows to fill a ToolChoices; both switch on
 * the row's kind. readChoices() looks definitions up by name, so the algorithm it is given must
 * already have them under the names in the table.
 */
#include "plugin/processing_parameters.h"

#include <qgsprocessingalgorithm.h>
#include <qgsprocessingcontext.h>
#include <qgsprocessingparameters.h>
#include <qgsvectorlayer.h>

#include <iterator>
#include <limits>

#include "host/earth_lines.h"
#include "linegen/record_to_line.h"

namespace plugin {
namespace {

// LINE_TYPE's choices, in the order of its list (its first is the default).
constexpr host::LineType kLineTypes[] = {host::LineType::Straight, host::LineType::Geodesic,
                                         host::LineType::GreatCircle, host::LineType::Rhumb};
constexpr double kDefaultMaxSegment = 100000;  // as the program's --max-segment

}  // namespace

const std::vector<ParameterSpec>& parameterSpecs() {
    using K = ParameterKind;
    // Roles count the coordinate choices from 0 as From X, From Y, From Z, To X, To Y, To Z, while
    // the rows put both Z after the X and Y. So TO_X is the third coordinate row but has role 3,
    // and FROM_Z is the fifth but has role 2. Rows of other kinds have -1.
    static const std::vector<ParameterSpec> specs{
        {kInput, "Input table or point layer", K::Input, -1, false,
         "A table whose records hold the coordinates of both ends, or a point layer"},
        {"FROM_X", "From X", K::Coordinate, 0, true,
         "A numeric field, or [Shape] (also when left empty) for the point's own X"},
        {"FROM_Y", "From Y", K::Coordinate, 1, true,
         "A numeric field, or [Shape] (also when left empty) for the point's own Y"},
        {"TO_X", "To X", K::Coordinate, 3, true,
         "A numeric field, or [Shape] (also when left empty) for the point's own X"},
        {"TO_Y", "To Y", K::Coordinate, 4, true,
         "A numeric field, or [Shape] (also when left empty) for the point's own Y"},
        {"FROM_Z", "From Z", K::Coordinate, 2, true,
         "A numeric field, [Shape] for the point's own Z, or empty for no Z"},
        {"TO_Z", "To Z", K::Coordinate, 5, true,
         "A numeric field, [Shape] for the point's own Z, or empty for no Z"},
        {"SELECTED_ONLY", "Selected records only", K::Flag, -1, false,
         "Only the records selected in the layer"},
        {"SRS", "Coordinate system of a table's lines", K::Crs, -1, true,
         "A table's lines get this one (none when empty); a point layer's lines get the layer's"},
        {"LINE_Z", "3D lines (the ends' Z in the geometry)", K::Flag, -1, false,
         "With Z in use, lines with the two ends' Z"},
        {"GEODESIC", "Geodesic distance (Dist_Geod, metres)", K::Flag, -1, false,
         "Adds Dist_Geod: the ends' distance on the ellipsoid of the lines' coordinate system"},
        {"LINE_TYPE", "Line type", K::LineType, -1, false,
         "straight: a two-point line; geodesic, great-circle or rhumb: a line along the earth, "
         "densified, cut at the antimeridian in a geographic system (as --line-type)"},
        {"MAX_SEGMENT", "Longest segment of a line along the earth (metres)", K::Distance, -1,
         false, "The most metres between consecutive vertices of a line along the earth"},
        {"SKIP_BAD", "Leave out bad records (listed in the log)", K::Flag, -1, false,
         "A record whose coordinate is null or no number, or that the output refuses, is left "
         "out and named in the log instead of ending the run"},
        {kOutput, "Lines", K::Sink, -1, false,
         "A temporary layer, a GeoPackage, a shapefile or any format QGIS writes"},
    };
    return specs;
}

QgsProcessingParameterDefinition* makeParameter(const ParameterSpec& spec) {
    const QString name = QString::fromUtf8(spec.name);
    const QString label = QString::fromUtf8(spec.label);
    QgsProcessingParameterDefinition* made = nullptr;
    switch (spec.kind) {
        case ParameterKind::Input:
            made = new QgsProcessingParameterVectorLayer(
                name, label, QList<int>{QgsProcessing::TypeVectorPoint, QgsProcessing::TypeVector});
            break;
        case ParameterKind::Coordinate:
            // Naming INPUT as the parent ties the fields offered to the layer chosen there; the
            // false after Numeric allows one field, not several.
            made = new QgsProcessingParameterField(name, label, QVariant(), kInput,
                                                   QgsProcessingParameterField::Numeric, false,
                                                   spec.optional);
            break;
        case ParameterKind::Flag:
            made = new QgsProcessingParameterBoolean(name, label, false);
            break;
        case ParameterKind::Crs:
            made = new QgsProcessingParameterCrs(name, label, QVariant(), spec.optional);
            break;
        case ParameterKind::LineType: {
            QStringList types;
            for (const host::LineType t : kLineTypes) types << host::lineTypeName(t);
            // The names come from kLineTypes in its order, so a chosen index finds the same entry
            // again in readChoices(); the default 0 is Straight.
            made = new QgsProcessingParameterEnum(name, label, types, false, 0);
            break;
        }
        case ParameterKind::Distance: {
            auto* number = new QgsProcessingParameterNumber(
                name, label, QgsProcessingParameterNumber::Double, kDefaultMaxSegment);
            // For a double, min() is the smallest positive normal value, not a negative one, so 0
            // and anything below it fall outside the range.
            number->setMinimum(std::numeric_limits<double>::min());
            made = number;
            break;
        }
        case ParameterKind::Sink:
            made =
                new QgsProcessingParameterFeatureSink(name, label, QgsProcessing::TypeVectorLine);
            break;
    }
    // Each kind handled above sets the pointer; a kind added to the enum without a case here would
    // reach this line with null.
    made->setHelp(QString::fromUtf8(spec.help));
    return made;
}

namespace {

// The field list entry a coordinate parameter stands for: a field, "[Shape]", or for an empty
// value the point's own coordinate (X and Y) or no Z.
std::string coordinateEntry(const QString& value, std::int16_t role) {
    // Roles 2 and 5 are From Z and To Z. An empty FROM_X (role 0) gives "[Shape]", an empty TO_Z
    // (role 5) gives "[None]". Trimming serves the emptiness test only: a value of blanks counts
    // as empty, but any other text is passed on as it was entered.
    const bool z = role == 2 || role == 5;
    if (value.trimmed().isEmpty()) return z ? linegen::kNoneChoice : linegen::kShapeChoice;
    return value.toStdString();
}

}  // namespace

ToolChoices readChoices(const QgsProcessingAlgorithm& algorithm, const QVariantMap& parameters,
                        QgsProcessingContext& context) {
    ToolChoices choices;
    for (const ParameterSpec& spec : parameterSpecs()) {
        const QgsProcessingParameterDefinition* definition =
            algorithm.parameterDefinition(QString::fromUtf8(spec.name));
        const QString name = QString::fromUtf8(spec.name);
        switch (spec.kind) {
            case ParameterKind::Input:
                choices.layer = QgsProcessingParameters::parameterAsVectorLayer(
                    definition, parameters.value(name), context);
                break;
            case ParameterKind::Coordinate:
                // The role is the index, so the order of the rows does not matter here. A
                // Coordinate row must have a role from 0 to 5: the default -1 would become a huge
                // index in the cast.
                choices.fields[static_cast<std::size_t>(spec.role)] =
                    coordinateEntry(QgsProcessingParameters::parameterAsString(
                                        definition, parameters.value(name), context),
                                    spec.role);
                break;
            case ParameterKind::Flag: {
                const bool on = QgsProcessingParameters::parameterAsBoolean(
                    definition, parameters.value(name), context);
                // As a std::string the name is compared by its text, not by its address. A new
                // flag needs its own line below, or its value is read and then dropped.
                const std::string n = spec.name;
                if (n == "SELECTED_ONLY") choices.selectedOnly = on;
                if (n == "LINE_Z") choices.lineZ = on;
                if (n == "GEODESIC") choices.geodesic = on;
                if (n == "SKIP_BAD") choices.skipBad = on;
                break;
            }
            case ParameterKind::Crs:
                choices.srs = QgsProcessingParameters::parameterAsCrs(
                    definition, parameters.value(name), context);
                break;
            case ParameterKind::LineType: {
                const int at = QgsProcessingParameters::parameterAsEnum(
                    definition, parameters.value(name), context);
                // An index outside the list leaves the line type as ToolChoices sets it up; index
                // 2, for example, gives GreatCircle.
                if (at >= 0 && at < static_cast<int>(std::size(kLineTypes)))
                    choices.lineType = kLineTypes[at];
                break;
            }
            case ParameterKind::Distance:
                choices.maxSegment = QgsProcessingParameters::parameterAsDouble(
                    definition, parameters.value(name), context);
                break;
            case ParameterKind::Sink:
                // The destination is not among the choices. Its empty case keeps the switch
                // complete without a default branch, so a compiler can warn about a kind left out.
                break;
        }
    }
    return choices;
}

}  // namespace plugin
