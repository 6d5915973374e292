// ZUVRIS rules and drawing; see zuvris.h.
#include "games/zuvris.h"

#include <algorithm>
#include <limits>
#include <string>

#include "engine/background.h"
#include "engine/i18n.h"
#include "base/numeric.h"
#include "engine/input.h"
#include "base/rng.h"
#include "engine/season.h"
#include "engine/sound.h"

namespace {

// ---- Rules constants ----
constexpr std::int32_t SPAWN_X = 3, SPAWN_Y = 0;
// Worked example of repeat_step with the counter starting at 0: the first held tick moves; ticks
// with counter 1 to 10 do not; then 11, 13, 15 and so on move. So a held direction moves on the
// first tick, next on the twelfth, then every second tick.
constexpr std::int32_t REPEAT_START = 11;      // holding moves every second tick from this count
constexpr std::int32_t REPEAT_CAP = 1 << 20;   // a held counter stops growing here (parity kept)
constexpr std::int32_t SOFT_DROP_INTERVAL = 2;
constexpr std::uint32_t HARD_DROP_POINTS = 2;  // per row dropped
constexpr std::uint32_t LINES_PER_LEVEL = 10;
// Rotation kicks: sideways first, then one row up.
constexpr std::array<zuvris::Offset, 6> KICKS = {{{0, 0}, {-1, 0}, {1, 0}, {-2, 0}, {2, 0}, {0, -1}}};

// One tick of a held direction's repeat counter; true when the piece should move this tick.
bool repeat_step(std::int32_t& counter, bool held) {
  // Releasing resets the counter, so the next press moves on its very first tick.
  if (!held) {
    counter = 0;
    return false;
  }
  const std::int32_t before = counter;
  // REPEAT_CAP is even. On reaching it the counter drops to cap - 1, which is odd and moves, then
  // climbs back to cap. The every-second-tick rhythm goes on without overflow.
  counter = before >= REPEAT_CAP ? before - 1 : before + 1;  // past the cap: alternate, keeping the rhythm
  return before == 0 || (before % 2 == 1 && before >= REPEAT_START);
}

}  // namespace

namespace zuvris {

// Rotates each table cell inside the piece's box of last index n, then offsets it by the box
// corner. With y pointing down, (x, y) becomes (n - y, x), a clockwise quarter turn. For example,
// T's cell (1, 0) with n = 2 goes to (2, 1). The kind is taken modulo KINDS, so any kind value
// indexes the table.
std::array<Offset, 4> Piece::cells() const {
  const Shape& shape = SHAPES[kind % KINDS];
  const std::int32_t n = shape.n;
  // The O piece always uses its unrotated cells, whatever its rotation count.
  const std::uint32_t r = kind == KIND_O ? 0 : rotation % 4;
  std::array<Offset, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    const Offset c = shape.cells[i];
    Offset o = c;
    if (r == 1) o = {n - c.y, c.x};
    else if (r == 2) o = {n - c.x, n - c.y};
    else if (r == 3) o = {c.y, n - c.x};
    out[i] = {x + o.x, y + o.y};
  }
  return out;
}

// Cells above the well (negative y) pass as long as they are between the walls. Only cells at row
// 0 or lower are checked against the well. The y guard on the next check keeps the index in range.
bool fits(const Well& well, const Piece& piece) {
  for (const Offset c : piece.cells()) {
    if (c.x < 0 || c.x >= COLUMNS || c.y >= ROWS) return false;
    if (c.y >= 0 && well[std::size_t(c.y)][std::size_t(c.x)].filled) return false;
  }
  return true;
}

}  // namespace zuvris

// ---- Record ----

namespace {

// Pausing works both during play and during the row removal. custom_resume is set to go with the
// override in the header, which returns to the removal while rows are listed.
constexpr arcade::Rules RULES{
    .paused = Zuvris::PAUSED,
    .over = Zuvris::OVER,
    .key_pauses = arcade::states({Zuvris::PLAY, Zuvris::CLEARING}),
    .back_pauses = arcade::states({Zuvris::PLAY, Zuvris::CLEARING}),
    .op_pauses = arcade::states({Zuvris::PLAY, Zuvris::CLEARING}),
    .saved_state = false,
    .back_over_leaves = true,
    .digits = 6,
    .panel = {110, 8, 215, 25, 201, arcade::states({Zuvris::OVER})},
    .custom_resume = true,
};

}  // namespace

const arcade::Rules& Zuvris::rules() { return RULES; }

