/*
 * Runs the tool's command with a script in the user's place. Play::run() refuses what the layer
 * and the options already rule out, fills a RunContext and installs a ScriptedRuntime as its user
 * interface. play() then creates the command and clicks it twice: once to open the dialog and look
 * at its input list, once to play the queued choices. Message boxes are answered by answer(), and
 * the listeners set on the context collect skipped and failed records in result_, from which
 * refused() and failed() build the answer when the run does not complete.
 */
#include "plugin/tool_run.h"

#include <qgsproject.h>
#include <qgsvectorlayer.h>

#include <csignal>

#include "command/dialog_view.h"
#include "forms/runtime.h"
#include "forms/scripted/scripted_runtime.h"
#include "host/component_loader.h"
#include "host/gdal/earth_line_maker.h"
#include "host/gdal/gdal_context.h"
#include "host/gdal/geodesic_measure.h"
#include "host/host_error.h"
#include "host/qgis/layer_application.h"
#include "host/qgis/sink_output_store.h"
#include "host/qgis/spatial_reference.h"
#include "host/run_context.h"
#include "host/shown_text.h"
#include "host/stop_request.h"
#include "linegen/record_to_line.h"
#include "plugin/component_path.h"

namespace plugin {
namespace {

using forms::scripted::Outcome;
using forms::scripted::ScriptedRuntime;
using forms::scripted::Step;

constexpr const char* kProgId = "Quorvane.clsQuorvane";
// The name a run's chooser returns where the output is no file: it names nothing on disk.
constexpr const char* kNoFile = "/nonexistent/quorvane-processing-output";
// The parameters of the six field lists, by list.
constexpr const char* kRoleNames[6] = {"FROM_X", "FROM_Y", "FROM_Z", "TO_X", "TO_Y", "TO_Z"};

// Quotes and separates the items for a message: X1 and Y1 become "X1", "Y1", and an empty list
// becomes (none).
std::string joined(const std::vector<std::string>& items) {
    std::string s;
    for (const auto& item : items) s += (s.empty() ? "\"" : ", \"") + item + "\"";
    return s.empty() ? "(none)" : s;
}

// The coordinate system the lines get: a table's the one chosen, a point layer's its own.
host::Ref<host::ISpatialReference> linesSpatialReference(const ToolChoices& c, bool table) {
    return host::qgis::hostSpatialReference(table ? c.srs : c.layer->crs());
}

// One run of the dialog. It keeps references to the caller's choices and listeners, so it must not
// outlive them, and result_ and endMessage_ are not reset, so each run needs a new object.
class Play {
public:
    Play(const ToolChoices& choices, QgsProject* project, const ToolListeners& listeners)
        : c_(choices), project_(project), listeners_(listeners) {}

