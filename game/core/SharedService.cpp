/*
 * Keeps the quitting flag and the list of functions through which the service holders drop their
 * instances. BeginApplication and EndApplication both run that list, but only BeginApplication
 * lowers the flag.
 */
#include "game/core/SharedService.h"

#include "engine/scene/Scene.h"

#include <atomic>
#include <cstdlib>
#include <cxxabi.h>
#include <vector>

namespace {
std::atomic<bool> g_quitting{false};

std::mutex& forgetLock() {
    static std::mutex lock;
    return lock;
}

std::vector<void (*)()>& forgetList() {
    static std::vector<void (*)()> list;
    return list;
}

void forgetAll() {
    // The functions run from a copy, with the list's lock released. Each one takes its holder's
    // lock, and Instance registers here while holding that same lock, so calling them under this
    // lock could deadlock.
    std::vector<void (*)()> forgets;
    {
        std::lock_guard<std::mutex> guard(forgetLock());
        forgets = forgetList();
    }
    for (auto forget : forgets)
        forget();
}
} // namespace

void SharedServices::BeginApplication() {
    forgetAll();
    // Cleared last, so that a Quit raised while the services are let go does not carry into the
    // new run.
    g_quitting = false;
}

void SharedServices::EndApplication() {
    forgetAll();
}

void SharedServices::Quit() {
    g_quitting = true;
}

bool SharedServices::IsQuitting() {
    return g_quitting;
}

void SharedServices::ForgetAtBeginApplication(void (*forget)()) {
    std::lock_guard<std::mutex> guard(forgetLock());
    forgetList().push_back(forget);
}

std::string SharedServices::TypeName(const std::type_info& type) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string full = status == 0 && demangled ? demangled : type.name();
    // The demangled buffer comes from malloc and is ours to free; free also accepts the null of a
    // failed call.
    std::free(demangled);
    // The bare class name, as the holder object is named after it.
    const auto colon = full.rfind("::");
    return colon == std::string::npos ? full : full.substr(colon + 2);
}

void SharedServices::WarnGone(const std::string& typeName) {
    if (kd::Scene* scene = kd::Scene::active())
        scene->log().warning("[Singleton] Instance '" + typeName +
                             "' already destroyed on application quit. Won't create again - returning null.");
}
