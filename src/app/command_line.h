#pragma once
#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace app {

// Bad usage: an unknown option, a missing value, a choice missing. The program exits with 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MapOptions {
    std::string mapFile;  // --map
    std::vector<std::string> tables, layers;
    std::string srs;  // --srs: the coordinate system of the --table tables
    // --encoding: the encoding of each table's and layer's text, that of the last --encoding
    // before its --table or --layer (empty: none)
    std::vector<std::string> tableEncodings, layerEncodings;
};

// The options of the six coordinate choices, in the order of the dialog's field lists.
inline constexpr const char* kFieldOptions[6] = {"--from-x", "--from-y", "--from-z",
                                                 "--to-x",   "--to-y",   "--to-z"};

// What the user would pick in the dialog.
struct Choices {
    std::string input;  // empty: the input list's only entry
    // --input-index: which of the entries `input` matches (all entries without it), from 1 in
    // the list's order, as the dialog picks among entries of one text; 0: none given.
    int inputIndex = 0;
    // From X, From Y, From Z, To X, To Y, To Z; the Z ones default to "[None]".
    std::array<std::string, 6> fields{"", "", "[None]", "", "", "[None]"};
    std::string records = "all";  // or "selected"
    std::string output;

    // The output as the file chooser returns it: a full path.
    std::string outputPath() const;
};

// How the user answers the questions the dialog may ask.
struct Answers {
    bool deleteExisting = false;
    bool overwriteFields = false;
    bool addLayer = false;
    std::string saveMap;
};

struct Invocation {
    enum class Verb { Run, Inputs, Gui, Help, RunHelp, Version, Introduction };
    Verb verb = Verb::Help;
    MapOptions map;
    Choices choices;
    Answers answers;
    bool quiet = false;  // --quiet: no transcript
    // inputs --plain: the entries and the chosen entry's field lists as tab-separated lines for
    // programs (the shell's completion), with no notes and no notices
    bool plain = false;
    bool lineZ = false;           // --line-z: 3D lines with the ends' Z
    bool geodesic = false;        // --geodesic: Dist_Geod, the ends' distance on the ellipsoid
    bool progress = false;        // --progress: records done on standard error, terminal or not
    bool skipBadRecords = false;  // --skip-bad-records: leave out, and tell, what cannot be written
    // --format: the GDAL vector driver the output is written through (empty: a shapefile), and
    // --output-layer: the layer's name in its file (empty: the file's base name).
    std::string format;
    std::string outputLayer;
    // --line-type, --max-segment (metres) and --t-srs: how the lines are drawn and into which
    // coordinate system; where not given, as the map document says, else straight lines in the
    // input's system.
    std::string lineType;
    std::optional<double> maxSegment;
    std::string targetSrs;
};

// Parses the arguments after the program name; throws UsageError.
Invocation parseCommandLine(const std::vector<std::string>& args);

std::string usageText();
std::string runUsageText();
// What the program prints when it is given nothing: what it is, the shortest real command, and
// where the help is; three lines.
std::string introductionText();

}  // namespace app
