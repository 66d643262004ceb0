// The tags the scene gives to objects so that contacts can tell them apart.
#pragma once

/// Tag names; objects carry them and the cars compare them on contact.
class GameTag {
public:
    static constexpr const char* Box = "Box";
    static constexpr const char* Boss = "Boss";
    /// A police car (a trigger the player's car enters).
    static constexpr const char* Police = "Police";
    static constexpr const char* Gold = "Gold";
    /// A traffic car (a solid collider).
    static constexpr const char* NormalCar = "NormalCar";
    /// Pickups (triggers).
    static constexpr const char* Jewel = "Jewel";
    static constexpr const char* Fuel = "Fuel";
    static constexpr const char* Invincibility = "Invincibility";
};
