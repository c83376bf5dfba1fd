#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "host/host_error.h"

namespace host {

// A record the host refused whole: a read cursor that could not read it as the source holds it
// (and reads on after it), or an insert cursor before it wrote any of it (the output's files are
// as they were before it). A run that leaves bad records out may go on past it.
class RecordRefused : public HostError {
public:
    RecordRefused(std::int32_t number, std::string source, std::string description,
                  std::int64_t objectId = -1)
        : HostError(number, std::move(source), std::move(description)), objectId_(objectId) {}

    // The record's, when the host knows it; -1 otherwise.
    std::int64_t objectId() const { return objectId_; }

private:
    std::int64_t objectId_;
};

// A record a run left out instead of ending, or the one that ended it: which, where and why.
struct SkippedRecord {
    std::int64_t objectId = -1;
    std::string field;  // the field whose value failed; empty when the record as a whole did
    std::string value;  // that value as text ("null" for none)
    std::string reason;
};

// Told each record left out. The program reports it and counts. The listener is the run
// context's (host/run_context.h); nothing is told when it has none.
using SkippedRecordListener = std::function<void(const SkippedRecord&)>;

void recordSkipped(const SkippedRecord& record);

// Told the record whose failure ends the run, before the failure travels on to its report;
// `skippable`: whether a run that leaves bad records out would have left it out. The same
// rules as for the skipped records' listener.
using FailedRecordListener = std::function<void(const SkippedRecord&, bool skippable)>;

void recordFailed(const SkippedRecord& record, bool skippable);

}  // namespace host
