// ÉCHECS drawing: the score line or online header, the title screen with the lobby, and the board
// with its pieces, marks, coordinates, cursor, promotion chooser, status lines and panels.
#include <array>
#include <cstdlib>
#include <string_view>

#include "engine/background.h"
#include "engine/gfx.h"
#include "engine/i18n.h"
#include "engine/season.h"
#include "games/arcade_frame.h"
#include "games/chess/game.h"

namespace {

// Colour constants for the board squares, the text, the cursor and the marks.
constexpr Colour LIGHT_SQUARE = 0xB8C2CE;
constexpr Colour DARK_SQUARE = 0x5A6B82;
constexpr Colour PALE_TEXT = 0xF0F2F7;
constexpr Colour GREY_TEXT = 0x8A9099;
constexpr Colour CURSOR_OFF_TURN = 0x4A4F57;
constexpr Colour CHECK_RED = 0xFF4554;
constexpr Colour RESULT_GOLD = 0xFFD140;
// Fill and outline colour pairs for each side's pieces, used by draw_outlined.
constexpr Colour WHITE_FILL = 0xF4F1E8, WHITE_OUTLINE = 0x1C2027;
constexpr Colour BLACK_FILL = 0x2A2E36, BLACK_OUTLINE = 0xC7CDD6;
constexpr Colour SEASON_PAWN_OUTLINE = 0x101216;
// The theme's raw title colour slot (the board tint takes it as it is).
constexpr std::size_t THEME_TITLE_SLOT = 3;

// Mixes (share / 255 of colour into base).
constexpr std::uint32_t SEASON_LIGHT_MIX = 50, SEASON_DARK_MIX = 60;
// Shares out of 255: the last-move squares take 80/255 gold, and the checked king's square takes
// 150/255 red, mixed over whatever colour the square already has.
constexpr std::uint32_t LAST_MOVE_MIX = 80, CHECK_MIX = 150;
// Scales of the title colour.
constexpr std::uint32_t FRAME_SCALE = 150, DOT_SCALE = 200, CHOOSER_FRAME_SCALE = 160, CHOOSER_BOX_SCALE = 110;
// Strength passed to arcade::dim_rect behind the promotion chooser.
constexpr std::uint32_t CHOOSER_DIM = 25;

// Board geometry.
constexpr std::int32_t CELL = 24;
// Square (c, r) on screen has its top-left at (16 + 24c, 30 + 24r). The 192 px board ends at 208,
// inside the 196 px frame at (14, 28).
constexpr std::int32_t BOARD_X = 16, BOARD_Y = 30;
// Digit count passed to draw_hud for the offline score.
constexpr std::uint32_t HUD_DIGITS = 6;
// The cursor changes colour every 15 frames.
constexpr std::uint32_t CURSOR_BLINK = 15;
// Season sprites swap frames every 20 frames.
constexpr std::uint32_t SPRITE_FRAME_TICKS = 20;

// One sprite of 14 rows of 12 per piece kind, pawn to king.
using PieceRows = std::array<std::string_view, 14>;
// Indexed by kind - 1. Each sprite is 12 x 14 and is drawn at offset (6, 5) inside a 24 px square:
// 6 + 12 + 6 = 24 across, 5 + 14 + 5 = 24 down.
constexpr std::array<PieceRows, 6> PIECE_ROWS = {{
    {"............", "............", "....####....", "...######...", "...######...", "....####....",
     "...######...", "....####....", "....####....", "...######...", "..########..", ".##########.",
     ".##########.", "............"},
    {"....##.#....", "...######...", "..########..", ".###.#####..", ".#########..", "..##.######.",
     "......#####.", ".....######.", "....######..", "....######..", "...#######..", "..########..",
     ".##########.", ".##########."},
    {".....##.....", "....####....", "...###.##...", "...##.###...", "...######...", "....####....",
     "....####....", "...######...", "....####....", "....####....", "...######...", "..########..",
     ".##########.", ".##########."},
    {"............", "..##.##.##..", "..########..", "..########..", "...######...", "...######...",
     "...######...", "...######...", "...######...", "...######...", "..########..", "..########..",
     ".##########.", ".##########."},
    {".#...##...#.", ".##.####.##.", "..########..", "..########..", "...######...", "...######...",
     "....####....", "....####....", "...######...", "...######...", "..########..", "..########..",
     ".##########.", ".##########."},
    {".....##.....", "....####....", ".....##.....", "..########..", ".##########.", ".##########.",
     "..########..", "...######...", "...######...", "....####....", "...######...", "..########..",
     ".##########.", ".##########."},
}};

// Mixes share / 255 of c into base, per channel.
Colour mix_into(Colour c, std::uint32_t share, Colour base) { return arcade::mix_channels(c, share, base, 255 - share); }

// Draws every '#' of the rows with the first one's top-left at (x, y).
template <class Rows>
void draw_rows(Canvas& canvas, const Rows& rows, std::int32_t x, std::int32_t y, Colour colour) {
  // Only '#' characters are drawn; every other character leaves the pixel untouched.
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t i = 0; i < rows[r].size(); ++i)
      if (rows[r][i] == '#') canvas.put_pixel(x + std::int32_t(i), y + std::int32_t(r), colour);
}

