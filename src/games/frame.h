// The frame shared by the shooting and paddle games: the state byte with its title, running,
// paused and game-over states, the update prologue (new game, pause, resume, leave), the frame
// counter, the score header, the dimmed overlay panel, the title heading and the extra lives.
// Each game keeps a GameFrame in its record and names its row of FRAME_RULES; what differs between
// the games is data in that row, and the few game-specific actions are hooks the game passes in.
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "games/game.h"
#include "engine/gfx.h"
#include "engine/input.h"

class Sound;

// The frame's fixed colours.
inline constexpr Colour FRAME_WHITE = 0xF0F2F7;
inline constexpr Colour FRAME_YELLOW = 0xFFE14A;
inline constexpr Colour FRAME_RED = 0xFF4554;
inline constexpr Colour FRAME_GREEN = 0x52F266;
inline constexpr Colour FRAME_GREY = 0x8A9099;

// A set of state numbers (bit s for state s).
using StateSet = std::uint16_t;

// The set holding the given states.
constexpr StateSet state_set(std::initializer_list<std::uint8_t> list) {
  StateSet set = 0;
  for (std::uint8_t s : list) set = StateSet(set | StateSet(1u << s));
  return set;
}

// Whether state s is in the set.
constexpr bool in_states(StateSet set, std::uint8_t s) { return s < 16 && ((set >> s) & 1u) != 0; }

// Where resuming from the paused state leads.
enum class ResumeTo : std::uint8_t {
  play,    // the play state
  saved,   // the state the game was paused from
  custom,  // the game's hooks choose (PING: serve or rally)
};

// Scores at which a game grants an extra life (or city): fixed thresholds, then every `every` points.
struct ExtraLifeRule {
  std::array<std::uint32_t, 2> at{};
  std::uint8_t fixed = 0;   // how many entries of `at` are used
  std::uint32_t every = 0;  // 0: no repeating threshold
};

// One game's row of the frame table.
struct FrameRules {
  GameId game;
  std::uint8_t title_state;
  std::uint8_t play_state;
  std::uint8_t paused_state;
  std::uint8_t over_state;
  StateSet button_pauses;  // the pause button pauses from these
  StateSet back_pauses;    // back pauses from these
  StateSet op_pauses;      // Minigame::pause pauses from these
  ResumeTo resume;
  bool start_ends_tick;      // a new game or a resume ends the tick
  bool back_over_to_title;   // back in the game-over state goes to the title (else: leave)
  bool back_ends_tick;       // a pause or title taken by back ends the tick (after the frame count)
  bool stops_siren;          // pause and leave stop the saucer's siren loop
  std::int32_t hud_row;      // y of the score digits
  std::array<std::int32_t, 3> hud_columns;  // x of the score, the record and the mute mark
  bool hud_label_red;        // the HI-SCORE label in red
  std::int32_t background_height;
  std::int32_t panel_top;
  std::optional<std::uint8_t> red_title_state;  // the panel title is red in this state
  ExtraLifeRule extra_lives;
};

// The frame table: one row per game of the shooting and paddle family.
inline constexpr std::array<FrameRules, 5> FRAME_RULES = {{
    // INVADERS: 0 title, 1 play, 2 cannon hit, 3 wave cleared, 4 paused, 5 game over.
    {GameId::invaders, 0, 1, 4, 5, state_set({1}), state_set({1, 2, 3}), state_set({1}), ResumeTo::saved,
     false, false, false, true, 14, {8, 112, 216}, false, 240, 98, 5, {{1500, 0}, 1, 0}},
    // MISSILES: 0 title, 1 play, 2 wave over, 3 paused, 4 game over.
    {GameId::missiles, 0, 1, 3, 4, state_set({1, 2}), state_set({1, 2}), state_set({1, 2}), ResumeTo::saved,
     true, true, true, false, 13, {8, 112, 216}, false, 256, 96, 4, {{0, 0}, 0, 10000}},
    // ASTÉROÏDES: 0 title, 1 play, 2 paused, 3 game over.
    {GameId::asteroids, 0, 1, 2, 3, state_set({1}), state_set({1}), state_set({1}), ResumeTo::play,
     true, true, false, true, 13, {8, 112, 216}, false, 256, 110, 3, {{0, 0}, 0, 10000}},
    // ZUVONOID: 0 title, 1 play, 2 life lost, 3 round cleared, 4 paused, 5 game over.
    // Resuming returns to the state paused from, so a pause taken while a ball is lost does not
    // cost a second life and a round-clear pause keeps its countdown.
    {GameId::zuvonoid, 0, 1, 4, 5, state_set({1}), state_set({1, 2, 3}), state_set({1}), ResumeTo::saved,
     true, false, false, false, 13, {12, 132, 212}, true, 256, 150, 5, {{20000, 60000}, 2, 0}},
    // PING: 0 menu, 1 serve, 2 rally, 3 round won, 4 paused, 5 over.
    {GameId::ping, 0, 1, 4, 5, state_set({1, 2}), state_set({1, 2, 3}), state_set({1, 2}), ResumeTo::custom,
     true, true, false, false, 13, {8, 112, 216}, false, 256, 100, std::nullopt, {{0, 0}, 0, 0}},
}};

