// The quorvane program: argument parsing and the catch ladder; the engine is in quorvane_app.
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/gui_session.h"
#include "app/map_document.h"
#include "app/session.h"
#include "host/host_error.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        const app::Invocation inv = app::parseCommandLine(args);
        switch (inv.verb) {
            case app::Invocation::Verb::Help:
                std::cout << app::usageText();
                return app::kCompleted;
            case app::Invocation::Verb::RunHelp:
                std::cout << app::runUsageText();
                return app::kCompleted;
            case app::Invocation::Verb::Version:
                std::cout << "quorvane " QUORVANE_VERSION "\n";
                return app::kCompleted;
            case app::Invocation::Verb::Gui:
                return app::runGui(inv.map.mapFile.empty()
                                       ? app::buildFromSources(inv.map.tables, inv.map.layers)
                                       : app::loadMapDocument(inv.map.mapFile),
                                   std::cerr);
            default:
                return app::runInvocation(inv, std::cout, std::cerr);
        }
    } catch (const app::UsageError& e) {
        std::cerr << "quorvane: " << e.what() << "\n";
        return app::kBadUsage;
    } catch (const app::DocumentError& e) {
        std::cerr << "quorvane: " << e.what() << "\n";
        return app::kBadUsage;
    } catch (const host::HostError& e) {
        std::cerr << "quorvane: " << e.description() << " (" << e.number() << ")\n";
        return app::kBadUsage;
    } catch (const std::exception& e) {
        std::cerr << "quorvane: " << e.what() << "\n";
        return app::kFailureReported;
    } catch (...) {
        // A failure of no known kind still ends with a status, never with terminate().
        std::cerr << "quorvane: an unexpected failure of unknown kind\n";
        return app::kFailureReported;
    }
}
