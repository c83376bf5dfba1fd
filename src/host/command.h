#pragma once
#include <cstdint>
#include <string>

#include "host/map.h"
#include "host/ref.h"

namespace host {

// A command the host application puts on its toolbars and menus.
class ICommand {
public:
    virtual ~ICommand() = default;
    virtual bool Enabled() = 0;
    virtual bool Checked() = 0;
    virtual std::string Name() = 0;
    virtual std::string Caption() = 0;
    virtual std::string Tooltip() = 0;
    virtual std::string Message() = 0;
    virtual std::string HelpFile() = 0;
    virtual std::int32_t HelpContextID() = 0;
    // The handle of the button picture; 0 when there is none.
    virtual std::int32_t Bitmap() = 0;
    virtual std::string Category() = 0;
    // Called once after creation with the application as the hook.
    virtual void OnCreate(const Ref<IApplication>& hook) = 0;
    virtual void OnClick() = 0;
};

}  // namespace host
