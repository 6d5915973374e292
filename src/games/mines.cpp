// DÉMINEUR rules and drawing; see mines.h.
#include "games/mines.h"

#include <algorithm>
#include <limits>

#include "engine/background.h"
#include "engine/i18n.h"
#include "base/numeric.h"
#include "engine/input.h"
#include "base/rng.h"
#include "engine/season.h"
#include "engine/sound.h"

namespace {

// Mines per grid: 13 + min(5 g, 57). Grid 1 has 18; from grid 12 on (60 capped to 57) every grid
// has 70.
constexpr std::uint32_t BASE_MINES = 13, MINES_PER_GRID = 5, MAX_EXTRA_MINES = 57;
// The clear bonus is 20 per mine plus 5 per second left of a 240-second allowance.
constexpr std::int64_t BONUS_PER_MINE = 20, BONUS_PER_SECOND = 5, BONUS_SECONDS = 240;
constexpr std::uint32_t TICKS_PER_SECOND = 60;

// ---- Drawing constants ----
constexpr Colour WHITE = palette::WHITE, GREY = palette::GREY, RED = palette::RED;
constexpr Colour OPEN_CELL = palette::CELL, EXPLODED_CELL = palette::RED;
constexpr Colour COVER = 0x5A6270, MINE_BODY = palette::STEEL;
// Indexed by the neighbouring-mine count 1..8; entry 0 is never read because draw_open draws no
// digit for 0.
constexpr std::array<Colour, 9> NUMBER_COLOURS = {0,        0x5E9BFF, 0x52F266, 0xFF4554, 0xB45CFF,
                                                  0xFF8C00, 0x00E5FF, 0xF0F2F7, 0x8A9099};
// Cells are 12 pixels on a 13-pixel pitch, leaving a 1-pixel gap between cells.
constexpr std::int32_t CELL = 12, PITCH = 13, BOARD_X = 21, BOARD_Y = 30;
constexpr std::int32_t VIEW_W = 224, VIEW_H = 256;
constexpr std::uint32_t TIME_SHOWN_MAX = 999;

// Each glyph is 7 rows of 7; MINE_SHINE is drawn over MINE_GLYPH at the same offset as its
// highlight.
constexpr std::array<std::string_view, 7> FLAG_GLYPH = {"..##...", "..####.", "..#####", "..#....",
                                                         "..#....", ".###...", "#####.."};
constexpr std::array<std::string_view, 7> MINE_GLYPH = {"...#...", ".#####.", ".#..##.", "#######",
                                                         ".#####.", ".#####.", "...#..."};
constexpr std::array<std::string_view, 7> MINE_SHINE = {".......", ".......", "..#....", ".......",
                                                         ".......", ".......", "......."};

// Each 8-bit channel c of `base` becomes c * k / 255 + add.
Colour shade(Colour base, std::uint32_t k, std::uint32_t add) {
  // Each channel is clamped to 255. Example: the red channel 0x5A of COVER with k = 145 and add =
  // 110 gives 90 * 145 / 255 = 51, then 161.
  Colour out = 0;
  for (std::uint32_t shift : {16u, 8u, 0u}) {
    const std::uint32_t c = (base >> shift) & 0xFFu;
    out |= std::min<std::uint32_t>(c * k / 255u + add, 255u) << shift;
  }
  return out;
}

// The top-left pixel of a board cell.
std::int32_t cell_x(std::size_t cell) { return BOARD_X + PITCH * (std::int32_t(cell) % Mines::COLUMNS); }
std::int32_t cell_y(std::size_t cell) { return BOARD_Y + PITCH * (std::int32_t(cell) / Mines::COLUMNS); }

// An open cell at (x, y) showing n (nothing for 0).
void draw_open(Canvas& canvas, std::int32_t x, std::int32_t y, std::uint32_t n) {
  canvas.fill_rect(x, y, CELL, CELL, OPEN_CELL);
  if (n == 0 || n >= NUMBER_COLOURS.size()) return;
  const char digit[2] = {char('0' + n), 0};
  canvas.draw_text(digit, x + 4, y + 3, 1, NUMBER_COLOURS[n]);
}


}  // namespace

// ---- Board ----