    ToolResult run(const std::optional<ToolOutput>& output) {
        if (!c_.layer || !c_.layer->isValid()) return refused("INPUT: no valid layer was given");
        const bool table = c_.layer->geometryType() == QgsWkbTypes::NullGeometry;
        const std::string name = c_.layer->name().toStdString();
        if (!table && c_.layer->geometryType() != QgsWkbTypes::PointGeometry)
            return refused("INPUT: \"" + name + "\" holds neither points nor a table's records");

        auto context = std::make_shared<host::RunContext>();
        host::gdal::equipRunContext(*context);
        // A chosen SRS is passed on for a table alone; with a point layer it is ignored and the
        // layer's own system counts.
        context->application = host::qgis::newLayerApplication(
            *c_.layer, project_,
            table && c_.srs.isValid() ? host::qgis::hostSpatialReference(c_.srs) : nullptr);
        // A check leaves out the cmdProcess click, so its store gets no sink maker; chosen_ is
        // what the file chooser will return.
        context->outputStore = output ? output->store : host::qgis::newSinkOutputStore(nullptr);
        chosen_ = output ? output->path : kNoFile;

        // Entry 2 is FROM_Z. TO_Z is not looked at here: whether the two go together is left to
        // the dialog's rules.
        const bool zInUse = c_.fields[2] != linegen::kNoneChoice;
        if (c_.lineZ && !zInUse)
            return refused("LINE_Z: 3D lines need Z in use: choose FROM_Z and TO_Z");
        context->options.lineZ = c_.lineZ;
        context->options.skipBadRecords = c_.skipBad;
        if (c_.geodesic) {
            const auto sr = linesSpatialReference(c_, table);
            if (!sr || sr->Wkt().empty()) {
                return refused(
                    "GEODESIC measures on the ellipsoid of the lines' coordinate system, and \"" +
                    name + "\" has none" +
                    (table ? ": give the table's with SRS" : ": give the layer a CRS"));
            }
            // Caught here, since this lies outside the try around play(), and so that the message
            // names the parameter at fault.
            try {
                context->options.geodesic = host::gdal::geodesicMeasure(sr);
            } catch (const host::HostError& e) {
                return refused("GEODESIC: " + e.description());
            }
        }
        // Straight lines need neither a maker nor a coordinate system, so options.lines is left as
        // it was.
        if (c_.lineType != host::LineType::Straight) {
            const auto sr = linesSpatialReference(c_, table);
            if (!sr || sr->Wkt().empty()) {
                return refused(
                    "LINE_TYPE: a line along the earth is drawn on the ellipsoid of "
                    "the lines' coordinate system, and \"" +
                    name + "\" has none" +
                    (table ? ": give the table's with SRS" : ": give the layer a CRS"));
            }
            try {
                context->options.lines =
                    host::gdal::earthLineMaker(c_.lineType, c_.maxSegment, sr, nullptr);
            } catch (const host::HostError& e) {
                return refused("LINE_TYPE: " + e.description());
            }
        }
        context->noticeListener = listeners_.notice;
        // Counted here even without a listener, because the caller's closing message uses the
        // count.
        context->skippedListener = [this](const host::SkippedRecord& r) {
            ++result_.skipped;
            if (listeners_.skipped) listeners_.skipped(r);
        };
        // Kept for failed(), which names this record in preference to the error reports.
        context->failedListener = [this](const host::SkippedRecord& r, bool skippable) {
            result_.failed = r;
            result_.failedSkippable = skippable;
        };
        // Counts the input's records, including those the run will skip.
        const std::int64_t total =
            c_.selectedOnly ? c_.layer->selectedFeatureCount() : c_.layer->featureCount();
        context->progressObserver = [this, total](std::int64_t written) {
            if (listeners_.progress) listeners_.progress(written, total);
        };

        runtime_ = std::make_shared<ScriptedRuntime>();
        // These answer what the queued steps do not: message boxes by their title, the file
        // chooser with chosen_.
        runtime_->setFallbackAnswers(
            [this](const std::string& title, const std::string& prompt, int) {
                return answer(title, prompt);
            },
            [this](const forms::FileChooserRequest&) -> std::optional<std::string> {
                return chosen_;
            });
        context->userInterface = runtime_;

        const host::RunScope inForce(context);
        // A request left over from an earlier run would otherwise stop this one.
        host::clearStopRequest();
        try {
            return play(context, output.has_value(), name);
        } catch (const host::HostError& e) {
            return refused("The tool is not available: " + e.description());
        }
    }

private:
    // Returns a result for each way the dialog can end; a HostError is left to run(). With process
    // false it goes as far as the state of the Process button.
    ToolResult play(const std::shared_ptr<host::RunContext>& context, bool process,
                    const std::string& name) {
        host::Ref<host::ICommand> command = host::CreateCommand(componentPath().string(), kProgId);
        command->OnCreate(context);
        // The command goes before the context's scope ends: its dialog holds the run's objects.
        struct Release {
            host::Ref<host::ICommand>& command;
            // view is declared later and so lets go of the command first; this also runs when an
            // exception leaves play().
            ~Release() { command = nullptr; }
        } release{command};

        // Reports mean that asking the command went wrong; without them the input simply does not
        // suit the tool.
        if (!command->Enabled()) {
            if (!runtime_->reports().empty()) return failed();
            return refused("INPUT: \"" + name +
                           "\" is no input of the tool: a table needs four numeric fields and a "
                           "point layer two");
        }
        // No steps are queued yet, so running out of steps is the expected outcome and leaves the
        // dialog open for inspection.
        command->OnClick();  // opens the dialog, which fills its input list
        if (runtime_->outcome().kind != Outcome::Kind::StepsExhausted) return failed();

        const host::Ref<IDialogView> view = command.As<IDialogView>();
        // The map holds this layer alone, so a single entry must be it, and index 0 below picks
        // it.
        if (view->InputEntries().size() != 1)
            return refused("INPUT: \"" + name + "\" is not offered by the dialog");
        // Queued in the order a user would go: the layer, the six fields in the order of
        // kRoleNames, the records, the output and, for a real run, cmdProcess.
        runtime_->add(Step::pick("cmbLayers", 0));
        for (std::int16_t i = 0; i < 6; ++i)
            runtime_->add(Step::pickText({"cmbField", i}, c_.fields[static_cast<std::size_t>(i)]));
        runtime_->add(Step::click(c_.selectedOnly ? "optSelected" : "optAllRecs"));
        runtime_->add(Step::click("txtLine"));
        if (process) runtime_->add(Step::click("cmdProcess"));
        command->OnClick();

        const Outcome& outcome = runtime_->outcome();
        // The order matters: a report tells more than the state the script ended in, and a script
        // ended by answer() has its reason in endMessage_.
        if (!runtime_->reports().empty()) return failed();
        if (!endMessage_.empty()) return refused(endMessage_);
        if (outcome.kind == Outcome::Kind::Refused) return refused(refusal(*view, outcome));
        if (!process) {
            // For a check, success means that all steps were played and the button is enabled;
            // completed is then true with written still 0.
            if (outcome.kind != Outcome::Kind::StepsExhausted) return refused(outcome.describe());
            if (!view->ProcessEnabled())
                return refused("The dialog would not process these choices: " +
                               view->ProcessBlockedBecause());
            result_.completed = true;
            return result_;
        }
        // After processing, success is the dialog having unloaded itself; a dialog still open
        // counts as a refusal.
        if (outcome.kind != Outcome::Kind::Unloaded) return refused(outcome.describe());
        result_.written = context->featuresWritten;
        result_.completed = true;
        return result_;
    }

