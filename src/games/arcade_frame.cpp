// The shared frame of the maze, track, reflex and puzzle games; see arcade_frame.h.
#include "games/arcade_frame.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "engine/i18n.h"
#include "engine/sound.h"

namespace arcade {

namespace {

// Where the score line and the panel texts stand.
constexpr std::int32_t HUD_LEFT = 8;
constexpr std::int32_t HUD_MIDDLE = 112;
constexpr std::int32_t HUD_RIGHT = 216;
constexpr std::int32_t HUD_LABEL_Y = 4;
constexpr std::int32_t HUD_NUMBER_Y = 13;
constexpr std::int32_t PANEL_CENTRE = 112;
constexpr std::int32_t PANEL_ROWS_WITH_HINT = 54;
constexpr std::int32_t PANEL_ROWS_WITHOUT_HINT = 44;
constexpr std::int32_t PANEL_TITLE_DY = 8;
constexpr std::int32_t PANEL_LINE_DY = 30;
constexpr std::int32_t PANEL_HINT_DY = 42;
// A season sprite shows each of its frames for this many ticks.
constexpr std::uint32_t SPRITE_FRAME_TICKS = 20;
// Theme colour slots.
constexpr std::size_t TITLE_SLOT = 3;
constexpr std::size_t ACCENT_SLOT = 5;
constexpr std::size_t SCENERY_SLOT = 6;

// The buttons that start a game or resume one.
constexpr std::uint32_t START_KEYS = bit(Button::action) | bit(Button::confirm) | bit(Button::pause);

}  // namespace

void enter_pause(const Rules& rules, Frame& f) {
  if (rules.saved_state) f.saved_state = f.state;
  f.state = rules.paused;
}

void pause(const Rules& rules, Frame& f) {
  if (has(rules.op_pauses, f.state)) enter_pause(rules, f);
}

void set_best(Frame& f, std::uint32_t v) { f.best = std::max(f.best, v); }

Prologue prologue(const Rules& rules, Frame& f, const Input& input, std::vector<GameEvent>& events) {
  const std::uint8_t s = f.state;
  const bool start = (input.pressed & START_KEYS) != 0;
  if (s == 0 || s == rules.over) {
    if (start) return Prologue::new_game;
  } else if (s == rules.paused) {
    if (start) {
      f.state = rules.saved_state ? f.saved_state : 1;
      return Prologue::resumed;
    }
  } else if (rules.running(s) && has(rules.key_pauses, s) && input.was_pressed(Button::pause)) {
    enter_pause(rules, f);
  }
  bool back_acted = false;
  if (input.was_pressed(Button::back)) {
    const std::uint8_t now = f.state;  // judged on the state reached so far
    if (rules.running(now)) {
      if (has(rules.back_pauses, now)) {
        enter_pause(rules, f);
        back_acted = true;
      } else if (has(rules.back_to_title, now)) {
        f.state = 0;
        back_acted = true;
      }
    } else if (now == rules.over && !rules.back_over_leaves) {
      f.state = 0;
      back_acted = true;
    } else {
      events.push_back(GameEvent::leave());
      return Prologue::left;
    }
  }
  f.frame += 1;  // unsigned: wraps
  if (back_acted && rules.back_ends_tick) return Prologue::ended;
  return Prologue::counted;
}

void end_run(const Rules& rules, Frame& f, std::uint32_t wave, std::vector<GameEvent>& events) {
  f.state = rules.over;
  events.push_back(GameEvent::game_over(f.score, wave));
}

void add_score(Frame& f, std::uint32_t points, bool raise_best) {
  const std::uint64_t sum = std::uint64_t(f.score) + points;
  f.score = std::uint32_t(std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
  if (raise_best) f.best = std::max(f.best, f.score);
}

bool add_points(Frame& f, std::uint32_t points, std::uint32_t& next_life, std::uint32_t step,
                std::uint32_t& lives, Sound& sound, bool raise_best) {
  add_score(f, points, raise_best);
  if (f.score < next_life) return false;
  const std::uint64_t next = std::uint64_t(next_life) + step;
  next_life = std::uint32_t(std::min<std::uint64_t>(next, std::numeric_limits<std::uint32_t>::max()));
  if (lives < std::numeric_limits<std::uint32_t>::max()) lives += 1;
  sound.play(Sfx::fanfare);
  return true;
}

std::string zero_pad(std::uint32_t v, std::uint32_t width) {
  char buf[12];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string digits(buf, r.ptr);
  if (digits.size() < width) digits.insert(0, std::size_t(width) - digits.size(), '0');
  return digits;
}

Colour title_colour(const Theme& theme) {
  const Colour c = theme.colours[TITLE_SLOT];
  return c == DEFAULT_TITLE ? DRAWN_DEFAULT_TITLE : c;
}

Colour accent(const Theme& theme) { return theme.colours[ACCENT_SLOT]; }

Colour scenery_colour(const Theme& theme) { return theme.colours[SCENERY_SLOT]; }

std::span<const SeasonSprite> sprite_set(const Theme& theme) { return theme.sprites_small; }

Colour scale_colour(Colour c, std::uint32_t k) {
  const std::uint32_t r = ((c >> 16) & 0xFF) * k / 255u;
  const std::uint32_t g = ((c >> 8) & 0xFF) * k / 255u;
  const std::uint32_t b = (c & 0xFF) * k / 255u;
  return (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8) | std::min(b, 255u);
}

Colour mix_channels(Colour c1, std::uint32_t a, Colour c2, std::uint32_t b) {
  auto channel = [&](int shift) {
    const std::uint32_t v = (((c1 >> shift) & 0xFF) * a + ((c2 >> shift) & 0xFF) * b) / 255u;
    return std::min(v, 255u) << shift;
  };
  return channel(16) | channel(8) | channel(0);
}

void dim_rect(Canvas& canvas, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
              std::uint32_t k) {
  if (w <= 0 || h <= 0) return;
  // Only the part inside the clip, in drawing coordinates.
  const std::int64_t x0 = std::max<std::int64_t>(x, std::int64_t(canvas.clip_x0) - canvas.origin_x);
  const std::int64_t y0 = std::max<std::int64_t>(y, std::int64_t(canvas.clip_y0) - canvas.origin_y);
  const std::int64_t x1 = std::min<std::int64_t>(std::int64_t(x) + w, std::int64_t(canvas.clip_x1) - canvas.origin_x);
  const std::int64_t y1 = std::min<std::int64_t>(std::int64_t(y) + h, std::int64_t(canvas.clip_y1) - canvas.origin_y);
  for (std::int64_t py = y0; py < y1; ++py)
    for (std::int64_t px = x0; px < x1; ++px) {
      const auto ix = std::int32_t(px), iy = std::int32_t(py);
      canvas.put_pixel(ix, iy, scale_colour(canvas.get_pixel(ix, iy), k));
    }
}

void draw_hud(Canvas& canvas, std::uint32_t score, std::uint32_t best, bool muted, std::uint32_t digits) {
  canvas.draw_text(tr("SCORE"), HUD_LEFT, HUD_LABEL_Y, 1, WHITE, Align::left);
  canvas.draw_text(zero_pad(score, digits), HUD_LEFT, HUD_NUMBER_Y, 1, YELLOW, Align::left);
  canvas.draw_text(tr("HI-SCORE"), HUD_MIDDLE, HUD_LABEL_Y, 1, WHITE, Align::centre);
  canvas.draw_text(zero_pad(std::max(score, best), digits), HUD_MIDDLE, HUD_NUMBER_Y, 1, WHITE, Align::centre);
  if (muted) canvas.draw_text(tr("MUET"), HUD_RIGHT, HUD_LABEL_Y, 1, RED, Align::right);
}

void draw_overlay_panel(Canvas& canvas, const PanelStyle& style, bool red_title, std::string_view title,
                        std::string_view line, std::optional<std::string_view> hint) {
  const std::int32_t rows = hint ? PANEL_ROWS_WITH_HINT : PANEL_ROWS_WITHOUT_HINT;
  dim_rect(canvas, style.left, style.top, style.right - style.left + 1, rows, style.dim);
  const std::int32_t scale = 2 * text_width(title) < style.threshold ? 2 : 1;
  canvas.draw_text(title, PANEL_CENTRE, style.top + PANEL_TITLE_DY, scale, red_title ? RED : WHITE, Align::centre);
  canvas.draw_text(line, PANEL_CENTRE, style.top + PANEL_LINE_DY, 1, GREEN, Align::centre);
  if (hint) canvas.draw_text(*hint, PANEL_CENTRE, style.top + PANEL_HINT_DY, 1, GREY, Align::centre);
}

void draw_overlay_panel(std::uint8_t state, Canvas& canvas, const PanelStyle& style, std::string_view title,
                        std::string_view line, std::optional<std::string_view> hint) {
  draw_overlay_panel(canvas, style, has(style.red_states, state), title, line, hint);
}

bool draw_season_item(std::size_t index, std::uint32_t frame, Canvas& canvas, const Theme& theme,
                      std::int32_t x, std::int32_t y) {
  const std::span<const SeasonSprite> items = sprite_set(theme);
  if (items.empty() || !theme.season_active()) return false;
  const SeasonSprite& item = items[index % items.size()];
  const bool second = (frame / SPRITE_FRAME_TICKS) % 2 == 1;
  canvas.draw_pattern(second ? item.frame_b : item.frame_a, x, y, 1, item.colour);
  return true;
}

}  // namespace arcade
