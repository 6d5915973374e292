// BATAILLE NAVALE's drawing: the lobby picture, the waiting screen, the placement grid, the battle
// screen (the enemy grid with its marks, the player's small grid, the fleet lists, the status
// line) and the panels.
#include <string>

#include "engine/background.h"
#include "engine/i18n.h"
#include "engine/season.h"
#include "games/arcade_frame.h"
#include "games/battleship/battleship.h"

using namespace battleship;

namespace {

// Colour constants for the battle screen, the placement grid and the lobby picture.
constexpr Colour WATER = 0x0E2A47;
constexpr Colour LINES = 0x1D4670;
constexpr Colour SHIP_GREY = 0x3A4048;
constexpr Colour SUNK = 0x4A1A1E;
constexpr Colour DARK_GREY = 0x4A4F57;
constexpr Colour LAST_SHOT = 0x707174;
constexpr Colour GREY = 0x8A9099;
constexpr Colour MISS = 0x9FC4E8;
constexpr Colour WHITE = 0xF0F2F7;
constexpr Colour RED = 0xFF4554;
constexpr Colour FLAME_LIGHT = 0xFFD140, FLAME_DARK = 0xFF8C00;
// Weights for water_colour's mix of the season's title colour into the plain water; they add up to
// 255.
constexpr std::uint32_t WATER_TINT = 40, WATER_KEEP = 215;
// Scale applied to the title colour for the frame drawn around the enemy grid in draw_battle.
constexpr std::uint32_t OUTLINE_SHADE = 150;
// Enemy cells are 12 px wide on a 13 px pitch, leaving a 1 px gap between neighbours: column 3
// starts at GRID_X + 39 = 90.
constexpr std::int32_t PITCH = 13, CELL_PX = 12;
// Top-left pixel of cell A1 on the battle screen. draw_battle writes the literals 49/34 (frame),
// 50/35 (cursor and last-shot boxes), 54 and 47 (labels) from it by hand, so moving the grid means
// changing those numbers too.
constexpr std::int32_t GRID_X = 51, GRID_Y = 36;

// The overlay panel of this game.
constexpr arcade::PanelStyle PANEL{74, 16, 207, 30, 185, arcade::states({Battleship::OVER})};

// Column and row of a cell number: cell 37 gives x 7, y 3.
constexpr std::int32_t x_of(Cell c) { return std::int32_t(c % GRID); }
constexpr std::int32_t y_of(Cell c) { return std::int32_t(c / GRID); }

// The water: plain, or tinted by the season's title colour.
Colour water_colour(const Theme& theme) {
  // Out of season the water keeps its plain colour.
  if (!theme.season_active()) return WATER;
  // Both weights are out of 255, so 40/255 of the title colour is mixed into 215/255 of the plain
  // water.
  return arcade::mix_channels(theme.title(), WATER_TINT, WATER, WATER_KEEP);
}

// The outline of a ship from its first to its last listed cell, on a grid at (x, y) of pitch p.
void ship_box(Canvas& canvas, const std::vector<Cell>& ship, std::int32_t x, std::int32_t y, std::int32_t p,
              Colour colour) {
  // Expects the front cell to be the top or left end of the ship. For a horizontal ship on cells
  // 12..14 at pitch 13, the box is 13 * 2 + 12 = 38 px wide and 12 px tall.
  const Cell a = ship.front(), b = ship.back();
  canvas.draw_rect_outline(x + p * x_of(a), y + p * y_of(a), p * (x_of(b) - x_of(a)) + CELL_PX,
                           p * (y_of(b) - y_of(a)) + CELL_PX, colour);
}

}  // namespace

// Draws the hit marker inside a 12 px cell whose top-left is (x, y). In season, a sprite chosen by
// index is drawn, centred. Otherwise a fixed 7 x 7 pattern is drawn 2 px in, flickering between
// two colours.
void Battleship::draw_season_sprite(std::size_t index, std::uint32_t frame, Canvas& canvas, const Theme& theme,
                                    std::int32_t x, std::int32_t y) {
  // Each cell index picks its own sprite, wrapping by the sprite count, so neighbouring hits can
  // differ.
  const std::span<const SeasonSprite> items = arcade::sprite_set(theme);
  if (!items.empty() && theme.season_active()) {
    const SeasonSprite& item = items[index % items.size()];
    // The sprite swaps between its two frames every 20 frames.
    const PatternRows8& rows = (frame / 20) % 2 == 0 ? item.frame_a : item.frame_b;
    // The height is the number of rows before the first empty one. A sprite shorter than the row
    // array still centres correctly.
    std::int32_t h = 0;
    while (h < std::int32_t(rows.size()) && !rows[std::size_t(h)].empty()) ++h;
    // A sprite with no rows draws nothing, and no flame is drawn in its place.
    if (h == 0) return;
    const std::int32_t w = std::int32_t(rows[0].size());
    // Centred on the cell: a sprite 6 px wide and 6 tall starts 3 px in from both edges.
    canvas.draw_pattern(rows, x + (CELL_PX - w) / 2, y + (CELL_PX - h) / 2, 1, item.colour);
    return;
  }
  // Adding the cell index makes horizontally adjacent hits flicker in opposite phase. Each cell
  // changes colour every 6 frames.
  const Colour colour = (index + frame / 6) % 2 == 1 ? FLAME_LIGHT : FLAME_DARK;
  canvas.draw_pattern({"...#...", "..##...", "..###..", ".#####.", ".##.##.", "##...##", ".#####."}, x + 2, y + 2, 1,
                      colour);
}

