#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/layers.h"
#include "host/map.h"
#include "host/notices.h"
#include "host/ref.h"
#include "host/run_options.h"
#include "host/skipped_records.h"
#include "host/write_progress.h"

namespace host {

class IOutputStore;

// The user interface a run shows its boxes and windows through; the forms layer gives it its
// shape (forms::Runtime), the host only holds it.
class IUserInterface {
public:
    virtual ~IUserInterface() = default;
};

// What the tool keeps for the length of a context (its error chain's state); the host only holds
// it.
class IToolState {
public:
    virtual ~IToolState() = default;
};

// Everything a command reaches beyond its dialog and the map: the application it runs in, what
// the program asked of the run, where the output goes, how to tell the user. One is made by
// whoever runs the command (the program's session, the plugin), which keeps it and hands it to
// the command as its hook: to the command it is the application. Its parts are in force while a
// RunScope holds it; the owner changes them only while no run goes.
class RunContext final : public IApplication {
public:
    // The application's document.
    Ref<IDocument> Document() const override;

    Ref<IApplication> application;  // the host application the command works in
    RunOptions options;
    std::shared_ptr<const IOutputStore> outputStore;  // where a run writes its new class
    // What "new FeatureLayer" gives in this host: a layer that takes the created class.
    std::function<Ref<IFeatureLayer>()> newFeatureLayer;
    std::shared_ptr<IUserInterface> userInterface;

    // Told as the run goes; an empty one tells nobody.
    NoticeListener noticeListener;
    SkippedRecordListener skippedListener;
    FailedRecordListener failedListener;
    std::function<void(const std::string& path)> deletionListener;  // each file deleted
    WriteProgressObserver progressObserver;

    // The counts progress shows, kept by the stores and the cursors as the run goes.
    std::int64_t featuresWritten = 0;
    std::int64_t recordsTotal = -1;

    std::shared_ptr<IToolState> toolState;
};

// Puts a context in force for its lifetime, every thread's calls into the host seeing it, and
// the one before back when it ends. Scopes nest; a scope holding nothing keeps the one in force.
class RunScope {
public:
    explicit RunScope(std::shared_ptr<RunContext> context);
    ~RunScope();
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    std::shared_ptr<RunContext> context_;
    RunContext* before_ = nullptr;
};

// The context in force; with none, an empty one that tells nobody (it has no application, no
// store and the default options).
RunContext& currentRun();

}  // namespace host
