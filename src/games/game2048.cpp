// 2048 rules and drawing; see game2048.h.
#include "games/game2048.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "engine/background.h"
#include "engine/i18n.h"
#include "engine/input.h"
#include "base/numeric.h"
#include "base/rng.h"
#include "engine/season.h"
#include "engine/sound.h"

namespace {

// The board side; it must equal the size of Grid2048's arrays, since line_cells, game2048_slide
// and empty_cells index them with it.
constexpr std::size_t SIDE = 4;
constexpr std::int64_t FOUR_CHANCE = 10;  // one draw in ten places a 4

// ---- Drawing constants ----
constexpr Colour WHITE = palette::WHITE, GREY = palette::GREY, EMPTY_CELL = palette::CELL;
constexpr Colour LIGHT_DIGITS = palette::WHITE, DARK_DIGITS = 0x3A332C;
constexpr std::uint32_t DARK_DIGITS_FROM = 561;  // channel sum from which digits are dark
// Indexed by log2(value) - 1, so 2 → 0, 4 → 1 and 2048 → 10; draw_tile clamps the index, so every
// tile above 2048 reuses the last colour.
constexpr std::array<Colour, 11> TILE_COLOURS = {0xEEE4DA, 0xEDE0C8, 0xF2B179, 0xF59563, 0xF67C5F, 0xF65E3B,
                                                 0xEDCF72, 0xEDCC61, 0xEDC850, 0xEDC53F, 0xEDC22E};
// With a pitch of 48, a 44-pixel tile leaves a 4-pixel gap. Cell (r, c) has its top-left corner at
// (18 + 48c, 40 + 48r), so column 3 starts at x = 162 and ends at 205.
constexpr std::int32_t TILE = 44, PITCH = 48, BOARD_X = 18, BOARD_Y = 40;
constexpr std::int32_t VIEW_W = 224, VIEW_H = 256;
// Spawn growth uses d = -(spawn_timer * 44 / 16). A fresh timer of 8 gives -22, so that tile is
// not drawn. A timer of 7 gives -19, a 6-pixel square.
constexpr std::int32_t HIDDEN_INSET = -21;  // a tile inset further than this is not drawn
// Tiles of 128 and above also carry a seasonal item, chosen by log2 of the value (7 for 128).
constexpr std::uint32_t SPRITE_FROM = 128;

// The four cells of line L in the order seen from the side the tiles move to.
std::array<Cell2048, SIDE> line_cells(Slide direction, std::size_t l) {
  // Index 0 is the cell at the side the tiles move to. For example, Slide::right with l = 1 gives
  // (1,3), (1,2), (1,1), (1,0), so the slide can always fill out from index 0 upward.
  std::array<Cell2048, SIDE> out{};
  for (std::size_t k = 0; k < SIDE; ++k) {
    switch (direction) {
      case Slide::left: out[k] = {l, k}; break;
      case Slide::right: out[k] = {l, SIDE - 1 - k}; break;
      case Slide::up: out[k] = {k, l}; break;
      case Slide::down: out[k] = {SIDE - 1 - k, l}; break;
    }
  }
  return out;
}

// log2 of a power of two (0 for 0 and 1).
std::uint32_t log2_of(std::uint32_t v) { return v == 0 ? 0 : std::uint32_t(std::bit_width(v) - 1); }

// The colour of each 8-bit channel passed through f.
template <typename F>
Colour per_channel(Colour c, F f) {
  Colour out = 0;
  // Shifts 16, 8 and 0 take the red, green and blue bytes of 0xRRGGBB. Capping at 255 keeps a
  // larger result from spilling into the next channel, and bits above 24 in c are dropped.
  for (std::uint32_t shift : {16u, 8u, 0u}) out |= (std::min<std::uint32_t>(f((c >> shift) & 0xFFu), 255u) << shift);
  return out;
}

}  // namespace

// ---- Rules ----

