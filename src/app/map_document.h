#pragma once
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "host/map.h"
#include "host/ref.h"

namespace app {

// A map document that cannot be read or written, or a source named on the command line that
// cannot be opened: the text names the file and the place in it. The program exits with 2.
class DocumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads a JSON map document into a new application. Sources are relative to the document's
// folder; a source that cannot be opened gives a layer or table that is not valid. What the user
// should hear about the document's data goes to `notices`, one line each ("quorvane: FILE: PLACE
// "NAME": …"): a source that cannot be opened, with GDAL's reason; failures GDAL reported while
// opening one; selected ids the source does not hold and selected records the definition query
// hides (both left out of the selection). Throws DocumentError for an unreadable or malformed
// document, and when a notice cannot be written.
host::Ref<host::IApplication> loadMapDocument(const std::string& path,
                                              std::ostream* notices = nullptr);

// What a document's "output" names: the format a run writes (a GDAL driver's short name; empty:
// a shapefile) and the layer's name in its file (empty: the file's base name); and what its
// "lines" name: the line type, the longest segment in metres and the output's coordinate system
// (empty: straight lines, in the input's system).
struct DocumentOutput {
    std::string format;
    std::string layer;
    std::string lineType;
    std::optional<double> maxSegment;
    std::string targetSrs;
};
// The output a map document names. Throws DocumentError as loadMapDocument does for a document
// it cannot read.
DocumentOutput mapDocumentOutput(const std::string& path);

// Writes every map of the application's document, with its tables, layers, groups, selections
// and definition queries, and `output` where it names a format, in the format loadMapDocument
// reads. Throws DocumentError when the file cannot be written or a layer has no source to write.
void saveMapDocument(const host::Ref<host::IApplication>& app, const std::string& path,
                     const DocumentOutput& output = {});
// Whether a map document may be saved at `path`: what is there (through a symbolic link) must be
// a regular file or nothing, since saving replaces it. Throws DocumentError when not.
void checkMapDocumentTarget(const std::string& path);

// An application with one focus map, "Layers", holding the given tables and feature layers in
// order (sources as given, relative to the working folder; a source of several layers that names
// none gives each layer, a table when it has no geometry, else a feature layer), the tables with
// the coordinate system
// `srs` when it is not empty, each source read in the encoding at its place in `tableEncodings`
// or `layerEncodings` (none where those are shorter or the name empty). Throws DocumentError
// naming the first source that cannot be opened or read in its encoding, and UsageError when OGR
// cannot read `srs`.
host::Ref<host::IApplication> buildFromSources(const std::vector<std::string>& tables,
                                               const std::vector<std::string>& layers,
                                               const std::string& srs = "",
                                               const std::vector<std::string>& tableEncodings = {},
                                               const std::vector<std::string>& layerEncodings = {});
// The same for the sources the command line names.
host::Ref<host::IApplication> buildFromSources(const MapOptions& sources);

}  // namespace app
