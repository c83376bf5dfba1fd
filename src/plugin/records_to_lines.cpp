/*
 * Offers the tool to QGIS Processing by turning the parameters into ToolChoices and handing them
 * to playDialog. checkParameterValues plays the dialog without an output, so refused choices come
 * back as a message before anything is written; processAlgorithm reads the same parameters again
 * and plays it with an output store and listeners that pass the run's news to the feedback. The
 * store follows from the text of the destination: the shapefile store for a .shp path, otherwise a
 * QGIS sink. The two methods share no state, so either works from the parameters alone.
 */
#include "plugin/records_to_lines.h"

#include <qgsexception.h>
#include <qgsfeaturesink.h>
#include <qgsprocessingcontext.h>
#include <qgsprocessingfeedback.h>
#include <qgsprocessingoutputs.h>
#include <qgsprocessingparameters.h>
#include <qgsprocessingutils.h>

#include <QFileInfo>
#include <QIcon>
#include <QUrl>
#include <csignal>
#include <filesystem>
#include <memory>

#include "host/qgis/sink_output_store.h"
#include "host/shapefile/shapefile_output_store.h"
#include "host/stop_request.h"
#include "plugin/component_path.h"
#include "plugin/help_page.h"
#include "plugin/processing_parameters.h"
#include "plugin/quorvane_plugin.h"

