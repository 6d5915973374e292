// A game for the tests that drive an App through its game overs: it ends with the game overs it
// is handed, once, and draws nothing.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "games/game.h"

namespace test_support {

class ScriptedGame : public Minigame {
 public:
  // `next`: the events the next update reports, emptied as they are.
  explicit ScriptedGame(std::vector<GameEvent>& next) : next_(next) {}
  void update(const Input&, Sound&, const Theme&, std::vector<GameEvent>& events) override {
    events = std::move(next_);
    next_.clear();
  }
  void render(Canvas&, const Theme&, bool) const override {}
  void pause(Sound&) override {}
  void set_best(std::uint32_t) override {}
  bool wants_text_input() const override { return false; }

 private:
  std::vector<GameEvent>& next_;
};

}  // namespace test_support