// Draws the rows outlined: first at the four neighbouring offsets in the outline colour, then in place.
template <class Rows>
void draw_outlined(Canvas& canvas, const Rows& rows, std::int32_t x, std::int32_t y, Colour fill, Colour outline) {
  // The four shifted copies in the outline colour go first, and the fill is drawn over them. Only
  // a 1 px border of outline stays visible outside the shape.
  draw_rows(canvas, rows, x - 1, y, outline);
  draw_rows(canvas, rows, x + 1, y, outline);
  draw_rows(canvas, rows, x, y - 1, outline);
  draw_rows(canvas, rows, x, y + 1, outline);
  draw_rows(canvas, rows, x, y, fill);
}

}  // namespace

// Any code not listed, including chess::NO_RESULT, gives an empty string.
std::string chess_result_text(std::uint8_t result) {
  switch (result) {
    case std::uint8_t(chess::ChessResult::checkmate): return tr("ÉCHEC ET MAT");
    case std::uint8_t(chess::ChessResult::stalemate): return tr("PAT");
    case std::uint8_t(chess::ChessResult::fifty_moves): return tr("RÈGLE DES 50 COUPS");
    case std::uint8_t(chess::ChessResult::threefold): return tr("TRIPLE RÉPÉTITION");
    case std::uint8_t(chess::ChessResult::insufficient_material): return tr("MATÉRIEL INSUFFISANT");
    default: return {};
  }
}

void draw_chess_piece(Canvas& canvas, const Theme& theme, std::int8_t code, std::uint8_t square, std::int32_t x,
                      std::int32_t y, std::uint32_t frame) {
  // The sign of the code gives the side (positive for white), and its absolute value gives the
  // kind. Zero or anything above 6 draws nothing.
  const std::int32_t kind = std::abs(std::int32_t(code));
  if (kind < 1 || kind > 6) return;
  const std::span<const SeasonSprite> items = arcade::sprite_set(theme);
  // In season, only black pawns are replaced by a season sprite. The square picks the sprite, so
  // pawns on different squares can differ.
  if (code == -chess::piece::PAWN && theme.season_active() && !items.empty()) {
    const SeasonSprite& item = items[square % items.size()];
    const PatternRows8& rows = (frame / SPRITE_FRAME_TICKS) % 2 == 0 ? item.frame_a : item.frame_b;
    // An empty sprite draws nothing, not even the normal pawn.
    if (rows.empty() || rows[0].empty()) return;
    const std::int32_t w = std::int32_t(rows[0].size()), h = std::int32_t(rows.size());
    // Centred in the 24 px square using the sprite's full row count as its height.
    draw_outlined(canvas, rows, x + (CELL - w) / 2, y + (CELL - h) / 2, item.colour, SEASON_PAWN_OUTLINE);
    return;
  }
  const bool white = code > 0;
  draw_outlined(canvas, PIECE_ROWS[std::size_t(kind - 1)], x + 6, y + 5, white ? WHITE_FILL : BLACK_FILL,
                white ? WHITE_OUTLINE : BLACK_OUTLINE);
}

