#include "app/session.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/component.h"
#include "app/dialog_words.h"
#include "app/input_listing.h"
#include "app/map_document.h"
#include "app/output_summary.h"
#include "app/progress_line.h"
#include "command/dialog_view.h"
#include "forms/runtime.h"
#include "forms/scripted/scripted_runtime.h"
#include "host/command.h"
#include "host/component_loader.h"
#include "host/connection_text.h"
#include "host/data_files.h"
#include "host/earth_lines.h"
#include "host/file_identity.h"
#include "host/file_system.h"
#include "host/gdal/earth_line_maker.h"
#include "host/gdal/gdal_context.h"
#include "host/gdal/geodesic_measure.h"
#include "host/gdal/map_builder.h"
#include "host/layers.h"
#include "host/map.h"
#include "host/ogr_output/driver_output_store.h"
#include "host/output_store.h"
#include "host/run_context.h"
#include "host/shown_text.h"
#include "host/skipped_records.h"
#include "host/workspace.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using forms::scripted::Outcome;
using forms::scripted::ScriptedRuntime;
using forms::scripted::Step;

// How the program's user answers the dialog's questions; it records why it ended a run.
struct User {
    explicit User(const Invocation& invocation) : inv(invocation) {}

    const Invocation& inv;
    int endStatus = kCompleted;
    std::string endMessage;
    bool choseOnce = false;
    bool declinedOverwrite = false;

    [[noreturn]] void endRun(int status, std::string message) {
        endStatus = status;
        endMessage = message;
        throw forms::ScriptEnded{std::move(message)};
    }

    int answer(const std::string& title, const std::string& prompt) {
        if (title == "Warning!") {
            if (inv.answers.deleteExisting) return forms::kAnswerYes;
            endRun(kEndedByAnswer, "\"" + prompt +
                                       "\" was answered No, so the dialog asks for "
                                       "another name; answer Yes with --delete-existing");
        }
        if (title == "Error") {
            endRun(kBadUsage,
                   "--output " + host::withoutPassword(inv.choices.output) + ": " + prompt);
        }
        if (title == "Overwrite Values?") {
            if (inv.answers.overwriteFields) return forms::kAnswerYes;
            declinedOverwrite = true;
            return forms::kAnswerNo;
        }
        if (title == "Add Layer?")
            return inv.answers.addLayer ? forms::kAnswerYes : forms::kAnswerNo;
        if (title == "Quit?") return forms::kAnswerNo;
        return forms::kAnswerOk;
    }

    std::optional<std::string> choose(const forms::FileChooserRequest& request) {
        if (choseOnce) {
            endRun(kEndedByAnswer, "the file chooser \"" + request.title +
                                       "\" asked again for the output; choose another --output");
        }
        choseOnce = true;
        return chosen.empty() ? inv.choices.outputPath() : chosen;
    }

    // What the chooser returns for an output that is no file: "CONNECTION/LAYER".
    std::string chosen;
};

// The longest segment of a line along the earth where none is given, in metres.
constexpr double kDefaultMaxSegment = 100000;
// What a refusal adds: the listing says why an input or a field is not offered.
constexpr const char* kSeeWhy = "; run `quorvane inputs` to see why";

std::string joined(const std::vector<std::string>& items) {
    std::string s;
    for (const auto& item : items) s += (s.empty() ? "\"" : ", \"") + item + "\"";
    return s.empty() ? "(none)" : s;
}

