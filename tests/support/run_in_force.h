#pragma once
#include <memory>

#include "forms/runtime.h"
#include "host/run_context.h"

namespace test {

// A run context in force for a test's length, as the program makes one: the GDAL host's feature
// layers and shapefile store, and the application and forms runtime given (nothing for none).
class RunInForce {
public:
    explicit RunInForce(host::Ref<host::IApplication> app = nullptr,
                        std::shared_ptr<forms::Runtime> runtime = nullptr);
    RunInForce(const RunInForce&) = delete;
    RunInForce& operator=(const RunInForce&) = delete;

    host::RunContext& context() const { return *context_; }
    const std::shared_ptr<host::RunContext>& shared() const { return context_; }

private:
    std::shared_ptr<host::RunContext> context_;
    host::RunScope scope_;
};

}  // namespace test