// The popup timer runs down before the state check, so it keeps counting in any state this is
// called in. The flyer and the game logic advance only during play or row removal.
void Zuvris::play(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) {
  if (popup.on) {
    popup.timer -= 1;
    if (popup.timer <= 0) popup.on = false;
  }
  if (core.state != PLAY && core.state != CLEARING) return;
  flyer.step(theme.season_active());
  if (core.state == PLAY) play_tick(input, sound, events);
  else clearing_tick(sound, events);
}

// When the bag is empty it is refilled with the seven kinds and shuffled by swapping each
// position, from the end, with an index from rng::range(0, i). Kinds are then taken from the back.
// Each bag of seven draws therefore holds every kind once.
std::uint8_t Zuvris::next_piece() {
  if (bag.empty()) {
    bag = {0, 1, 2, 3, 4, 5, 6};
    for (std::size_t i = bag.size() - 1; i > 0; --i) {
      const auto j = std::size_t(rng::range(0, std::int64_t(i)));
      std::swap(bag[i], bag[j]);
    }
  }
  const std::uint8_t kind = bag.back();
  bag.pop_back();
  return kind;
}

void Zuvris::new_game(Sound&) {
  well = Well{};
  // The bag is emptied before the first draw, so a new run starts from a freshly shuffled bag. The
  // piece in play is drawn first and the preview second.
  bag.clear();
  clearing.clear();
  flyer.rearm();
  popup = {};
  core.score = 0;
  lines = 0;
  level = 0;
  left_repeat = right_repeat = 0;
  clear_timer = 0;
  piece = Piece{next_piece(), 0, SPAWN_X, SPAWN_Y};
  next = next_piece();
  gravity_counter = lock_timer = lock_resets = 0;
  core.state = PLAY;
}

void Zuvris::end_run(Sound& sound, std::vector<GameEvent>& events) {
  sound.play(Sfx::explode);
  // The level passed on is the one-based level the sidebar shows, raised with add_sat so it cannot
  // wrap.
  arcade::end_run(rules(), core, add_sat(level, 1), events);
}

// Lock and gravity counters restart for every new piece, including the lock-reset allowance. If
// the new piece overlaps the stack the run ends and the piece is left where it spawned.
void Zuvris::spawn(Sound& sound, std::vector<GameEvent>& events) {
  piece = Piece{next, 0, SPAWN_X, SPAWN_Y};
  next = next_piece();
  gravity_counter = lock_timer = lock_resets = 0;
  if (!fits(piece)) end_run(sound, events);
}

void Zuvris::lock_piece(Sound& sound, std::vector<GameEvent>& events) {
  for (const zuvris::Offset c : piece.cells()) {
    if (c.y < 0) {
      end_run(sound, events);
      return;
    }
    if (c.x < 0 || c.x >= zuvris::COLUMNS || c.y >= zuvris::ROWS) continue;  // never for a fitting piece
    well[std::size_t(c.y)][std::size_t(c.x)] = Cell{true, piece.kind};
  }
  clearing.clear();
  // Rows are scanned from the top, so clearing is listed top first, which the removal in
  // clearing_tick relies on.
  for (std::int32_t row = 0; row < zuvris::ROWS; ++row) {
    const auto& cells = well[std::size_t(row)];
    if (std::all_of(cells.begin(), cells.end(), [](const Cell& c) { return c.filled; })) clearing.push_back(row);
  }
  // The next piece is not spawned here. clearing_tick spawns it once the flash ends. Four rows at
  // once play the fanfare.
  if (!clearing.empty()) {
    core.state = CLEARING;
    clear_timer = CLEAR_TICKS;
    sound.play(clearing.size() == 4 ? Sfx::fanfare : Sfx::pop);
    return;
  }
  sound.play(Sfx::bump);
  spawn(sound, events);
}

// Steps the piece down one row at a time until the next row no longer fits. This assumes the
// current position fits; the floor check in fits stops the loop at the bottom.
Zuvris::Piece Zuvris::dropped() const {
  Piece p = piece;
  for (;;) {
    Piece down = p;
    down.y += 1;
    if (!fits(down)) return p;
    p = down;
  }
}

// On failure the piece is left unchanged.
bool Zuvris::try_move(std::int32_t dx, std::int32_t dy) {
  Piece moved = piece;
  moved.x += dx;
  moved.y += dy;
  if (!fits(moved)) return false;
  piece = moved;
  return true;
}

