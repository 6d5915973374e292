// The button bits the tests press, one short name per Button.
#pragma once
#include <cstdint>

#include "engine/input.h"

namespace buttons {

inline constexpr std::uint32_t L = bit(Button::left), R = bit(Button::right), U = bit(Button::up),
                               D = bit(Button::down), A = bit(Button::action), C = bit(Button::confirm),
                               P = bit(Button::pause), B = bit(Button::back);
inline constexpr std::uint32_t P1L = bit(Button::p1_left), P1R = bit(Button::p1_right),
                               P2L = bit(Button::p2_left), P2R = bit(Button::p2_right);

}  // namespace buttons