    // Chooses by the box's title, so a title changed in the dialog must be changed here too; an
    // unknown title gets OK.
    int answer(const std::string& title, const std::string& prompt) {
        if (title == "Error") {
            endMessage_ = "OUTPUT: " + prompt;
            // Ends the script at once instead of returning to the dialog; the text is stored first
            // because play() reads it after the click.
            throw forms::ScriptEnded{endMessage_};
        }
        // A Processing run asked for the lines: the computed fields replace the input's of
        // their names, and an existing output is replaced, as QGIS's own algorithms do.
        if (title == "Overwrite Values?") {
            if (listeners_.notice)
                listeners_.notice("the computed fields replace the input's fields of their names");
            return forms::kAnswerYes;
        }
        if (title == "Warning!") return forms::kAnswerYes;
        // QGIS adds the output itself.
        if (title == "Add Layer?" || title == "Quit?") return forms::kAnswerNo;
        return forms::kAnswerOk;
    }

    // Turns a refused step into a message in the parameters' terms. A step text with "cmbField(3)"
    // gives i = 3, hence TO_X, followed by the entry asked for and those the list offers.
    std::string refusal(IDialogView& view, const Outcome& outcome) const {
        for (std::int16_t i = 0; i < 6; ++i) {
            const std::string target = "cmbField(" + std::to_string(i) + ")";
            if (outcome.stepText.find(target) == std::string::npos) continue;
            const std::string& entry = c_.fields[static_cast<std::size_t>(i)];
            const std::string what =
                entry == linegen::kShapeChoice
                    ? " [Shape] (the point's own coordinate, which a table has not)"
                    : " \"" + entry + "\"";
            return std::string(kRoleNames[i]) + what + " is not offered: the list offers " +
                   joined(view.FieldEntries(i)) +
                   " (numeric fields, no reserved names such as FID or Dist_2D)";
        }
        if (outcome.stepText.find("optSelected") != std::string::npos)
            return "SELECTED_ONLY: the input has no selected records";
        return outcome.describe();
    }

    // May be called before run() has made the runtime, as for an invalid layer; there are no
    // reports to copy then.
    ToolResult refused(std::string why) {
        result_.completed = false;
        result_.problem = std::move(why);
        if (runtime_) result_.reports = runtime_->reports();
        return result_;
    }

    // Needs runtime_ to be set. The stop request is read before it is cleared, and cleared so that
    // it does not reach the next run. The problem is taken from the failed record, else the first
    // report, else the script's outcome.
    ToolResult failed() {
        result_.reports = runtime_->reports();
        result_.stopped = host::stopRequested() != 0;
        host::clearStopRequest();
        if (result_.failed) {
            result_.problem =
                "failed at " + recordText(*result_.failed) + ": " + result_.failed->reason;
            // Suggested just where skipping would have helped and was not already on.
            if (result_.failedSkippable && !c_.skipBad)
                result_.problem += "; SKIP_BAD leaves such records out";
        } else if (!result_.reports.empty()) {
            result_.problem = result_.reports.front();
        } else {
            result_.problem = runtime_->outcome().describe();
        }
        return result_;
    }

    const ToolChoices& c_;
    QgsProject* project_;
    const ToolListeners& listeners_;
    std::shared_ptr<ScriptedRuntime> runtime_;
    std::string chosen_;
    std::string endMessage_;
    ToolResult result_;
};

}  // namespace

// A negative id stands for none: -1 with an empty field gives "a record", while 0 is an id like
// any other.
std::string recordText(const host::SkippedRecord& r) {
    std::string text = r.objectId < 0 ? std::string("a record")
                                      : "the record with object id " + std::to_string(r.objectId);
    if (!r.field.empty())
        text += ", field \"" + r.field + "\", value " + host::quotedStart(r.value);
    return text;
}

ToolResult playDialog(const ToolChoices& choices, QgsProject* project,
                      const std::optional<ToolOutput>& output, const ToolListeners& listeners) {
    // The temporary lives until run() returns, so its references to the arguments stay valid
    // throughout.
    return Play(choices, project, listeners).run(output);
}

}  // namespace plugin