std::uint32_t Mines::mine_count(std::uint32_t g) {
  // The multiplication is done in 64 bits and capped before narrowing, so a very large grid number
  // cannot overflow the count.
  return BASE_MINES + std::uint32_t(std::min<std::uint64_t>(std::uint64_t(MINES_PER_GRID) * g, MAX_EXTRA_MINES));
}

// From 3 to 8 cells depending on edges and corners; an out-of-range cell yields an empty list.
CellList Mines::neighbours(std::size_t cell) {
  CellList list;
  if (cell >= CELLS) return list;
  const std::int32_t x = std::int32_t(cell) % COLUMNS, y = std::int32_t(cell) / COLUMNS;
  for (std::int32_t dy = -1; dy <= 1; ++dy)
    for (std::int32_t dx = -1; dx <= 1; ++dx) {
      if (dx == 0 && dy == 0) continue;
      const std::int32_t nx = x + dx, ny = y + dy;
      if (nx < 0 || nx >= COLUMNS || ny < 0 || ny >= ROWS) continue;
      list.push(std::size_t(ny * COLUMNS + nx));
    }
  return list;
}

// The first revealed cell and its neighbours are kept free of mines, so that cell's count is 0 and
// it floods open.
CellList Mines::safe_zone(std::size_t cell) {
  CellList list = neighbours(cell);
  if (cell < CELLS) list.push(cell);
  return list;
}

// Adds the mines bytes, each 0 or 1.
std::uint32_t Mines::count_adjacent(std::size_t cell) const {
  std::uint32_t n = 0;
  for (std::size_t c : neighbours(cell)) n += mines[c];
  return n;
}

CellList Mines::hidden_neighbours(std::size_t cell) const {
  CellList list;
  for (std::size_t c : neighbours(cell))
    if (cells[c] == HIDDEN) list.push(c);
  return list;
}

std::uint32_t Mines::flag_count() const {
  return std::uint32_t(std::count(cells.begin(), cells.end(), FLAGGED));
}

// Shuffles the cells outside the safe zone, swapping each position i with a position drawn by
// rng::range(0, i), then mines the first ones. The count is capped at the number of candidates.
void Mines::place_mines(std::size_t target) {
  std::array<std::uint8_t, CELLS> excluded{};
  for (std::size_t c : safe_zone(target)) excluded[c] = 1;
  std::array<std::size_t, CELLS> candidates{};
  std::size_t n = 0;
  for (std::size_t c = 0; c < CELLS; ++c)
    if (!excluded[c]) candidates[n++] = c;
  for (std::size_t i = 1; i < n; ++i) {
    const std::size_t j = std::size_t(rng::range(0, std::int64_t(i)));
    std::swap(candidates[i], candidates[j]);
  }
  const std::size_t count = std::min<std::size_t>(mine_count(grid), n);
  for (std::size_t i = 0; i < count; ++i) mines[candidates[i]] = 1;
  // Set so later reveals on this grid do not place mines again.
  placed = true;
}

// Opens with an explicit stack instead of recursion. A cell with a nonzero count opens but does
// not spread, and only hidden, mine-free neighbours are pushed, so flagged cells stay shut.
std::uint32_t Mines::flood_open(std::size_t cell) {
  if (cell >= CELLS) return 0;
  // Each cell is pushed at most once per neighbour that opens, so 224 x 8 bounds the stack.
  std::array<std::size_t, CELLS * 8 + 1> stack{};
  std::size_t top = 0;
  stack[top++] = cell;
  std::uint32_t opened = 0;
  while (top > 0) {
    const std::size_t c = stack[--top];
    // A cell can be pushed more than once before it opens; later pops of an already opened cell
    // are skipped here.
    if (cells[c] != HIDDEN) continue;
    cells[c] = OPEN;
    ++opened;
    if (count_adjacent(c) != 0) continue;
    for (std::size_t nb : neighbours(c))
      if (cells[nb] == HIDDEN && mines[nb] == 0) stack[top++] = nb;
  }
  return opened;
}

// ---- Rules ----

