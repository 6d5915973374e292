// ÉCHECS as a game of the cabinet: the lobby, a run against the computer (the player has white,
// every won game raises the level and its score multiplier, the first game not won ends the run),
// and online play, where the seat gives the colours, moves travel as their long-algebraic text and
// the server's move list is the reference the local board follows. The record, its update and its
// drawing; the rules and the computer player are position.h and search.h.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "games/chess/position.h"
#include "games/game.h"
#include "games/lobby.h"
#include "online/match.h"

struct Theme;
struct Input;

struct Chess final : Minigame {
  using ChessMove = chess::ChessMove;
  using Position = chess::Position;

  // States.
  static constexpr std::uint8_t LOBBY = 0, WAITING = 1, PLAYING = 2, PROMOTION = 3, WON = 4, PAUSED = 5,
                                GAME_OVER = 6;
  // Ticks the computer waits before it answers, the won panel stays, and the check notice shows.
  static constexpr std::int32_t COMPUTER_DELAY = 20;
  static constexpr std::int32_t WON_TICKS = 200;
  static constexpr std::int32_t NOTICE_TICKS = 90;
  // The only notice, a translation key.
  static constexpr std::string_view CHECK_NOTICE = "ÉCHEC !";

  Lobby lobby;
  OnlineSession match;
  std::vector<ChessMove> history;   // the moves of the current game
  std::vector<std::uint64_t> keys;  // the start position's key, then one per move
  Position position = Position::start();
  std::int32_t cursor_x = 4, cursor_y = 6;  // display column and row, 0..7, (0, 0) top-left
  std::uint8_t promotion_from = 0, promotion_to = 0;
  std::uint8_t promotion_choice = 0;  // 0 queen, 1 rook, 2 bishop, 3 knight
  std::optional<std::string_view> notice;
  std::int32_t notice_timer = 0;
  std::optional<ChessMove> last_move;
  std::int32_t computer_delay = 0;
  std::uint32_t level = 1;
  std::uint32_t score = 0, best = 0;
  std::uint32_t bonus = 0;  // the last win bonus
  std::int32_t won_timer = 0;
  std::uint32_t frame = 0;
  std::optional<std::uint8_t> selected;  // the square of the piece picked up
  bool human_white = true;
  bool end_sent = false;                  // this game's end message went out
  std::uint8_t result = chess::NO_RESULT;  // a ChessResult, or NO_RESULT while the game goes on
  std::uint8_t state = LOBBY;
  std::uint8_t saved_state = PLAYING;  // what a pause returns to

  // A fresh game in its lobby, starting its online matches through that service.
  explicit Chess(MatchService service = {});

  void update(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) override;
  void render(Canvas& canvas, const Theme& theme, bool muted) const override;
  void pause(Sound& sound) override;
  void set_best(std::uint32_t v) override;
  bool wants_text_input() const override { return lobby.in_code_entry(); }

  // A fresh game from the start position, the local player with white or black; level, score and
  // best stay.
  void new_game(bool white);
  // Moves the board cursor by the pressed directions, within the board.
  void move_cursor(const Input& input);
  // Space on the square under the cursor: picks up a piece, plays a move, or opens the chooser.
  std::optional<ChessMove> human_input(Sound& sound);
  // One tick of the promotion chooser; the chosen promotion move, if any.
  std::optional<ChessMove> choose_promotion(const Input& input, Sound& sound);
  // Makes a legal move on the board with its score, notice, result and sound.
  void play_move(ChessMove m, Sound& sound);
  // After a move against the computer: a won game, or the end of the run.
  void after_move(Sound& sound, std::vector<GameEvent>& events);
  // The current game's result from the position and its keys.
  std::uint8_t compute_result() const;
  // Brings the board in line with the move list of the server's last state object.
  void sync_moves(Sound& sound);

  // The board square under a display cell in the local player's orientation.
  std::uint8_t square_at(std::int32_t column, std::int32_t row) const;
  // Whether the local player has the move.
  bool local_to_move() const { return position.white_to_move == human_white; }
  // Whether the side to move is in check.
  bool side_to_move_in_check() const;
  // Whether the server's last state names a winner other than the local seat.
  bool lost_online() const;

 private:
  void offline_update(const Input& input, Sound& sound, std::vector<GameEvent>& events);
  void online_update(const Input& input, Sound& sound);
  void online_play(const Input& input, Sound& sound);
  void leave_match(Sound& sound);
  void draw_board(Canvas& canvas, const Theme& theme) const;
  void draw_panels(Canvas& canvas) const;
};

// One piece (code +kind white, −kind black) in the 24×24 cell whose corner is (x, y); the square
// picks the seasonal sprite of a black pawn.
void draw_chess_piece(Canvas& canvas, const Theme& theme, std::int8_t code, std::uint8_t square, std::int32_t x,
                      std::int32_t y, std::uint32_t frame);
// The text of a game result ("ÉCHEC ET MAT", "PAT", ...), translated; empty for NO_RESULT.
std::string chess_result_text(std::uint8_t result);