// One bar per ship, 4 px per ship cell and 4 px tall, with 3 px gaps, so the five bars span 68 +
// 12 = 80 px. A ship that board.sunk reports as sunk is drawn darker with a red line through it.
// Unrevealed enemy ships never count as sunk here, so they stay grey.
void Battleship::draw_fleet_list(Canvas& canvas, const ShipBoard& board, std::int32_t x, std::int32_t y) {
  for (std::size_t k = 0; k < SHIPS; ++k) {
    const std::int32_t w = 4 * std::int32_t(SHIP_SIZES[k]);
    const bool sunk = board.sunk(k);
    canvas.fill_rect(x, y, w, 4, sunk ? DARK_GREY : GREY);
    if (sunk) canvas.fill_rect(x, y + 1, w, 1, RED);
    x += w + 3;
  }
}

// Forwards to the shared overlay panel using this game's PANEL geometry.
void Battleship::draw_panel(std::uint8_t panel_state, Canvas& canvas, std::string_view title, std::string_view line,
                            std::optional<std::string_view> hint) {
  arcade::draw_overlay_panel(panel_state, canvas, PANEL, title, line, hint);
}

// Draws the player's own board at (x, y) with pitch c: 13 for placement, 6 for the corner map. It
// first fills the LINES colour and then draws water squares of c - 1 px, so the grid lines are the
// gaps between squares. At c = 6 the map spans 61 px.
void Battleship::draw_own_grid(Canvas& canvas, Colour water, std::int32_t x, std::int32_t y, std::int32_t c) const {
  canvas.fill_rect(x - 1, y - 1, 10 * c + 1, 10 * c + 1, LINES);
  for (std::int32_t j = 0; j < 10; ++j)
    for (std::int32_t i = 0; i < 10; ++i) canvas.fill_rect(x + c * i, y + c * j, c - 1, c - 1, water);
  for (std::size_t k = 0; k < own.ships.size(); ++k) {
    const std::vector<Cell>& ship = own.ships[k];
    // Empty ship lists (unrevealed) are skipped.
    if (ship.empty()) continue;
    const Cell a = ship.front(), b = ship.back();
    // Each ship is one rectangle from its front to its back cell, coloured SUNK once every cell
    // has been shot.
    canvas.fill_rect(x + c * x_of(a), y + c * y_of(a), (x_of(b) - x_of(a) + 1) * c - 1, (y_of(b) - y_of(a) + 1) * c - 1,
                     own.sunk(k) ? SUNK : GREY);
  }
  // Shot marks go on top of the ships: a red square c - 3 px wide on a hit, or a single pixel near
  // the centre on a miss.
  for (Cell cell = 0; cell < CELLS; ++cell) {
    if (!own.shot[cell]) continue;
    const std::int32_t i = x_of(cell), j = y_of(cell);
    if (own.cells[cell].has_ship)
      canvas.fill_rect(x + c * i + 1, y + c * j + 1, c - 3, c - 3, RED);
    else
      canvas.put_pixel(x + c * i + c / 2 - 1, y + c * j + c / 2 - 1, MISS);
  }
  // The enemy's last shot is outlined only while a message is up, and it blinks: frame & 8 is zero
  // for 8 frames out of every 16.
  if (enemy_last_shot && (frame & 8u) == 0 && message) {
    const Cell cell = *enemy_last_shot;
    canvas.draw_rect_outline(x + c * x_of(cell) - 1, y + c * y_of(cell) - 1, c + 1, c + 1, WHITE);
  }
}

