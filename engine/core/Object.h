// The base of everything the scene owns, and Ref<T>: a handle that reads as none once its target is
// destroyed.
#pragma once

#include <memory>
#include <string>

namespace kd {

/// Shared liveness flag of one engine object; handles keep it after the object is gone.
struct LifeToken {
    bool alive = true;
};

/// Base of scene objects and components: gives them a liveness token for handles.
class Object {
public:
    Object() : _life(std::make_shared<LifeToken>()) {}
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() { _life->alive = false; }

    /// False once the engine has destroyed this object (or asked for it and the frame has ended).
    bool alive() const { return _life->alive; }
    /// The token that handles hold.
    const std::shared_ptr<LifeToken>& lifeToken() const { return _life; }

protected:
    /// Marks the object destroyed for every handle, before the memory goes.
    void markDestroyed() { _life->alive = false; }

private:
    std::shared_ptr<LifeToken> _life;
};

/// A handle to an engine object; get() yields nullptr once the object is destroyed.
template <class T> class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : _target(target), _life(target ? target->lifeToken() : nullptr) {}
    template <class U> Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}

    /// The object, or nullptr when it is none or destroyed.
    T* get() const { return (_life && _life->alive) ? _target : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    /// True when both name the same object (destroyed objects compare by identity too).
    bool sameAs(const Ref& o) const { return _target == o._target && _life == o._life; }
    /// Forgets the target.
    void reset() {
        _target = nullptr;
        _life.reset();
    }

private:
    T* _target = nullptr;
    std::shared_ptr<LifeToken> _life;
};

} // namespace kd
