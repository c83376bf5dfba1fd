#pragma once
#include <stdexcept>
#include <string>

#include "host/output_store.h"

namespace app {

// The output of a run that cannot be read back: the run has failed.
class OutputUnreadable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A few lines on what a run wrote, as its store read it back: the file (a shapefile's .shp), its
// feature count and its fields. Throws OutputUnreadable, saying why, when a file cannot be read
// or the files disagree.
std::string summarizeOutput(const host::WrittenOutput& written);

// What a run that ended at `record` ("record 3") left under the chosen output, in a clause that
// names the output's file as the chosen path does: "out/x.shp holds the 2 lines written before
// record 3", that it holds none, that it is incomplete, or that nothing was made.
std::string leftOnDisk(const host::IOutputStore& store, const std::string& chosenPath,
                       const std::string& record);

}  // namespace app