// The entry the user means: the exact entry text, else the entries whose name is the text, else
// (no text) every entry; among several, the one --input-index gives by position, as the dialog's
// user picks one of entries that read alike.
std::int16_t resolveInput(const std::vector<std::string>& offered, const Choices& choices) {
    const std::string& input = choices.input;
    std::vector<std::int16_t> exact, byName;
    for (std::size_t i = 0; i < offered.size(); ++i) {
        const auto colon = offered[i].rfind(" : ");
        if (input.empty() || offered[i] == input)
            exact.push_back(static_cast<std::int16_t>(i));
        else if (colon != std::string::npos && offered[i].compare(0, colon, input) == 0)
            byName.push_back(static_cast<std::int16_t>(i));
    }
    const std::vector<std::int16_t>& matched = exact.empty() ? byName : exact;
    const std::string given = input.empty() ? "the input list" : "--input \"" + input + "\"";
    const std::string n = std::to_string(matched.size());
    if (choices.inputIndex > 0) {
        if (static_cast<std::size_t>(choices.inputIndex) <= matched.size())
            return matched[static_cast<std::size_t>(choices.inputIndex - 1)];
        throw UsageError("--input-index " + std::to_string(choices.inputIndex) + ": " + given +
                         (input.empty() ? " holds " : " matches ") + n +
                         (matched.size() == 1 ? " entry" : " entries") + "; the dialog offers " +
                         joined(offered));
    }
    if (matched.size() == 1) return matched.front();
    const std::string byPosition = "by its position with --input-index 1 to " + n;
    if (input.empty()) {
        throw UsageError("missing --input: the dialog offers " + joined(offered) +
                         "; choose one with --input" +
                         (offered.empty() ? "" : ", or " + byPosition));
    }
    if (matched.empty()) {
        throw UsageError(given + " is no entry of the input list; the dialog offers " +
                         joined(offered) + kSeeWhy);
    }
    // The whole text is a way out only where the entries differ in their kind.
    const bool oneText = std::all_of(matched.begin(), matched.end(), [&](std::int16_t i) {
        return offered[static_cast<std::size_t>(i)] ==
               offered[static_cast<std::size_t>(matched.front())];
    });
    throw UsageError(given + " matches " + n + " entries; " +
                     (oneText ? "choose one " : "give the whole entry text, or choose one ") +
                     byPosition + " (`quorvane inputs` shows each one's source); the dialog " +
                     "offers " + joined(offered));
}

// The command or the dialog reported a failure; the report has gone to standard error.
struct ReportedFailure {};

class Program {
public:
    Program(const Invocation& inv, std::ostream& out, std::ostream& err)
        : inv_(inv), out_(out), err_(err), user_{inv}, context_(newContext()), inForce_(context_) {}
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    int run() {
        if (inv_.verb == Invocation::Verb::Run) {
            chooseOutputStore();
            checkPathsToWrite();
        }
        openCommand();
        if (inv_.verb == Invocation::Verb::Inputs) return listInputs();
        checkSaveMapTarget();
        checkDatabaseOutput();

        const std::vector<std::string> offered = dialog()->InputEntries();
        const std::int16_t entry = resolveInput(offered, inv_.choices);
        runtime_->add(Step::pick("cmbLayers", entry));
        for (std::int16_t i = 0; i < 6; ++i)
            runtime_->add(
                Step::pickText({"cmbField", i}, inv_.choices.fields[static_cast<std::size_t>(i)]));
        runtime_->add(
            Step::click(inv_.choices.records == "selected" ? "optSelected" : "optAllRecs"));
        runtime_->add(Step::click("txtLine"));
        runtime_->add(Step::click("cmdProcess"));
        context_->options = runOptions(offered, entry);
        if (inv_.skipBadRecords)
            context_->skippedListener = [this](const host::SkippedRecord& r) { tellSkipped(r); };
        context_->failedListener = [this](const host::SkippedRecord& r, bool skippable) {
            failed_ = r;
            failedSkippable_ = skippable;
        };
        {
            // On a terminal progress shows unless the run is to be quiet; asked for, it shows
            // anywhere, never in the transcript.
            const bool terminal = isatty(STDERR_FILENO) == 1;
            using Style = ProgressLine::Style;
            const Style style = terminal && (inv_.progress || !inv_.quiet) ? Style::Terminal
                                : inv_.progress                            ? Style::Lines
                                                                           : Style::Off;
            ProgressLine progress(*context_, err_, style);
            progress_ = &progress;
            try {
                command_->OnClick();
            } catch (...) {
                progress_ = nullptr;
                throw;
            }
            progress_ = nullptr;
        }
        return finish();
    }

private:
    // The session's context: the GDAL host's layers and shapefile store, and the program's
    // listeners, which print what they are told.
    std::shared_ptr<host::RunContext> newContext() {
        auto context = std::make_shared<host::RunContext>();
        host::gdal::equipRunContext(*context);
        context->deletionListener = [this](const std::string& path) { say("deleted " + path); };
        context->noticeListener = noticeListener();
        return context;
    }