void Mines::fresh_board() {
  // Resets only the board, clock and cursor; grid and score carry over, which is how the next grid
  // keeps the run's score.
  placed = false;
  exploded.reset();
  time = 0;
  mines.fill(0);
  cells.fill(HIDDEN);
  cursor_x = START_X;
  cursor_y = START_Y;
  core.state = PLAYING;
}

void Mines::new_game(Sound&) {
  grid = 1;
  core.score = 0;
  fresh_board();
}

// On an open cell this chords: when its flagged neighbours are nonzero and equal its count (an
// open 2 with two flags), all its hidden neighbours are revealed, and a misplaced flag sets off a
// mine. A flagged cell is never revealed, since only hidden targets are.
void Mines::reveal(Sound& sound) {
  const std::size_t at = cursor_cell();
  CellList targets;
  if (cells[at] == OPEN) {
    std::uint32_t flags = 0;
    for (std::size_t c : neighbours(at)) flags += cells[c] == FLAGGED ? 1u : 0u;
    if (flags == 0 || flags != count_adjacent(at)) return;
    targets = hidden_neighbours(at);
  } else {
    targets.push(at);
  }
  std::uint32_t n = 0;
  for (std::size_t t : targets) {
    if (cells[t] != HIDDEN) continue;
    // Mines are placed at the first revealed target, so the first reveal of a grid never hits a
    // mine.
    if (!placed) place_mines(t);
    // The first mine ends the reveal at once; cells already opened by the same chord score
    // nothing.
    if (mines[t]) {
      exploded = t;
      core.state = EXPLODING;
      timer = EXPLODE_TICKS;
      sound.play(Sfx::explode);
      return;
    }
    n += flood_open(t);
  }
  if (n == 0) return;
  // Scores grid × cells opened, saturating: grid 3 opening 10 cells adds 30.
  core.score = add_sat(core.score, mul_sat(grid, n));
  core.best = std::max(core.best, core.score);
  sound.play(n == 1 ? Sfx::blip : Sfx::pop);
  // The grid is cleared only when every mine-free cell is open.
  for (std::size_t c = 0; c < CELLS; ++c)
    if (mines[c] == 0 && cells[c] != OPEN) return;
  // Example: grid 1 (18 mines) cleared at 100 s gives 20 * 18 + 5 * 140 = 1060, times the grid
  // number; after 240 s only the mine part remains.
  const std::int64_t seconds_left = std::max<std::int64_t>(0, BONUS_SECONDS - std::int64_t(time / TICKS_PER_SECOND));
  const std::uint64_t per_grid = std::uint64_t(BONUS_PER_MINE * std::int64_t(mine_count(grid)) + BONUS_PER_SECOND * seconds_left);
  bonus = mul_sat(grid, per_grid);
  core.score = add_sat(core.score, bonus);
  core.best = std::max(core.best, core.score);
  core.state = CLEARED;
  timer = CLEARED_TICKS;
  sound.play(Sfx::fanfare);
}

void Mines::playing_tick(const Input& input, Sound& sound) {
  // The clock starts with the first reveal, since mines are placed then.
  if (placed) time = add_sat(time, 1);
  // Left and right wrap across row ends, and from the first or last row onto the other end of the
  // board; up and down clamp without wrapping.
  if (input.was_pressed(Button::left)) {
    cursor_x -= 1;
    if (cursor_x < 0) {
      cursor_x = COLUMNS - 1;
      cursor_y = (cursor_y - 1 + ROWS) % ROWS;
    }
  }
  if (input.was_pressed(Button::right)) {
    cursor_x += 1;
    if (cursor_x >= COLUMNS) {
      cursor_x = 0;
      cursor_y = (cursor_y + 1) % ROWS;
    }
  }
  if (input.was_pressed(Button::up)) cursor_y = std::max(cursor_y - 1, 0);
  if (input.was_pressed(Button::down)) cursor_y = std::min(cursor_y + 1, ROWS - 1);
  // Confirm toggles a flag on a hidden or flagged cell and ends the tick, so an action pressed on
  // the same tick is ignored; on an open cell it does nothing.
  if (input.was_pressed(Button::confirm)) {
    std::uint8_t& c = cells[cursor_cell()];
    if (c == HIDDEN) {
      c = FLAGGED;
      sound.play(Sfx::confirm);
    } else if (c == FLAGGED) {
      c = HIDDEN;
      sound.play(Sfx::tick);
    }
    return;
  }
  if (input.was_pressed(Button::action)) reveal(sound);
}