// A move or turn restarts the lock delay only while the piece is resting (the timer is above 0).
// This happens at most MAX_LOCK_RESETS (15) times per piece, so the 16th such move leaves the
// timer running.
void Zuvris::after_move() {
  if (lock_timer > 0 && lock_resets < MAX_LOCK_RESETS) {
    lock_timer = 0;
    lock_resets += 1;
  }
}

void Zuvris::play_tick(const Input& input, Sound& sound, std::vector<GameEvent>& events) {
  const bool down_held = input.is_held(Button::down);
  // Left is handled before right. With both held and both moves fitting, the piece steps out and
  // back in the same tick.
  if (repeat_step(left_repeat, input.is_held(Button::left)) && try_move(-1, 0)) after_move();
  if (repeat_step(right_repeat, input.is_held(Button::right)) && try_move(1, 0)) after_move();

  // The kicks are tried in order, and the first offset at which the turned piece fits is kept. If
  // none fits, the piece stays as it was and no sound plays.
  if (input.was_pressed(Button::up) && piece.kind != zuvris::KIND_O) {
    for (const zuvris::Offset k : KICKS) {
      Piece turned = piece;
      turned.rotation += 1;  // unsigned: wraps, and 2^32 is a multiple of 4
      turned.x += k.x;
      turned.y += k.y;
      if (!fits(turned)) continue;
      piece = turned;
      sound.play(Sfx::tick);
      after_move();
      break;
    }
  }

  if (input.was_pressed(Button::action)) {
    const Piece landed = dropped();
    // Two points per row fallen: a drop from y = 0 to y = 18 scores 36. landed.y is never above
    // piece.y, so the product is not negative.
    core.score = add_sat(core.score, std::uint64_t(HARD_DROP_POINTS) * std::uint64_t(landed.y - piece.y));
    core.best = std::max(core.best, core.score);  // the lock below may end the run this very tick
    piece = landed;
    // The piece locks at once, and the return skips gravity and the lock timer for this tick.
    lock_piece(sound, events);
    return;
  }

  // Levels past the table's end use its last entry: level 25 falls one row every 2 ticks.
  const std::int32_t g = zuvris::GRAVITY[std::min<std::size_t>(level, zuvris::GRAVITY.size() - 1)];
  // Holding down makes the fall interval at most 2 ticks. From level 19 on, where gravity is
  // already 2, soft drop is no faster.
  const std::int32_t interval = down_held ? std::min(g, SOFT_DROP_INTERVAL) : g;
  gravity_counter += 1;
  if (gravity_counter >= interval) {
    gravity_counter = 0;
    // The soft-drop point is given only for a row actually fallen with down held.
    if (try_move(0, 1) && down_held) core.score = add_sat(core.score, 1);
  }

  Piece below = piece;
  below.y += 1;
  // The timer counts ticks spent resting. Example: with down released the piece locks on the 30th
  // resting tick (timer 30 > 29); with down held it locks on the 8th.
  if (fits(below)) {
    lock_timer = 0;
  } else {
    lock_timer += 1;
    if (lock_timer > LOCK_TICKS || (down_held && lock_timer >= SOFT_LOCK_TICKS)) lock_piece(sound, events);
  }
  core.best = std::max(core.best, core.score);
}

// clear_timer starts at CLEAR_TICKS (20), so rows are removed on the 20th tick after the lock.
void Zuvris::clearing_tick(Sound& sound, std::vector<GameEvent>& events) {
  clear_timer -= 1;
  if (clear_timer > 0) return;
  for (const std::int32_t row : clearing) {  // top first: a removal never moves a listed row below it
    if (row < 0 || row >= zuvris::ROWS) continue;
    // Every row above the removed one moves down by one row, and row 0 becomes empty.
    for (std::int32_t r = row; r > 0; --r) well[std::size_t(r)] = well[std::size_t(r - 1)];
    well[0] = {};
  }
  // At most four rows can be full at once, but the count is clamped anyway so it always indexes
  // ROW_POINTS.
  const std::size_t k = std::min(clearing.size(), zuvris::ROW_POINTS.size() - 1);
  clearing.clear();
  const std::uint32_t before = level;
  // Scored at the level before the removal: four rows at level 2 give 1200 * 3 = 3600. Under the
  // flyer the popup records 3600 and 7200 is added.
  std::uint64_t points = std::uint64_t(zuvris::ROW_POINTS[k]) * (std::uint64_t(before) + 1);
  // Points are clamped to 32 bits before being stored in the popup and doubled. The doubling is
  // done in 64 bits.
  points = clamp_u32(points);
  if (flyer.active) {
    popup = {true, std::uint32_t(points), POPUP_TICKS};
    points *= 2;
    sound.play(Sfx::bonus);
  }
  core.score = add_sat(core.score, points);
  core.best = std::max(core.best, core.score);
  // The level follows total rows: going from 9 lines to 11 lines moves level 0 to level 1, and the
  // powerup sound plays.
  lines = add_sat(lines, k);
  level = lines / LINES_PER_LEVEL;
  if (level > before) sound.play(Sfx::powerup);
  core.state = PLAY;
  // Play resumes before spawning, so a spawn with no room ends the run from the play state.
  spawn(sound, events);
}

