// The fixture every game's tests start from: a fresh game, a silent Sound, the theme of no
// season, the events of the last tick, and the generator seeded the same way before each test.
// The same game, sound and theme without the test fixture, for tests that play several games.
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

// A game of type G played tick by tick with a silent Sound and the theme of no season.
template <class G>
struct Harness {
  Sound sound = Sound::silent();
  Theme theme = Theme::for_season(Season::none);
  G game;
  std::vector<GameEvent> events;

  // Runs one tick with this input, adding its events to `events`.
  void run(const Input& input) { game.update(input, sound, theme, events); }
  // Runs one tick with this input and returns the events of that tick.
  std::vector<GameEvent> play(const Input& input) {
    events.clear();
    run(input);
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

// A test of the game of type G (or of a harness H with more helpers around it), the generator
// reseeded with `Seed` before each test.
template <class G, std::uint64_t Seed, class H = Harness<G>>
class GameFixture : public ::testing::Test, public H {
 protected:
  void SetUp() override { rng::seed(Seed); }
};

}  // namespace game_test
