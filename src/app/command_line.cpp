/*
 * Turns the program's arguments into one Invocation, or throws a UsageError whose text tells the
 * user what to type instead. parseCommandLine picks the verb first, then fills two tables for it,
 * options that take a value and plain flags, whose entries write straight into the Invocation. One
 * loop runs the arguments through those tables, and rules that involve several options are checked
 * only after it, so options may come in nearly any order; --encoding is the exception, as it
 * applies to the sources after it. An unknown option is compared with the names in the same tables
 * to offer the nearest. The help texts are separate constants, so a new option has to be added to
 * both.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

#include "host/earth_lines.h"
#include "host/gdal/text_recoding.h"

namespace app {
namespace {

// The optimal string alignment distance, letter case ignored: insertions, deletions,
// substitutions and swaps of neighbours, the typing slips of an option's name.
std::size_t typingDistance(const std::string& a, const std::string& b) {
    // The casts matter because tolower is undefined for a negative char, which a byte above 127
    // can be.
    const auto same = [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    };
    // d[i][j] is the distance between the first i letters of a and the first j of b; each cell
    // needs only cells above it or to its left, so row order suffices.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    // Against an empty text, every letter is one deletion or one insertion.
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // In order: drop a letter of a, add a letter of b, or replace one by the other, which
            // is free when they match.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
            // Swapped neighbours cost 1 instead of two substitutions, so "--tabel" is 1 away from
            // "--table". The step starts two letters back, hence the test that both texts have
            // two.
            if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[a.size()][b.size()];
}

// The known options nearest to `given` (an "=" form's, or a slip of at most two letters and a
// third of the name), in the words of a question; empty when none is near.
std::string nearestOption(const std::string& given, const std::vector<std::string>& known) {
    // "--table=bores.csv" is answered with "--table bores.csv", the form the parser takes. The
    // name before the sign must be an exact option; otherwise the whole text goes through the
    // distance search below.
    if (const auto equals = given.find('='); equals != std::string::npos) {
        const std::string name = given.substr(0, equals);
        if (std::find(known.begin(), known.end(), name) != known.end())
            return "\"" + name + " " + given.substr(equals + 1) + "\"";
    }
    // The limit grows with the length: "--tabel" has 7 letters and allows 2 slips, "-q" allows
    // none. A distance of 0 still counts, which is how "--MAP" finds "--map".
    std::size_t best = std::min<std::size_t>(2, given.size() / 3);
    std::vector<std::string> nearest;
    for (const std::string& option : known) {
        const std::size_t d = typingDistance(given, option);
        // best starts as the limit and then shrinks to the smallest distance found. A strictly
        // nearer option discards those collected so far, an equally near one joins them.
        if (d > best) continue;
        if (d < best) nearest.clear();
        best = d;
        nearest.push_back(option);
    }
    std::string text;
    // Joined as a question would say them: for "--from-w" given to run, "--from-x", "--from-y" or
    // "--from-z".
    for (std::size_t i = 0; i < nearest.size(); ++i) {
        text += (i == 0                    ? ""
                 : i + 1 == nearest.size() ? " or "
                                           : ", ") +
                ("\"" + nearest[i]) + "\"";
    }
    return text;
}

// --input-index's value: a position from 1 in the input list.
int inputIndex(const std::string& v) {
    // At most five digits, so stoi cannot overflow. Signs, spaces and an empty text fail here and
    // become 0, which the range test below rejects with the same message as a number out of range.
    const bool digits =
        !v.empty() && v.size() <= 5 &&
        std::all_of(v.begin(), v.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    const int index = digits ? std::stoi(v) : 0;
    if (index < 1 || index > 32767)
        throw UsageError("--input-index takes a position from 1 in the input list, not \"" + v +
                         "\"");
    return index;
}

}  // namespace

// A relative path is taken from the current directory. The dots are then resolved in the text
// alone, so "/data/run/../out.shp" becomes "/data/out.shp" without following links, and the file
// need not exist.
std::string Choices::outputPath() const {
    return std::filesystem::absolute(output).lexically_normal().string();
}

// The shortest command that does the job, for the words a user reads first.
constexpr const char* kShortestRun =
    "quorvane run --table bores.csv --from-x X1 --from-y Y1 --to-x X2 --to-y Y2 "
    "--output bores_lines.shp";

// Shares its example command with the error for a run without a map, so the two cannot differ.
std::string introductionText() {
    return std::string(
               "quorvane turns each record of a table or point layer into a two-point line "
               "in a new shapefile.\n  ") +
           kShortestRun +
           "\nHelp: `quorvane --help` for the commands, `quorvane run --help` for every option, "
           "`man quorvane`.\n";
}

// Also appended to the error for an unknown command, so it has to read well below a message line.
std::string usageText() {
    return "Usage:\n"
           "  quorvane run [MAP] [CHOICES] [ANSWERS]   turn records into a line shapefile\n"
           "  quorvane inputs [MAP]                    list the inputs and their field lists\n"
           "  quorvane gui [MAP]                       the command and its dialog in windows\n"
           "  quorvane --help | --version\n"
           "\n"
           "MAP      --map FILE.json | --table SOURCE ... [--srs SRS] | --layer SOURCE ...\n"
           "         --encoding NAME before a --table or --layer: the encoding of its text\n"
           "inputs   --plain [--input TEXT] [--input-index N]   the entries and one entry's field\n"
           "         lists as tab-separated lines for programs (the shell's completion)\n"
           "Run `quorvane run --help` for the choices and answers.\n";
}

// Also appended to the error for missing choices of a run. Defaults and limits named here are text
// only; the code that applies them is elsewhere.
std::string runUsageText() {
    return "Usage: quorvane run [MAP] [CHOICES] [ANSWERS] [LINES] [RECORDS] [OUTPUT]\n"
           "\n"
           "MAP      --map FILE.json                 a map document\n"
           "         --table SOURCE   (repeatable)   a standalone table added to the focus map\n"
           "         --layer SOURCE   (repeatable)   a feature layer added to the focus map\n"
           "         SOURCE is a path or GDAL connection string, optionally \"|layername=NAME\"\n"
           "         --srs SRS                       the coordinate system of the --table tables\n"
           "                                         (EPSG:4326, WKT, PROJ): their output's .prj\n"
           "         --encoding NAME                 the encoding of the text of the sources\n"
           "                                         after it (ISO-8859-1, CP1252): CSV files,\n"
           "                                         shapefiles; read into UTF-8\n"
           "CHOICES  --input TEXT         an input list entry (\"Wells : Table\") or a name that\n"
           "                              matches exactly one entry; may be left out when the\n"
           "                              list holds one entry\n"
           "         --input-index N      the Nth (from 1) of the entries --input matches, or of\n"
           "                              all entries without it: two entries of one text\n"
           "         --from-x E --from-y E --to-x E --to-y E   a field name or \"[Shape]\"\n"
           "         --from-z E --to-z E  optional; default \"[None]\"\n"
           "         --records all|selected   default: all\n"
           "         --output PATH        the output line shapefile, or the file of --format\n"
           "         --format NAME        write through the GDAL vector driver NAME: GPKG,\n"
           "                              FlatGeobuf, GeoJSON, GeoJSONSeq, CSV (WKT lines) or\n"
           "                              PostgreSQL (--output PG:CONNECTION)\n"
           "         --output-layer NAME  the layer's name in the file (default: its base name)\n"
           "                              or the PostGIS table's\n"
           "ANSWERS  --delete-existing    Yes to \"A file with this name already exists.  Delete "
           "it first?\"\n"
           "         --overwrite-fields   Yes to \"Overwrite Values?\"\n"
           "         --add-layer          Yes to \"Add Layer?\"\n"
           "         --save-map FILE      after the run, write the document to FILE\n"
           "LINES    --line-z             with Z in use, 3D lines (PolyLineZ) with the ends' Z\n"
           "         --geodesic           add Dist_Geod: the ends' geodesic distance in metres on\n"
           "                              the ellipsoid of the output's coordinate system\n"
           "         --line-type T        straight (default), geodesic, great-circle or rhumb:\n"
           "                              lines along the earth, densified, cut at the\n"
           "                              antimeridian; rhumb and great-circle add Dist_Line\n"
           "         --max-segment M      at most M metres between vertices (default 100000)\n"
           "         --t-srs SRS          write the lines in the coordinate system SRS\n"
           "RECORDS  --skip-bad-records   leave out a record whose coordinate is null or no\n"
           "                              number, or whose write is refused, and tell each one;\n"
           "                              exit 0 when any line was written\n"
           "OUTPUT   --quiet              leave out the transcript (message boxes and beeps) and,\n"
           "                              on a terminal, the progress line; the summary and the\n"
           "                              errors stay\n"
           "         --progress           records done (of the total, where it is known), percent\n"
           "                              and rate on standard error, also when it is no terminal\n"
           "\n"
           "Exit status: 0 completed; 1 a failure was reported; 2 bad usage, data or choice;\n"
           "3 an answer ended the run.\n";
}

// Expects args to begin with the verb, without the program's name. The result is complete only on
// return: an exception discards whatever was filled in before it.
Invocation parseCommandLine(const std::vector<std::string>& args) {
    Invocation inv;
    if (args.empty()) {
        inv.verb = Invocation::Verb::Introduction;
        return inv;
    }
    const std::string& verb = args[0];
    // Help leaves the verb as a new Invocation has it, so that default has to stay the one for
    // help.
    if (verb == "--help" || verb == "-h" || verb == "help") return inv;
    if (verb == "--version") {
        inv.verb = Invocation::Verb::Version;
        return inv;
    }
    if (verb == "run") {
        inv.verb = Invocation::Verb::Run;
    } else if (verb == "inputs") {
        inv.verb = Invocation::Verb::Inputs;
    } else if (verb == "gui") {
        inv.verb = Invocation::Verb::Gui;
    } else {
        // Only the verbs handled above get past this point, so the code below need not consider
        // any other.
        throw UsageError("unknown command \"" + verb + "\"\n" + usageText());
    }
    const bool run = inv.verb == Invocation::Verb::Run;

    // An encoding holds for the sources after it, up to the next one.
    std::string encoding;
    // Set by --encoding and cleared by the next source. If it is still set after the loop, the
    // last --encoding had no source to apply to, which is an error.
    bool encodingUnused = false;
    // The options every remaining verb accepts. The functions here hold references to inv and to
    // the two locals above, so they are usable only within this call.
    std::map<std::string, std::function<void(const std::string&)>> valued = {
        {"--map", [&](const std::string& v) { inv.map.mapFile = v; }},
        {"--table",
         [&](const std::string& v) {
             // The source and its encoding are pushed together, so the same index in both lists
             // belongs to one source. Without a preceding --encoding the entry is an empty string.
             inv.map.tables.push_back(v);
             inv.map.tableEncodings.push_back(encoding);
             encodingUnused = false;
         }},
        {"--layer",
         [&](const std::string& v) {
             inv.map.layers.push_back(v);
             inv.map.layerEncodings.push_back(encoding);
             encodingUnused = false;
         }},
        {"--srs", [&](const std::string& v) { inv.map.srs = v; }},
        {"--encoding",
         [&](const std::string& v) {
             // Tested when read, so an unknown name is reported even if no source follows it.
             if (!host::gdal::knownEncoding(v))
                 throw UsageError("--encoding \"" + v +
                                  "\" is no encoding iconv knows; name one such as ISO-8859-1, "
                                  "CP1252 or WINDOWS-1252 (`iconv --list` shows them all)");
             encoding = v;
             encodingUnused = true;
         }},
    };
    // Points at members of inv, so the loop can set a flag without knowing which one it is.
    std::map<std::string, bool*> flags;
    // gui gets nothing beyond the map options: --input or --output given to it ends as an unknown
    // option.
    if (inv.verb == Invocation::Verb::Inputs) {
        flags["--plain"] = &inv.plain;
        // With --plain, the entry whose field lists to give.
        valued["--input"] = [&](const std::string& v) { inv.choices.input = v; };
        valued["--input-index"] = [&](const std::string& v) {
            inv.choices.inputIndex = inputIndex(v);
        };
    }
    if (run) {
        valued["--input"] = [&](const std::string& v) { inv.choices.input = v; };
        valued["--input-index"] = [&](const std::string& v) {
            inv.choices.inputIndex = inputIndex(v);
        };
        // The six fields share one array in the order of kFieldOptions. i is captured by value
        // because the functions run long after this loop has ended.
        for (int i = 0; i < 6; ++i)
            valued[kFieldOptions[i]] = [&inv, i](const std::string& v) {
                inv.choices.fields[static_cast<std::size_t>(i)] = v;
            };
        // Compared exactly, so "All" is refused.
        valued["--records"] = [&](const std::string& v) {
            if (v != "all" && v != "selected")
                throw UsageError("--records takes \"all\" or \"selected\", not \"" + v + "\"");
            inv.choices.records = v;
        };
        valued["--output"] = [&](const std::string& v) { inv.choices.output = v; };
        valued["--format"] = [&](const std::string& v) { inv.format = v; };
        valued["--output-layer"] = [&](const std::string& v) {
            if (v.empty()) throw UsageError("--output-layer needs a layer name");
            inv.outputLayer = v;
        };
        // Both the test and the list of names in the message come from the host, so a new line
        // type needs no change here. The name is kept as text.
        valued["--line-type"] = [&](const std::string& v) {
            if (!host::lineTypeNamed(v))
                throw UsageError("--line-type takes " + host::lineTypeChoices() + ", not \"" + v +
                                 "\"");
            inv.lineType = v;
        };
        valued["--max-segment"] = [&](const std::string& v) {
            // strtod stops at the first character it cannot use, and end shows where. "100km"
            // stops at the k and is refused, while "1e5" is taken as 100000.
            char* end = nullptr;
            const double metres = std::strtod(v.c_str(), &end);
            // The empty text needs its own test, since end then equals the text's end although
            // nothing was read. isfinite refuses "inf", "nan" and numbers too large for a double.
            if (v.empty() || end != v.c_str() + v.size() || !std::isfinite(metres) || metres <= 0)
                throw UsageError("--max-segment takes a length in metres above 0, not \"" + v +
                                 "\"");
            inv.maxSegment = metres;
        };
        valued["--t-srs"] = [&](const std::string& v) {
            if (v.empty()) throw UsageError("--t-srs needs a coordinate system");
            inv.targetSrs = v;
        };
        // Listed with the answers in the help, but it takes a file name, so it belongs in this
        // table and not among the flags.
        valued["--save-map"] = [&](const std::string& v) { inv.answers.saveMap = v; };
        // Replaces the whole table, which loses nothing because --plain is added only for inputs.
        flags = {{"--delete-existing", &inv.answers.deleteExisting},
                 {"--overwrite-fields", &inv.answers.overwriteFields},
                 {"--add-layer", &inv.answers.addLayer},
                 {"--quiet", &inv.quiet},
                 {"--line-z", &inv.lineZ},
                 {"--geodesic", &inv.geodesic},
                 {"--skip-bad-records", &inv.skipBadRecords},
                 {"--progress", &inv.progress}};
    }

    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Ends the parse at once, so --help works without a map or the required choices. An error
        // in an earlier argument has already been thrown by then, and a --help right after an
        // option that takes a value is taken as that value.
        if (a == "--help" || a == "-h") {
            inv.verb = run ? Invocation::Verb::RunHelp : Invocation::Verb::Help;
            return inv;
        }
        if (auto f = flags.find(a); f != flags.end()) {
            *f->second = true;
        } else if (auto v = valued.find(a); v != valued.end()) {
            // The next argument is taken whatever it looks like, even with leading dashes; only
            // the end of the line counts as a missing value. A repeated option overwrites its
            // earlier value, except --table and --layer, which add to their lists.
            if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
            v->second(args[++i]);
        } else {
            // --help is in neither table, so it is added by hand. Only this verb's options are
            // offered, so the suggestion is one the user can type here.
            std::vector<std::string> known{"--help"};
            for (const auto& f : flags) known.push_back(f.first);
            for (const auto& v : valued) known.push_back(v.first);
            const std::string nearest = nearestOption(a, known);
            // Reads as: unknown option "--tabel"; did you mean "--table"? Run `quorvane run
            // --help` for the options. With nothing near, the question is left out.
            throw UsageError("unknown option \"" + a + "\"; " +
                             (nearest.empty() ? "run" : "did you mean " + nearest + "? Run") +
                             " `quorvane " + verb + " --help` for the options");
        }
    }

    // From here on the checks need all arguments. They apply to run, inputs and gui alike, and the
    // first one that fails is the only one reported.
    const MapOptions& m = inv.map;
    if (m.mapFile.empty() && m.tables.empty() && m.layers.empty())
        throw UsageError(
            std::string(
                "no map given. A map is what the dialog works on: the tables and point layers it\n"
                "offers as inputs. Name data files with --table SOURCE (rows of from and to\n"
                "coordinates: a CSV file, a spreadsheet, a DBF, a database table) or --layer\n"
                "SOURCE (point features), or a map document with --map FILE.json. For example:\n"
                "  ") +
            (run ? kShortestRun : "quorvane " + verb + " --table bores.csv"));
    // The map comes either from one document or from sources named here, never from a mix.
    if (!m.mapFile.empty() && (!m.tables.empty() || !m.layers.empty()))
        throw UsageError("--map cannot be combined with --table or --layer");
    if (encodingUnused) {
        throw UsageError(
            "--encoding " + encoding +
            " names the encoding of the --table and --layer sources after it; "
            "none follows it" +
            (m.mapFile.empty() ? "" : " (a map document gives a source \"encoding\")"));
    }
    // A --layer alone does not satisfy --srs, since the system is given to tables only.
    if (!m.srs.empty() && m.tables.empty())
        throw UsageError(
            "--srs gives the tables of --table their coordinate system; no --table "
            "is given (a map document gives a table \"spatial_reference\")");
    if (run) {
        // Collects every missing choice so that one run reports them all, as in "missing --to-x,
        // --output". Only the X and Y fields, 0, 1, 3 and 4, are required; 2 and 5 are the Z
        // fields and may be left out.
        std::string missing;
        auto need = [&](const std::string& value, const char* option) {
            if (value.empty()) missing += std::string(missing.empty() ? "" : ", ") + option;
        };
        // --input may be left out for an input list of one entry: the session knows the list.
        for (int r : {0, 1, 3, 4})
            need(inv.choices.fields[static_cast<std::size_t>(r)], kFieldOptions[r]);
        need(inv.choices.output, "--output");
        if (!missing.empty()) throw UsageError("missing " + missing + "\n" + runUsageText());
        // The dialog puts Z in use by the From Z choice.
        if (inv.lineZ && inv.choices.fields[2] == "[None]")
            throw UsageError(
                "--line-z writes the ends' Z, but Z is not in use: choose --from-z "
                "and --to-z");
    }
    return inv;
}

}  // namespace app