// The row of a game of this family (INVADERS' row for any other id).
const FrameRules& frame_rules(GameId id);

// The frame fields every game of the family holds.
struct GameFrame {
  std::uint8_t state = 0;        // the game's state number (title when fresh)
  std::uint8_t saved_state = 0;  // the state a pause was taken from
  std::uint32_t frame = 0;       // counted update ticks, wrapping
  std::uint32_t score = 0;
  std::uint32_t best = 0;
  std::uint32_t lives_granted = 0;  // extra lives granted in this run (the extra-life mark)
};

// Whether the prologue ended the tick or the game's arm of the state runs next.
enum class Prologue : std::uint8_t { go_on, end_tick };

// The game-specific actions the prologue calls; a game derives from this and hides what it needs.
struct FrameHooks {
  // Resets the run (score 0, lives, first level) and enters the running state.
  void new_game(Sound&) {}
  // Called after the state was set to the resume target.
  void resumed(Sound&) {}
  // Called when back takes the game-over state to the title.
  void back_to_title() {}
  // The resume target of ResumeTo::custom.
  std::uint8_t custom_resume() { return 0; }
};

// Stops the saucer's siren loop.
void stop_siren(Sound& sound);

// Enters the paused state, remembering the state it was taken from; stops the siren where the row says.
void enter_pause(const FrameRules& rules, GameFrame& f, Sound& sound);

// Minigame::pause: pauses from the operation's pausable states, else changes nothing.
void pause_operation(const FrameRules& rules, GameFrame& f, Sound& sound);

// The update prologue: turns action, confirm, pause and back into new game, pause, resume and
// leave, and counts the frame. Reads only the pressed buttons.
template <typename Hooks>
Prologue run_prologue(const FrameRules& rules, GameFrame& f, const Input& input, Sound& sound,
                      std::vector<GameEvent>& events, Hooks& hooks) {
  const std::uint8_t s = f.state;
  const bool start = input.was_pressed(Button::action) || input.was_pressed(Button::confirm) ||
                     input.was_pressed(Button::pause);
  if ((s == rules.title_state || s == rules.over_state) && start) {
    hooks.new_game(sound);
    if (rules.start_ends_tick) return Prologue::end_tick;
  } else if (in_states(rules.button_pauses, s) && input.was_pressed(Button::pause)) {
    enter_pause(rules, f, sound);
  } else if (s == rules.paused_state && start) {
    switch (rules.resume) {
      case ResumeTo::play: f.state = rules.play_state; break;
      case ResumeTo::saved: f.state = f.saved_state; break;
      case ResumeTo::custom: f.state = hooks.custom_resume(); break;
    }
    hooks.resumed(sound);
    if (rules.start_ends_tick) return Prologue::end_tick;
  }
  bool back_ends = false;
  if (input.was_pressed(Button::back)) {
    const std::uint8_t now = f.state;
    if (in_states(rules.back_pauses, now)) {
      enter_pause(rules, f, sound);
      back_ends = rules.back_ends_tick;
    } else if (now == rules.over_state && rules.back_over_to_title) {
      f.state = rules.title_state;
      hooks.back_to_title();
      back_ends = rules.back_ends_tick;
    } else {
      if (rules.stops_siren) stop_siren(sound);
      events.push_back(GameEvent::leave());
      return Prologue::end_tick;
    }
  }
  f.frame += 1;  // unsigned: wraps
  return back_ends ? Prologue::end_tick : Prologue::go_on;
}

// Adds points: raises the score (saturating) and the record, and grants the extra lives whose
// thresholds the score reached, with one fanfare per grant. Returns how many were granted.
std::uint32_t add_points(const FrameRules& rules, GameFrame& f, std::uint32_t points, Sound& sound);

// The score header: SCORE and the score, HI-SCORE and max(score, best), MUET when muted.
void draw_hud(Canvas& canvas, const FrameRules& rules, std::uint32_t score, std::uint32_t best, bool muted);

// The dimmed overlay panel with its title, line and optional hint (texts already translated).
void draw_panel(Canvas& canvas, const FrameRules& rules, std::uint8_t state, std::string_view title,
                std::string_view line, std::optional<std::string_view> hint);

// The pause panel every game of the family shows.
void draw_pause_panel(Canvas& canvas, const FrameRules& rules, std::uint8_t state);
// The game-over panel every game of the family shows (PING's two-player result aside).
void draw_game_over_panel(Canvas& canvas, const FrameRules& rules, std::uint8_t state);

// The title screen's heading: the name at scale 2 centred on x 112, and the season's caption
// (French key, translated here) under it in the accent colour when it is not empty.
void draw_title_heading(Canvas& canvas, std::string_view name, std::int32_t y, Colour colour,
                        std::string_view caption, std::int32_t caption_y, Colour accent);