// Draws the HUD for offline play, or the online header. LOBBY and WAITING get their own screens
// and return; every other state gets the board followed by the panels.
void Chess::render(Canvas& canvas, const Theme& theme, bool muted) const {
  const Colour w = arcade::title_colour(theme);
  const bool online = match.is_online();
  draw_ambience(canvas, theme, 224, 256, std::int32_t(frame));
  if (!online) {
    arcade::draw_hud(canvas, score, best, muted, HUD_DIGITS);
  } else {
    canvas.draw_text(tr("EN LIGNE"), 8, 4, 1, w, Align::left);
    draw_online_header(canvas, match);
    if (muted) canvas.draw_text(tr("MUET"), 216, 4, 1, CHECK_RED, Align::right);
  }

  // The lobby and the waiting screen share the large title; the waiting screen stops right after
  // its waiting text.
  if (state == LOBBY || state == WAITING) {
    canvas.draw_text(tr("ÉCHECS"), 112, 40, 3, w, Align::centre);
    if (state == WAITING) {
      draw_waiting(canvas, match, w, frame);
      return;
    }
    if (theme.season_active()) canvas.draw_text(tr(theme.caption), 112, 68, 1, arcade::accent(theme), Align::centre);
    // Sample pieces for the title picture: positive codes draw white pieces, negative codes black.
    // Passing j as the square lets a seasonal black pawn pick its sprite.
    static constexpr std::array<std::int8_t, 6> SHOWN = {4, 2, 3, -5, -6, -1};
    for (std::size_t j = 0; j < SHOWN.size(); ++j) {
      const std::int32_t x = 40 + CELL * std::int32_t(j);
      // The six squares alternate between light and dark, starting light.
      canvas.fill_rect(x, 82, CELL, CELL, j % 2 == 0 ? LIGHT_SQUARE : DARK_SQUARE);
      draw_chess_piece(canvas, theme, SHOWN[j], std::uint8_t(j), x, 82, frame);
    }
    canvas.draw_text(tr("MATEZ LE ROI ADVERSE"), 112, 120, 1, GREY_TEXT, Align::centre);
    canvas.draw_text(tr("L'ORDINATEUR PROGRESSE"), 112, 132, 1, GREY_TEXT, Align::centre);
    canvas.draw_text(tr("À CHAQUE PARTIE GAGNÉE"), 112, 142, 1, GREY_TEXT, Align::centre);
    lobby.draw(canvas, 160, w, frame);
    return;
  }
  draw_board(canvas, theme);
  draw_panels(canvas);
}