SlideResult game2048_slide(const Grid2048& grid, Slide direction) {
  SlideResult r;
  r.moves.reserve(SIDE * SIDE);
  // Each of the four lines is packed on its own. out collects the line's new values from the
  // destination end, and n counts how many of them are filled.
  for (std::size_t l = 0; l < SIDE; ++l) {
    const std::array<Cell2048, SIDE> cells = line_cells(direction, l);
    std::array<std::uint32_t, SIDE> out{};
    std::size_t n = 0;
    // may_merge stops a merged tile from merging again in the same move. For 2,2,4,0 slid left,
    // the two 2s make a 4 and clear the flag, so the old 4 lands beside it: the result is 4,4,0,0
    // for 4 points.
    bool may_merge = false;
    for (const Cell2048& from : cells) {
      const std::uint32_t t = grid[from.first][from.second];
      if (t == 0) continue;
      Cell2048 to;
      if (n > 0 && out[n - 1] == t && may_merge) {
        // The sum is built in 64 bits. The grid value goes through clamp_u32 and the score through
        // add_sat, so neither wraps on a huge tile.
        const std::uint64_t sum = std::uint64_t(t) * 2;
        out[n - 1] = clamp_u32(sum);
        r.points = add_sat(r.points, sum);
        to = cells[n - 1];
        r.merged.push_back(to);
        may_merge = false;
      } else {
        out[n] = t;
        to = cells[n];
        ++n;
        may_merge = true;
      }
      // Every non-empty tile records a move, including one that stays put (from == to). A merging
      // tile records its value before the merge, not the sum.
      r.moves.push_back(TileMove{from.first, from.second, to.first, to.second, t});
    }
    // All four cells of the line are written, zeros included, so r.grid needs no clearing
    // beforehand.
    for (std::size_t k = 0; k < SIDE; ++k) r.grid[cells[k].first][cells[k].second] = out[k];
  }
  return r;
}

std::vector<Cell2048> Game2048::empty_cells(const Grid2048& grid) {
  std::vector<Cell2048> out;
  for (std::size_t r = 0; r < SIDE; ++r)
    for (std::size_t c = 0; c < SIDE; ++c)
      if (grid[r][c] == 0) out.emplace_back(r, c);
  return out;
}

std::uint32_t Game2048::largest_tile(const Grid2048& grid) {
  std::uint32_t m = 0;
  for (const auto& row : grid)
    for (std::uint32_t v : row) m = std::max(m, v);
  return m;
}

// Slides in all four directions and compares the grids. A full board with two equal neighbours
// therefore still counts as movable.
bool Game2048::can_move(const Grid2048& grid) {
  for (Slide d : {Slide::left, Slide::right, Slide::up, Slide::down})
    if (game2048_slide(grid, d).grid != grid) return true;
  return false;
}

void Game2048::spawn_tile() {
  const std::vector<Cell2048> empty = empty_cells(grid);
  // On a full board nothing changes, and spawned and spawn_timer keep their old values.
  if (empty.empty()) return;
  // Picks uniformly among the empty cells, so the second spawn of a new game cannot land on the
  // first.
  const Cell2048 cell = empty[std::size_t(rng::below(0, std::int64_t(empty.size())))];
  grid[cell.first][cell.second] = rng::below(0, FOUR_CHANCE) == 0 ? 4 : 2;
  spawned = cell;
  spawn_timer = SPAWN_TICKS;
}

void Game2048::new_game(Sound&) {
  core.score = 0;
  reached = false;
  // Clearing the animation state keeps draw_board from replaying the last run's slide over the new
  // board.
  moves.clear();
  merged.clear();
  slide_timer = 0;
  double_on = 0;
  flyer.rearm();
  grid = Grid2048{};
  spawn_tile();
  spawn_tile();
  core.state = PLAYING;
}

namespace {

// The pause key and the op pause only during play. Back also pauses from the 2048 interlude. The
// panel's title turns red only in OVER.
constexpr arcade::Rules RULES{
    .paused = Game2048::PAUSED,
    .over = Game2048::OVER,
    .key_pauses = arcade::states({Game2048::PLAYING}),
    .back_pauses = arcade::states({Game2048::PLAYING, Game2048::REACHED}),
    .op_pauses = arcade::states({Game2048::PLAYING}),
    .digits = 6,
    .panel = {110, 16, 207, 30, 185, arcade::states({Game2048::OVER})},
};

}  // namespace