// Draws the battle screen: labels, the enemy grid with water, ripples, hits, misses and sunk
// ships, then boxes, the cursor, the status line, the player's small grid and both fleet lists.
void Battleship::draw_battle(Canvas& canvas, const Theme& theme, Colour g, Colour water) const {
  for (std::int32_t i = 0; i < 10; ++i) {
    // Columns are labelled A..J above the grid and rows 1..10 to its left.
    const char letter[2] = {char('A' + i), 0};
    canvas.draw_text(letter, 54 + PITCH * i, 26, 1, GREY, Align::left);
    canvas.draw_text(std::to_string(i + 1), 47, 39 + PITCH * i, 1, GREY, Align::right);
  }
  // The frame is 10 * 13 + 3 = 133 px, one pixel outside the outermost cells on each side.
  canvas.draw_rect_outline(49, 34, 133, 133, arcade::scale_colour(g, OUTLINE_SHADE));
  for (Cell cell = 0; cell < CELLS; ++cell) {
    const std::int32_t x = x_of(cell), y = y_of(cell);
    const std::int32_t x0 = GRID_X + PITCH * x, y0 = GRID_Y + PITCH * y;
    canvas.fill_rect(x0, y0, CELL_PX, CELL_PX, water);
    // Ripple marks sit on cells where 3x + 5y + frame/40 is a multiple of 7, so the pattern shifts
    // every 40 frames. At frame 0, cell (0, 0) has one; at frame 40, cell (2, 0) does.
    if ((3 * x + 5 * y + std::int32_t(frame / 40)) % 7 == 0) canvas.fill_rect(x0 + 3, y0 + 6, 3, 1, LINES);
    const BoardCell& bc = enemy.cells[cell];
    // cell_sunk is false for cells of unrevealed ships, so those fall through to the next branch.
    // Cells of a revealed sunk ship are filled dark, and nine red pixels are added only on the
    // shot ones.
    if (bc.has_ship && enemy.cell_sunk(cell)) {
      canvas.fill_rect(x0, y0, CELL_PX, CELL_PX, SUNK);
      if (enemy.shot[cell])
        for (const auto& [dx, dy] : {std::pair{4, 4}, {8, 4}, {5, 5}, {7, 5}, {6, 6}, {5, 7}, {7, 7}, {4, 8}, {8, 8}})
          canvas.put_pixel(x0 + dx, y0 + dy, RED);
    } else if (bc.has_ship) {
      // Afloat enemy ships are shown in grey only after the player has lost. Before that, only
      // their hit cells appear, as the hit marker.
      if (state == LOST) canvas.fill_rect(x0, y0, CELL_PX, CELL_PX, SHIP_GREY);
      if (enemy.shot[cell]) draw_season_sprite(cell, frame, canvas, theme, x0, y0);
    } else if (enemy.shot[cell]) {
      canvas.fill_rect(x0 + 5, y0 + 5, 2, 2, MISS);
    }
  }
  // Red boxes go around sunk ships. Once the player has lost, grey boxes go around the remaining
  // revealed ones.
  for (std::size_t k = 0; k < enemy.ships.size(); ++k) {
    if (enemy.ships[k].empty()) continue;
    if (enemy.sunk(k))
      ship_box(canvas, enemy.ships[k], GRID_X, GRID_Y, PITCH, RED);
    else if (state == LOST)
      ship_box(canvas, enemy.ships[k], GRID_X, GRID_Y, PITCH, GREY);
  }
  if (message && last_shot)
    canvas.draw_rect_outline(50 + PITCH * x_of(*last_shot), 35 + PITCH * y_of(*last_shot), 14, 14, LAST_SHOT);
  // While it is not the player's turn, or a timer is still running, the cursor is dark grey.
  // Otherwise it blinks between white and the title colour every 15 frames.
  if (state == BATTLE || state == PAUSED) {
    const bool waiting = enemy_turn || timer != 0;
    const Colour cursor = waiting ? DARK_GREY : (frame / 15) % 2 == 0 ? WHITE : g;
    canvas.draw_rect_outline(50 + PITCH * cursor_x, 35 + PITCH * cursor_y, 14, 14, cursor);
  }
  if (message) {
    // Messages starting with "L'ENNEMI" are shown in red; any other message uses the flame colour.
    canvas.draw_text(tr(*message), 112, 171, 1, message->starts_with("L'ENNEMI") ? RED : FLAME_LIGHT, Align::centre);
  } else if (state == BATTLE) {
    const bool waiting = enemy_turn || timer != 0;
    // Online, waiting for the opponent's fleet comes before the turn text.
    if (session.is_online() && !opponent_ready())
      canvas.draw_text(tr("L'ADVERSAIRE PLACE SA FLOTTE…"), 112, 171, 1, GREY, Align::centre);
    else if (waiting)
      canvas.draw_text(session.is_online() ? tr("L'ADVERSAIRE VISE…") : tr("L'ENNEMI VISE…"), 112, 171, 1, GREY,
                       Align::centre);
    else
      canvas.draw_text(tr("À VOUS DE TIRER"), 112, 171, 1, g, Align::centre);
  }
  // The small map of the player's board goes in the lower-left corner, with pitch 6.
  draw_own_grid(canvas, water, 18, 180, 6);
  canvas.draw_text(tr("ENNEMI"), 92, 188, 1, WHITE, Align::left);
  canvas.draw_text(tr("VOUS"), 92, 214, 1, WHITE, Align::left);
  draw_fleet_list(canvas, enemy, 92, 199);
  draw_fleet_list(canvas, own, 92, 225);
}

