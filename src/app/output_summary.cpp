/*
 * Words what a store read back of a run's output: summarizeOutput throws when there is no record
 * count, while leftOnDisk, used after a run has failed, turns each such state into a clause.
 */
#include "app/output_summary.h"

#include "host/shown_text.h"

namespace app {

std::string summarizeOutput(const host::WrittenOutput& written) {
    if (!written.records) {
        throw OutputUnreadable("the run wrote " + written.path +
                               " but cannot read it back: " + written.problem);
    }
    std::string fields;
    for (const std::string& name : written.fields)
        fields += (fields.empty() ? "" : ", ") + host::shownText(name);
    const std::int64_t records = *written.records;
    return "wrote " + host::shownText(written.path) + ": " + std::to_string(records) +
           (records == 1 ? " line" : " lines") + "\n  fields: " + fields + "\n";
}

std::string leftOnDisk(const host::IOutputStore& store, const std::string& chosenPath,
                       const std::string& record) {
    const host::WrittenOutput written = store.ReadBack(chosenPath);
    const std::string& path = written.path;
    // The order matters: a missing output is told before an unreadable one, and the count is
    // dereferenced only once it is known to be there.
    if (!written.exists) return "nothing was made at " + path;
    if (!written.records) return path + " is incomplete: " + written.problem;
    const std::int64_t records = *written.records;
    if (records == 0) return path + " holds no line: the run ended at its first record";
    // The article comes from the return below: "the one line" or "the 3 lines".
    const std::string lines = records == 1 ? "one line" : std::to_string(records) + " lines";
    return path + " holds the " + lines + " written before " + record;
}

}  // namespace app
