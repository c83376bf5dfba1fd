#include "host/gdal/source_open.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>

#include "host/connection_text.h"
#include "host/fields.h"
#include "host/file_identity.h"
#include "host/gdal/gdal_error.h"
#include "host/gdal/text_recoding.h"
#include "host/host_error.h"
#include "host/notices.h"
#include "host/stop_request.h"

namespace host::gdal {
namespace {

constexpr const char* kLayerNameKey = "|layername=";

// GDAL's CSV reader keeps the first 2000 columns by default and drops the rest with a warning; we
// read far more, and a file wider than even that is refused rather than read in part.
constexpr const char* kCsvFieldCountOption = "OGR_CSV_MAX_FIELD_COUNT";
constexpr const char* kCsvMaxFields = "100000";

std::string vectorDriver(const std::string& path) {
    GDALDriverH driver = GDALIdentifyDriverEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr);
    return driver ? GDALGetDriverShortName(driver) : "";
}

// Whether the driver takes an ENCODING open option, as the shapefile driver does.
bool takesEncoding(const std::string& driver) {
    GDALDriverH handle = GDALGetDriverByName(driver.c_str());
    const char* list =
        handle ? GDALGetMetadataItem(handle, GDAL_DMD_OPENOPTIONLIST, nullptr) : nullptr;
    if (!list) return false;
    const std::string options(list);
    return options.find("name='ENCODING'") != std::string::npos ||
           options.find("name=\"ENCODING\"") != std::string::npos;
}

// Prepares a source of the driver for the host to read its text from `encoding`: the CSV driver
// gives its bytes as they are; a driver that recodes by itself (the shapefile's, by its ENCODING
// option) is told not to, since GDAL warns of a byte it cannot convert once per process and
// drops it unseen ever after. Fails where the driver's format fixes its encoding.
void readAsStored(const std::string& driver, const std::string& encoding, CPLStringList& options) {
    requireKnownEncoding(encoding);
    if (EQUAL(driver.c_str(), "CSV")) return;
    if (takesEncoding(driver)) {
        options.SetNameValue("ENCODING", "");
        return;
    }
    throw HostError(err::kInvalidArgument, "Quorvane.Host",
                    "Invalid procedure call or argument: the encoding " + encoding +
                        " cannot apply: GDAL's " + driver +
                        " driver reads the source's text in the encoding its format fixes "
                        "(a CSV file or a shapefile takes one)");
}

// Why GDAL must not open a local source: it, or a file of its folder that a driver may open with
// it (a shapefile's .dbf, a CSV's .csvt; in a folder, any), is neither a regular file nor a
// folder, and reading a FIFO or a device may wait for ever. Empty when there is none; connection
// strings and GDAL's virtual paths are no local files and pass.
std::string specialFileIn(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec)) return "";
    if (const std::string kind = specialFileKind(path); !kind.empty()) return path + " is " + kind;
    const bool folder = fs::is_directory(path, ec);
    const fs::path dir = folder ? fs::path(path) : fs::path(path).parent_path();
    const std::string stem = upperCase(fs::path(path).stem().string());
    for (fs::directory_iterator it(dir.empty() ? "." : dir, ec), end; !ec && it != end;
         it.increment(ec)) {
        const fs::path entry = dir.empty() ? it->path().filename() : it->path();
        if (!folder && upperCase(entry.stem().string()) != stem) continue;
        if (const std::string kind = specialFileKind(entry.string()); !kind.empty())
            return entry.string() + " is " + kind;
    }
    return "";
}

// While GDAL opens a source, a stop signal ends the program at once: the open may wait for ever
// (a FIFO inside a virtual path, a device), and GDAL may try again after an interrupted call.
// Nothing of the run is written yet. Only a stop handler of the program's kind is replaced: one
// that restarts calls and resets itself, so that a second signal ends the program.
class StopEndsOpening {
public:
    StopEndsOpening() {
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            struct sigaction now {};
            if (::sigaction(kSignals[i], nullptr, &now) != 0) continue;
            if (now.sa_handler == SIG_DFL || now.sa_handler == SIG_IGN ||
                (now.sa_flags & SA_SIGINFO) || !(now.sa_flags & SA_RESTART) ||
                !(now.sa_flags & SA_RESETHAND))
                continue;
            before_[i] = now;
            previous_[i] = now.sa_handler;
            struct sigaction ending = now;
            ending.sa_handler = &StopEndsOpening::end;
            ending.sa_flags &= ~SA_RESTART;
            changed_[i] = ::sigaction(kSignals[i], &ending, nullptr) == 0;
        }
    }
    ~StopEndsOpening() {
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            if (changed_[i]) ::sigaction(kSignals[i], &before_[i], nullptr);
        }
    }
    StopEndsOpening(const StopEndsOpening&) = delete;
    StopEndsOpening& operator=(const StopEndsOpening&) = delete;

