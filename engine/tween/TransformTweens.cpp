/*
 * Drives a transform's position, scale or z rotation from a start value to an end value. The base
 * Tween calls begin() once to read the start, then apply() with the eased progress of each step.
 * Rotations also override the final write.
 */
#include "engine/tween/TransformTweens.h"

#include "engine/scene/GameObject.h"

#include <cmath>

namespace kd::tween_detail {

// fmod keeps the sign of its input, so -90 stays -90 and needs the added turn to become 270.
float normalizeDegrees(float degrees) {
    float a = std::fmod(degrees, 360.0f);
    if (a < 0.0f) a += 360.0f;
    return a >= 360.0f ? 0.0f : a; // -1e-8 + 360 rounds up to 360
}

// 350 becomes -10 and -350 becomes 10. Exactly 180 or -180 keeps its sign, so a half turn goes the
// way the difference points.
float wrapDegrees(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    if (d > 180.0f) d -= 360.0f;
    if (d < -180.0f) d += 360.0f;
    return d;
}

Vec3Tween::Vec3Tween(Transform& transform, Vec3Channel channel, unsigned axes, Vec3 to, double duration,
                     Ease ease)
    : Tween(&transform.gameObject(), duration, ease), _transform(transform), _channel(channel), _axes(axes),
      _to(to) {}

Vec3 Vec3Tween::read() const {
    switch (_channel) {
    case Vec3Channel::LocalPosition:
        return _transform.localPosition();
    case Vec3Channel::Position:
        return _transform.position();
    case Vec3Channel::LocalScale:
        return _transform.localScale();
    }
    return {};
}

void Vec3Tween::write(Vec3 v) {
    switch (_channel) {
    case Vec3Channel::LocalPosition:
        _transform.setLocalPosition(v);
        break;
    case Vec3Channel::Position:
        _transform.setPosition(v);
        break;
    case Vec3Channel::LocalScale:
        _transform.setLocalScale(v);
        break;
    }
}

void Vec3Tween::begin() {
    _from = read();
    // Turns the offset into an absolute end in place, so a second begin() would add the start
    // again.
    if (relative()) _to = _from + _to;
}

void Vec3Tween::apply(float p) {
    Vec3 v = _axes == kAxesAll ? Vec3{} : read();
    // std::lerp returns exactly _to at p = 1 and extrapolates when a Back ease leaves 0..1.
    if (_axes & kAxisX) v.x = std::lerp(_from.x, _to.x, p);
    if (_axes & kAxisY) v.y = std::lerp(_from.y, _to.y, p);
    if (_axes & kAxisZ) v.z = std::lerp(_from.z, _to.z, p);
    write(v);
}

RotateTween::RotateTween(Transform& transform, bool world, float degrees, RotateMode mode, double duration,
                         Ease ease)
    : Tween(&transform.gameObject(), duration, ease), _transform(transform), _world(world), _mode(mode),
      _to(degrees) {}

float RotateTween::read() const {
    return _world ? _transform.eulerZ() : _transform.localEulerZ();
}

void RotateTween::write(float degrees) {
    if (_world) {
        _transform.setEulerZ(degrees);
    } else {
        _transform.setLocalEulerZ(degrees);
    }
}

void RotateTween::begin() {
    _from = normalizeDegrees(read());
    _end = relative() ? _from + _to : _to;
    _delta = _end - _from;
    // From 350 to 10 the difference is -340, wrapped to 20, so the angle climbs to 370 before
    // applyFinal() writes 10. Whole keeps -340 and turns backwards.
    if (_mode == RotateMode::Shortest) _delta = wrapDegrees(_delta);
}

void RotateTween::apply(float p) {
    write(_from + _delta * p);
}

// The shortest way ends on an angle equal to the end angle modulo 360; write the end angle as it was asked
// for.
void RotateTween::applyFinal(bool atEnd) {
    write(atEnd ? _end : _from);
}

} // namespace kd::tween_detail