    host::RunOptions runOptions(const std::vector<std::string>& offered, std::int16_t entry) {
        host::RunOptions options;
        options.lineZ = inv_.lineZ;
        options.skipBadRecords = inv_.skipBadRecords;
        if (inv_.geodesic) options.geodesic = geodesicMeasure(offered, entry);
        drawLines(offered, entry, options);
        return options;
    }

    // The maker of lines along the earth, or of lines taken into another coordinate system, as
    // the command line or the map document asks; none for straight lines where they are.
    void drawLines(const std::vector<std::string>& offered, std::int16_t entry,
                   host::RunOptions& options) {
        const std::string typeName = output_.lineType.empty() ? "straight" : output_.lineType;
        const host::LineType type =
            host::lineTypeNamed(typeName).value_or(host::LineType::Straight);
        if (type == host::LineType::Straight && output_.maxSegment)
            throw UsageError(
                "--max-segment sets how far apart the vertices of a line along the earth are; "
                "straight lines have none: choose a --line-type (geodesic, great-circle or "
                "rhumb)");
        if (type == host::LineType::Straight && output_.targetSrs.empty()) return;
        const std::string option =
            type == host::LineType::Straight ? "--t-srs" : "--line-type " + typeName;
        const std::string& shown = offered[static_cast<std::size_t>(entry)];
        const host::Ref<host::ISpatialReference> sr = inputSpatialReference(offered, entry);
        if (!sr || sr->Wkt().empty()) {
            throw UsageError(option +
                             " draws the lines from the input's coordinate system, and \"" + shown +
                             "\" has none; give a --table its coordinate system with --srs (a "
                             "map document: the table's \"spatial_reference\"; a layer: its "
                             "source's .prj)");
        }
        host::Ref<host::ISpatialReference> target;
        try {
            if (!output_.targetSrs.empty())
                target = host::gdal::spatialReferenceNamed(output_.targetSrs);
            options.lines = host::gdal::earthLineMaker(
                type, output_.maxSegment.value_or(kDefaultMaxSegment), sr, target);
        } catch (const host::HostError& e) {
            throw UsageError(option + ": " + e.description() + " (\"" + shown + "\")");
        }
        options.outputSpatialReference = target;
        options.lineSources = std::make_shared<host::LineSourceBoard>();
    }

    void tellSkipped(const host::SkippedRecord& r) {
        ++skipped_;
        if (progress_) {
            progress_->noteSkipped();
            progress_->clear();
        }
        say("skipped " + recordText(r) + ": " + r.reason);
    }

    // The record, and the field and value where the tool read them.
    static std::string recordText(const host::SkippedRecord& r) {
        std::string text = r.objectId < 0
                               ? std::string("a record")
                               : "the record with object id " + std::to_string(r.objectId);
        if (!r.field.empty())
            text += ", field \"" + r.field + "\", value " + host::quotedStart(r.value);
        return text;
    }

    // After the error report of a run a record ended, the same in one line a person can act on:
    // the record, what was wrong, what to do and what the output holds.
    void tellFailedRecord() {
        if (!failed_) return;
        const host::SkippedRecord& r = *failed_;
        std::string line = "failed at " + recordText(r) + ": " + r.reason;
        if (failedSkippable_ && !inv_.skipBadRecords)
            line += "; --skip-bad-records leaves such records out";
        say(line + "; " +
            leftOnDisk(*context_->outputStore, toDatabase() ? user_.chosen : inv_.choices.output,
                       r.objectId < 0 ? "it" : "record " + std::to_string(r.objectId)));
    }

    // The measure on the output's coordinate system, which is the chosen input's; refused before
    // the run when it has none.
    std::shared_ptr<const host::IGeodesicMeasure> geodesicMeasure(
        const std::vector<std::string>& offered, std::int16_t entry) {
        const std::string& shown = offered[static_cast<std::size_t>(entry)];
        const host::Ref<host::ISpatialReference> sr = inputSpatialReference(offered, entry);
        if (!sr || sr->Wkt().empty()) {
            throw UsageError(
                "--geodesic measures on the ellipsoid of the output's coordinate "
                "system, and \"" +
                shown +
                "\" has none, so neither has the output; give a --table its "
                "coordinate system with --srs (a map document: the table's "
                "\"spatial_reference\"; a layer: its source's .prj)");
        }
        try {
            return host::gdal::geodesicMeasure(sr);
        } catch (const host::HostError& e) {
            throw UsageError("--geodesic: " + e.description() + " (\"" + shown + "\")");
        }
    }

