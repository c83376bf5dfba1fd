/*
 * Keeps one process-wide pointer to the context in force and answers the host's global lookups
 * from it. A RunScope swaps its context in and puts the earlier one back, so nested scopes must
 * end in reverse order. Lookups that find no application, store or layer maker raise a host error,
 * while options fall back to their defaults.
 */
#include "host/run_context.h"

#include <atomic>
#include <utility>

#include "host/feature_layer_factory.h"
#include "host/host_error.h"
#include "host/output_store.h"

namespace host {
namespace {

// Read on every thread a run starts (the readers ahead of it); set only by a scope.
std::atomic<RunContext*> inForce{nullptr};

// One object shared by every caller outside a run, so whatever is written into it stays for later
// ones.
RunContext& noRun() {
    static RunContext none;
    return none;
}

}  // namespace

Ref<IDocument> RunContext::Document() const {
    if (!application) raiseObjectNotSet("the application of the run context");
    return application->Document();
}

RunScope::RunScope(std::shared_ptr<RunContext> context) : context_(std::move(context)) {
    before_ = inForce.load();
    if (context_) inForce.store(context_.get());
}

RunScope::~RunScope() {
    // An empty scope stored nothing, so it restores nothing; before_ owns nothing, so its context
    // must outlive this scope.
    if (context_) inForce.store(before_);
}

RunContext& currentRun() {
    RunContext* context = inForce.load(std::memory_order_acquire);
    return context ? *context : noRun();
}

const RunOptions& runOptions() { return currentRun().options; }

Ref<IApplication> AppRef() {
    const Ref<IApplication>& app = currentRun().application;
    if (!app) {
        raiseHost(err::kHostClassNotRegistered,
                  "AppRef: no host application is running in this process");
    }
    return app;
}

const IOutputStore& outputStore() {
    const auto& store = currentRun().outputStore;
    if (!store) {
        raiseHost(err::kHostClassNotRegistered,
                  "the host running this command offers no output store");
    }
    return *store;
}

Ref<IWorkspaceFactory> NewShapefileWorkspaceFactory() { return outputStore().WorkspaceFactory(); }

Ref<IFeatureLayer> NewFeatureLayer() {
    const auto& make = currentRun().newFeatureLayer;
    if (!make) {
        raiseHost(err::kHostClassNotRegistered,
                  "FeatureLayer: the host running this command makes no feature layers");
    }
    return make();
}

}  // namespace host
