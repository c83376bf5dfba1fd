#include "forms/runtime.h"

#include <stdexcept>
#include <utility>

namespace forms {
namespace {

struct RuntimeSlot {
    std::shared_ptr<Runtime> current;
    std::function<std::shared_ptr<Runtime>()> makeDefault;
};

RuntimeSlot& slot() {
    static RuntimeSlot s;
    return s;
}

}  // namespace

Runtime& runtime() {
    RuntimeSlot& s = slot();
    if (!s.current) {
        if (!s.makeDefault)
            throw std::logic_error(
                "forms: no runtime is set, and no implementation offers a default one");
        s.current = s.makeDefault();
        if (!s.current) throw std::logic_error("forms: the default runtime maker made nothing");
    }
    return *s.current;
}

void setRuntime(std::shared_ptr<Runtime> rt) { slot().current = std::move(rt); }

void setDefaultRuntime(std::function<std::shared_ptr<Runtime>()> make) {
    slot().makeDefault = std::move(make);
}

}  // namespace forms