namespace {

constexpr arcade::Rules RULES{
    .paused = Mines::PAUSED,
    .over = Mines::OVER,
    .key_pauses = arcade::states({Mines::PLAYING}),
    .back_pauses = arcade::states({Mines::PLAYING, Mines::EXPLODING, Mines::CLEARED}),
    .op_pauses = arcade::states({Mines::PLAYING}),
    .saved_state = true,  // read by the resume, which only honours the cleared state
    .back_ends_tick = true,
    .digits = 6,
    .panel = {110, 16, 207, 30, 185, arcade::states({Mines::OVER})},
    .custom_resume = true,
};

}  // namespace

const arcade::Rules& Mines::rules() { return RULES; }

// A pause taken on the "grid cleared" panel resumes on that panel with its countdown, so the next
// grid still comes (its bonus is already paid): resuming into play there would leave a grid with
// every safe cell open and nothing to start the next one. Every other pause, including one taken
// while a mine explodes, resumes into play.
std::uint8_t Mines::custom_resume() const { return core.saved_state == CLEARED ? CLEARED : PLAYING; }

void Mines::play(const Input& input, Sound& sound, const Theme&, std::vector<GameEvent>& events) {
  switch (core.state) {
    case PLAYING:
      playing_tick(input, sound);
      break;
    case EXPLODING:
      // The explosion is shown for EXPLODE_TICKS before the run ends; the cleared panel counts
      // down before the next grid starts with the score kept.
      if (--timer <= 0) arcade::end_run(RULES, core, grid, events);
      break;
    case CLEARED:
      if (--timer <= 0) {
        grid = add_sat(grid, 1);
        fresh_board();
      }
      break;
    default:
      break;
  }
}

// ---- Drawing ----

void Mines::draw_cell(Canvas& canvas, std::int32_t x, std::int32_t y, bool season_active, Colour title_colour) {
  // In a season the cover colour is mixed with the theme's title colour. The top and left edges
  // are lighter and the bottom and right edges darker, giving a raised look.
  const Colour b = season_active ? arcade::mix_channels(title_colour, 70, COVER, 185) : COVER;
  canvas.fill_rect(x, y, CELL, CELL, b);
  canvas.fill_rect(x, y, CELL, 1, shade(b, 145, 110));
  canvas.fill_rect(x, y, 1, CELL, shade(b, 175, 80));
  const Colour dark = shade(b, 155, 0);
  canvas.fill_rect(x, y + CELL - 1, CELL, 1, dark);
  canvas.fill_rect(x + CELL - 1, y + 1, 1, CELL - 1, dark);
}

void Mines::draw_mine(std::uint32_t frame, Canvas& canvas, const Theme& theme, std::size_t index, std::int32_t x,
                      std::int32_t y) {
  arcade::draw_season_sprite(index, frame, canvas, theme, x + 2, y + 2, [](Canvas& c, std::int32_t sx, std::int32_t sy) {
    c.draw_pattern(MINE_GLYPH, sx + 1, sy + 1, 1, MINE_BODY);
    c.draw_pattern(MINE_SHINE, sx + 1, sy + 1, 1, WHITE);
  });
}

void Mines::draw(Canvas& canvas, const Theme& theme, bool muted) const {
  draw_ambience(canvas, theme, VIEW_W, VIEW_H, core.frame);
  draw_hud(canvas, muted);
  if (core.state == TITLE)
    draw_title(canvas, theme);
  else
    draw_board(canvas, theme);
}

