// SharedService<T>: the one holder behind every shared service of the game, and the one rule for a service
// that is not there.
#pragma once

#include "engine/core/Object.h"

#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <typeinfo>

/// How long one shared service lives.
enum class ServiceLife {
    /// A plain object for the whole program run, never replaced (the stored settings).
    Program,
    /// A plain object for one application run, made afresh by the next BeginApplication (the analytics).
    Application,
    /// A component held by the loaded scene, which dies with it (the bus).
    Scene,
};

/// The application runs that shared services belong to. One process may hold several in turn (the tests,
/// soak runs, the replay verifier); each begins with BeginApplication.
class SharedServices {
public:
    /// A new application run begins: the quitting flag clears and every service of life Application or
    /// Scene made for the last run is forgotten, so that its next Instance makes it afresh.
    static void BeginApplication();
    /// The application run is over: its services of life Application and Scene are let go (the quitting
    /// flag stays raised until the next BeginApplication).
    static void EndApplication();
    /// The application began to quit (the loaded scene's quit hook, or the bus being destroyed).
    static void Quit();
    /// True from Quit until the next BeginApplication.
    static bool IsQuitting();

    /// The bare class name of `type`, as holder objects and warnings name it.
    static std::string TypeName(const std::type_info& type);
    /// Logs the warning of an Instance asked for while quitting (to the loaded scene's log, when there is
    /// one).
    static void WarnGone(const std::string& typeName);

private:
    template <class T, ServiceLife Life> friend class SharedService;
    /// Registers how one holder forgets its instance at BeginApplication.
    static void ForgetAtBeginApplication(void (*forget)());
};

/// Holds the one T of its life. Every shared service is reached through its class's `Instance`, and each
/// of those is this holder's Instance(): MessageManager::Instance() (through Singleton<T>),
/// GameInfoManager::Instance, GameAnalytics::Instance().
///
/// The rule for "not there", the same for every service: Instance() never gives nullptr, except for a
/// service of life Scene once the application began to quit (its holder object is being torn down with
/// the scene); then it logs "[Singleton] Instance '<type>' already destroyed on application quit. Won't
/// create again - returning null." and gives nullptr, and every caller of such a service checks. A service
/// that cannot be made (no loaded scene, say) is a set-up error: its maker throws, naming the service.
///
/// T provides `static Held MakeInstance()`, where Held is std::unique_ptr<T> for a plain object and
/// kd::Ref<T> for a scene component; it runs under the holder's lock, once per life.
template <class T, ServiceLife Life> class SharedService {
public:
    using Held = std::conditional_t<Life == ServiceLife::Scene, kd::Ref<T>, std::unique_ptr<T>>;

    static T* Instance() {
        if constexpr (Life == ServiceLife::Scene) {
            if (SharedServices::IsQuitting()) {
                SharedServices::WarnGone(SharedServices::TypeName(typeid(T)));
                return nullptr;
            }
        }
        std::lock_guard<std::mutex> guard(_lock);
        if (T* live = _held.get()) return live;
        if constexpr (Life != ServiceLife::Program) {
            static const bool registered = (SharedServices::ForgetAtBeginApplication(&Forget), true);
            (void)registered;
        }
        _held = T::MakeInstance();
        return _held.get();
    }

private:
    static void Forget() {
        std::lock_guard<std::mutex> guard(_lock);
        _held = Held{};
    }

    static inline Held _held{};
    static inline std::mutex _lock;
};