// Draws the board itself: the squares with their tints, the pieces, the move targets, the
// selection, the labels, the cursor, the promotion chooser, the status line and the bottom line.
void Chess::draw_board(Canvas& canvas, const Theme& theme) const {
  const Colour w = arcade::title_colour(theme);
  const bool online = match.is_online();
  Colour light = LIGHT_SQUARE, dark = DARK_SQUARE;
  if (theme.season_active()) {
    // The season tint reads the raw colour slot, not arcade::title_colour, and mixes it into both
    // square colours.
    const Colour raw = theme.colours[THEME_TITLE_SLOT];
    light = mix_into(raw, SEASON_LIGHT_MIX, LIGHT_SQUARE);
    dark = mix_into(raw, SEASON_DARK_MIX, DARK_SQUARE);
  }
  canvas.draw_rect_outline(14, 28, 196, 196, arcade::scale_colour(w, FRAME_SCALE));

  // Marks every destination of the selected piece's legal moves. With nothing selected, no square
  // is marked.
  std::array<bool, 64> target{};
  if (selected)
    for (const ChessMove& m : position.legal_moves())
      if (m.from == *selected) target[m.to] = true;
  const bool check = side_to_move_in_check();
  // The king of the side to move; only that king can be in check here.
  const std::uint8_t king = position.king_square(position.white_to_move);

  for (std::int32_t r = 0; r < 8; ++r)
    for (std::int32_t c = 0; c < 8; ++c) {
      const std::int32_t x = BOARD_X + CELL * c, y = BOARD_Y + CELL * r;
      // The screen position goes through square_at, so the board is drawn flipped when the human
      // plays black.
      const std::uint8_t s = square_at(c, r);
      Colour colour = (r + c) % 2 == 0 ? light : dark;
      // The tints stack: gold for the last move first, then check red mixed over the result.
      if (last_move && (s == last_move->from || s == last_move->to)) colour = mix_into(RESULT_GOLD, LAST_MOVE_MIX, colour);
      if (check && s == king) colour = mix_into(CHECK_RED, CHECK_MIX, colour);
      canvas.fill_rect(x, y, CELL, CELL, colour);
      const std::int8_t code = position.squares[s];
      if (code != 0) draw_chess_piece(canvas, theme, code, s, x, y, frame);
      // Targets holding a piece, which are captures, get an inner outline; empty targets get a
      // small dot in the centre.
      if (target[s]) {
        if (code != 0)
          canvas.draw_rect_outline(x + 1, y + 1, 22, 22, w);
        else
          canvas.fill_rect(x + 10, y + 10, 4, 4, arcade::scale_colour(w, DOT_SCALE));
      }
      // The selected square gets a double outline, 2 px thick.
      if (selected && *selected == s) {
        canvas.draw_rect_outline(x, y, CELL, CELL, w);
        canvas.draw_rect_outline(x + 1, y + 1, 22, 22, w);
      }
    }

  for (std::int32_t i = 0; i < 8; ++i) {
    // Labels follow square_at's flip. Playing white, 'a' is at the left and rank 8 at the top;
    // playing black, 'h' is at the left and rank 1 at the top.
    const char file = char('a' + (human_white ? i : 7 - i));
    canvas.draw_text(std::string_view(&file, 1), 26 + CELL * i, 225, 1, GREY_TEXT, Align::left);
    const char rank = char('0' + (human_white ? 8 - i : i + 1));
    canvas.draw_text(std::string_view(&rank, 1), 12, 39 + CELL * i, 1, GREY_TEXT, Align::right);
  }

  const bool own_turn = local_to_move();
  if (state == PLAYING || state == PROMOTION || state == PAUSED) {
    // The cursor is dark grey when it is not the local side's turn. Otherwise it alternates
    // between the title colour and pale text every 15 frames.
    const Colour cursor = !own_turn ? CURSOR_OFF_TURN : (frame / CURSOR_BLINK) % 2 == 1 ? w : PALE_TEXT;
    canvas.draw_rect_outline(BOARD_X + CELL * cursor_x, BOARD_Y + CELL * cursor_y, CELL, CELL, cursor);
  }

  // The chooser covers the middle of the board and shows four boxes at x = 64 + 24i. The box at
  // promotion_choice is filled with the scaled title colour, and the pieces are drawn in the
  // human's colour.
  if (state == PROMOTION) {
    arcade::dim_rect(canvas, 58, 96, 108, 46, CHOOSER_DIM);
    canvas.draw_rect_outline(58, 96, 108, 46, arcade::scale_colour(w, CHOOSER_FRAME_SCALE));
    canvas.draw_text(tr("PROMOTION"), 112, 100, 1, PALE_TEXT, Align::centre);
    static constexpr std::array<std::int8_t, 4> KINDS = {chess::piece::QUEEN, chess::piece::ROOK,
                                                         chess::piece::BISHOP, chess::piece::KNIGHT};
    for (std::int32_t i = 0; i < 4; ++i) {
      const std::int32_t x = 64 + CELL * i;
      canvas.fill_rect(x, 110, CELL, CELL, i == promotion_choice ? arcade::scale_colour(w, CHOOSER_BOX_SCALE) : DARK_SQUARE);
      const std::int8_t kind = KINDS[std::size_t(i)];
      draw_chess_piece(canvas, theme, human_white ? kind : std::int8_t(-kind), 0, x, 110, frame);
    }
  }

  // One status line, in order of priority: a notice, then the game's result, then whose turn it
  // is.
  if (notice)
    canvas.draw_text(tr(*notice), 112, 235, 1, CHECK_RED, Align::centre);
  else if (result != chess::NO_RESULT)
    canvas.draw_text(chess_result_text(result), 112, 235, 1, RESULT_GOLD, Align::centre);
  else if (own_turn)
    canvas.draw_text(tr("À VOUS DE JOUER"), 112, 235, 1, w, Align::centre);
  else
    canvas.draw_text(online ? tr("L'ADVERSAIRE RÉFLÉCHIT…") : tr("L'ORDINATEUR RÉFLÉCHIT…"), 112, 235, 1, GREY_TEXT,
                     Align::centre);

  // Full moves from plies, rounded up: 3 plies show 2.
  canvas.draw_text(tr_fmt("COUPS {}", (history.size() + 1) / 2), 8, 244, 1, PALE_TEXT, Align::left);
  // Offline shows the game number (the level); online shows the side the player has.
  if (!online)
    canvas.draw_text(tr_fmt("PARTIE {}", level), 216, 244, 1, PALE_TEXT, Align::right);
  else
    canvas.draw_text(human_white ? tr("VOUS : BLANCS") : tr("VOUS : NOIRS"), 216, 244, 1, PALE_TEXT, Align::right);
}

// Offline, the panels cover the win, the pause and the game over. Online, they cover only the
// pause and the end. The final argument is true for the offline game over and, online, when the
// local seat is not the winner.
void Chess::draw_panels(Canvas& canvas) const {
  if (!match.is_online()) {
    if (state == WON)
      draw_result_panel(canvas, tr("ÉCHEC ET MAT !"), tr_fmt("BONUS {}", bonus), std::nullopt, false);
    else if (state == PAUSED)
      draw_result_panel(canvas, tr("PAUSE"), tr("ESPACE : REPRENDRE"), tr("ÉCHAP : MENU"), false);
    else if (state == GAME_OVER)
      draw_result_panel(canvas, tr("GAME OVER"), chess_result_text(result), tr("ESPACE POUR REJOUER"), true);
    return;
  }
  if (state == PAUSED) {
    draw_result_panel(canvas, tr("PAUSE"), tr("ESPACE : REPRENDRE"), tr("ÉCHAP : ABANDONNER"), false);
  } else if (state == GAME_OVER) {
    const auto [title, subtitle] = online_result_text(match);
    draw_result_panel(canvas, title, subtitle, tr("ESPACE : RETOUR"), lost_online());
  }
}