    // The coordinate system of the input list's entry, which becomes the output's.
    host::Ref<host::ISpatialReference> inputSpatialReference(
        const std::vector<std::string>& offered, std::int16_t entry) const {
        const auto ofGeoDataset = [](const auto& object) -> host::Ref<host::ISpatialReference> {
            if (auto geo = object.template As<host::IGeoDataset>()) return geo->SpatialReference();
            return nullptr;
        };
        const EntryObject object = entryObject(offered, entry);
        return object.table ? ofGeoDataset(object.table) : ofGeoDataset(object.layer);
    }

    // The focus map's table or layer behind an input list entry.
    struct EntryObject {
        host::Ref<host::IStandaloneTable> table;
        host::Ref<host::ILayer> layer;
    };

    // The table or layer of the entry's name and kind, the same one among several of that name
    // as the entry is among its equals. The listing is not asked: it reads the sources again.
    EntryObject entryObject(const std::vector<std::string>& offered, std::int16_t entry) const {
        const std::string& text = offered[static_cast<std::size_t>(entry)];
        const auto colon = text.rfind(" : ");
        if (colon == std::string::npos) return {};
        const std::string name = text.substr(0, colon);
        const bool table = text.compare(colon + 3, std::string::npos, "Table") == 0;
        std::ptrdiff_t skip = std::count(offered.begin(), offered.begin() + entry, text);
        const auto map = app_->Document().As<host::IMxDocument>()->FocusMap();
        if (table) {
            const auto tables = map.As<host::IStandaloneTableCollection>();
            for (std::int32_t i = 0; tables && i < tables->StandaloneTableCount(); ++i) {
                const auto candidate = tables->StandaloneTable(i);
                if (candidate->Name() == name && skip-- == 0) return {candidate, nullptr};
            }
            return {};
        }
        const auto layers = map->Layers(nullptr, true);
        layers->Reset();
        for (auto layer = layers->Next(); layer; layer = layers->Next()) {
            if (layer->Name() == name && layer.Is<host::IFeatureLayer>() && skip-- == 0)
                return {nullptr, layer};
        }
        return {};
    }

    // For an entry whose text the list shows more than once, how to choose it and where its
    // records come from; empty for any other.
    std::string duplicateNote(const std::vector<std::string>& offered, std::int16_t entry) const {
        const std::string& text = offered[static_cast<std::size_t>(entry)];
        const auto count = std::count(offered.begin(), offered.end(), text);
        if (count < 2) return "";
        const auto position = std::count(offered.begin(), offered.begin() + entry, text) + 1;
        std::string note = "entry " + std::to_string(position) + " of " + std::to_string(count) +
                           " named \"" + text + "\": choose it with --input \"" + text +
                           "\" --input-index " + std::to_string(position);
        const EntryObject object = entryObject(offered, entry);
        host::gdal::SourceInfo info;
        const bool described = object.table
                                   ? host::gdal::describeSource(object.table, info)
                                   : object.layer && host::gdal::describeSource(object.layer, info);
        if (described && !info.source.empty()) note += " (source " + info.source + ")";
        return note;
    }

    // The store --format names, else the one the map document's "output" names, else the
    // shapefile's, which the context has.
    void chooseOutputStore() {
        output_ = {inv_.format, inv_.outputLayer, inv_.lineType, inv_.maxSegment, inv_.targetSrs};
        std::string given = "--format " + inv_.format;
        if (!inv_.map.mapFile.empty()) {
            // The command line's choices of lines win over the document's, each on its own.
            const DocumentOutput named = mapDocumentOutput(inv_.map.mapFile);
            if (output_.lineType.empty()) output_.lineType = named.lineType;
            if (!output_.maxSegment) output_.maxSegment = named.maxSegment;
            if (output_.targetSrs.empty()) output_.targetSrs = named.targetSrs;
            if (inv_.format.empty() && !named.format.empty()) {
                given = inv_.map.mapFile + ": output: format " + named.format;
                output_.format = named.format;
                if (output_.layer.empty()) output_.layer = named.layer;
            }
        }
        const bool shapefile =
            output_.format.empty() || host::equalsIgnoringCase(output_.format, "ESRI Shapefile");
        if (shapefile && !output_.layer.empty()) {
            throw UsageError("--output-layer " + output_.layer +
                             ": a shapefile's layer is named after its file; name the layer "
                             "with --output, or choose a --format of many layers such as GPKG");
        }
        if (shapefile) return;
        try {
            context_->outputStore = host::gdal::newDriverOutputStore(output_.format, output_.layer);
        } catch (const host::HostError& e) {
            throw UsageError(given + ": " + e.description());
        }
        if (!toDatabase()) return;
        const std::string shown = host::withoutPassword(inv_.choices.output);
        if (inv_.choices.output.size() < 3 ||
            !host::equalsIgnoringCase(inv_.choices.output.substr(0, 3), "PG:")) {
            throw UsageError("--output " + shown + ": a " + context_->outputStore->Kind() +
                             " is reached by a connection string, \"PG:dbname=… host=…\"");
        }
        if (output_.layer.empty())
            throw UsageError("--output " + shown + ": name the table with --output-layer");
        // The chooser's answer, which the command splits as a folder and a name.
        user_.chosen = inv_.choices.output + "/" + output_.layer;
    }

