// The one game frame; see arcade_frame.h.
#include "games/arcade_frame.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "base/numeric.h"
#include "engine/i18n.h"
#include "engine/sound.h"

namespace arcade {

namespace {

// Where the score line and the panel texts stand.
constexpr std::int32_t HUD_LABEL_Y = 4;
// Horizontal centre shared by every panel, heading and caption text, all drawn with Align::centre.
constexpr std::int32_t PANEL_CENTRE = 112;
// Panel box height when a hint is shown: ten rows taller than without one, which leaves room for
// the hint at PANEL_HINT_DY.
constexpr std::int32_t PANEL_ROWS_WITH_HINT = 54;
constexpr std::int32_t PANEL_ROWS_WITHOUT_HINT = 44;
// Offsets from style.top: title, then line, then hint.
constexpr std::int32_t PANEL_TITLE_DY = 8;
constexpr std::int32_t PANEL_LINE_DY = 30;
constexpr std::int32_t PANEL_HINT_DY = 42;
// A season sprite shows each of its frames for this many ticks.
constexpr std::uint32_t SPRITE_FRAME_TICKS = 20;

// The score the g-th grant (counting from 0) of the rule needs; none when it has no such grant.
std::optional<std::uint64_t> threshold(const ExtraLifeRule& rule, std::uint32_t g) {
  // The first `fixed` grants read their score from rule.at. Example: fixed 2, at {10000, 30000},
  // every 50000 gives 10000 for g 0 and 30000 for g 1.
  if (g < rule.fixed && g < rule.at.size()) return rule.at[g];
  // With every at 0, no grant exists after the fixed ones.
  if (rule.every == 0) return std::nullopt;
  // The repeating grants count on from the last fixed threshold, or from 0 when fixed is 0.
  const std::uint64_t base = rule.fixed > 0 ? rule.at[std::min<std::size_t>(rule.fixed, rule.at.size()) - 1] : 0;
  // Continuing the example: g 2 gives 30000 + 50000 × 1 = 80000, and g 3 gives 130000.
  return base + std::uint64_t(rule.every) * (std::uint64_t(g) - rule.fixed + 1);
}

}  // namespace

void stop_siren(Sound& sound) { Mixer::stop_loop(sound.mixer); }

void enter_pause(const Rules& rules, Frame& f) {
  // The state is kept only when the rules ask; otherwise saved_state keeps whatever it held
  // before.
  if (rules.saved_state) f.saved_state = f.state;
  f.state = rules.paused;
}

void enter_pause(const Rules& rules, Frame& f, Sound& sound) {
  enter_pause(rules, f);
  // The siren stops after the state has changed, and only for rules that set stops_siren.
  if (rules.stops_siren) stop_siren(sound);
}

void pause(const Rules& rules, Frame& f) {
  // Pausing is allowed only from the states in op_pauses; from any other state the frame is left
  // as it was.
  if (has(rules.op_pauses, f.state)) enter_pause(rules, f);
}

void pause(const Rules& rules, Frame& f, Sound& sound) {
  if (has(rules.op_pauses, f.state)) enter_pause(rules, f, sound);
}

// Best only ever rises; a lower value is ignored.
void set_best(Frame& f, std::uint32_t v) { f.best = std::max(f.best, v); }

Prologue prologue(const Rules& rules, Frame& f, const Input& input, std::vector<GameEvent>& events) {
  Hooks none;
  // Runs the full prologue with no Sound and hooks that do nothing.
  return prologue(rules, f, input, nullptr, events, none);
}

void end_run(const Rules& rules, Frame& f, std::uint32_t wave, std::vector<GameEvent>& events) {
  f.state = rules.over;
  // The event carries the final score and the wave reached.
  events.push_back(GameEvent::game_over(f.score, wave));
}

void add_score(Frame& f, std::uint32_t points, bool raise_best) {
  f.score = add_sat(f.score, points);
  if (raise_best) f.best = std::max(f.best, f.score);
}

// Grants at most one life per call. Example: next_life 10000, step 10000, score 9500 plus 1200
// gives 10700, one life, and next_life 20000; a bigger jump that also passes 20000 still grants
// just one.
bool add_points(Frame& f, std::uint32_t points, std::uint32_t& next_life, std::uint32_t step,
                std::uint32_t& lives, Sound& sound, bool raise_best) {
  add_score(f, points, raise_best);
  if (f.score < next_life) return false;
  next_life = add_sat(next_life, step);
  lives = add_sat(lives, 1);
  sound.play(Sfx::fanfare);
  return true;
}

std::uint32_t add_points(const Rules& rules, Frame& f, std::uint32_t points, Sound& sound) {
  add_score(f, points);
  std::uint32_t granted = 0;
  // Grants every threshold the score has passed in this call. With the rule from threshold, a
  // score going from 0 to 90000 grants three lives, at 10000, 30000 and 80000, then stops at
  // 130000. lives_granted carries over between calls, so no threshold grants twice.
  for (;;) {
    const auto need = threshold(rules.extra_lives, f.lives_granted);
    if (!need || f.score < *need) break;
    f.lives_granted += 1;
    granted += 1;
    sound.play(Sfx::fanfare);
  }
  return granted;
}

std::string zero_pad(std::uint32_t v, std::uint32_t width) {
  // Twelve bytes is more than the ten digits of any uint32, so to_chars always fits.
  char buf[12];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string digits(buf, r.ptr);
  // Pads only: zero_pad(42, 6) gives "000042", while a longer number such as 1234567 at width 6 is
  // returned whole.
  if (digits.size() < width) digits.insert(0, std::size_t(width) - digits.size(), '0');
  return digits;
}

Colour title_colour(const Theme& theme) {
  const Colour c = theme.title();
  // Only the default title colour is swapped; any season colour passes through unchanged.
  return c == DEFAULT_TITLE ? DRAWN_DEFAULT_TITLE : c;
}

Colour accent(const Theme& theme) { return theme.accent(); }

Colour scenery_colour(const Theme& theme) { return theme.ground(); }

// Only the small sprites are offered to draw_season_item.
std::span<const SeasonSprite> sprite_set(const Theme& theme) { return theme.sprites_small; }

void dim_rect(Canvas& canvas, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
              std::uint32_t k) {
  // Black mixed in at 255 - k keeps c * k / 255 of each channel: the canvas does it a row at a time.
  if (k <= 255) return canvas.blend_rect(x, y, w, h, palette::BLACK, std::uint8_t(255 - k));
  // An empty rectangle draws nothing; this check only runs for brightening.
  if (w <= 0 || h <= 0) return;
  // A factor above 1 brightens, clamped: only the part inside the clip, in drawing coordinates.
  const std::int64_t x0 = std::max<std::int64_t>(x, std::int64_t(canvas.clip_x0) - canvas.origin_x);
  // Clip bounds are in canvas coordinates, so the origin is subtracted to meet drawing
  // coordinates; 64-bit sums keep x + w from overflowing.
  const std::int64_t y0 = std::max<std::int64_t>(y, std::int64_t(canvas.clip_y0) - canvas.origin_y);
  const std::int64_t x1 = std::min<std::int64_t>(std::int64_t(x) + w, std::int64_t(canvas.clip_x1) - canvas.origin_x);
  const std::int64_t y1 = std::min<std::int64_t>(std::int64_t(y) + h, std::int64_t(canvas.clip_y1) - canvas.origin_y);
  for (std::int64_t py = y0; py < y1; ++py)
    for (std::int64_t px = x0; px < x1; ++px) {
      const auto ix = std::int32_t(px), iy = std::int32_t(py);
      canvas.put_pixel(ix, iy, scale_colour(canvas.get_pixel(ix, iy), k));
    }
}

// The score line in a given place.
void draw_score_line(Canvas& canvas, const HudStyle& hud, std::uint32_t score, std::uint32_t best, bool muted,
                     std::uint32_t digits) {
  const auto [left, middle, right] = hud.columns;
  canvas.draw_text(tr("SCORE"), left, HUD_LABEL_Y, 1, WHITE, Align::left);
  canvas.draw_text(zero_pad(score, digits), left, hud.row, 1, YELLOW, Align::left);
  canvas.draw_text(tr("HI-SCORE"), middle, HUD_LABEL_Y, 1, hud.label_red ? RED : WHITE, Align::centre);
  // Showing max(score, best) lets the hi-score follow the score during play even before best is
  // raised.
  canvas.draw_text(zero_pad(std::max(score, best), digits), middle, hud.row, 1, WHITE, Align::centre);
  // The right-hand column is used only to show that sound is muted.
  if (muted) canvas.draw_text(tr("MUET"), right, HUD_LABEL_Y, 1, RED, Align::right);
}

void draw_hud(Canvas& canvas, std::uint32_t score, std::uint32_t best, bool muted, std::uint32_t digits) {
  draw_score_line(canvas, HudStyle{}, score, best, muted, digits);
}

void draw_hud(Canvas& canvas, const Rules& rules, std::uint32_t score, std::uint32_t best, bool muted) {
  draw_score_line(canvas, rules.hud, score, best, muted, rules.digits);
}

void draw_overlay_panel(Canvas& canvas, const PanelStyle& style, bool red_title, std::string_view title,
                        std::string_view line, std::optional<std::string_view> hint) {
  const std::int32_t rows = hint ? PANEL_ROWS_WITH_HINT : PANEL_ROWS_WITHOUT_HINT;
  dim_rect(canvas, style.left, style.top, style.right - style.left + 1, rows, style.dim);
  // Double size only when the doubled title stays under the threshold: width 40 with threshold 100
  // gives 80, so scale 2.
  const std::int32_t scale = 2 * text_width(title) < style.threshold ? 2 : 1;
  canvas.draw_text(title, PANEL_CENTRE, style.top + PANEL_TITLE_DY, scale, red_title ? RED : WHITE, Align::centre);
  canvas.draw_text(line, PANEL_CENTRE, style.top + PANEL_LINE_DY, 1, GREEN, Align::centre);
  if (hint) canvas.draw_text(*hint, PANEL_CENTRE, style.top + PANEL_HINT_DY, 1, GREY, Align::centre);
}

void draw_overlay_panel(std::uint8_t state, Canvas& canvas, const PanelStyle& style, std::string_view title,
                        std::string_view line, std::optional<std::string_view> hint) {
  // The title is red when the state is listed in the style's red_states.
  draw_overlay_panel(canvas, style, has(style.red_states, state), title, line, hint);
}

void draw_pause_panel(Canvas& canvas, const PanelStyle& style, std::uint8_t state) {
  draw_overlay_panel(state, canvas, style, tr("PAUSE"), tr("ESPACE : REPRENDRE"), tr("ÉCHAP : MENU"));
}

void draw_game_over_panel(Canvas& canvas, const PanelStyle& style, std::uint8_t state) {
  draw_overlay_panel(state, canvas, style, tr("GAME OVER"), tr("ESPACE POUR REJOUER"), tr("ÉCHAP : MENU"));
}

void draw_title_heading(Canvas& canvas, std::string_view name, std::int32_t y, Colour colour,
                        std::string_view caption, std::int32_t caption_y, Colour accent_colour) {
  canvas.draw_text(name, PANEL_CENTRE, y, 2, colour, Align::centre);
  // An empty caption draws nothing; the caption goes through tr, while the name is drawn as given.
  if (!caption.empty()) canvas.draw_text(tr(caption), PANEL_CENTRE, caption_y, 1, accent_colour, Align::centre);
}

bool draw_season_item(std::size_t index, std::uint32_t frame, Canvas& canvas, const Theme& theme,
                      std::int32_t x, std::int32_t y) {
  const std::span<const SeasonSprite> items = sprite_set(theme);
  // Returns false, having drawn nothing, when the set is empty or the season is not active.
  if (items.empty() || !theme.season_active()) return false;
  const SeasonSprite& item = items[index % items.size()];
  // Ticks 0 to 19 show frame_a, 20 to 39 frame_b, then the cycle repeats.
  const bool second = (frame / SPRITE_FRAME_TICKS) % 2 == 1;
  canvas.draw_pattern(second ? item.frame_b : item.frame_a, x, y, 1, item.colour);
  return true;
}

// The prologue's hooks: the game's, with the tick's Sound and events.
struct Game::PrologueHooks : Hooks {
  // References to the current tick's game, Sound and events; the hooks live only for one update
  // call.
  Game& game;
  Sound& sound;
  std::vector<GameEvent>& events;
  PrologueHooks(Game& g, Sound& s, std::vector<GameEvent>& e) : game(g), sound(s), events(e) {}
  void new_game() { game.new_game(sound); }
  void resumed() { game.resumed(sound, events); }
  void back_to_title() { game.back_to_title(); }
  std::uint8_t custom_resume() { return game.custom_resume(); }
};

void Game::update(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) {
  PrologueHooks hooks(*this, sound, events);
  // The game's own play runs only when the prologue reports the tick as counted.
  if (prologue(*rules_, core, input, &sound, events, hooks) == Prologue::counted) play(input, sound, theme, events);
}

void Game::render(Canvas& canvas, const Theme& theme, bool muted) const {
  // The state panel is drawn after the game, so it sits on top of it.
  draw(canvas, theme, muted);
  draw_state_panel(canvas);
}

void Game::pause(Sound& sound) { arcade::pause(*rules_, core, sound); }

void Game::set_best(std::uint32_t best) { arcade::set_best(core, best); }

void Game::draw_state_panel(Canvas& canvas) const {
  // Only the paused and over states get a panel; any other state draws nothing here.
  if (core.state == rules_->paused) draw_pause_panel(canvas, rules_->panel, core.state);
  else if (core.state == rules_->over) draw_game_over_panel(canvas, rules_->panel, core.state);
}

void Game::draw_hud(Canvas& canvas, bool muted) const {
  arcade::draw_hud(canvas, *rules_, core.score, core.best, muted);
}

}  // namespace arcade
