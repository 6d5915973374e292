// DADA, the race game for two to four seats with four horses each: the game record, its states
// and the phases of a turn, play against the computer (seat 0 against three computer seats,
// round after round, with a score), several players at one keyboard, and online play over an
// `OnlineSession` where the web service rolls, keeps the horse table and logs every turn.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "games/dada/board.h"
#include "games/game.h"
#include "games/lobby.h"
#include "online/match.h"

namespace dada {

// One turn of the service's log: the colour that played, its die, and its horse (negative: none).
struct LogEntry {
  std::size_t seat = 0;
  std::uint8_t die = 0;
  std::int8_t horse = -1;
  friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

// The log entry of a turn of the service's log: match seat 2 plays colour 2, any other colour 0.
LogEntry log_entry(const DadaLogEntry& turn);

// The move a replayed log entry makes: none for a roll made here, no horse, or horse h.
struct Replay {
  enum class Kind : std::uint8_t { none, no_horse, horse };
  Kind kind = Kind::none;
  std::size_t horse = 0;
};

}  // namespace dada

struct Dada final : Minigame {
  using Horses = dada::Horses;

  // States.
  static constexpr std::uint8_t LOBBY = 0, WAITING = 1, PLAYING = 2, ROUND_WON = 3, PAUSED = 4, OVER = 5;
  // Phases of a turn.
  static constexpr std::uint32_t WAIT_ROLL = 0, WAIT_SERVER = 1, ROLLING = 2, CHOOSING = 3, MOVING = 4,
                                 NO_MOVE = 5;
  // Modes.
  static constexpr std::uint8_t VS_COMPUTER = 0, LOCAL_MULTI = 1, ONLINE = 2;
  // Timings in ticks.
  static constexpr std::int32_t AI_DELAY = 28;
  static constexpr std::int32_t ROLL_TICKS = 22;
  static constexpr std::int32_t NO_MOVE_TICKS = 45;
  static constexpr std::int32_t TICKS_PER_SQUARE = 5;
  static constexpr std::int32_t MESSAGE_TICKS = 80;
  static constexpr std::int32_t ROUND_WON_TICKS = 180;

  std::optional<std::size_t> winner;
  Lobby lobby = Lobby::with_local_multi(true);
  dada::Replay replay;
  OnlineSession session;
  std::vector<std::size_t> seats = {0, 1, 2, 3};
  std::vector<std::size_t> movable;
  std::deque<dada::LogEntry> log_queue;
  std::uint32_t phase = WAIT_ROLL;
  std::int32_t phase_timer = 0;
  std::size_t moving_horse = 0;
  Horses horses = dada::all_in_stables();
  std::size_t turn = 0;
  std::size_t cursor = 0;
  std::size_t log_seen = 0;
  std::optional<std::string> message;  // a translation key
  std::int32_t message_timer = 0;
  std::array<bool, dada::SEATS> local = {true, false, false, false};
  std::int32_t ai_delay = AI_DELAY;
  std::uint32_t score = 0;
  std::uint32_t best = 0;
  std::uint32_t bonus = 0;
  std::uint32_t round = 1;
  std::int32_t won_timer = 0;
  std::uint32_t frame = 0;
  std::uint8_t mode = VS_COMPUTER;
  std::uint8_t state = LOBBY;
  std::uint8_t saved_state = PLAYING;
  std::uint8_t die = 1;
  std::uint8_t shown_die = 1;

  // A fresh game in its lobby, starting its online matches through that service.
  explicit Dada(MatchService service = {});
  ~Dada() override;

  void update(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) override;
  void render(Canvas& canvas, const Theme& theme, bool muted) const override;
  void pause(Sound& sound) override;
  void set_best(std::uint32_t v) override;
  bool wants_text_input() const override { return lobby.in_code_entry(); }

  // A fresh board for these seats: every horse home in its stable, seat 0 to play, state playing.
  void new_round(std::vector<std::size_t> in_play, std::uint8_t new_mode, std::array<bool, dada::SEATS> locals);
  // A new game against the computer: score 0, round 1.
  void start_vs_computer();
  // The online game's board: as a new round in online mode, the first listed seat to play.
  void start_online(std::vector<std::size_t> in_play, std::array<bool, dada::SEATS> locals);
  // One tick of play: the round-won countdown, or the current phase of the turn.
  void step_play(std::uint32_t pressed, Sound& sound, std::vector<GameEvent>& events);
  // Plays that horse of the turn's seat (and sends it online), starting its move.
  void send_move(std::size_t horse, Sound& sound);
  // Brings the board in line with the session's last state object.
  void apply_state();
  // Whether the service waits for this player's roll request.
  static bool my_turn_to_roll(const OnlineSession& s);
  // The colour the player holds online: 2 for match seat 2, else 0.
  std::size_t my_colour() const { return session.seat == 2 ? 2 : 0; }
  // The name shown for a seat (translated, or the opponent's nickname online).
  std::string player_name(std::size_t seat) const;

 private:
  void online_update(const Input& input, Sound& sound, std::vector<GameEvent>& events);
  void leave_online(Sound& sound);
  void roll(Sound& sound);
  void phase_wait_roll(std::uint32_t pressed, Sound& sound);
  void phase_rolling();
  void phase_choosing(std::uint32_t pressed, Sound& sound);
  void phase_moving(Sound& sound, std::vector<GameEvent>& events);
  void next_turn();
  void draw_board(Canvas& canvas, Colour title) const;
  void draw_horses(Canvas& canvas, Colour title) const;
  void draw_die_area(Canvas& canvas) const;
  void draw_status(Canvas& canvas) const;
  void draw_panels(Canvas& canvas) const;
};

// The horse sprite with its one-pixel dark outline, top-left at (x, y).
void draw_horse(Canvas& canvas, std::int32_t x, std::int32_t y, Colour colour);
// The 22 x 22 die showing that face, outlined in the colour.
void draw_die(Canvas& canvas, std::int32_t x, std::int32_t y, std::uint8_t face, Colour colour);
