// BATAILLE NAVALE: two fleets on 10 x 10 grids, shots exchanged with the computer round after
// round, or with an online opponent through a match handle. The game starts from its lobby.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/gfx.h"
#include "games/battleship/board.h"
#include "games/game.h"
#include "games/lobby.h"
#include "online/match.h"

struct Theme;
class Sound;
struct Input;

class Battleship final : public Minigame {
 public:
  // States.
  static constexpr std::uint8_t LOBBY = 0, WAITING = 1, PLACING = 2, BATTLE = 3, WON = 4, LOST = 5, PAUSED = 6,
                                OVER = 7;
  static constexpr std::int32_t MESSAGE_TICKS = 70, PLAYER_SHOT_TICKS = 35, COMPUTER_SHOT_TICKS = 25,
                                WON_TICKS = 180, LOST_TICKS = 150;

  // The lobby, an offline session starting its matches through that service, both fleets drawn
  // (the enemy's first).
  explicit Battleship(MatchService service = {});

  void update(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) override;
  void render(Canvas& canvas, const Theme& theme, bool muted) const override;
  void pause(Sound& sound) override;
  void set_best(std::uint32_t value) override;
  bool wants_text_input() const override { return lobby.in_code_entry(); }

  // Fresh fleets (the enemy's first), the cursor in the middle, placing; round and score stay.
  void new_round();
  // The player's shot at the enemy grid under the cursor (against the computer).
  void fire(Sound& sound);
  // The computer's target on the player's grid.
  battleship::Cell computer_target() const;
  // The computer's shot at the player's grid.
  void computer_shot(Sound& sound);
  // Moves the target cursor: left and right wrap onto the row above and below, up and down stop.
  void move_cursor(std::uint32_t pressed);
  // Online: the match is played, no move is pending, and the state's turn is this player's seat.
  bool is_my_turn() const;
  // Online: the state says the opponent has placed its fleet.
  bool opponent_ready() const;
  // Online: brings both grids up to the battleship part of the match's last state.
  void merge(const BattleshipState& state, Sound& sound);

  // The mark of a hit in a 12 x 12 cell: the season's sprite, else a flickering flame.
  static void draw_season_sprite(std::size_t index, std::uint32_t frame, Canvas& canvas, const Theme& theme,
                                 std::int32_t x, std::int32_t y);
  // The player's grid at (x, y) with cells of c pixels.
  void draw_own_grid(Canvas& canvas, Colour water, std::int32_t x, std::int32_t y, std::int32_t c) const;
  // The five-bar fleet summary of a board.
  static void draw_fleet_list(Canvas& canvas, const battleship::ShipBoard& board, std::int32_t x, std::int32_t y);
  // The overlay panel of this game.
  static void draw_panel(std::uint8_t state, Canvas& canvas, std::string_view title, std::string_view line,
                         std::optional<std::string_view> hint);

  Lobby lobby = Lobby::with_local_multi(false);
  OnlineSession session;
  battleship::ShipBoard enemy;
  battleship::ShipBoard own;
  std::int32_t cursor_x = 5, cursor_y = 5;
  std::optional<battleship::Cell> last_shot;
  std::optional<battleship::Cell> enemy_last_shot;
  std::optional<std::string_view> message;  // a French key
  std::int32_t message_timer = 0;
  std::uint32_t round = 1;
  std::uint32_t shots = 0;
  std::uint32_t score = 0;
  std::uint32_t best = 0;
  std::int32_t timer = 0;
  std::uint32_t bonus = 0;
  std::uint32_t frame = 0;
  bool enemy_turn = false;
  std::uint8_t state = LOBBY;
  std::uint8_t saved_state = BATTLE;

 private:
  void update_offline(const Input& input, Sound& sound, std::vector<GameEvent>& events);
  void update_online(const Input& input, Sound& sound, std::vector<GameEvent>& events);
  void say(std::string_view key);
  // The opponent's shot landing on the player's grid: marked, announced when it hits.
  void shot_at_own(battleship::Cell c, Sound& sound);
  void count_message();
  void leave_match(Sound& sound);
  void draw_battle(Canvas& canvas, const Theme& theme, Colour g, Colour water) const;
};