const arcade::Rules& Game2048::rules() { return RULES; }

// Ends the run when no direction changes the grid.
static void end_if_stuck(Game2048& g, Sound& sound, std::vector<GameEvent>& events) {
  if (Game2048::can_move(g.grid)) return;
  // Passes log2 of the largest tile to the frame, for example 11 when the best tile is 2048.
  arcade::end_run(RULES, g.core, log2_of(Game2048::largest_tile(g.grid)), events);
  sound.play(Sfx::explode);
}

void Game2048::update(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) {
  const bool start =
      input.was_pressed(Button::action) || input.was_pressed(Button::confirm) || input.was_pressed(Button::pause);
  // Only a start key leaves the interlude; every other key in REACHED goes to the frame, which
  // handles back-pausing by RULES.
  if (core.state == REACHED && start) {
    core.state = PLAYING;
    // A 2048 made by the last possible move would otherwise leave a board no key can change.
    end_if_stuck(*this, sound, events);
    return;
  }
  arcade::Game::update(input, sound, theme, events);
}

// A resume returns to play, which checks for moves: a pause taken from the 2048 interlude comes
// back here too, onto a board that may have none left.
void Game2048::resumed(Sound& sound, std::vector<GameEvent>& events) { end_if_stuck(*this, sound, events); }

void Game2048::play(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) {
  // The timers fall on every call, whatever the state, so animations finish even when the run is
  // not in PLAYING.
  slide_timer = std::max(slide_timer - 1, 0);
  spawn_timer = std::max(spawn_timer - 1, 0);
  if (double_on) {
    double_timer -= 1;
    if (double_timer <= 0) double_on = 0;
  }
  if (core.state == PLAYING) playing_tick(input, sound, theme, events);
}

void Game2048::playing_tick(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) {
  // The saucer moves only in PLAYING, so it stays frozen during the 2048 interlude.
  flyer.step(theme.season_active());
  // Input is ignored until the SLIDE_TICKS-long animation ends, so a new move never starts from a
  // half-drawn board.
  if (slide_timer > 0) return;
  std::optional<Slide> direction;
  // At most one direction per tick. When several keys are pressed, left wins, then right, then up,
  // then down.
  if (input.was_pressed(Button::left))
    direction = Slide::left;
  else if (input.was_pressed(Button::right))
    direction = Slide::right;
  else if (input.was_pressed(Button::up))
    direction = Slide::up;
  else if (input.was_pressed(Button::down))
    direction = Slide::down;
  if (!direction) return;
  SlideResult r = game2048_slide(grid, *direction);
  // A slide that changes nothing is not a move: no tile spawns, no sound plays and no points are
  // scored.
  if (r.grid == grid) return;
  std::uint32_t points = r.points;
  // Points double only when the move merged something while the saucer flies. mul_sat keeps the
  // doubled value from wrapping.
  if (points > 0 && flyer.active) {
    points = mul_sat(points, 2);
    double_on = 1;
    double_points = points;
    double_timer = DOUBLE_TICKS;
  }
  grid = r.grid;
  arcade::add_score(core, points);
  moves = std::move(r.moves);
  merged = std::move(r.merged);
  slide_timer = SLIDE_TICKS;
  // The spawn comes after the grid update, so the tile lands on a cell left empty by the slide.
  // During the slide only moves are drawn, and both timers fall together, so when slide_timer
  // reaches 0, spawn_timer is 2 (d = -5, a 34-pixel tile).
  spawn_tile();
  sound.play(points > 0 ? Sfx::pop : Sfx::tick);
  // reached makes the interlude happen once per run. The early return skips end_if_stuck, which
  // update then runs when the player continues.
  if (!reached && largest_tile(grid) >= GOAL) {
    reached = true;
    core.state = REACHED;
    sound.play(Sfx::fanfare);
    return;
  }
  end_if_stuck(*this, sound, events);
}