void Mines::draw_title(Canvas& canvas, const Theme& theme) const {
  const Colour t = arcade::title_colour(theme);
  const bool season = theme.season_active();
  const Colour flag = season ? arcade::accent(theme) : RED;
  const Colour raw_title = theme.title();
  canvas.draw_text(tr("DÉMINEUR"), 112, 52, 2, t, Align::centre);
  if (season) canvas.draw_text(tr(theme.caption), 112, 74, 1, arcade::accent(theme), Align::centre);
  // The sample board: open 1, 1, 2 / hidden, flag, mine / open 1, 2, hidden.
  enum Kind { open1, open2, hidden, flagged, mine };
  constexpr std::array<Kind, 9> sample = {open1, open1, open2, hidden, flagged, mine, open1, open2, hidden};
  for (std::size_t i = 0; i < sample.size(); ++i) {
    const std::int32_t x = 92 + 13 * std::int32_t(i % 3), y = 92 + 13 * std::int32_t(i / 3);
    switch (sample[i]) {
      case open1: draw_open(canvas, x, y, 1); break;
      case open2: draw_open(canvas, x, y, 2); break;
      case hidden: draw_cell(canvas, x, y, season, raw_title); break;
      case flagged:
        draw_cell(canvas, x, y, season, raw_title);
        canvas.draw_pattern(FLAG_GLYPH, x + 3, y + 3, 1, flag);
        break;
      case mine:
        canvas.fill_rect(x, y, CELL, CELL, OPEN_CELL);
        draw_mine(core.frame, canvas, theme, 1, x, y);
        break;
    }
  }
  canvas.draw_text(tr("LES CHIFFRES COMPTENT"), 112, 144, 1, GREY, Align::centre);
  canvas.draw_text(tr("LES MINES VOISINES"), 112, 154, 1, GREY, Align::centre);
  canvas.draw_text(tr("ENTRÉE : DRAPEAU"), 112, 172, 1, GREY, Align::centre);
  if ((core.frame / 30) % 2 == 0) canvas.draw_text(tr("ESPACE POUR JOUER"), 112, 210, 1, t, Align::centre);
}

void Mines::draw_board(Canvas& canvas, const Theme& theme) const {
  const Colour t = arcade::title_colour(theme);
  const bool season = theme.season_active();
  const Colour flag = season ? arcade::accent(theme) : RED;
  const Colour raw_title = theme.title();
  // Mines are revealed while exploding and after the run ends, and flags then turn grey.
  const bool shown = core.state == EXPLODING || core.state == OVER;
  canvas.draw_rect_outline(19, 28, 185, 211, arcade::scale_colour(t, 150));
  for (std::size_t c = 0; c < CELLS; ++c) {
    const std::int32_t x = cell_x(c), y = cell_y(c);
    if (cells[c] == OPEN) {
      draw_open(canvas, x, y, count_adjacent(c));
    } else if (shown && mines[c]) {
      // The mine that was hit is drawn on the exploded colour.
      canvas.fill_rect(x, y, CELL, CELL, exploded == c ? EXPLODED_CELL : OPEN_CELL);
      draw_mine(core.frame, canvas, theme, c, x, y);
    } else {
      draw_cell(canvas, x, y, season, raw_title);
      if (cells[c] == FLAGGED) canvas.draw_pattern(FLAG_GLYPH, x + 3, y + 3, 1, shown ? GREY : flag);
    }
  }
  if (core.state == PLAYING || core.state == PAUSED) {
    const Colour cursor = (core.frame / 15) % 2 == 1 ? t : WHITE;
    // The outline is 14 pixels, one pixel left of and above the 12-pixel cell (20 vs 21), so it
    // frames the cell.
    canvas.draw_rect_outline(20 + PITCH * cursor_x, 29 + PITCH * cursor_y, 14, 14, cursor);
  }
  // Signed, so more flags than mines shows a negative count.
  const std::int64_t left = std::int64_t(mine_count(grid)) - std::int64_t(flag_count());
  canvas.draw_text(tr_fmt("MINES {}", left), 8, 244, 1, WHITE);
  // Seconds are capped at 999 and zero-padded to three digits.
  canvas.draw_text(arcade::zero_pad(std::min(time / TICKS_PER_SECOND, TIME_SHOWN_MAX), 3), 112, 244, 1, GREY, Align::centre);
  canvas.draw_text(tr_fmt("GRILLE {}", grid), 216, 244, 1, WHITE, Align::right);
  // The cleared panel shows the bonus already added to the score.
  if (core.state == CLEARED)
    arcade::draw_overlay_panel(core.state, canvas, RULES.panel, tr_fmt("GRILLE {} DÉMINÉE", grid),
                               tr_fmt("BONUS {}", bonus), std::nullopt);
}
