// The one frame of every game that runs on the cabinet's viewport: the state byte (0 title, 1..k
// running, k+1 paused, k+2 game over), the update prologue that turns action, confirm, pause and
// back into new game, pause, resume and leave, the frame counter, the three-column score line,
// the dimmed overlay panel, the title heading, the season sprite routine, the title colour and
// the extra lives. One implementation, configured per game by an `arcade::Rules` row. A game
// derives from `arcade::Game`, which holds the frame fields and the row and runs the prologue,
// the pause operation, the record and the pause and game-over panels; the game supplies its
// row, its new game, its play tick and its drawing, and the hooks where it differs. The
// prologue itself (`arcade::prologue`, with `arcade::Hooks` called in place) and the drawing
// helpers stand alone below. The bonus saucer these games embed is `BonusFlyer` (bonus.h),
// re-exported here.
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bonus.h"
#include "games/game.h"
#include "engine/gfx.h"
#include "engine/input.h"
#include "engine/season.h"

class Sound;

namespace arcade {

// The frame's fixed colours.
inline constexpr Colour WHITE = palette::WHITE;
inline constexpr Colour YELLOW = palette::YELLOW;
inline constexpr Colour RED = palette::RED;
inline constexpr Colour GREEN = palette::GREEN;
inline constexpr Colour GREY = palette::GREY;
// The no-season title colour and the colour it is drawn in.
inline constexpr Colour DEFAULT_TITLE = palette::GREEN;
inline constexpr Colour DRAWN_DEFAULT_TITLE = palette::LIME;

// A set of state numbers: bit s for state s (states 0..31).
using States = std::uint32_t;

// The set holding the given states.
constexpr States states(std::initializer_list<std::uint8_t> list) {
  States set = 0;
  for (std::uint8_t s : list)
    if (s < 32) set |= States(1) << s;
  return set;
}

// Whether state s is in the set.
constexpr bool has(States set, std::uint8_t s) { return s < 32 && ((set >> s) & 1u) != 0; }

// The overlay panel's values: top row, first and last dimmed column (inclusive), dimming factor
// (each channel c becomes c * dim / 255), title threshold (scale 2 while twice the title's width
// is below it) and the states whose panel title is red.
struct PanelStyle {
  std::int32_t top = 110;
  std::int32_t left = 16;
  std::int32_t right = 207;
  std::uint32_t dim = 30;
  std::int32_t threshold = 185;
  States red_states = 0;
};

// Where the score line stands: the row of the numbers, the columns of the score, the record and
// the mute mark, and whether the record's label is red.
struct HudStyle {
  std::int32_t row = 13;
  std::array<std::int32_t, 3> columns{8, 112, 216};
  bool label_red = false;
};

// Scores at which add_points(rules, ...) grants an extra life: the first `fixed` entries of `at`,
// then one every `every` points after the last of them (0: none).
struct ExtraLifeRule {
  std::array<std::uint32_t, 2> at{};
  std::uint8_t fixed = 0;
  std::uint32_t every = 0;
};

// One game's values for the frame's variation points.
struct Rules {
  std::uint8_t paused = 3;  // k + 1
  std::uint8_t over = 4;    // k + 2, the last value
  States key_pauses = states({1});      // the pause key pauses from these
  States back_pauses = states({1});     // back pauses from these
  States op_pauses = states({1});       // Minigame::pause pauses from these
  States back_to_title = 0;             // running states that back sends to the title
  bool saved_state = false;             // pauses remember the state; resume returns to it
  bool back_over_leaves = false;        // back at game over leaves (else: title)
  bool back_ends_tick = false;          // a pause or title taken by back ends the tick
  std::uint32_t digits = 5;             // minimum width of the score line's numbers
  PanelStyle panel{};
  bool start_ends_tick = true;          // a new game or a resume ends the tick
  bool custom_resume = false;           // the hooks' custom_resume chooses the resume target
  bool stops_siren = false;             // pausing and leaving stop the saucer's siren loop
  HudStyle hud{};
  ExtraLifeRule extra_lives{};          // the thresholds of add_points(rules, ...)

