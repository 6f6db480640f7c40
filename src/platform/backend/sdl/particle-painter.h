#pragma once
// Paints particle systems for the tree renderer: every live particle as its texture on a
// unit square, scaled by its size, turned by its rotation, tinted by its colour, in one
// batch per system. A destination factor of one adds light (the usual glow); the others
// blend. A texture that cannot be read leaves plain squares of the particles' colour.
#include <SDL.h>

#include "platform/display/display.h"

namespace platform::sdl {

// True when the item was a particle system (and so painted here).
bool paintParticles(SDL_Renderer* renderer, const PaintItem& item);
// Makes paintParticles the hook of every tree renderer.
void installParticlePainter();

}  // namespace platform::sdl