// Draws the ambience and the header first, then the screen for the current state. LOBBY and
// WAITING return early. Both placing and battle end with the shot counter. Online play then shows
// only its own pause and end panels; offline play shows the round and its panels.
void Battleship::render(Canvas& canvas, const Theme& theme, bool muted) const {
  const Colour g = arcade::title_colour(theme);
  const Colour water = water_colour(theme);
  const bool online = session.is_online();
  draw_ambience(canvas, theme, 224, 256, std::int32_t(frame));
  if (online) {
    canvas.draw_text(tr("EN LIGNE"), 8, 4, 1, g, Align::left);
    draw_online_header(canvas, session);
    if (muted) canvas.draw_text(tr("MUET"), 216, 4, 1, RED, Align::right);
  } else {
    arcade::draw_hud(canvas, score, best, muted, 6);
  }

  if (state == LOBBY) {
    canvas.draw_text(tr("BATAILLE NAVALE"), 112, 46, 2, g, Align::centre);
    if (theme.season_active()) canvas.draw_text(tr(theme.caption), 112, 68, 1, arcade::accent(theme), Align::centre);
    // Lobby decoration: five ship cells, with the hit marker on the second and third. The outline
    // is 64 px, just enough to cover the five 12 px cells on a 13 px pitch (4 * 13 + 12).
    for (std::int32_t k = 0; k < 5; ++k) canvas.fill_rect(80 + 13 * k, 88, CELL_PX, CELL_PX, SHIP_GREY);
    for (std::int32_t k = 1; k <= 2; ++k) draw_season_sprite(std::size_t(k), frame, canvas, theme, 80 + 13 * k, 88);
    canvas.draw_rect_outline(80, 88, 64, 12, GREY);
    draw_fleet_list(canvas, enemy, 72, 110);
    canvas.draw_text(tr("COULEZ LES CINQ NAVIRES"), 112, 128, 1, GREY, Align::centre);
    canvas.draw_text(tr("ENNEMIS AVANT LES VÔTRES"), 112, 138, 1, GREY, Align::centre);
    lobby.draw(canvas, 160, g, frame);
    return;
  }
  if (state == WAITING) {
    canvas.draw_text(tr("BATAILLE NAVALE"), 112, 46, 2, g, Align::centre);
    if (online) draw_waiting(canvas, session, g, frame);
    return;
  }

  // A game paused during placement keeps showing the placement grid behind the pause panel.
  const bool placing = state == PLACING || (state == PAUSED && saved_state == PLACING);
  if (placing) {
    if (!online) canvas.draw_text(tr_fmt("BATAILLE {}", round), 112, 26, 1, g, Align::centre);
    canvas.draw_text(tr("VOTRE FLOTTE"), 112, 40, 1, WHITE, Align::centre);
    draw_own_grid(canvas, water, 51, 54, 13);
    // The key hints appear only while actually placing, not under the pause panel.
    if (state == PLACING) {
      canvas.draw_text(tr("ENTRÉE : AUTRE PLACEMENT"), 112, 200, 1, GREY, Align::centre);
      if ((frame / 30) % 2 == 0) canvas.draw_text(tr("ESPACE : AU COMBAT !"), 112, 214, 1, g, Align::centre);
    }
  } else {
    draw_battle(canvas, theme, g, water);
  }

  canvas.draw_text(tr_fmt("TIRS {}", shots), 8, 244, 1, WHITE, Align::left);
  // Online play returns before the offline round counter and panels.
  if (online) {
    if (state == PAUSED) {
      draw_panel(PAUSED, canvas, tr("PAUSE"), tr("ESPACE : REPRENDRE"), tr("ÉCHAP : ABANDONNER"));
    } else if (state == OVER) {
      const auto [title, subtitle] = online_result_text(session);
      draw_panel(OVER, canvas, title, subtitle, tr("ESPACE : RETOUR"));
    }
    return;
  }
  canvas.draw_text(tr_fmt("BATAILLE {}", round), 216, 244, 1, WHITE, Align::right);
  if (state == WON)
    draw_panel(WON, canvas, tr("VICTOIRE !"), tr_fmt("BONUS {}", bonus), std::nullopt);
  else if (state == PAUSED)
    draw_panel(PAUSED, canvas, tr("PAUSE"), tr("ESPACE : REPRENDRE"), tr("ÉCHAP : MENU"));
  else if (state == OVER)
    draw_panel(OVER, canvas, tr("GAME OVER"), tr("ESPACE POUR REJOUER"), tr("ÉCHAP : MENU"));
}
