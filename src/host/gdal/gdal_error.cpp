#include "host/gdal/gdal_error.h"

#include <gdal.h>

#include <algorithm>
#include <mutex>

#include "host/call_batch.h"
#include "host/host_error.h"

namespace host::gdal {

// Each thread's scopes: the innermost, and the latest whose handler is pushed. One object, so
// that a scope looks its thread's state up once.
struct ThreadScopes {
    GdalMessages* innermost = nullptr;
    GdalMessages* topPusher = nullptr;
};

namespace {

thread_local ThreadScopes scopes;

bool isFailure(const GdalMessage& m) { return m.kind == CE_Failure || m.kind == CE_Fatal; }

void* beginBatch() { return new GdalMessages(GdalMessages::Batch{}); }
void endBatch(void* batch) noexcept { delete static_cast<GdalMessages*>(batch); }

// The run's batches keep one GDAL handler in place.
const bool batchHooks = (SetCallBatchHooks({&beginBatch, &endBatch}), true);

}  // namespace

void ensureDriversRegistered() {
    static std::once_flag once;
    std::call_once(once, [] {
        GdalMessages quiet;
        GDALAllRegister();
    });
}

GdalMessages::GdalMessages() {
    ThreadScopes& here = scopes;
    outer_ = here.innermost;
    // Our handler on top hands every message to the innermost scope, this one from now on.
    if (!here.topPusher || CPLGetErrorHandlerUserData() != here.topPusher) push(here);
    here.innermost = this;
}

GdalMessages::GdalMessages(Batch) : batch_(true) {
    ThreadScopes& here = scopes;
    outer_ = here.innermost;
    push(here);
    here.innermost = this;
}

void GdalMessages::push(ThreadScopes& here) {
    CPLPushErrorHandlerEx(&GdalMessages::collect, this);
    // Debug output goes where whoever turned it on expects it, not into our collection.
    CPLSetCurrentErrorHandlerCatchDebug(FALSE);
    pushed_ = true;
    previousPusher_ = here.topPusher;
    here.topPusher = this;
}

GdalMessages::~GdalMessages() {
    ThreadScopes& here = scopes;
    if (pushed_) {
        CPLPopErrorHandler();
        here.topPusher = previousPusher_;
    }
    here.innermost = outer_;
    if (batch_) {
        // What came outside our calls is someone else's: theirs to hear, late but whole. A fatal
        // error never comes back from GDAL.
        for (const GdalMessage& m : messages_) {
            if (m.kind != CE_Fatal) CPLError(m.kind, m.number, "%s", m.text.c_str());
        }
        return;
    }
    if (!outer_ || outer_->batch_) return;
    try {
        outer_->messages_.insert(outer_->messages_.end(), messages_.begin(), messages_.end());
    } catch (...) {
        // Out of memory: the enclosing scope goes without them rather than the process.
    }
}

void CPL_STDCALL GdalMessages::collect(CPLErr kind, CPLErrorNum number, const char* text) {
    // Only our scopes push this handler, and the scopes opened above one of them use it.
    GdalMessages* self = scopes.innermost;
    if (!self) self = static_cast<GdalMessages*>(CPLGetErrorHandlerUserData());
    if (!self) return;
    // GDAL calls this from C code: nothing may be thrown through it.
    try {
        self->messages_.push_back({kind, number, text ? text : ""});
    } catch (...) {
    }
}

bool GdalMessages::failed() const {
    return std::any_of(messages_.begin(), messages_.end(), isFailure);
}

std::string GdalMessages::lastFailure() const {
    auto it = std::find_if(messages_.rbegin(), messages_.rend(), isFailure);
    return it == messages_.rend() ? "" : it->text;
}

std::vector<std::string> GdalMessages::failures() const {
    std::vector<std::string> texts;
    for (const GdalMessage& m : messages_) {
        if (isFailure(m)) texts.push_back(m.text);
    }
    return texts;
}

namespace {

std::string lastGdalMessage() {
    const char* msg = CPLGetLastErrorMsg();
    return (msg && *msg) ? msg : "GDAL gave no reason";
}

}  // namespace

std::string GdalMessages::reason() const {
    std::string failure = lastFailure();
    return failure.empty() ? lastGdalMessage() : failure;
}

void raiseGdal(const std::string& what) {
    throw HostError(err::kHostFailure, "Quorvane.Host", what + ": " + lastGdalMessage());
}

void raiseGdal(const std::string& what, const GdalMessages& messages) {
    throw HostError(err::kHostFailure, "Quorvane.Host", what + ": " + messages.reason());
}

void requireNoNul(const std::string& text, const std::string& what) {
    const std::size_t at = text.find('\0');
    if (at == std::string::npos) return;
    throw HostError(err::kInvalidArgument, "Quorvane.Host",
                    "Invalid procedure call or argument: the " + what +
                        " holds a NUL character after \"" + text.substr(0, at) + "\"");
}

}  // namespace host::gdal
