// Builds the start-up logo on its own canvas, drawn over every other canvas.
#pragma once

class GameSceneContext;

/// Publishes LogoCanvas (with UILogo, Back, LogoBack, Logo and its title); the logo removes it once played.
void BuildLogo(GameSceneContext& context);