    // Whether the output is a table of a database rather than files.
    bool toDatabase() const { return context_->outputStore->Extension().empty(); }

    // The output as the dialog's chooser returns it.
    std::string chosenOutput() const {
        return user_.chosen.empty() ? inv_.choices.outputPath() : user_.chosen;
    }

    // Nothing the map reads is written into: a table of the output's name that the map reads
    // from a database refuses it, whichever database that is.
    void checkDatabaseOutput() const {
        if (!toDatabase()) return;
        const auto refuse = [&](const std::string& name) {
            throw UsageError("--output-layer " + output_.layer +
                             ": the map reads a table of that name from a database (\"" + name +
                             "\"); choose another name");
        };
        // The same table, with or without its schema named.
        const auto sameTable = [](const std::string& a, const std::string& b) {
            const auto ends = [](const std::string& text, const std::string& end) {
                return text.size() > end.size() &&
                       text.compare(text.size() - end.size(), end.size(), end) == 0;
            };
            return a == b || ends(a, "." + b) || ends(b, "." + a);
        };
        const auto readsIt = [&](const host::gdal::SourceInfo& info) {
            const std::string& source = info.source;
            const auto bar = source.rfind("|layername=");
            return source.size() > 3 && host::equalsIgnoringCase(source.substr(0, 3), "PG:") &&
                   bar != std::string::npos && sameTable(source.substr(bar + 11), output_.layer);
        };
        const auto map = app_->Document().As<host::IMxDocument>()->FocusMap();
        if (const auto tables = map.As<host::IStandaloneTableCollection>()) {
            for (std::int32_t i = 0; i < tables->StandaloneTableCount(); ++i) {
                host::gdal::SourceInfo info;
                if (host::gdal::describeSource(tables->StandaloneTable(i), info) && readsIt(info))
                    refuse(tables->StandaloneTable(i)->Name());
            }
        }
        const auto layers = map->Layers(nullptr, true);
        layers->Reset();
        for (auto layer = layers->Next(); layer; layer = layers->Next()) {
            host::gdal::SourceInfo info;
            if (host::gdal::describeSource(layer, info) && readsIt(info)) refuse(layer->Name());
        }
    }

    // A file chooser never returns a folder, and a map that cannot be saved should stop the run
    // before it writes anything rather than after.
    void checkPathsToWrite() const {
        if (!toDatabase()) checkOutputFile();
        checkSaveMapFolder();
    }

    void checkOutputFile() const {
        std::error_code ec;
        const std::string& output = inv_.choices.output;
        const host::IOutputStore& store = *context_->outputStore;
        if (fs::is_directory(output, ec) || output.back() == '/')
            throw UsageError("--output " + output + ": is a folder; name the " + store.Kind() +
                             " in it");
        // The store would add its extension to any other ("legs.gpkg.shp"); a name without one
        // gets it as the dialog's chooser gives it.
        const fs::path chosen(inv_.choices.outputPath());
        const std::string extension = chosen.extension().string();
        const std::vector<std::string> extensions = store.Extensions();
        if (!extension.empty() &&
            std::none_of(extensions.begin(), extensions.end(), [&](const std::string& e) {
                return host::equalsIgnoringCase(extension, e);
            })) {
            std::string fitting;
            for (std::size_t i = 0; i < extensions.size(); ++i)
                fitting += (i == 0                       ? ""
                            : i + 1 == extensions.size() ? " or "
                                                         : ", ") +
                           extensions[i];
            throw UsageError("--output " + output + ": the output is a line " + store.Kind() +
                             ", so its name ends in " + fitting + ", not " + extension);
        }
        // The output is written in a folder made beside it, so the folder must take new files.
        const fs::path folder = chosen.parent_path();  // outputPath() is absolute
        if (!fs::exists(folder, ec)) {
            throw UsageError("--output " + output + ": the folder " + folder.string() +
                             " does not exist");
        }
        if (!fs::is_directory(folder, ec))
            throw UsageError("--output " + output + ": " + folder.string() + " is not a folder");
        if (::access(folder.c_str(), W_OK | X_OK) != 0) {
            throw UsageError("--output " + output + ": the folder " + folder.string() +
                             " does not take new files (" + std::strerror(errno) + ")");
        }
    }

