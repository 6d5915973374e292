// The seasonal background decoration (snow, bats under a moon, rising hearts, bubbles, falling
// flowers, drifting music notes, fireworks), drawn into a canvas before anything else. It keeps
// no state: each particle's place is a pure function of its index, the frame counter and the
// area size, so the same frame always looks the same.
#pragma once
#include <cstdint>

#include "engine/gfx.h"
#include "engine/season.h"

// Draws the Halloween moon when the theme asks for it, then the particles of its ambience, into
// the w x h area at the canvas origin (the clip applies). Ambience none draws nothing.
void draw_ambience(Canvas& canvas, const Theme& theme, std::uint32_t w, std::uint32_t h,
                   std::int32_t t);

// The placement hash of the particles (wrapping 32-bit arithmetic).
std::uint32_t ambience_hash(std::uint32_t x);
