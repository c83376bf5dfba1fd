#pragma once
#include <QVariantMap>
#include <cstdint>
#include <string>
#include <vector>

class QgsProcessingAlgorithm;
class QgsProcessingContext;
class QgsProcessingParameterDefinition;
class QgsVectorLayer;

#include "plugin/tool_run.h"

namespace plugin {

// What a parameter of the algorithm asks for.
enum class ParameterKind {
    Input,       // a table or a point layer
    Coordinate,  // a field of INPUT or "[Shape]"; `role` is its field list of the dialog
    Flag,        // a yes or no
    Crs,         // a coordinate system
    LineType,    // how a line joins its ends (straight, geodesic, great-circle, rhumb)
    Distance,    // a length in metres above 0
    Sink,        // where the lines go
};

// One parameter: its name (scripts and models rely on it), its label, what it takes, and for a
// coordinate the dialog's field list it stands for and whether it may stay empty.
struct ParameterSpec {
    const char* name;
    const char* label;
    ParameterKind kind;
    std::int16_t role = -1;
    bool optional = false;
    const char* help = "";
};

// Every parameter, in the order the algorithm's dialog shows them. A new parameter is a line
// here, and where it is read, a line of readChoices().
const std::vector<ParameterSpec>& parameterSpecs();

// The definition QGIS shows for a parameter; the caller owns it.
QgsProcessingParameterDefinition* makeParameter(const ParameterSpec& spec);

inline constexpr const char* kInput = "INPUT";
inline constexpr const char* kOutput = "OUTPUT";

// The choices the parameters make, as the dialog's user would make them. `layer` is INPUT's;
// with none there, `layer` stays nothing.
ToolChoices readChoices(const QgsProcessingAlgorithm& algorithm, const QVariantMap& parameters,
                        QgsProcessingContext& context);

}  // namespace plugin
