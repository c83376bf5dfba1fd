/*
 * Builds a run context with the GDAL host's services and the caller's application and runtime,
 * then holds it in force through a scope member.
 */
#include "support/run_in_force.h"

#include "host/gdal/gdal_context.h"

namespace test {
namespace {

std::shared_ptr<host::RunContext> equipped(host::Ref<host::IApplication> app,
                                           std::shared_ptr<forms::Runtime> runtime) {
    auto context = std::make_shared<host::RunContext>();
    host::gdal::equipRunContext(*context);
    context->application = std::move(app);
    context->userInterface = std::move(runtime);
    return context;
}

}  // namespace

// context_ must stay declared before scope_, which is built from it.
RunInForce::RunInForce(host::Ref<host::IApplication> app, std::shared_ptr<forms::Runtime> runtime)
    : context_(equipped(std::move(app), std::move(runtime))), scope_(context_) {}

}  // namespace test
