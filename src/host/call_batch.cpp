/*
 * Runs the registered begin hook on construction and the end hook taken with it on destruction,
 * handing over begin's state.
 */
#include "host/call_batch.h"

namespace host {
namespace {

CallBatchHooks& hooks() {
    static CallBatchHooks set;
    return set;
}

}  // namespace

void SetCallBatchHooks(CallBatchHooks h) { hooks() = h; }

CallBatch::CallBatch() {
    const CallBatchHooks h = hooks();
    // Without both hooks, end_ stays null and the destructor does nothing.
    if (!h.begin || !h.end) return;
    state_ = h.begin();
    end_ = h.end;
}

CallBatch::~CallBatch() {
    if (end_) end_(state_);
}

}  // namespace host