    void checkSaveMapFolder() const {
        std::error_code ec;
        const std::string& saveMap = inv_.answers.saveMap;
        if (saveMap.empty()) return;
        const fs::path saveFolder = fs::absolute(saveMap).parent_path();
        if (!fs::is_directory(saveFolder, ec))
            throw UsageError("--save-map " + saveMap + ": the folder " + saveFolder.string() +
                             " does not exist");
        try {
            checkMapDocumentTarget(saveMap);
        } catch (const DocumentError& e) {
            throw UsageError("--save-map " + std::string(e.what()));
        }
    }

    // The document is saved over nothing the map shows and nothing the run writes.
    void checkSaveMapTarget() const {
        const std::string& saveMap = inv_.answers.saveMap;
        if (saveMap.empty()) return;
        const auto refuse = [&](const std::string& why) {
            throw UsageError("--save-map " + saveMap + ": " + why + "; choose another file");
        };
        auto files = app_->Document().As<host::IDataFiles>();
        if (files && files->HoldsFile(saveMap)) refuse("is a file of the map's data");
        const std::string output = chosenOutput();
        const host::IOutputStore& store = *context_->outputStore;
        if (store.IsOutputFile(saveMap, output))
            refuse("is a file of the output " + store.Kind() + " " + output);
    }

    void openCommand() {
        app_ = inv_.map.mapFile.empty() ? buildFromSources(inv_.map)
                                        : loadMapDocument(inv_.map.mapFile, &err_);
        // The command works on the focus map; without one it could only fail with 91.
        if (app_->Document().As<host::IMxDocument>()->FocusMap().isNothing()) {
            throw DocumentError(inv_.map.mapFile +
                                ": maps: holds no map; a document needs one, its focus map");
        }
        context_->application = app_;
        runtime_ = std::make_shared<ScriptedRuntime>(std::vector<Step>{}, &err_);
        runtime_->setFallbackAnswers(
            [this](const std::string& title, const std::string& prompt, int) {
                return user_.answer(title, prompt);
            },
            [this](const forms::FileChooserRequest& r) { return user_.choose(r); });
        context_->userInterface = runtime_;

        command_ = createToolCommand();
        command_->OnCreate(context_);
        if (!command_->Enabled()) {
            if (!runtime_->reports().empty()) throw ReportedFailure{};
            const bool listing = inv_.verb == Invocation::Verb::Inputs && !inv_.plain;
            // The listing says why each table and layer does not count.
            if (listing) out_ << "(the command is disabled)\n" << notOfferedText(mapInputs(), true);
            throw UsageError(
                "the command \"" + command_->Caption() +
                "\" is disabled: the focus map holds no standalone table with four numeric "
                "fields and no top-level point layer with two" +
                notValid() + (listing ? "" : kSeeWhy));
        }
        // A click with nothing to do yet opens the dialog, which fills its input list.
        command_->OnClick();
        if (runtime_->outcome().kind != Outcome::Kind::StepsExhausted) throw ReportedFailure{};
    }

