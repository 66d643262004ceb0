// Device services the game asks for: native alerts, vibration, screen sleep, URLs, the running platform,
// application identity, system language and the share panel. Every request is traced.
#pragma once

#include "engine/scene/FrameSystem.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kd {

class Trace;
class Log;

/// The platforms the game tells apart (the rate link differs per platform).
enum class RuntimePlatform { Android, IPhonePlayer, LinuxPlayer, WindowsPlayer, OSXPlayer };

/// A native alert on screen; subscribe to its completion to get the pressed button's index.
class Alert {
public:
    std::string title;
    std::string message;
    std::vector<std::string> buttons;
    /// Called once with the index of the pressed button, on the main thread.
    std::function<void(int)> onComplete;
};

/// How the window shows alerts and opens things; headless runs have none (alerts wait for the script).
class PlatformBackend {
public:
    virtual ~PlatformBackend() = default;
    /// Shows the alert and returns the pressed button (blocking); nullopt when it cannot be shown.
    virtual std::optional<int> showAlert(const Alert& alert) = 0;
    virtual void openUrl(const std::string& url) = 0;
    virtual void openFolder(const std::filesystem::path& folder) = 0;
    virtual void vibrate() = 0;
    /// Offers a saved screenshot to the device's share panel; by default its folder is opened.
    virtual void shareFile(const std::string& text, const std::filesystem::path& file) {
        (void)text;
        openFolder(file.parent_path());
    }
    /// Keeps the screen from dimming and locking while `on` (a run in progress); by default nothing.
    virtual void keepScreenOn(bool on) { (void)on; }
};

/// The device services of one run.
class Platform : public FrameSystem {
public:
    struct Settings {
        RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
        std::string applicationIdentifier;
        std::string version;
        std::string systemLanguage = "English"; ///< as the engine names it: "English", "German", "Korean"
        std::string systemRegion;               ///< two letters from the locale ("DE"), empty when none
        std::filesystem::path dataFolder;       ///< where shared screenshots go
    };

    Platform(Trace& trace, Log& log, Settings settings);
    ~Platform() override;

    /// Shows a native alert with one or two buttons; returns it so that the caller can subscribe (never
    /// null).
    std::shared_ptr<Alert> showAlert(std::string title, std::string message,
                                     std::vector<std::string> buttons);
    /// The alert waiting for an answer, or nullptr.
    const Alert* currentAlert() const { return _pending.get(); }
    /// True while an alert is on screen and not yet answered (its answer is handed over in the next input
    /// phase).
    bool alertWaiting() const { return _pending && !_answer; }
    /// Answers the waiting alert with button `index`; throws when none is shown or the index is out of range.
    void answerAlert(int index);

    /// Asks the device to vibrate once.
    void vibrate();
    /// The screen sleep time-out in seconds; -1 never sleeps.
    void setSleepTimeout(int seconds);
    int sleepTimeout() const { return _sleepTimeout; }
    /// Whether the screen must stay on now (a run is being played): the device may still sleep in menus.
    /// Handed to the window's device services; not part of the trace.
    void keepScreenOn(bool on);
    bool screenKeptOn() const { return _screenOn; }
    /// Whether what moves on screen now is only scenery behind a window waiting for a tap (the road behind
    /// the menu): a device saving its battery may draw it at a low rate. Not part of the trace.
    void setQuietScreen(bool quiet) { _quiet = quiet; }
    bool quietScreen() const { return _quiet; }
    /// Asks for a URL to open (in headless runs it is only traced).
    void openUrl(const std::string& url);

    RuntimePlatform platform() const { return _settings.platform; }
    const std::string& applicationIdentifier() const { return _settings.applicationIdentifier; }
    const std::string& version() const { return _settings.version; }
    const std::string& systemLanguage() const { return _settings.systemLanguage; }
    const std::string& systemRegion() const { return _settings.systemRegion; }
    const std::filesystem::path& dataFolder() const { return _settings.dataFolder; }

    /// Shares a screenshot file with a text (traced as `share`; the window opens the file's folder).
    void share(const std::string& text, const std::filesystem::path& file);

    /// Window mode: alerts and URLs go to the real desktop.
    void setBackend(std::unique_ptr<PlatformBackend> backend) {
        _backend = std::move(backend);
        if (_backend && _screenOn) _backend->keepScreenOn(true);
    }
    bool hasBackend() const { return _backend != nullptr; }

    void onPhase(FramePhase phase, Scene& scene) override;

private:
    Trace& _trace;
    Log& _log;
    Settings _settings;
    int _sleepTimeout = 0;
    bool _screenOn = false;
    bool _quiet = false;
    std::shared_ptr<Alert> _pending;
    std::optional<int> _answer;
    std::unique_ptr<PlatformBackend> _backend;
};

} // namespace kd
