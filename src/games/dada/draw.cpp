// DADA's drawing: the title screen with the lobby, the waiting screens of an online match, and
// the board with its stables, track, home columns, centre, horses, die, status line and panels.
#include <algorithm>
#include <string>

#include "engine/background.h"
#include "engine/gfx.h"
#include "engine/i18n.h"
#include "engine/season.h"
#include "games/arcade_frame.h"
#include "games/dada/dada.h"

using dada::Cell;

namespace {

constexpr Colour OUTLINE = 0x101216;
constexpr Colour DIE_FACE = 0xF0F2F7;
constexpr Colour PIP = 0x1C2027;
constexpr Colour WHITE = 0xF0F2F7;
constexpr Colour GREY = 0x8A9099;
constexpr Colour MESSAGE = 0xFFD140;
constexpr Colour RED = 0xFF4554;
constexpr Colour TRACK = 0xD9DEE6;
constexpr Colour STABLE_INSIDE = 0x14171C;

// Cells sit 14 pixels apart but are 13 wide, leaving a one-pixel gap; cell_px(3) is 14 * 3 + 8 =
// 50.
constexpr std::int32_t PITCH = 14;
constexpr std::int32_t CELL_SIZE = 13;
constexpr std::int32_t BOARD_X = 8, BOARD_Y = 26;
constexpr std::int32_t CENTRE_X = 112;
constexpr std::int32_t DIE_SIZE = 22;
constexpr std::int32_t HIGHLIGHT = 15;
constexpr std::uint32_t BLINK = 12;
constexpr std::uint32_t HUD_DIGITS = 6;

// Rows of the horse sprite as passed to draw_pattern, ten rows of ten columns.
constexpr std::array<std::string_view, 10> HORSE_ROWS = {
    "....##....", "...####...", "..######..", ".###.####.", ".########.",
    "....#####.", "...######.", "..#######.", ".########.", ".########.",
};

// Pip grid position 0 to 2, placed at 4 + 6 * index pixels inside the die, so column 2 sits at x +
// 16.
struct Pip {
  std::int32_t column, row;
};
// The pips of faces 1..5; index 0 is the six, also drawn for any other value.
const std::array<std::vector<Pip>, 6> DIE_PIPS = {{
    {{0, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {2, 2}},
    {{1, 1}},
    {{0, 0}, {2, 2}},
    {{0, 0}, {1, 1}, {2, 2}},
    {{0, 0}, {2, 0}, {0, 2}, {2, 2}},
    {{0, 0}, {2, 0}, {1, 1}, {0, 2}, {2, 2}},
}};

// Where each seat's count of arrived horses is written.
constexpr std::array<Cell, dada::SEATS> ARRIVED_COUNT_AT = {{{104, 131}, {118, 117}, {132, 131}, {118, 145}}};

// The title screen's horses: x of red, green, yellow, blue; the raised one cycles red, blue, yellow, green.
constexpr std::array<std::int32_t, dada::SEATS> TITLE_HORSE_X = {68, 92, 116, 140};
// Indexed by (frame / 10) % 4, so the raised horse changes every 10 frames.
constexpr std::array<std::size_t, dada::SEATS> RAISED_SEAT = {0, 3, 2, 1};

// The centre square and its triangles.
constexpr std::int32_t CENTRE_LEFT = 91, CENTRE_TOP = 109, CENTRE_SIDE = 42;

// The top-left pixel of a cell's square.
constexpr std::int32_t cell_px(std::int32_t x) { return PITCH * x + BOARD_X; }
constexpr std::int32_t cell_py(std::int32_t y) { return PITCH * y + BOARD_Y; }

// Each channel c becomes c * f / 255.
Colour scaled(Colour c, std::uint32_t f) { return arcade::scale_colour(c, f); }
// Each channel mixed with the track colour: (c * f + g * (255 - f)) / 255.
Colour mixed(Colour c, std::uint32_t f) { return arcade::mix_channels(c, f, TRACK, 255 - f); }

// A 13 x 13 board cell in the colour.
void fill_cell(Canvas& canvas, Cell c, Colour colour) {
  // Sizes come from CELL_SIZE, the highlight and stable slots from their own values.
  canvas.fill_rect(cell_px(c.x), cell_py(c.y), CELL_SIZE, CELL_SIZE, colour);
}

// The seat of the centre triangle that holds pixel (c, r) of the 42 x 42 centre.
std::size_t centre_seat(std::int32_t c, std::int32_t r) {
  // Splits the 42 x 42 square into four triangles along its diagonals, one quadrant at a time: top
  // is seat 1, right 2, bottom 3, left 0. Example: (30, 5) has r + c = 35, not above 41, so it
  // gives seat 1; (40, 10) gives 50, so seat 2.
  if (c <= 20 && r <= 20) return r <= c ? 1 : 0;
  if (c >= 21 && r <= 20) return r + c > 41 ? 2 : 1;
  if (c <= 20) return r + c >= 41 ? 3 : 0;
  return r < c ? 2 : 3;
}

// The top-left pixel of a seat's die, beside its stable.
Cell die_position(std::size_t seat) {
  // seat % SEATS keeps any turn value inside the origins table.
  const Cell o = dada::STABLE_ORIGINS[seat % dada::SEATS];
  return {PITCH * o.x + 38, PITCH * o.y + 56};
}

}  // namespace

// Four copies shifted by one pixel in OUTLINE, then the sprite in its colour on top, leave a
// one-pixel outline around it.
void draw_horse(Canvas& canvas, std::int32_t x, std::int32_t y, Colour colour) {
  canvas.draw_pattern(HORSE_ROWS, x - 1, y, 1, OUTLINE);
  canvas.draw_pattern(HORSE_ROWS, x + 1, y, 1, OUTLINE);
  canvas.draw_pattern(HORSE_ROWS, x, y - 1, 1, OUTLINE);
  canvas.draw_pattern(HORSE_ROWS, x, y + 1, 1, OUTLINE);
  canvas.draw_pattern(HORSE_ROWS, x, y, 1, colour);
}

// Two overlapping dark rectangles, then two lighter ones, give a 22 x 22 die with its corner
// pixels cut off.
void draw_die(Canvas& canvas, std::int32_t x, std::int32_t y, std::uint8_t face, Colour colour) {
  canvas.fill_rect(x + 1, y, 20, 22, OUTLINE);
  canvas.fill_rect(x, y + 1, 22, 20, OUTLINE);
  canvas.fill_rect(x + 2, y + 1, 18, 20, DIE_FACE);
  canvas.fill_rect(x + 1, y + 2, 20, 18, DIE_FACE);
  canvas.draw_rect_outline(x + 1, y + 1, 20, 20, colour);
  const std::size_t index = face >= 1 && face <= 5 ? face : 0;
  for (const Pip& p : DIE_PIPS[index]) canvas.fill_rect(x + 4 + 6 * p.column, y + 4 + 6 * p.row, 3, 3, PIP);
}

std::string Dada::player_name(std::size_t seat) const {
  // The modulo keeps any seat inside SEAT_NAMES.
  const std::string colour_name = tr(dada::SEAT_NAMES[seat % dada::SEATS]);
  if (session.is_online()) {
    // Online, the player's own colour is named "VOUS"; the other colour uses the opponent's
    // nickname when the session has one.
    if (seat == my_colour()) return tr("VOUS");
    return session.opponent.empty() ? colour_name : session.opponent;
  }
  if (mode == VS_COMPUTER && seat == 0) return tr("VOUS");
  return colour_name;
}

void Dada::render(Canvas& canvas, const Theme& theme, bool muted) const {
  const Colour title = arcade::title_colour(theme);
  // The header depends on the mode: the online header, the local-multi player count, or the score
  // HUD against the computer.
  draw_ambience(canvas, theme, 224, 256, std::int32_t(frame));
  if (session.is_online()) {
    canvas.draw_text(tr("EN LIGNE"), 8, 4, 1, title, Align::left);
    draw_online_header(canvas, session);
    if (muted) canvas.draw_text(tr("MUET"), 216, 4, 1, RED, Align::right);
  } else if (mode == LOCAL_MULTI && state != LOBBY) {
    canvas.draw_text(tr_fmt("À PLUSIEURS : {} JOUEURS", unsigned(seats.size())), 8, 4, 1, title, Align::left);
    if (muted) canvas.draw_text(tr("MUET"), 216, 4, 1, RED, Align::right);
  } else {
    arcade::draw_hud(canvas, score, best, muted, HUD_DIGITS);
  }

  if (state == LOBBY || state == WAITING) {
    canvas.draw_text(tr("DADA"), CENTRE_X, 36, 3, title, Align::centre);
    if (state == WAITING) {
      draw_waiting(canvas, session, title, frame);
      return;
    }
    if (!theme.caption.empty()) canvas.draw_text(tr(theme.caption), CENTRE_X, 64, 1, arcade::accent(theme), Align::centre);
    // The raised horse is drawn two pixels higher (76 against 78).
    const std::size_t raised = RAISED_SEAT[(frame / 10) % 4];
    for (std::size_t s = 0; s < dada::SEATS; ++s)
      draw_horse(canvas, TITLE_HORSE_X[s], s == raised ? 76 : 78, dada::DADA_COLOURS[s]);
    // (frame / 30) % 6 + 1 cycles the title die through faces 1 to 6, one face every 30 frames.
    draw_die(canvas, 164, 74, std::uint8_t((frame / 30) % 6 + 1), title);
    canvas.draw_text(tr("AMENEZ VOS 4 CHEVAUX AU CENTRE"), CENTRE_X, 104, 1, GREY, Align::centre);
    canvas.draw_text(tr("UN 6 POUR SORTIR, UN 6 POUR REJOUER"), CENTRE_X, 116, 1, GREY, Align::centre);
    canvas.draw_text(tr("MANGEZ LES AUTRES CHEVAUX !"), CENTRE_X, 128, 1, GREY, Align::centre);
    lobby.draw(canvas, 148, title, frame);
    return;
  }

  draw_board(canvas, title);
  draw_horses(canvas, title);
  draw_die_area(canvas);
  draw_status(canvas);
  if (mode == VS_COMPUTER && !session.is_online())
    canvas.draw_text(tr_fmt("PARTIE {}", round), 216, 13, 1, WHITE, Align::right);
  draw_panels(canvas);
}

void Dada::draw_board(Canvas& canvas, Colour title) const {
  canvas.draw_rect_outline(5, 23, 214, 214, scaled(title, 150));
  for (std::size_t k = 0; k < dada::SEATS; ++k) {
    const Cell o = dada::STABLE_ORIGINS[k];
    const bool in_play = std::find(seats.begin(), seats.end(), k) != seats.end();
    const Colour c = dada::DADA_COLOURS[k];
    // A seat's stable is drawn brighter (150) when it is in play and dim (50) when it is not.
    canvas.fill_rect(PITCH * o.x + 7, PITCH * o.y + 25, 84, 84, scaled(c, in_play ? 150 : 50));
    canvas.fill_rect(PITCH * o.x + 14, PITCH * o.y + 32, 70, 70, STABLE_INSIDE);
    for (std::size_t h = 0; h < dada::HORSES; ++h) {
      const Cell slot = dada::stable_slot(k, h);
      canvas.fill_rect(cell_px(slot.x), cell_py(slot.y), 12, 12, scaled(c, 70));
    }
  }
  for (std::uint32_t sq = 0; sq < dada::TRACK_LENGTH; ++sq) {
    // Every SEAT_SPACING-th track square is a start square, tinted with the colour of seat sq /
    // SEAT_SPACING.
    const bool start = sq % dada::SEAT_SPACING == 0;
    fill_cell(canvas, dada::track_cell(sq), start ? mixed(dada::DADA_COLOURS[sq / dada::SEAT_SPACING], 170) : TRACK);
  }
  for (std::size_t k = 0; k < dada::SEATS; ++k)
    for (std::uint8_t p = dada::FIRST_HOME; p < dada::CENTRE; ++p)
      fill_cell(canvas, dada::home_cell(k, p), mixed(dada::DADA_COLOURS[k], 200));
  // The centre is drawn pixel by pixel, using centre_seat to colour each triangle.
  for (std::int32_t r = 0; r < CENTRE_SIDE; ++r)
    for (std::int32_t c = 0; c < CENTRE_SIDE; ++c)
      canvas.put_pixel(CENTRE_LEFT + c, CENTRE_TOP + r, dada::DADA_COLOURS[centre_seat(c, r)]);
}

void Dada::draw_horses(Canvas& canvas, Colour title) const {
  // Highlights appear only while a local seat chooses; computer and remote seats show none.
  const bool choosing = state == PLAYING && phase == CHOOSING && turn < dada::SEATS && local[turn];
  const Colour blink = (frame / BLINK) % 2 == 0 ? WHITE : title;
  const bool blink_on = (frame / BLINK) % 2 == 0;
  constexpr std::size_t NO_HORSE = dada::HORSES;  // the cursor past the end selects nothing
  // A cursor beyond movable selects nothing.
  const std::size_t selected = cursor < movable.size() ? movable[cursor] : NO_HORSE;
  for (std::size_t seat : seats) {
    if (seat >= dada::SEATS) continue;
    bool centre_drawn = false;
    std::uint32_t arrived = 0;
    for (std::size_t h = 0; h < dada::HORSES; ++h) {
      const std::uint8_t stored = horses[seat][h];
      std::uint8_t shown = stored;
      // The horse on its way is shown where it has got to in every state, paused or over too.
      if (phase == MOVING && seat == turn && h == moving_horse) {
        // hops is how many squares the animation has covered, every TICKS_PER_SQUARE ticks. A
        // stabled horse appears at position 0 after its first hop, and any other horse is capped
        // at CENTRE.
        const std::int32_t hops = phase_timer / TICKS_PER_SQUARE;
        if (stored == dada::STABLE) {
          if (hops >= 1) shown = 0;
        } else if (stored <= dada::CENTRE) {
          shown = std::uint8_t(std::min<std::int32_t>(stored + hops, dada::CENTRE));
        }
      }
      // Horses at the centre share one cell: only the first is drawn, and a count is written once
      // two or more have arrived.
      if (stored == dada::CENTRE) {
        ++arrived;
        if (centre_drawn) continue;
        centre_drawn = true;
      }
      const std::optional<Cell> cell = dada::position_cell(seat, h, shown);
      if (!cell) continue;  // a position the board has no cell for
      if (choosing && seat == turn) {
        const bool is_movable = std::find(movable.begin(), movable.end(), h) != movable.end();
        if (selected == h) {
          // The 15-pixel square starts one pixel before the 13-pixel cell (14x + 7 against 14x +
          // 8), framing it on every side.
          canvas.fill_rect(PITCH * cell->x + 7, PITCH * cell->y + 25, HIGHLIGHT, HIGHLIGHT, blink);
          std::optional<Cell> target;
          // The target follows the same rule as phase_moving: a six to leave the stable, and no
          // target when the die would pass CENTRE.
          if (stored == dada::STABLE) {
            if (die == 6) target = dada::position_cell(seat, h, 0);
          } else if (std::uint32_t(stored) + die <= dada::CENTRE) {
            target = dada::position_cell(seat, h, std::uint8_t(stored + die));
          }
          if (target) canvas.draw_rect_outline(PITCH * target->x + 7, PITCH * target->y + 25, HIGHLIGHT, HIGHLIGHT, blink);
        } else if (is_movable && blink_on) {
          canvas.draw_rect_outline(PITCH * cell->x + 7, PITCH * cell->y + 25, HIGHLIGHT, HIGHLIGHT, WHITE);
        }
      }
      // At 14x + 9 the ten-pixel sprite and its outline fit inside the cell's 13 pixels.
      draw_horse(canvas, PITCH * cell->x + 9, PITCH * cell->y + 27, dada::DADA_COLOURS[seat]);
    }
    if (arrived >= 2) {
      const Cell at = ARRIVED_COUNT_AT[seat];
      canvas.draw_text(std::to_string(arrived), at.x, at.y, 1, WHITE, Align::left);
    }
  }
}

void Dada::draw_die_area(Canvas& canvas) const {
  const std::size_t seat = turn % dada::SEATS;
  const Colour colour = dada::DADA_COLOURS[seat];
  const Cell at = die_position(seat);
  // Once rolled, the real die is shown; during ROLLING the changing face is shown instead.
  if (phase == CHOOSING || phase == MOVING || phase == NO_MOVE) {
    draw_die(canvas, at.x, at.y, die, colour);
    return;
  }
  if (phase == ROLLING) {
    draw_die(canvas, at.x, at.y, shown_die, colour);
    return;
  }
  // Online, while the other colour is to play, the service's served die is shown if it has one.
  if (session.is_online() && turn != my_colour() && session.state.dada.die) {
    draw_die(canvas, at.x, at.y, *session.state.dada.die, colour);
    return;
  }
  // Otherwise, in play, an empty die outline with a "?" blinks every BLINK frames.
  if (state == PLAYING && (frame / BLINK) % 2 == 0) {
    canvas.draw_rect_outline(at.x, at.y, DIE_SIZE, DIE_SIZE, colour);
    const Cell o = dada::STABLE_ORIGINS[seat];
    canvas.draw_text("?", PITCH * o.x + 49, PITCH * o.y + 64, 1, colour, Align::centre);
  }
}

void Dada::draw_status(Canvas& canvas) const {
  constexpr std::int32_t y = 241;
  // A capture message replaces the status line until its timer runs out.
  if (message) {
    canvas.draw_text(tr(*message), CENTRE_X, y, 1, MESSAGE, Align::centre);
    return;
  }
  const std::size_t seat = turn % dada::SEATS;
  const Colour colour = dada::DADA_COLOURS[seat];
  const std::string name = player_name(seat);
  // local marks seats taking input here, so the line asks to roll only for those seats.
  const bool is_local = local[seat];
  const bool online = session.is_online();
  std::string text;
  Colour c = colour;
  switch (phase) {
    case WAIT_ROLL:
    case WAIT_SERVER:
      if (is_local) {
        text = tr_fmt("{} : LANCEZ LE DÉ", name);
      } else if (online) {
        text = tr("L'ADVERSAIRE JOUE…");
        c = GREY;
      } else {
        text = tr_fmt("{} LANCE LE DÉ…", name);
      }
      break;
    case ROLLING:
      // The player's own roll is announced as "VOUS" against the computer (seat 0) and online (own
      // colour).
      if ((mode == VS_COMPUTER && !online && seat == 0) || (online && seat == my_colour())) {
        text = tr("VOUS LANCEZ LE DÉ…");
      } else {
        text = tr_fmt("{} LANCE LE DÉ…", name);
      }
      break;
    case CHOOSING: text = is_local ? tr("← → CHEVAL, ESPACE : JOUER") : tr_fmt("{} CHOISIT…", name); break;
    case MOVING: text = name; break;
    // Only NO_MOVE reaches here among the phases.
    default:
      text = tr("AUCUN CHEVAL NE PEUT JOUER");
      c = GREY;
      break;
  }
  canvas.draw_text(text, CENTRE_X, y, 1, c, Align::centre);
}

void Dada::draw_panels(Canvas& canvas) const {
  const std::string winner_name = winner ? player_name(*winner) : std::string();
  // Online only the pause and result panels are drawn; the result comes from the session.
  if (session.is_online()) {
    if (state == PAUSED) {
      draw_result_panel(canvas, tr("PAUSE"), tr("ESPACE : REPRENDRE"), tr("ÉCHAP : ABANDONNER"), false);
    } else if (state == OVER) {
      const auto [headline, reason] = online_result_text(session);
      const std::optional<std::uint64_t>& won_by = session.state.winner;
      // A negative winner is never the player's seat.
      const bool lost = (won_by && *won_by != session.seat) || session.state.negative_winner;
      draw_result_panel(canvas, headline, reason, tr("ESPACE : RETOUR"), lost);
    }
    return;
  }
  switch (state) {
    case ROUND_WON: draw_result_panel(canvas, tr("GAGNÉ !"), tr_fmt("BONUS {}", bonus), std::nullopt, false); break;
    case PAUSED: draw_result_panel(canvas, tr("PAUSE"), tr("ESPACE : REPRENDRE"), tr("ÉCHAP : MENU"), false); break;
    case OVER:
      if (mode == LOCAL_MULTI) {
        draw_result_panel(canvas, tr_fmt("{} GAGNE !", winner_name), tr("TOUS SES CHEVAUX SONT ARRIVÉS"),
                          tr("ESPACE : RETOUR"), false);
      } else {
        // Against the computer, OVER means a computer seat won, so the panel is drawn as lost.
        draw_result_panel(canvas, tr("GAME OVER"), tr_fmt("{} GAGNE", winner_name), tr("ESPACE POUR REJOUER"), true);
      }
      break;
    default: break;
  }
}