    // The focus map's tables and layers whose sources could not be opened, which often explain a
    // disabled command.
    std::string notValid() const {
        const auto map = app_->Document().As<host::IMxDocument>()->FocusMap();
        std::vector<std::string> names;
        if (auto tables = map.As<host::IStandaloneTableCollection>()) {
            for (std::int32_t i = 0; i < tables->StandaloneTableCount(); ++i) {
                if (!tables->StandaloneTable(i)->Valid())
                    names.push_back(tables->StandaloneTable(i)->Name());
            }
        }
        const auto layers = map->Layers(nullptr, true);
        layers->Reset();
        for (auto layer = layers->Next(); layer; layer = layers->Next()) {
            if (!layer->Valid()) names.push_back(layer->Name());
        }
        if (names.empty()) return "";
        return "; not valid: " + joined(names) + " (the source cannot be opened)";
    }

    // The focus map's tables and layers as the input list judges them. Opening the sources again
    // tells nothing new: what GDAL said when they were first opened has been told.
    std::vector<MapInput> mapInputs() {
        context_->noticeListener = nullptr;
        std::vector<MapInput> inputs;
        try {
            inputs = focusMapInputs(app_->Document().As<host::IMxDocument>()->FocusMap());
        } catch (...) {
            context_->noticeListener = noticeListener();
            throw;
        }
        context_->noticeListener = noticeListener();
        return inputs;
    }

    // A listing for programs tells no notices.
    host::NoticeListener noticeListener() {
        if (inv_.plain) return nullptr;
        return [this](const std::string& text) { say(text); };
    }

    // One line on standard error, with whatever a file gave in it shown printable.
    void say(const std::string& line) const {
        err_ << "quorvane: " << host::shownLine(line) << "\n";
    }

    // The dialog's controls, through the view the component's command offers.
    host::Ref<IDialogView> dialog() const { return command_.As<IDialogView>(); }

    // For programs: "input", TAB and the entry, for each entry; then, for the entry a run with
    // the same --input and --input-index would take (none when it would take none), each of its
    // six lists' items after the list's option name ("from-x", TAB, "SX"). A text holding a tab
    // or a line end is left out: no program could give it back.
    int listPlain() {
        const host::Ref<IDialogView> view = dialog();
        const std::vector<std::string> offered = view->InputEntries();
        const auto printable = [](const std::string& text) {
            return text.find_first_of("\t\r\n") == std::string::npos;
        };
        for (const std::string& entry : offered) {
            if (printable(entry)) out_ << "input\t" << entry << "\n";
        }
        std::int16_t entry = -1;
        try {
            entry = resolveInput(offered, inv_.choices);
        } catch (const UsageError&) {
            return kCompleted;
        }
        runtime_->add(Step::pick("cmbLayers", entry));
        command_->OnClick();
        for (std::int16_t i = 0; i < 6; ++i) {
            const std::string list = std::string(kFieldOptions[i]).substr(2);
            for (const std::string& item : view->FieldEntries(i)) {
                if (printable(item)) out_ << list << "\t" << item << "\n";
            }
        }
        return runtime_->reports().empty() ? kCompleted : kFailureReported;
    }

    int listInputs() {
        if (inv_.plain) return listPlain();
        const host::Ref<IDialogView> view = dialog();
        const std::vector<std::string> offered = view->InputEntries();
        const std::vector<MapInput> inputs = mapInputs();
        std::vector<const MapInput*> listed;
        for (const MapInput& input : inputs) {
            if (input.offered) listed.push_back(&input);
        }
        // Notes go with an entry only where the two lists agree, as they should.
        if (listed.size() != offered.size()) listed.clear();
        for (std::size_t k = 0; k < offered.size(); ++k) {
            runtime_->add(Step::pick("cmbLayers", static_cast<std::int16_t>(k)));
            command_->OnClick();
            out_ << offered[k] << "\n";
            if (const std::string note = duplicateNote(offered, static_cast<std::int16_t>(k));
                !note.empty())
                out_ << "  " << note << "\n";
            for (std::int16_t i = 0; i < 6; ++i)
                out_ << "  " << view->FieldCaption(i) << ": " << joined(view->FieldEntries(i))
                     << "\n";
            if (listed.empty()) continue;
            for (const std::string& note : listed[k]->columnNotes) out_ << "  " << note << "\n";
            if (const std::string note = groupNote(*listed[k]); !note.empty())
                out_ << "  " << note << "\n";
        }
        if (offered.empty()) out_ << "(the input list is empty)\n";
        out_ << notOfferedText(inputs);
        return runtime_->reports().empty() ? kCompleted : kFailureReported;
    }

