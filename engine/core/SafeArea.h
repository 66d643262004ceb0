// The edges of a screen that the device covers or reserves: a notch, rounded corners, the home indicator.
#pragma once

namespace kd {

/// Insets from each edge, in screen pixels. Zero on the desktop and headless unless asked for.
struct SafeArea {
    int top = 0;
    int right = 0;
    int bottom = 0;
    int left = 0;

    bool none() const { return top == 0 && right == 0 && bottom == 0 && left == 0; }
    friend bool operator==(const SafeArea&, const SafeArea&) = default;
};

} // namespace kd
