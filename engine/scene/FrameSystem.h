// An engine service that takes part in the frame (tweens, contacts, interface input) without the scene
// knowing its type.
#pragma once

namespace kd {

class Scene;
class GameObject;
class Component;

/// The points of a frame at which systems run; see Scene::step for the whole order.
enum class FramePhase {
    Input,    ///< after input was applied, before start callbacks (interface hit tests, pointer callbacks)
    Tweens,   ///< after routines: tweens advance
    Contacts, ///< after tweens: colliders follow their transforms, contacts are found and dispatched
    EndFrame, ///< after late destruction: nothing may change the simulation any more
};

/// Base of engine systems owned by a scene.
class FrameSystem {
public:
    virtual ~FrameSystem() = default;
    /// Runs the system's work of one phase.
    virtual void onPhase(FramePhase phase, Scene& scene) = 0;
    /// Told before a component's memory goes (after its destruction callback).
    virtual void onComponentDestroyed(Component&) {}
};

} // namespace kd