private:
    static constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};
    static constexpr std::array<const char*, 3> kNames = {"SIGINT", "SIGTERM", "SIGHUP"};

    // Async-signal-safe: the program's handler records the request, then the process ends with
    // the status a stopped run has.
    static void end(int signal) {
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            if (kSignals[i] != signal) continue;
            if (previous_[i]) previous_[i](signal);
            const auto say = [](const char* text) {
                if (::write(STDERR_FILENO, text, std::strlen(text)) < 0) return;
            };
            say("quorvane: interrupted by ");
            say(kNames[i]);
            say(" while opening a source; nothing was written\n");
        }
        ::_exit(128 + signal);
    }

    std::array<struct sigaction, 3> before_{};
    std::array<bool, 3> changed_{};
    // The handlers a signal had before, for end(); one opening at a time replaces them.
    static inline std::array<void (*)(int), 3> previous_{};
};

OpenedDataset open(const std::string& path, unsigned kind, const std::string& encoding) {
    requireNoNul(path, "source");
    if (const std::string special = specialFileIn(path); !special.empty()) {
        OpenedDataset refused;
        refused.failure = special + "; only regular files and folders are read";
        return refused;
    }
    // After a stop request nothing more is opened: the open could wait, with no handler left.
    if (const int signal = stopRequested(); signal != 0) {
        OpenedDataset stopped;
        stopped.failure = "not opened: the run was interrupted by " + signalName(signal);
        return stopped;
    }
    ensureDriversRegistered();
    StopEndsOpening stopEnds;
    GdalMessages messages;
    CPLErrorReset();
    const unsigned flags = kind | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR;
    // Each option goes to its driver only; other drivers would warn about it.
    CPLStringList options;
    const std::string driver = kind == GDAL_OF_VECTOR ? vectorDriver(path) : "";
    const bool csv = EQUAL(driver.c_str(), "CSV");
    if (csv) {
        options.SetNameValue("AUTODETECT_TYPE", "YES");
        // Types from the whole file, not its first megabyte: a column typed Integer from its
        // first rows would cut the decimals of a later one.
        options.SetNameValue("AUTODETECT_SIZE_LIMIT", "0");
    } else if (EQUAL(driver.c_str(), "ESRI Shapefile")) {
        // A whole-number column 19 or 20 digits wide is read as Real by default, which loses the
        // low digits of a 64-bit integer; the driver reads such columns through to type them.
        options.SetNameValue("ADJUST_TYPE", "YES");
    }
    // A source GDAL cannot identify opens as no dataset, whatever its text.
    const bool recode = !encoding.empty() && !driver.empty();
    if (recode) readAsStored(driver, encoding, options);
    GDALDatasetUniquePtr ds;
    {
        CPLConfigOptionSetter wide(kCsvFieldCountOption, kCsvMaxFields, false);
        ds.reset(GDALDataset::Open(path.c_str(), flags, nullptr, options.List(), nullptr));
    }
    OpenedDataset opened;
    if (!ds) {
        opened.failure = withoutPassword(messages.lastFailure());
        if (opened.failure.empty()) opened.failure = "GDAL gave no reason";
        return opened;
    }
    for (const GdalMessage& m : messages.messages()) {
        if (m.kind != CE_Warning) continue;
        if (csv && m.text.find(kCsvFieldCountOption) != std::string::npos) {
            opened.failure = "the file has more columns than are read (" + m.text + ")";
            return opened;
        }
        // What GDAL says of a source it opens is told, not dropped.
        notice(withoutPassword("opening " + path + ": " + m.text));
    }
    opened.dataset = std::make_shared<SharedDataset>(std::move(ds));
    if (recode) opened.dataset->setTextEncoding(encoding);
    for (const std::string& text : messages.failures())
        opened.errors.push_back(withoutPassword(text));
    return opened;
}

}  // namespace

SourceParts parseSource(const std::string& source) {
    const std::string upper = upperCase(source);
    const std::size_t at = upper.rfind(upperCase(kLayerNameKey));
    if (at == std::string::npos) return {source, ""};
    return {source.substr(0, at),
            source.substr(at + std::char_traits<char>::length(kLayerNameKey))};
}

OpenedDataset openVector(const std::string& path, const std::string& encoding) {
    return open(path, GDAL_OF_VECTOR, encoding);
}

OpenedDataset openRaster(const std::string& path) { return open(path, GDAL_OF_RASTER, ""); }

OGRLayer* pickLayer(const SharedDataset& dataset, const std::string& layerName) {
    GdalMessages quiet;
    GDALDataset& ds = dataset.dataset();
    if (layerName.empty()) return ds.GetLayerCount() > 0 ? ds.GetLayer(0) : nullptr;
    return ds.GetLayerByName(layerName.c_str());
}

std::string fallbackName(const SourceParts& parts) {
    if (!parts.layerName.empty()) return parts.layerName;
    return withoutPassword(std::filesystem::path(parts.path).stem().string());
}

}  // namespace host::gdal