// ---- Drawing ----

void Game2048::draw_tile(Canvas& canvas, const Theme& theme, std::int32_t x, std::int32_t y, std::uint32_t value,
                         std::int32_t d, std::uint32_t frame) {
  if (d < HIDDEN_INSET) return;
  // The value is raised to at least 2 before log2, so 0 and 1 map to index 0 rather than
  // underflowing.
  const std::uint32_t g = log2_of(std::max<std::uint32_t>(value, 2)) - 1;
  Colour colour = TILE_COLOURS[std::min<std::size_t>(g, TILE_COLOURS.size() - 1)];
  // The seasonal palette cycles every 7 sizes, so 2 and 256 share a colour.
  if (theme.season_active() && theme.piece_colours) colour = (*theme.piece_colours)[g % 7];
  // Shrinking by d on every side keeps the tile centred on its cell: d = -6 gives a 32-pixel tile
  // starting 6 pixels in.
  const std::int32_t s = TILE + 2 * d;
  const std::int32_t left = x - d, top = y - d;
  // The top edge is lightened as (11c + 6·255) / 17, mixing 6/17 white into each channel (0 → 90,
  // 255 → 255). The bottom edge keeps about 69% of each channel. Both edges are one pixel shorter
  // at each end.
  canvas.fill_rect(left + 1, top, s - 2, 1, per_channel(colour, [](std::uint32_t c) { return (11 * c + 1530) / 17; }));
  canvas.fill_rect(left, top + 1, s, s - 2, colour);
  canvas.fill_rect(left + 1, top + s - 1, s - 2, 1, per_channel(colour, [](std::uint32_t c) { return c * 175 / 255; }));
  const std::string digits = std::to_string(value);
  // The scale follows the digit count: up to two digits at 3, three at 2, and four or more at 1.
  // The glyph height 7k is centred vertically in the side s.
  const std::int32_t k = digits.size() <= 2 ? 3 : digits.size() == 3 ? 2 : 1;
  // The channel sum chooses the digit colour. 0xEEE4DA sums to 684, so its digits are dark;
  // 0xF67C5F sums to 465, so its digits are light.
  const std::uint32_t sum = ((colour >> 16) & 0xFF) + ((colour >> 8) & 0xFF) + (colour & 0xFF);
  // x + 22 is the centre of the tile whatever d is, since left + s/2 = x - d + 22 + d.
  canvas.draw_text(digits, x + 22, top + (s - 7 * k) / 2, k, sum < DARK_DIGITS_FROM ? LIGHT_DIGITS : DARK_DIGITS,
                   Align::centre);
  if (value >= SPRITE_FROM) arcade::draw_season_item(log2_of(value), frame, canvas, theme, left + 2, top + 2);
}

void Game2048::draw_panel(std::uint8_t state, Canvas& canvas, std::string_view title, std::string_view line,
                          std::string_view hint) {
  arcade::draw_overlay_panel(state, canvas, RULES.panel, title, line, hint);
}

void Game2048::draw(Canvas& canvas, const Theme& theme, bool muted) const {
  draw_ambience(canvas, theme, VIEW_W, VIEW_H, core.frame);
  draw_hud(canvas, muted);
  if (core.state == TITLE)
    draw_title(canvas, theme);
  else
    draw_board(canvas, theme);
}