  // Whether s is one of the running states 1..k.
  constexpr bool running(std::uint8_t s) const { return s >= 1 && s < paused; }
};

// The frame fields every game of the family holds.
struct Frame {
  std::uint8_t state = 0;        // 0 title when fresh
  std::uint8_t saved_state = 1;  // the running state a pause was taken from (games with one)
  std::uint32_t frame = 0;       // counted ticks, wrapping
  std::uint32_t score = 0;
  std::uint32_t best = 0;
  std::uint32_t lives_granted = 0;  // extra lives add_points(rules, ...) granted in this run
};

// What the prologue did, and so what the game does with the rest of its tick.
enum class Prologue : std::uint8_t {
  new_game,  // title or game over and a start key: the game resets its run and sets state 1; tick over
  resumed,   // paused and a start key: the state is the resume target (the game may override it); tick over
  left,      // a leave event was appended; tick over
  ended,     // back paused or went to the title in a game whose back ends the tick (frame counted)
  counted,   // the frame was counted: the game runs its every-state timers, then the state's arm
};

// The actions the prologue calls in place; a caller derives from this, keeps what it needs and
// hides the ones it acts on (arcade::Game's hooks call the game's).
struct Hooks {
  // A start key in the title or game-over state: reset the run and enter state 1.
  void new_game() {}
  // Called after the state was set to the resume target.
  void resumed() {}
  // Called when back took the game to the title.
  void back_to_title() {}
  // The resume target when the row's custom_resume is set.
  std::uint8_t custom_resume() { return 1; }
};

// Stops the saucer's siren loop.
void stop_siren(Sound& sound);

// Enters the paused state from the current one (remembered when the game keeps a saved state).
void enter_pause(const Rules& rules, Frame& f);
// The same, stopping the siren where the row says.
void enter_pause(const Rules& rules, Frame& f, Sound& sound);

// Minigame::pause: pauses from the game's pausable states, else changes nothing.
void pause(const Rules& rules, Frame& f);
// The same, stopping the siren where the row says.
void pause(const Rules& rules, Frame& f, Sound& sound);

// Minigame::set_best: best = max(best, v).
void set_best(Frame& f, std::uint32_t v);

// The update prologue on the pressed buttons. On `new_game` the caller resets its run (the frame
// counter is not advanced); on `resumed` the state already holds the saved state (games with one)
// or 1. Appends at most one leave event.
Prologue prologue(const Rules& rules, Frame& f, const Input& input, std::vector<GameEvent>& events);

// The buttons that start a game or resume one.
inline constexpr std::uint32_t START_KEYS = bit(Button::action) | bit(Button::confirm) | bit(Button::pause);

// The update prologue with hooks: as above, but a new game calls hooks.new_game() and a resume
// hooks.resumed() in place; when the row's start_ends_tick is off the prologue then goes on with
// back and the frame count in the same tick. Stops the siren where the row says.
template <typename H>
Prologue prologue(const Rules& rules, Frame& f, const Input& input, Sound* sound, std::vector<GameEvent>& events,
                  H& hooks) {
  const std::uint8_t s = f.state;
  const bool start = (input.pressed & START_KEYS) != 0;
  if (s == 0 || s == rules.over) {
    if (start) {
      hooks.new_game();
      if (rules.start_ends_tick) return Prologue::new_game;
    }
  } else if (s == rules.paused) {
    if (start) {
      f.state = rules.custom_resume ? hooks.custom_resume() : rules.saved_state ? f.saved_state : std::uint8_t(1);
      hooks.resumed();
      if (rules.start_ends_tick) return Prologue::resumed;
    }
  } else if (rules.running(s) && has(rules.key_pauses, s) && input.was_pressed(Button::pause)) {
    enter_pause(rules, f);
    if (sound && rules.stops_siren) arcade::stop_siren(*sound);
  }
  bool back_acted = false;
  if (input.was_pressed(Button::back)) {
    const std::uint8_t now = f.state;  // judged on the state reached so far
    if (rules.running(now)) {
      if (has(rules.back_pauses, now)) {
        enter_pause(rules, f);
        if (sound && rules.stops_siren) arcade::stop_siren(*sound);
        back_acted = true;
      } else if (has(rules.back_to_title, now)) {
        f.state = 0;
        hooks.back_to_title();
        back_acted = true;
      }
    } else if (now == rules.over && !rules.back_over_leaves) {
      f.state = 0;
      hooks.back_to_title();
      back_acted = true;
    } else {
      if (sound && rules.stops_siren) arcade::stop_siren(*sound);
      events.push_back(GameEvent::leave());
      return Prologue::left;
    }
  }
  f.frame += 1;  // unsigned: wraps
  if (back_acted && rules.back_ends_tick) return Prologue::ended;
  return Prologue::counted;
}

// Ends a run: the game-over state and one game-over event {score, wave}.
void end_run(const Rules& rules, Frame& f, std::uint32_t wave, std::vector<GameEvent>& events);

// score += points (saturating); best follows when raise_best is set.
void add_score(Frame& f, std::uint32_t points, bool raise_best = true);

// The extra-life adder: adds the points (best follows when raise_best is set); when the score has
// reached next_life, next_life moves up by step, lives += 1 and the fanfare plays (one life per
// call). Returns whether a life was granted.
bool add_points(Frame& f, std::uint32_t points, std::uint32_t& next_life, std::uint32_t step,
                std::uint32_t& lives, Sound& sound, bool raise_best = true);

// The extra-life adder of the row's thresholds: adds the points (best follows), and grants every
// extra life whose threshold the score reached (lives_granted += 1, one fanfare each). Returns how
// many were granted.
std::uint32_t add_points(const Rules& rules, Frame& f, std::uint32_t points, Sound& sound);

// v in decimal with leading zeros up to `width` digits; longer numbers whole.
std::string zero_pad(std::uint32_t v, std::uint32_t width);

// The title colour: Theme's title colour, its no-season value drawn as 0xB5F23A.
Colour title_colour(const Theme& theme);
// The accent colour (season captions, legends, saucer, pop-ups).
Colour accent(const Theme& theme);
// The scenery colour (ground and grass in a season): the colour after the accent.
Colour scenery_colour(const Theme& theme);
// The seasonal sprite items (empty when no season is active).
std::span<const SeasonSprite> sprite_set(const Theme& theme);

// Each 8-bit channel c becomes c * k / 255, and per channel (a * c1 + b * c2) / 255, clamped to
// 255 (base/colour.h).
using ::mix_channels;
using ::scale_colour;
// Scales every pixel of the rectangle (clipped) by k / 255 per channel.
void dim_rect(Canvas& canvas, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
              std::uint32_t k);

// The score line: SCORE and the score, HI-SCORE and max(score, best), zero-padded to `digits`,
// and MUET when muted.
void draw_hud(Canvas& canvas, std::uint32_t score, std::uint32_t best, bool muted, std::uint32_t digits);
// The same where the row's score line stands, zero-padded to the row's digits.
void draw_hud(Canvas& canvas, const Rules& rules, std::uint32_t score, std::uint32_t best, bool muted);

// The overlay panel (texts already translated): rows top..top+53 (top..top+43 without a hint) of
// the style's columns dimmed, the title at scale 2 or 1, red when red_title, the line in green,
// the hint in grey.
void draw_overlay_panel(Canvas& canvas, const PanelStyle& style, bool red_title, std::string_view title,
                        std::string_view line, std::optional<std::string_view> hint);
// The same with the title red when the state is one of the style's red states.
void draw_overlay_panel(std::uint8_t state, Canvas& canvas, const PanelStyle& style, std::string_view title,
                        std::string_view line, std::optional<std::string_view> hint);

// The pause panel: PAUSE, the resume line and the menu hint.
void draw_pause_panel(Canvas& canvas, const PanelStyle& style, std::uint8_t state);
// The game-over panel: GAME OVER, the play-again line and the menu hint.
void draw_game_over_panel(Canvas& canvas, const PanelStyle& style, std::uint8_t state);

// The title screen's heading: the name at scale 2 centred on x 112, and the season's caption
// (French key, translated here) under it in the accent colour when it is not empty.
void draw_title_heading(Canvas& canvas, std::string_view name, std::int32_t y, Colour colour,
                        std::string_view caption, std::int32_t caption_y, Colour accent_colour);

// The season sprite routine's seasonal half: when a season is active and the sprite set has
// items, draws item index mod count (frame-0 rows while frame / 20 is even, else frame-1 rows)
// with its top-left at (x, y) and returns true; returns false when the game's default figure is due.
bool draw_season_item(std::size_t index, std::uint32_t frame, Canvas& canvas, const Theme& theme,
                      std::int32_t x, std::int32_t y);

// The season sprite routine: the seasonal item, else the game's default figure drawn by
// draw_default(canvas, x, y).
template <typename DrawDefault>
void draw_season_sprite(std::size_t index, std::uint32_t frame, Canvas& canvas, const Theme& theme,
                        std::int32_t x, std::int32_t y, DrawDefault&& draw_default) {
  if (!draw_season_item(index, frame, canvas, theme, x, y)) draw_default(canvas, x, y);
}

// An arcade game: the frame fields and the game's row, and the Minigame operations the frame
// settles. `update` runs the prologue, calling the hooks below in place, then `play` when the
// prologue counted the tick; `render` draws the game, then the pause or game-over panel. A game
// passes its row to the constructor and supplies new_game, play and draw; the other hooks have
// the frame's plain behaviour.
class Game : public Minigame {
 public:
  Frame core;  // state, frame counter, score, best, extra lives granted

