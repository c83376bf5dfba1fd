#include "forms/runtime.h"

#include "forms/scripted/scripted_runtime.h"

namespace forms {
namespace {

// Until the host sets its own, a user who does nothing: everything is recorded, nothing answered.
std::shared_ptr<Runtime> defaultRuntime() { return std::make_shared<scripted::ScriptedRuntime>(); }

std::shared_ptr<Runtime>& current() {
    static std::shared_ptr<Runtime> rt = defaultRuntime();
    return rt;
}

}  // namespace

Runtime& runtime() { return *current(); }

void setRuntime(std::shared_ptr<Runtime> rt) { current() = rt ? std::move(rt) : defaultRuntime(); }

}  // namespace forms
