// Colours as 0xRRGGBB words (top byte 0): the cabinet's named palette, shared by the screens and
// the games, and the per-channel arithmetic they shade and mix with.
#pragma once
#include <algorithm>
#include <cstdint>

using Colour = std::uint32_t;

// The colours every part of the cabinet draws with.
namespace palette {
inline constexpr Colour BLACK = 0x000000;
inline constexpr Colour WHITE = 0xF0F2F7;       // texts, shots, the score line's labels
inline constexpr Colour YELLOW = 0xFFE14A;      // the score
inline constexpr Colour RED = 0xFF4554;         // MUET, red titles, explosions
inline constexpr Colour GREEN = 0x52F266;       // panel lines; the no-season title slot
inline constexpr Colour GREY = 0x8A9099;        // hints, legends
inline constexpr Colour DARK_GREY = 0x4A4F57;   // courts, muted labels
inline constexpr Colour LIME = 0xB5F23A;        // the logo; the no-season title as drawn
inline constexpr Colour GOLD = 0xFFD140;        // first place, landing pads
inline constexpr Colour ORANGE = 0xFF8C00;      // flames and sparks
inline constexpr Colour STEEL = 0xC7CDD6;       // paddles, rocks, metal
inline constexpr Colour CELL = 0x1C2026;        // empty and open cells
inline constexpr Colour RULE_GREEN = 0x26301A;  // the screens' rules and frames
}  // namespace palette

// The 8-bit channel of a colour at bit `shift` (16 red, 8 green, 0 blue).
constexpr std::uint32_t channel(Colour c, unsigned shift) { return (c >> shift) & 0xFFu; }

// The colour of three channel values, each clamped to 255.
constexpr Colour pack_rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8) | std::min(b, 255u);
}

// Each channel c becomes c * num / den (remainder dropped), clamped to 255.
constexpr Colour scale_colour(Colour c, std::uint32_t num, std::uint32_t den = 255) {
  return pack_rgb(channel(c, 16) * num / den, channel(c, 8) * num / den, channel(c, 0) * num / den);
}

// Per channel (a * c1 + b * c2) / 255 (remainder dropped), clamped to 255.
constexpr Colour mix_channels(Colour c1, std::uint32_t a, Colour c2, std::uint32_t b) {
  auto mixed = [&](unsigned shift) { return (channel(c1, shift) * a + channel(c2, shift) * b) / 255u; };
  return pack_rgb(mixed(16), mixed(8), mixed(0));
}

// Mixes over into under per channel: (over * alpha + under * (255 - alpha)) / 255.
constexpr Colour mix_colour(Colour over, Colour under, std::uint8_t alpha) {
  return mix_channels(over, alpha, under, 255u - alpha);
}