void Game2048::draw_title(Canvas& canvas, const Theme& theme) const {
  const Colour t = arcade::title_colour(theme);
  const Colour accent = arcade::accent(theme);
  const bool season = theme.season_active();
  canvas.draw_text("2048", 112, 50, 3, t, Align::centre);
  if (season) canvas.draw_text(tr(theme.caption), 112, 80, 1, accent, Align::centre);
  draw_tile(canvas, theme, 20, 98, 2, -6, core.frame);
  canvas.draw_text("+", 72, 110, 2, WHITE, Align::centre);
  draw_tile(canvas, theme, 84, 98, 2, -6, core.frame);
  canvas.draw_text("=", 136, 110, 2, WHITE, Align::centre);
  draw_tile(canvas, theme, 148, 98, 4, -6, core.frame);
  canvas.draw_text(tr("FUSIONNEZ LES TUILES ÉGALES"), 112, 150, 1, GREY, Align::centre);
  canvas.draw_text(tr("JUSQU'À 2048"), 112, 160, 1, GREY, Align::centre);
  if (season) {
    if (theme.saucer_rows)
      canvas.draw_pattern(*theme.saucer_rows, 52, 178, 1, accent);
    else
      canvas.draw_pattern(DEFAULT_SAUCER_ROWS, 52, 178, 1, accent);
    canvas.draw_text(tr("= FUSIONS X2"), 72, 178, 1, accent);
  }
  // The prompt shows for 30 frames, then hides for 30.
  if ((core.frame / 30) % 2 == 0) canvas.draw_text(tr("ESPACE POUR JOUER"), 112, 210, 1, t, Align::centre);
}

void Game2048::draw_board(Canvas& canvas, const Theme& theme) const {
  flyer.draw(canvas, theme);
  // A 196-pixel backing square covers the 4 × 48 cell grid plus a 2-pixel border on each side.
  canvas.fill_rect(14, 36, 196, 196, arcade::scale_colour(arcade::title_colour(theme), 60));
  for (std::int32_t r = 0; r < 4; ++r)
    for (std::int32_t c = 0; c < 4; ++c) canvas.fill_rect(BOARD_X + PITCH * c, BOARD_Y + PITCH * r, TILE, TILE, EMPTY_CELL);
  if (slide_timer >= 1) {
    // The literals 6, 48, 18 and 40 equal SLIDE_TICKS, PITCH, BOARD_X and BOARD_Y. s runs 0, 1/6,
    // …, 5/6 as the timer falls from 6 to 1. For a tile moving from column 0 to 3 with the timer
    // at 3, s = 0.5 and x = 3·48·0.5 + 18 = 90. Merging tiles are drawn with their old values,
    // converging on one cell; the sum appears once the grid is drawn.
    const float s = 1.0f - float(slide_timer) / 6.0f;
    for (const TileMove& m : moves) {
      const float dc = float(std::int64_t(m.to_column) - std::int64_t(m.from_column));
      const float dr = float(std::int64_t(m.to_row) - std::int64_t(m.from_row));
      const float x = dc * 48.0f * s + float(m.from_column * 48) + 18.0f;
      const float y = dr * 48.0f * s + float(m.from_row * 48) + 40.0f;
      draw_tile(canvas, theme, round_saturate<std::int32_t>(x), round_saturate<std::int32_t>(y), m.value, 0, core.frame);
    }
  } else {
    for (std::size_t r = 0; r < SIDE; ++r)
      for (std::size_t c = 0; c < SIDE; ++c) {
        if (grid[r][c] == 0) continue;
        std::int32_t d = 0;
        // Only the last spawned tile grows, and only while its timer runs.
        if (spawned && spawned->first == r && spawned->second == c && spawn_timer > 0) d = -(spawn_timer * TILE / 16);
        draw_tile(canvas, theme, BOARD_X + PITCH * std::int32_t(c), BOARD_Y + PITCH * std::int32_t(r), grid[r][c], d,
                  core.frame);
      }
  }
  const Colour accent = arcade::accent(theme);
  // While the saucer flies its label replaces the points pop-up.
  if (flyer.active)
    canvas.draw_text(tr("FUSIONS X2"), 216, 244, 1, accent, Align::right);
  else if (double_on)
    canvas.draw_text("+" + std::to_string(double_points), 216, 244, 1, accent, Align::right);
  canvas.draw_text(tr_fmt("MEILLEURE TUILE {}", largest_tile(grid)), 8, 244, 1, GREY);
  if (core.state == REACHED)
    draw_panel(core.state, canvas, "2048 !", tr("ESPACE : CONTINUER"), tr("ÉCHAP : MENU"));
}
