/*
 * Turns the command-line options into a ready run: it settles the folder and the player's name,
 * then wires preferences, sound and engine systems to the scene. prepareRun() works in a fixed
 * order, with the folder made before the store that lives in it, and the store given its hooks
 * before other code receives it. The hooks lead warnings to the scene's log and setting changes to
 * its trace.
 */
#include "app/kestrin-dash/RunSetup.h"

#include "engine/audio/AudioSystem.h"
#include "engine/platform/SystemLocale.h"
#include "engine/scene/Scene.h"
#include "engine/services/AccountSecret.h"
#include "engine/storage/PreferenceStore.h"
#include "game/core/MessageManager.h"
#include "game/online/GameAnalytics.h"
#include "game/run/GameInfoManager.h"
#include "game/run/GameSoundSettings.h"

#include <cstdlib>

namespace kd::app {

std::filesystem::path resolveDataDir(const Options& options) {
    // Taken exactly as given, while the two fallbacks below add the game's own subfolder:
    // XDG_DATA_HOME=/srv/data gives /srv/data/kestrin-dash.
    if (options.dataDir) return *options.dataDir;
    // A variable that is set but empty counts as unset; otherwise the path would become relative
    // to the current folder.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::filesystem::path(xdg) / "kestrin-dash";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "kestrin-dash";
    throw UsageError("no data folder: set --data-dir (neither XDG_DATA_HOME nor HOME is set)");
}

std::string resolvePlayerName(const Options& options) {
    if (options.player) return *options.player;
    if (const char* user = std::getenv("USER"); user && *user) return user;
    return "player";
}

EngineSystems prepareRun(Scene& scene, const Options& options) {
    const std::filesystem::path dataDir = resolveDataDir(options);
    std::error_code ec;
    // A folder that already exists is no error here, so later runs pass through the same call.
    std::filesystem::create_directories(dataDir, ec);
    if (ec || !std::filesystem::is_directory(dataDir))
        throw UsageError("option --data-dir: cannot create '" + dataDir.string() + "': " + ec.message());

    // A new application run: the shared services start afresh even when a process runs several.
    SharedServices::BeginApplication();

    auto store = std::make_shared<PreferenceStore>(dataDir);
    Log& log = scene.log();
    Trace& trace = scene.trace();
    // Both hooks hold references into the scene, so the scene must outlive any warning or write
    // made through this store. They are set before Attach() so that writes from then on are
    // traced.
    store->SetWarningHook([&log](const std::string& text) { log.warning(text); });
    store->SetWriteHook([&trace](const std::string& key, int value) {
        // The account secret is a password: it never appears in a trace.
        if (key.starts_with(AccountSecret::kKeyPrefix)) return;
        trace.emit("pref", {{"key", key}, {"v", value}});
    });
    GameInfoManager::Instance->Attach(store);

    // Sound: headless runs only trace what they would play, so they need no audio device.
    AudioSettings audio;
    audio.openDevice = !options.headless;
    if (!options.headless) audio.soundDirectory = KD_SOUND_DIR;
    auto& sound = scene.addSystem(std::make_unique<AudioSystem>(scene.trace(), scene.log(), audio));
    GameSoundSettings(store, &sound).Apply();

    const SystemLocale locale = systemLocale();
    EngineSettings settings;
    settings.platform.platform = RuntimePlatform::LinuxPlayer;
    settings.platform.applicationIdentifier = KD_APP_IDENTIFIER;
    settings.platform.version = KD_APP_VERSION;
    // The option replaces the language alone; the region still comes from the machine, so a German
    // override on a US system keeps the US region.
    settings.platform.systemLanguage = options.language.value_or(locale.language);
    settings.platform.systemRegion = locale.region;
    settings.platform.dataFolder = dataDir;
    settings.playerName = resolvePlayerName(options);
    // Kept inside the data folder, so runs with different data folders have separate queues.
    settings.analyticsQueue = dataDir / "analytics.jsonl";
    return installEngineSystems(scene, settings);
}

} // namespace kd::app
