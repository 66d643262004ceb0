/*
 * Tints one sprite by overwriting its whole color, so a tint or alpha set elsewhere is lost at
 * each switch.
 */
#include "game/vehicles/SpriteOn.h"

#include "engine/render/SpriteRenderer.h"
#include "engine/scene/GameObject.h"

void SpriteOn::start() {
    if (!Sprite) Sprite = gameObject().getComponent<kd::SpriteRenderer>();
    Off();
}

void SpriteOn::On() {
    if (Sprite) Sprite->setColor({1.0f, 1.0f, 1.0f, 1.0f});
}

void SpriteOn::Off() {
    if (Sprite) Sprite->setColor({0.5f, 0.5f, 0.5f, 1.0f});
}
