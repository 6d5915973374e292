// The shared frame of the shooting and paddle games; see frame.h.
#include "games/frame.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "engine/i18n.h"
#include "engine/sound.h"

namespace {

// Dimming of the overlay panel: every channel becomes floor(c * 30 / 255).
constexpr Colour PANEL_SHADE = 0x000000;
constexpr std::uint8_t PANEL_ALPHA = 225;
constexpr std::int32_t PANEL_X = 16;
constexpr std::int32_t PANEL_W = 192;
constexpr std::int32_t PANEL_CENTRE = 112;
// A title is drawn at scale 2 only when twice its width stays below this.
constexpr std::int32_t PANEL_TITLE_LIMIT = 185;

// The decimal digits of v, written into buf.
std::string_view decimal(std::uint32_t v, std::array<char, 12>& buf) {
  // Twelve chars hold any uint32's at most ten digits; the view points into buf, so each text must
  // be drawn before buf is reused, as draw_hud does.
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  return std::string_view(buf.data(), std::size_t(r.ptr - buf.data()));
}

// The score the g-th grant (counting from 0) needs; none when the rule has no such grant.
std::optional<std::uint64_t> threshold(const ExtraLifeRule& rule, std::uint32_t g) {
  // For example, ZUVONOID's row (20000, 60000, fixed 2, every 0) grants at 20000 and 60000, then
  // no more; MISSILES' (fixed 0, every 10000) grants at 10000·(g+1).
  if (g < rule.fixed && g < rule.at.size()) return rule.at[g];
  if (rule.every == 0) return std::nullopt;
  // Repeating thresholds continue from the last fixed entry: fixed 1 at 1500 with every 5000 would
  // put grant 1 at 6500.
  const std::uint64_t base = rule.fixed > 0 ? rule.at[std::min<std::size_t>(rule.fixed, rule.at.size()) - 1] : 0;
  return base + std::uint64_t(rule.every) * (std::uint64_t(g) - rule.fixed + 1);
}

}  // namespace

const FrameRules& frame_rules(GameId id) {
  // A linear search over the table; an unknown id falls back to row 0.
  for (const FrameRules& r : FRAME_RULES)
    if (r.game == id) return r;
  return FRAME_RULES[0];
}

void stop_siren(Sound& sound) { Mixer::stop_loop(sound.mixer); }

void enter_pause(const FrameRules& rules, GameFrame& f, Sound& sound) {
  // Each pause overwrites saved_state, which ResumeTo::saved resumes to.
  f.saved_state = f.state;
  f.state = rules.paused_state;
  if (rules.stops_siren) stop_siren(sound);
}

void pause_operation(const FrameRules& rules, GameFrame& f, Sound& sound) {
  if (!in_states(rules.op_pauses, f.state)) return;
  enter_pause(rules, f, sound);
}

std::uint32_t add_points(const FrameRules& rules, GameFrame& f, std::uint32_t points, Sound& sound) {
  // The sum is taken in 64 bits and clamped, so the score stops at the uint32 maximum instead of
  // wrapping.
  const std::uint64_t sum = std::uint64_t(f.score) + points;
  f.score = std::uint32_t(std::min<std::uint64_t>(sum, std::numeric_limits<std::uint32_t>::max()));
  f.best = std::max(f.best, f.score);
  std::uint32_t granted = 0;
  // One jump can cross several thresholds: 9000 + 12000 on MISSILES' row grants at 10000 and 20000
  // and stops before 30000, two fanfares.
  for (;;) {
    const auto need = threshold(rules.extra_lives, f.lives_granted);
    if (!need || f.score < *need) break;
    f.lives_granted += 1;
    granted += 1;
    sound.play(Sfx::fanfare);
  }
  return granted;
}

void draw_hud(Canvas& canvas, const FrameRules& rules, std::uint32_t score, std::uint32_t best, bool muted) {
  const auto [left, middle, right] = rules.hud_columns;
  std::array<char, 12> buf;
  canvas.draw_text(tr("SCORE"), left, 4, 1, FRAME_WHITE, Align::left);
  canvas.draw_text(decimal(score, buf), left, rules.hud_row, 1, FRAME_YELLOW, Align::left);
  canvas.draw_text(tr("HI-SCORE"), middle, 4, 1, rules.hud_label_red ? FRAME_RED : FRAME_WHITE, Align::centre);
  // HI-SCORE shows the larger of the two values passed in, so a score above the stored best still
  // shows as the record.
  canvas.draw_text(decimal(std::max(score, best), buf), middle, rules.hud_row, 1, FRAME_WHITE, Align::centre);
  if (muted) canvas.draw_text(tr("MUET"), right, 4, 1, FRAME_RED, Align::right);
}

void draw_panel(Canvas& canvas, const FrameRules& rules, std::uint8_t state, std::string_view title,
                std::string_view line, std::optional<std::string_view> hint) {
  const std::int32_t top = rules.panel_top;
  // The panel is 54 rows tall with a hint and 44 without, the hint line sitting at top + 42.
  canvas.blend_rect(PANEL_X, top, PANEL_W, hint ? 54 : 44, PANEL_SHADE, PANEL_ALPHA);
  const std::int32_t scale = 2 * text_width(title) < PANEL_TITLE_LIMIT ? 2 : 1;
  // The title turns red only when the row names a state and it is the one shown.
  const bool red = rules.red_title_state && *rules.red_title_state == state;
  canvas.draw_text(title, PANEL_CENTRE, top + 8, scale, red ? FRAME_RED : FRAME_WHITE, Align::centre);
  canvas.draw_text(line, PANEL_CENTRE, top + 30, 1, FRAME_GREEN, Align::centre);
  if (hint) canvas.draw_text(*hint, PANEL_CENTRE, top + 42, 1, FRAME_GREY, Align::centre);
}

void draw_pause_panel(Canvas& canvas, const FrameRules& rules, std::uint8_t state) {
  draw_panel(canvas, rules, state, tr("PAUSE"), tr("ESPACE : REPRENDRE"), tr("ÉCHAP : MENU"));
}

void draw_game_over_panel(Canvas& canvas, const FrameRules& rules, std::uint8_t state) {
  draw_panel(canvas, rules, state, tr("GAME OVER"), tr("ESPACE POUR REJOUER"), tr("ÉCHAP : MENU"));
}

void draw_title_heading(Canvas& canvas, std::string_view name, std::int32_t y, Colour colour,
                        std::string_view caption, std::int32_t caption_y, Colour accent) {
  canvas.draw_text(name, PANEL_CENTRE, y, 2, colour, Align::centre);
  if (!caption.empty()) canvas.draw_text(tr(caption), PANEL_CENTRE, caption_y, 1, accent, Align::centre);
}