// ---- Drawing ----

namespace {

constexpr std::int32_t VIEW_W = 224, VIEW_H = 256, CENTRE_X = 112;
constexpr std::array<Colour, zuvris::KINDS> DEFAULT_PIECE_COLOURS = {0x00E5FF, 0xFFE14A, 0xB45CFF, 0x2EE84A,
                                                                     0xFF3B3B, 0x2F6BFF, 0xFF8C00};
constexpr Colour FLASH = palette::WHITE, FOUR_COLOUR = palette::GOLD;
constexpr std::int32_t CELL = 10, BLOCK = 9;
constexpr std::int32_t WELL_X = 12, WELL_Y = 34;
constexpr std::int32_t FRAME_X = 10, FRAME_Y = 32, FRAME_W = 103, FRAME_H = 203;
constexpr std::uint32_t FRAME_SHADE = 150, SHADOW_SHADE = 110, EDGE_SHADE = 155;
constexpr std::uint32_t INSIDE_KEPT = 85;  // c * 85 / 255 is c / 3: the well's inside divided by 3
constexpr std::int32_t SIDE_X = 124, NEXT_X = 132, NEXT_Y = 48;

// The seven piece colours: the season's when it has them.
const std::array<Colour, zuvris::KINDS>& piece_colours(const Theme& theme) {
  // The season's colour array is used when the theme points to one.
  return theme.piece_colours ? *theme.piece_colours : DEFAULT_PIECE_COLOURS;
}

// Draws the blocks of an unrotated kind with the box's top-left at (x, y).
void draw_kind(Canvas& canvas, std::uint8_t kind, std::int32_t x, std::int32_t y, Colour colour) {
  // Each cell is placed CELL pixels apart from the box corner, in the kind's unrotated layout.
  for (const zuvris::Offset c : zuvris::SHAPES[kind % zuvris::KINDS].cells)
    Zuvris::draw_cell(canvas, x + CELL * c.x, y + CELL * c.y, colour);
}

}  // namespace

// Draws a BLOCK-sized square in c, then its top row and left column in colours mixed from c and
// white by mix_channels. The bottom row and right column use scale_colour of c. The right column
// starts one pixel down, so the top-right pixel keeps the top row's colour.
void Zuvris::draw_cell(Canvas& canvas, std::int32_t x, std::int32_t y, Colour c) {
  canvas.fill_rect(x, y, BLOCK, BLOCK, c);
  canvas.fill_rect(x, y, BLOCK, 1, arcade::mix_channels(c, 135, 0xFFFFFF, 120));
  canvas.fill_rect(x, y, 1, BLOCK, arcade::mix_channels(c, 175, 0xFFFFFF, 80));
  const Colour dark = arcade::scale_colour(c, EDGE_SHADE);
  canvas.fill_rect(x, y + BLOCK - 1, BLOCK, 1, dark);
  canvas.fill_rect(x + BLOCK - 1, y + 1, 1, BLOCK - 1, dark);
}

void Zuvris::draw(Canvas& canvas, const Theme& theme, bool muted) const {
  draw_ambience(canvas, theme, VIEW_W, VIEW_H, std::int32_t(core.frame));
  draw_hud(canvas, muted);
  if (core.state == TITLE)
    draw_title(canvas, theme);
  else
    draw_playfield(canvas, theme);
}