namespace plugin {
namespace {

QString qt(const std::string& s) { return QString::fromStdString(s); }

// Where OUTPUT asks for a shapefile, the tool's own shapefile store writes it, as `quorvane run`
// does: every value as read and the shapefile's field rules. Any other destination is a sink.
bool namesShapefile(const QString& destination) {
    // In "/data/a:b.shp" the colon belongs to a file name, so the path goes on to the suffix test;
    // "memory:lines" stops here.
    if (destination.contains(QLatin1Char(':')) && !destination.startsWith(QLatin1Char('/')))
        return false;  // "memory:", "ogr:dbname=...", a provider's URI
    // Case is ignored, so "/tmp/LINES.SHP" is a shapefile too.
    return destination.endsWith(QStringLiteral(".shp"), Qt::CaseInsensitive);
}

}  // namespace

// Saved models and scripts refer to the algorithm by this name, so changing it breaks them;
// displayName() can change freely.
QString RecordsToLines::name() const { return QStringLiteral("recordstolines"); }

QString RecordsToLines::displayName() const { return QStringLiteral("Records to lines"); }

QString RecordsToLines::group() const { return QStringLiteral("Lines from records"); }

QString RecordsToLines::groupId() const { return QStringLiteral("linesfromrecords"); }

QString RecordsToLines::shortHelpString() const {
    return QStringLiteral(
        "Writes one straight two-point line per record: from a table whose records hold the "
        "coordinates of both ends, or from a point layer (a coordinate may be the point's own, "
        "[Shape]). Each line keeps the record's attributes and gets Dist_2D (its planar length), "
        "Dist_3D when Z is in use, and From_X, From_Y, From_Z, To_X, To_Y, To_Z.\n\n"
        "The choices follow the tool's dialog: From X, From Y, To X and To Y are numeric fields "
        "or [Shape] (empty means [Shape]); From Z and To Z are both set or both empty; the two "
        "ends must differ. A shapefile output gets the shapefile's field rules (names of at most "
        "10 bytes), any other keeps the names whole. A bad record ends the run naming the "
        "record, the field and the value, unless SKIP_BAD leaves it out.");
}

QString RecordsToLines::helpUrl() const { return helpPageUrl(); }

QIcon RecordsToLines::icon() const { return QIcon(QuorvanePlugin::kIcon); }

QgsProcessingAlgorithm::Flags RecordsToLines::flags() const {
    // Adds to the base flags instead of replacing them, so the defaults, cancelling and batch use
    // among them, stay in force.
    return QgsProcessingAlgorithm::flags() | FlagNoThreading;
}

void RecordsToLines::initAlgorithm(const QVariantMap&) {
    // The definitions come from parameterSpecs(), so a parameter is added or changed there;
    // addParameter takes ownership of each definition.
    for (const ParameterSpec& spec : parameterSpecs()) addParameter(makeParameter(spec));
}

// The caller owns the new object.
QgsProcessingAlgorithm* RecordsToLines::createInstance() const { return new RecordsToLines; }

bool RecordsToLines::checkParameterValues(const QVariantMap& parameters,
                                          QgsProcessingContext& context, QString* message) const {
    // The base check goes first, so readChoices works on values that have passed their
    // definitions' own checks.
    if (!QgsProcessingAlgorithm::checkParameterValues(parameters, context, message)) return false;
    const ToolChoices choices = readChoices(*this, parameters, context);
    // No output means a check that stops short of processing, and the empty listeners keep it
    // silent.
    const ToolResult result = playDialog(choices, context.project(), std::nullopt, {});
    if (result.completed) return true;
    // Callers may pass no message; the refusal is then told by the return value alone.
    if (message) *message = qt(result.problem);
    return false;
}

QVariantMap RecordsToLines::processAlgorithm(const QVariantMap& parameters,
                                             QgsProcessingContext& context,
                                             QgsProcessingFeedback* feedback) {
    const ToolChoices choices = readChoices(*this, parameters, context);
    const QgsProcessingParameterDefinition* sinkParameter = parameterDefinition(kOutput);
    const QString destination = QgsProcessingParameters::parameterAsOutputLayer(
        sinkParameter, parameters.value(kOutput), context);

    QString result;
    ToolOutput output;
    if (namesShapefile(destination)) {
        // One absolute path serves as the store's path, the key of the layer to load and the
        // returned OUTPUT, so all three name the same file.
        result = QFileInfo(destination).absoluteFilePath();
        output.store = host::gdal::newShapefileOutputStore();
        output.path = result.toStdString();
        const QVariant value = parameters.value(kOutput);
        // OUTPUT may also be a plain string, which carries no project to load the layer into.
        if (value.canConvert<QgsProcessingOutputLayerDefinition>()) {
            const auto definition = value.value<QgsProcessingOutputLayerDefinition>();
            if (definition.destinationProject) {
                // Without a name of its own the layer takes the file's: "/tmp/roads.v2.shp" gives
                // "roads.v2".
                const QString layerName = definition.destinationName.isEmpty()
                                              ? QFileInfo(result).completeBaseName()
                                              : definition.destinationName;
                context.addLayerToLoadOnCompletion(
                    result, QgsProcessingContext::LayerDetails(
                                layerName, definition.destinationProject, kOutput));
            }
        }
    } else {
        // The lambda holds this function's locals by reference, so the store must not call it
        // after the function returns. parameterAsSink writes the destination's identifier into
        // result, which stays empty until that call.
        output.store = host::qgis::newSinkOutputStore(
            [&, this](const QgsFields& fields, QgsWkbTypes::Type type,
                      const QgsCoordinateReferenceSystem& crs) -> QgsFeatureSink* {
                // QGIS gives what it cannot create as an exception; the store tells it on.
                try {
                    return parameterAsSink(parameters, kOutput, context, result, fields, type, crs);
                } catch (const QgsProcessingException& e) {
                    throw host::HostError(host::err::kHostFailure, "Quorvane.Processing",
                                          "QGIS cannot create OUTPUT: " + e.what().toStdString());
                }
            });
        // The dialog's chooser must return some path even though a sink has no file of its own:
        // "/tmp/out.gpkg" becomes "/processing/out".
        output.path = "/processing/" + QFileInfo(destination).completeBaseName().toStdString();
    }

    // A click on Cancel asks the run to stop before its next record.
    const QMetaObject::Connection cancel =
        QObject::connect(feedback, &QgsFeedback::canceled, [] { host::requestStop(SIGINT); });
    // The listeners keep the bare feedback pointer, which is enough because playDialog calls them
    // before it returns.
    ToolListeners listeners;
    listeners.notice = [feedback](const std::string& text) { feedback->pushInfo(qt(text)); };
    listeners.skipped = [feedback](const host::SkippedRecord& r) {
        feedback->pushWarning(qt("Skipped " + recordText(r) + ": " + r.reason));
    };
    listeners.progress = [feedback](std::int64_t written, std::int64_t total) {
        // 50 of 200 records gives 25; the test avoids a division by zero for an empty input.
        if (total > 0) feedback->setProgress(100.0 * static_cast<double>(written) / total);
        feedback->setProgressText(
            qt(std::to_string(written) + " of " + std::to_string(total) + " records"));
    };
    feedback->setProgress(0);
    const ToolResult run = playDialog(choices, context.project(), output, listeners);
    // Once the run is over, a later cancel on the same feedback must not raise a stop request.
    QObject::disconnect(cancel);

    // A canceled run is told by the warning below, so its reports are not shown as errors. The
    // false marks a report as not fatal; the exception is what fails the algorithm.
    for (const std::string& report : run.reports) {
        if (!run.stopped) feedback->reportError(qt(report), false);
    }
    // Tested before completed, because a stopped run also comes back with completed false and
    // would otherwise throw.
    if (run.stopped) {
        feedback->pushWarning(
            QStringLiteral("Canceled: the output holds the lines written "
                           "before the record the run stopped at"));
    } else if (!run.completed) {
        throw QgsProcessingException(qt(run.problem));
    } else {
        feedback->setProgress(100);
        feedback->pushInfo(qt("Wrote " + std::to_string(run.written) + " lines" +
                              (run.skipped > 0 ? "; skipped " + std::to_string(run.skipped) +
                                                     " records (each named above)"
                                               : "")));
    }
    QVariantMap outputs;
    // The shapefile's path or the sink's identifier, returned after a cancel too, since the lines
    // written so far remain.
    outputs.insert(kOutput, result);
    return outputs;
}

}  // namespace plugin
