// The fixture every game's tests start from: a fresh game, a silent Sound, the theme of no
// season, the events of the last tick, and the generator seeded the same way before each test.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/rng.h"
#include "engine/input.h"
#include "engine/season.h"
#include "engine/sound.h"
#include "games/game.h"
#include "support/game_test_util.h"

namespace game_test {

// A game of type G played tick by tick, the generator reseeded with `Seed` before each test.
template <class G, std::uint64_t Seed>
class GameFixture : public ::testing::Test {
 protected:
  Sound sound = Sound::silent();
  Theme theme = Theme::for_season(Season::none);
  G game;
  std::vector<GameEvent> events;

  void SetUp() override { rng::seed(Seed); }

  // Runs one tick with this input and returns the events of that tick.
  std::vector<GameEvent> play(const Input& input) {
    events.clear();
    game.update(input, sound, theme, events);
    return events;
  }
  // Runs one tick with the given buttons pressed and held and returns the events of that tick.
  std::vector<GameEvent> tick(std::uint32_t pressed = 0, std::uint32_t held = 0) {
    return play(pressing(pressed, held));
  }
  // Forgets the sounds played so far.
  void hush() {
    sound.mixer->with([](Mixer& m) { m.voices.clear(); });
  }
};

}  // namespace game_test
