// Tweens of a transform's position, scale and rotation about z (private to the tween engine).
#pragma once

#include "engine/core/Math.h"
#include "engine/scene/Transform.h"
#include "engine/tween/Tween.h"

namespace kd::tween_detail {

/// Which vector of a transform a Vec3Tween drives.
enum class Vec3Channel { LocalPosition, Position, LocalScale };

/// Axis bits of a Vec3Tween.
constexpr unsigned kAxisX = 1u, kAxisY = 2u, kAxisZ = 4u, kAxesAll = 7u;

/// Tweens some axes of one vector of a transform; the other axes are read afresh each step, so that another
/// tween may move them meanwhile.
class Vec3Tween final : public Tween {
public:
    Vec3Tween(Transform& transform, Vec3Channel channel, unsigned axes, Vec3 to, double duration, Ease ease);

private:
    void begin() override;
    void apply(float p) override;
    Vec3 read() const;
    void write(Vec3 v);

    Transform& _transform;
    Vec3Channel _channel;
    unsigned _axes;
    Vec3 _from{};
    Vec3 _to{};
};

/// Tweens the local or world rotation about z; see RotateMode.
class RotateTween final : public Tween {
public:
    RotateTween(Transform& transform, bool world, float degrees, RotateMode mode, double duration, Ease ease);

private:
    void begin() override;
    void apply(float p) override;
    void applyFinal(bool atEnd) override;
    float read() const;
    void write(float degrees);

    Transform& _transform;
    bool _world;
    RotateMode _mode;
    float _to;
    float _from = 0.0f;
    float _end = 0.0f;
    float _delta = 0.0f;
};

/// The angle in [0, 360).
float normalizeDegrees(float degrees);
/// The difference wrapped into [-180, 180].
float wrapDegrees(float degrees);

} // namespace kd::tween_detail
