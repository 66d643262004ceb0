// kestrin-dash: the game program; opens the window, or runs headless under a script with a trace.
#include "app/kestrin-dash/GameSceneHooks.h"
#include "app/kestrin-dash/Options.h"
#include "app/kestrin-dash/Replay.h"
#include "app/kestrin-dash/Script.h"
#include "app/kestrin-dash/Session.h"
#include "game/world/RoadGroups.h"

#include <cstdlib>
#include <iostream>

namespace {
// A desktop session names its display; SDL_VIDEODRIVER picks a driver on purpose (tests use dummy).
bool displayAvailable() {
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return true;
    }
    return false;
}
} // namespace

int main(int argc, char** argv) {
    using namespace kd::app;
    try {
        const Options options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (options.help) {
            std::cout << usageText();
            return 0;
        }
        if (options.version) {
            std::cout << "kestrin-dash " << KD_APP_VERSION << '\n';
            return 0;
        }
        if (!options.headless && !displayAvailable()) {
            std::cerr << "kestrin-dash: no display found to open the game window; run it headless instead: "
                         "kestrin-dash --headless --frames 600 --trace -\n";
            return 1;
        }
        Session session(options, gameSceneHooks(), std::cout);
        return options.headless ? session.runHeadless() : session.runWindow();
    } catch (const UsageError& e) {
        std::cerr << "kestrin-dash: " << e.what() << '\n';
        return 2;
    } catch (const ScriptError& e) {
        std::cerr << "kestrin-dash: " << e.what() << '\n';
        return 2;
    } catch (const ReplayError& e) {
        std::cerr << "kestrin-dash: " << e.what() << '\n';
        return 2;
    } catch (const kd::RoadGroupsError& e) {
        std::cerr << "kestrin-dash: " << e.what() << '\n';
        return 2;
    } catch (const ScriptRunError& e) {
        std::cerr << "kestrin-dash: " << e.what() << '\n';
        return 1;
    } catch (const std::runtime_error& e) {
        // The window or its renderer could not be made (no display, no video driver).
        std::cerr << "kestrin-dash: " << e.what() << '\n';
        return 1;
    } catch (const std::exception& e) {
        // A fault of the program itself (a scene set-up error): still one clear line.
        std::cerr << "kestrin-dash: internal error: " << e.what() << '\n';
        return 1;
    }
}