  // The prologue, then play() unless the prologue ended the tick. A game with a step of its own
  // before or after the prologue overrides this and calls it.
  void update(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) override;
  // draw(), then the state panel over it.
  void render(Canvas& canvas, const Theme& theme, bool muted) const final;
  // Pauses from the row's pausable states, stopping the siren where the row says.
  void pause(Sound& sound) final;
  // best = max(best, v).
  void set_best(std::uint32_t best) final;
  // No arcade game takes typed text.
  bool wants_text_input() const final { return false; }

  // The frame fields, read only.
  const Frame& frame() const { return core; }

 protected:
  explicit Game(const Rules& rules) : rules_(&rules) {}

  // A start key in the title or game-over state: reset the run and enter its first state.
  virtual void new_game(Sound& sound) = 0;
  // Called after a resume has set the state to its target.
  virtual void resumed(Sound&, std::vector<GameEvent>&) {}
  // Called when back has taken the game to the title.
  virtual void back_to_title() {}
  // The resume target when the row's custom_resume is set.
  virtual std::uint8_t custom_resume() const { return 1; }
  // The rest of a tick the prologue counted: the game's every-state timers, then its state's arm.
  virtual void play(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) = 0;
  // The viewport under the state panel: background, score line, title screen or field, and the
  // game's own panels (between levels, ...).
  virtual void draw(Canvas& canvas, const Theme& theme, bool muted) const = 0;
  // The pause panel when paused, the game-over panel at game over (both in the row's style).
  virtual void draw_state_panel(Canvas& canvas) const;

  // The score line where the row puts it, zero-padded to the row's digits.
  void draw_hud(Canvas& canvas, bool muted) const;

 private:
  struct PrologueHooks;
  const Rules* rules_;
};

}  // namespace arcade