void Zuvris::draw_title(Canvas& canvas, const Theme& theme) const {
  const Colour title = arcade::title_colour(theme);
  canvas.draw_text("ZUVRIS", CENTRE_X, 50, 3, title, Align::centre);
  if (theme.season_active()) canvas.draw_text(tr(theme.caption), CENTRE_X, 80, 1, arcade::accent(theme), Align::centre);
  const auto& colours = piece_colours(theme);
  for (std::uint8_t k = 0; k < zuvris::KINDS; ++k)
    draw_kind(canvas, k, 16 + 50 * (k % 4), 100 + 32 * (k / 4), colours[k]);
  canvas.draw_text(tr("← → DÉPLACER"), CENTRE_X, 170, 1, arcade::GREY, Align::centre);
  canvas.draw_text(tr("↑ TOURNER"), CENTRE_X, 180, 1, arcade::GREY, Align::centre);
  canvas.draw_text(tr("↓ DESCENDRE"), CENTRE_X, 190, 1, arcade::GREY, Align::centre);
  canvas.draw_text(tr("ESPACE TOMBER"), CENTRE_X, 200, 1, arcade::GREY, Align::centre);
  // The prompt is shown for 30 frames, then hidden for 30.
  if ((core.frame / 30) % 2 == 0) canvas.draw_text(tr("ESPACE POUR JOUER"), CENTRE_X, 220, 1, title, Align::centre);
}

void Zuvris::draw_playfield(Canvas& canvas, const Theme& theme) const {
  const Colour title = arcade::title_colour(theme);
  const Colour accent = arcade::accent(theme);
  const auto& colours = piece_colours(theme);
  canvas.draw_rect_outline(FRAME_X, FRAME_Y, FRAME_W, FRAME_H, arcade::scale_colour(title, FRAME_SHADE));
  arcade::dim_rect(canvas, WELL_X, WELL_Y, CELL * zuvris::COLUMNS, CELL * zuvris::ROWS, INSIDE_KEPT);

  // Full rows switch between white and their colours every 3 ticks of the countdown: timer values
  // 18 to 20 show white, 15 to 17 show colours, and so on.
  const bool flash_on = (clear_timer / 3) % 2 == 0;
  for (std::int32_t j = 0; j < zuvris::ROWS; ++j) {
    const bool listed = std::find(clearing.begin(), clearing.end(), j) != clearing.end();
    for (std::int32_t i = 0; i < zuvris::COLUMNS; ++i) {
      const Cell& cell = well[std::size_t(j)][std::size_t(i)];
      if (!cell.filled) continue;
      const Colour c = listed && flash_on ? FLASH : colours[cell.kind % zuvris::KINDS];
      draw_cell(canvas, WELL_X + CELL * i, WELL_Y + CELL * j, c);
    }
  }

  // The shadow and the piece are drawn only in play or pause. During row removal the piece is
  // already part of the well and the next one has not spawned.
  if (core.state == PLAY || core.state == PAUSED) {
    const Colour c = colours[piece.kind % zuvris::KINDS];
    // The landing shadow is outlined before the piece is drawn, so the piece covers it where they
    // overlap. Cells above the well are not drawn.
    for (const zuvris::Offset o : dropped().cells())
      if (o.y >= 0)
        canvas.draw_rect_outline(WELL_X + CELL * o.x, WELL_Y + CELL * o.y, BLOCK, BLOCK,
                                 arcade::scale_colour(c, SHADOW_SHADE));
    for (const zuvris::Offset o : piece.cells())
      if (o.y >= 0) draw_cell(canvas, WELL_X + CELL * o.x, WELL_Y + CELL * o.y, c);
  }

  flyer.draw(canvas, theme);
  if (flyer.active) canvas.draw_text(tr("LIGNES X2"), SIDE_X, 158, 1, accent);
  // The popup holds the points before doubling, so the doubled amount actually added is shown.
  if (popup.on) canvas.draw_text("+" + std::to_string(std::uint64_t(popup.points) * 2), SIDE_X, 170, 1, accent);

  canvas.draw_text(tr("SUIVANTE"), SIDE_X, 34, 1, title);
  draw_kind(canvas, next, NEXT_X, NEXT_Y, colours[next % zuvris::KINDS]);
  canvas.draw_text(tr("LIGNES"), SIDE_X, 94, 1, title);
  canvas.draw_text(std::to_string(lines), SIDE_X, 106, 1, arcade::WHITE);
  canvas.draw_text(tr("NIVEAU"), SIDE_X, 126, 1, title);
  // The level is stored from 0 and shown from 1.
  canvas.draw_text(std::to_string(std::uint64_t(level) + 1), SIDE_X, 138, 1, arcade::WHITE);
  if (core.state == CLEARING && clearing.size() == 4)
    canvas.draw_text(tr("QUATRE !"), 62, 120, 2, FOUR_COLOUR, Align::centre);
}