    int finish() {
        if (!inv_.quiet) forms::scripted::print(out_, transcriptForUser());
        const Outcome& outcome = runtime_->outcome();
        if (!runtime_->reports().empty()) {
            tellFailedRecord();
            return kFailureReported;
        }
        switch (outcome.kind) {
            case Outcome::Kind::Unloaded:
                break;
            case Outcome::Kind::Refused:
                say(refusal(outcome));
                return kBadUsage;
            case Outcome::Kind::Ended:
                say(user_.endMessage.empty() ? inWords(outcome.describe()) : user_.endMessage);
                return user_.endStatus == kCompleted ? kBadUsage : user_.endStatus;
            default:
                say("the dialog is still open: " + inWords(outcome.describe()));
                return kFailureReported;
        }
        if (user_.declinedOverwrite) {
            err_ << "quorvane: \"Overwrite Values?\" was answered No, so nothing was written; "
                    "answer Yes with --overwrite-fields\n";
            return kEndedByAnswer;
        }
        const std::string output = chosenOutput();
        const host::WrittenOutput written = context_->outputStore->ReadBack(output);
        try {
            out_ << summarizeOutput(written);
        } catch (const OutputUnreadable& e) {
            say(e.what());
            return kFailureReported;
        }
        if (skipped_ > 0) {
            out_ << "  skipped: " << skipped_ << (skipped_ == 1 ? " record" : " records")
                 << " (each told on standard error)\n";
            if (written.records == 0) {
                err_ << "quorvane: no line was written: every record was skipped, for the "
                        "reasons above\n";
                return kFailureReported;
            }
        }
        if (!inv_.answers.saveMap.empty()) {
            checkSaveMapTarget();  // the map may now show the output
            saveMapDocument(app_, inv_.answers.saveMap, output_);
        }
        return kCompleted;
    }

    // Why the dialog refused a step, in the user's terms.
    std::string refusal(const Outcome& outcome) {
        const host::Ref<IDialogView> view = dialog();
        if (outcome.stepText.find("cmdProcess") != std::string::npos && !view->ProcessEnabled()) {
            return "\"Process\" is disabled: " + view->ProcessBlockedBecause();
        }
        const std::string reason = inDialogWords(view->DialogForm(), outcome.reason);
        for (std::int16_t i = 0; i < 6; ++i) {
            const std::string target = "cmbField(" + std::to_string(i) + ")";
            if (outcome.stepText.find(target) != std::string::npos) {
                return std::string(kFieldOptions[i]) + " \"" +
                       inv_.choices.fields[static_cast<std::size_t>(i)] + "\": " + reason +
                       "; the list offers " + joined(view->FieldEntries(i)) + kSeeWhy;
            }
        }
        if (outcome.stepText.find("optSelected") != std::string::npos)
            return "--records selected: " + reason + " (the input has no selected records)" +
                   kSeeWhy;
        return inWords(outcome.describe());
    }

    // A text of the forms layer with the dialog's words for its controls.
    std::string inWords(const std::string& text) const {
        return inDialogWords(dialog()->DialogForm(), text);
    }

    // The transcript lines a user reads: message boxes and beeps.
    forms::scripted::Transcript transcriptForUser() const {
        forms::scripted::Transcript shown;
        for (const auto& e : runtime_->transcript()) {
            if (e.kind == forms::scripted::Event::Kind::MsgBox ||
                e.kind == forms::scripted::Event::Kind::Beep)
                shown.push_back(e);
        }
        return shown;
    }

    const Invocation& inv_;
    std::ostream& out_;
    std::ostream& err_;
    User user_;
    // In force from the first map read to the last member's end, the command's included.
    std::shared_ptr<host::RunContext> context_;
    host::RunScope inForce_;
    host::Ref<host::IApplication> app_;
    std::shared_ptr<ScriptedRuntime> runtime_;
    host::Ref<host::ICommand> command_;
    std::int64_t skipped_ = 0;
    std::optional<host::SkippedRecord> failed_;  // the record that ended the run
    bool failedSkippable_ = false;
    ProgressLine* progress_ = nullptr;  // while the run goes
    DocumentOutput output_;             // the format and layer the run writes
};

}  // namespace

int runInvocation(const Invocation& invocation, std::ostream& out, std::ostream& err) {
    Program program(invocation, out, err);
    try {
        return program.run();
    } catch (const ReportedFailure&) {
        return kFailureReported;
    }
}

}  // namespace app
