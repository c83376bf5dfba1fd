/*
 * Finds the forms run time of the current run context, creating it on first use through a
 * registered maker and storing it in that context.
 */
#include "forms/runtime.h"

#include <stdexcept>
#include <utility>

namespace forms {
namespace {

std::function<std::shared_ptr<Runtime>()>& defaultMaker() {
    // Built on first call, so a static initializer in another file can register its maker whatever
    // the initialization order.
    static std::function<std::shared_ptr<Runtime>()> make;
    return make;
}

}  // namespace

Runtime& runtime() {
    host::RunContext& run = host::currentRun();
    if (auto* rt = dynamic_cast<Runtime*>(run.userInterface.get())) return *rt;
    if (run.userInterface)
        throw std::logic_error("forms: the run's user interface is no forms runtime");
    if (!defaultMaker())
        throw std::logic_error(
            "forms: no runtime is set, and no implementation offers a default one");
    std::shared_ptr<Runtime> made = defaultMaker()();
    if (!made) throw std::logic_error("forms: the default runtime maker made nothing");
    // Taken before the move empties `made`; the context then keeps the object alive.
    Runtime& result = *made;
    run.userInterface = std::move(made);
    return result;
}

void setDefaultRuntime(std::function<std::shared_ptr<Runtime>()> make) {
    defaultMaker() = std::move(make);
}

}  // namespace forms
