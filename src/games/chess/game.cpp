// ÉCHECS game flow: the lobby, the run against the computer, and online play with the server's
// move list as the reference; see game.h.
#include "games/chess/game.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

#include "engine/input.h"
#include "engine/sound.h"
#include "games/chess/search.h"

using chess::ChessMove;
using chess::NO_RESULT;
using chess::Position;

namespace {

// The promotion kinds of the chooser's boxes: queen, rook, bishop, knight.
constexpr std::array<std::uint8_t, 4> PROMOTION_KINDS = {chess::piece::QUEEN, chess::piece::ROOK,
                                                         chess::piece::BISHOP, chess::piece::KNIGHT};
// Win bonus: a base, and a reward for every move under the par, per level.
constexpr std::uint32_t WIN_BASE = 1000;
// Bonus = (1000 + 20 * max(0, 80 - moves)) * level. A mate in 30 moves at level 2 gives (1000 + 20
// * 50) * 2 = 4000.
constexpr std::uint32_t WIN_PER_MOVE = 20;
constexpr std::int64_t WIN_PAR_MOVES = 80;
// Points of a drawn game, per level.
constexpr std::uint32_t DRAW_POINTS = 200;

// Whether the button was pressed in this tick.
bool pressed(const Input& input, Button b) { return input.was_pressed(b); }

// a + b, held at the largest value.
std::uint32_t add_saturating(std::uint32_t a, std::uint64_t b) {
  // The sum is taken in 64 bits so it cannot wrap before being compared with the 32-bit limit.
  const std::uint64_t sum = std::uint64_t(a) + b;
  return sum > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : std::uint32_t(sum);
}

// The end message of a result.
ChessEnd end_message(std::uint8_t result) {
  // Fifty moves, threefold repetition and insufficient material all map to the plain draw message.
  if (result == std::uint8_t(chess::ChessResult::checkmate)) return ChessEnd{ChessEnd::Kind::checkmate};
  if (result == std::uint8_t(chess::ChessResult::stalemate)) return ChessEnd{ChessEnd::Kind::stalemate};
  return ChessEnd{ChessEnd::Kind::draw};
}

}  // namespace

// keys holds one position hash per position played, starting with the start position, for
// chess_result's repetition test.
Chess::Chess(MatchService service) : match(std::move(service)), keys{Position::start().hash()} {}

// Only ever raises best; a lower value is ignored.
void Chess::set_best(std::uint32_t v) { best = std::max(best, v); }

// Pausing from outside is ignored online and in every state but PLAYING, the promotion chooser
// included.
void Chess::pause(Sound&) {
  if (match.is_online() || state != PLAYING) return;
  saved_state = PLAYING;
  state = PAUSED;
}

// Maps a screen column and row (clamped to 0..7) to a square index, flipped for black. Column 4,
// row 6 gives 12 when playing white; column 3, row 6 gives 52 when playing black.
std::uint8_t Chess::square_at(std::int32_t column, std::int32_t row) const {
  const std::int32_t c = std::clamp(column, 0, 7), r = std::clamp(row, 0, 7);
  return std::uint8_t(human_white ? (7 - r) * 8 + c : r * 8 + (7 - c));
}

bool Chess::side_to_move_in_check() const {
  const bool white = position.white_to_move;
  return position.is_attacked(position.king_square(white), !white);
}

// Also false while there is no winner, so a draw or an unfinished match does not count as a loss.
bool Chess::lost_online() const {
  const std::optional<std::uint64_t>& winner = match.state.winner;
  return winner && *winner != match.seat;
}

std::uint8_t Chess::compute_result() const { return chess::chess_result(position, keys); }

// Starts a fresh game from the start position with the human on the given side. The cursor starts
// at column 4 (white) or column 3 (black) on row 6, which maps to square 12 or 52.
void Chess::new_game(bool white) {
  position = Position::start();
  history.clear();
  // keys is reset to the start hash alone, keeping keys.size() == history.size() + 1.
  keys.assign(1, position.hash());
  human_white = white;
  cursor_x = white ? 4 : 3;
  cursor_y = 6;
  selected.reset();
  last_move.reset();
  end_sent = false;
  result = NO_RESULT;
  notice.reset();
  notice_timer = 0;
  computer_delay = COMPUTER_DELAY;
  state = PLAYING;
}

void Chess::move_cursor(const Input& input) {
  cursor_x = std::clamp(cursor_x + std::int32_t(pressed(input, Button::right)) - std::int32_t(pressed(input, Button::left)), 0, 7);
  cursor_y = std::clamp(cursor_y + std::int32_t(pressed(input, Button::down)) - std::int32_t(pressed(input, Button::up)), 0, 7);
}

// Handles the action button on the cursor's square. With a piece selected, exactly one legal move
// to the square is returned. Several moves with the same from and to can only differ by promotion
// piece, so they open the chooser instead. Failing both, the square is selected if it holds a
// movable piece of the side to move; anything else clears the selection.
std::optional<ChessMove> Chess::human_input(Sound& sound) {
  const std::uint8_t s = square_at(cursor_x, cursor_y);
  const std::vector<ChessMove> moves = position.legal_moves();
  if (selected) {
    std::optional<ChessMove> only;
    std::size_t count = 0;
    for (const ChessMove& m : moves)
      if (m.from == *selected && m.to == s) {
        only = m;
        ++count;
      }
    if (count == 1) return only;
    if (count > 1) {
      promotion_from = *selected;
      promotion_to = s;
      promotion_choice = 0;
      state = PROMOTION;
      sound.play(Sfx::confirm);
      return std::nullopt;
    }
  }
  const std::int8_t code = position.squares[s];
  const bool own = position.white_to_move ? code > 0 : code < 0;
  // Only pieces with at least one legal move can be selected, so a pinned or blocked piece is
  // refused.
  const bool movable = std::any_of(moves.begin(), moves.end(), [s](const ChessMove& m) { return m.from == s; });
  if (own && movable) {
    selected = s;
    sound.play(Sfx::confirm);
    return std::nullopt;
  }
  // The blip sounds only when an existing selection is dropped.
  if (selected) sound.play(Sfx::blip);
  selected.reset();
  return std::nullopt;
}

std::optional<ChessMove> Chess::choose_promotion(const Input& input, Sound& sound) {
  if (pressed(input, Button::left)) {
    // Adding 3 mod 4 steps left with wraparound: box 0 goes to box 3.
    promotion_choice = std::uint8_t((promotion_choice + 3) % 4);
    sound.play(Sfx::tick);
  }
  if (pressed(input, Button::right)) {
    promotion_choice = std::uint8_t((promotion_choice + 1) % 4);
    sound.play(Sfx::tick);
  }
  if (pressed(input, Button::back)) {
    state = PLAYING;
    return std::nullopt;
  }
  if (pressed(input, Button::action) || pressed(input, Button::confirm)) {
    state = PLAYING;
    // % 4 keeps the index in the table's range.
    const ChessMove m{promotion_from, promotion_to, PROMOTION_KINDS[promotion_choice % 4]};
    // The board may have changed under an open chooser (an online rebuild): only a legal move counts.
    const std::vector<ChessMove> moves = position.legal_moves();
    if (std::find(moves.begin(), moves.end(), m) == moves.end()) return std::nullopt;
    return m;
  }
  return std::nullopt;
}

// Applies a move, records it in history and keys, scores captures offline, recomputes the result,
// and plays the matching sound. The captured kind is read before the move is made.
void Chess::play_move(ChessMove m, Sound& sound) {
  const bool mover_white = position.white_to_move;
  const bool local_mover = mover_white == human_white;
  std::uint32_t kind = std::uint32_t(std::abs(position.squares[m.to]));
  const bool pawn = std::abs(position.squares[m.from]) == chess::piece::PAWN;
  // An en passant capture lands on an empty square, so the captured kind is forced to pawn.
  if (pawn && position.en_passant && *position.en_passant == m.to) kind = chess::piece::PAWN;

  position = position.make_move(m);
  history.push_back(m);
  keys.push_back(position.hash());
  last_move = m;
  selected.reset();

  const bool captured = kind != 0;
  // Only offline captures by the local side score: PIECE_VALUE[kind] / 10 times the level. Kinds
  // outside the table are not scored.
  if (!match.is_online() && local_mover && captured && kind < chess::PIECE_VALUE.size()) {
    score = add_saturating(score, std::uint64_t(chess::PIECE_VALUE[kind] / 10) * level);
    best = std::max(best, score);
  }
  // The check notice is shown only if the game is not already over.
  result = compute_result();
  if (result == NO_RESULT && side_to_move_in_check()) {
    notice = CHECK_NOTICE;
    notice_timer = NOTICE_TICKS;
    sound.play(Sfx::powerup);
  } else if (!captured) {
    sound.play(Sfx::tick);
  } else {
    sound.play(local_mover ? Sfx::hit : Sfx::bump);
  }
  // Resets the computer's wait after every move, whoever made it.
  computer_delay = COMPUTER_DELAY;
}

// Offline only. Once a result exists, position.white_to_move is the side left without a move. If
// the computer's side is checkmated, the game is won with a bonus. Any other result goes to
// GAME_OVER: draws add DRAW_POINTS per level, and being mated adds nothing.
void Chess::after_move(Sound& sound, std::vector<GameEvent>& events) {
  if (result == NO_RESULT) return;
  const bool local_mated = position.white_to_move == human_white;
  if (result == std::uint8_t(chess::ChessResult::checkmate) && !local_mated) {
    // Full moves played, rounded up from the plies in history.
    const std::int64_t m = std::int64_t((history.size() + 1) / 2);
    const std::uint64_t under_par = std::uint64_t(std::max<std::int64_t>(0, WIN_PAR_MOVES - m));
    bonus = std::uint32_t(std::min<std::uint64_t>((WIN_BASE + WIN_PER_MOVE * under_par) * std::uint64_t(level),
                                                  std::numeric_limits<std::uint32_t>::max()));
    score = add_saturating(score, bonus);
    best = std::max(best, score);
    state = WON;
    won_timer = WON_TICKS;
    sound.play(Sfx::fanfare);
    return;
  }
  if (result != std::uint8_t(chess::ChessResult::checkmate)) {
    score = add_saturating(score, std::uint64_t(DRAW_POINTS) * level);
    best = std::max(best, score);
  }
  state = GAME_OVER;
  sound.play(Sfx::lose);
  events.push_back(GameEvent::game_over(score, level));
}

// The notice counts down on every tick. Online, the server's move list is synced after a poll only
// when no local send is pending. is_online is checked again before online_update, after the poll.
void Chess::update(const Input& input, Sound& sound, const Theme&, std::vector<GameEvent>& events) {
  frame += 1;
  if (notice) {
    notice_timer -= 1;
    if (notice_timer <= 0) notice.reset();
  }
  if (!match.is_online()) {
    offline_update(input, sound, events);
    return;
  }
  if (match.poll() && !match.pending) sync_moves(sound);
  if (match.is_online()) online_update(input, sound);
}

void Chess::offline_update(const Input& input, Sound& sound, std::vector<GameEvent>& events) {
  const bool start = pressed(input, Button::action) || pressed(input, Button::confirm) || pressed(input, Button::pause);
  const bool back = pressed(input, Button::back);
  std::optional<ChessMove> move;
  switch (state) {
    case LOBBY: {
      // Read before lobby.update, so a back press handled inside code entry does not leave the
      // game.
      const bool in_menu = !lobby.in_code_entry();
      const LobbyChoice choice = lobby.update(input, sound);
      if (const auto* online = std::get_if<LobbyChoice::Online>(&choice.value)) {
        match.open("chess", online->code, online->kind);
        state = WAITING;
      } else if (!choice.is<LobbyChoice::None>()) {
        level = 1;
        score = 0;
        new_game(true);
      } else if (in_menu && back) {
        events.push_back(GameEvent::leave());
      }
      return;
    }
    case PLAYING:
      if (pressed(input, Button::pause) || back) {
        saved_state = PLAYING;
        state = PAUSED;
        return;
      }
      move_cursor(input);
      // On the human's turn, action selects or moves and confirm drops the selection. Otherwise
      // the computer moves once its delay has run out.
      if (local_to_move()) {
        if (pressed(input, Button::action))
          move = human_input(sound);
        else if (pressed(input, Button::confirm))
          selected.reset();
      } else {
        computer_delay -= 1;
        if (computer_delay <= 0) move = chess::chess_ai_move(position, level);
      }
      break;
    case PROMOTION:
      move = choose_promotion(input, sound);
      break;
    case WON:
      if (pressed(input, Button::pause) || back) {
        saved_state = WON;
        state = PAUSED;
        return;
      }
      // After the win panel's time, the next level starts and the score is kept.
      won_timer -= 1;
      if (won_timer <= 0) {
        level += 1;
        new_game(true);
      }
      return;
    case PAUSED:
      if (start)
        state = saved_state;
      else if (back)
        events.push_back(GameEvent::leave());
      return;
    case GAME_OVER:
      // A restart from game over resets both the level and the score.
      if (start) {
        level = 1;
        score = 0;
        new_game(true);
      } else if (back) {
        state = LOBBY;
      }
      return;
    // Online states can only be left here by returning to the lobby.
    default:  // waiting belongs to online play; an offline game never stays there
      state = LOBBY;
      return;
  }
  if (!move) return;
  play_move(*move, sound);
  after_move(sound, events);
}

void Chess::online_update(const Input& input, Sound& sound) {
  const bool back = pressed(input, Button::back);
  const bool space_or_enter = pressed(input, Button::action) || pressed(input, Button::confirm);
  switch (state) {
    case WAITING:
      // Leaves on back, or on confirm after the match failed. Once the match is playing, seat 1
      // plays white.
      if (back || (match.status.is<MatchStatus::Failed>() && space_or_enter)) {
        leave_match(sound);
      } else if (match.status.is<MatchStatus::Playing>()) {
        new_game(match.seat == 1);
        sound.play(Sfx::confirm);
      }
      return;
    case PAUSED:
      if (back)
        leave_match(sound);
      else if (space_or_enter || pressed(input, Button::pause))
        state = saved_state;
      return;
    case GAME_OVER:
      if (space_or_enter || back) leave_match(sound);
      return;
    case PLAYING:
    case PROMOTION:
      online_play(input, sound);
      return;
    default:  // the lobby and the won panel belong to offline play
      leave_match(sound);
      return;
  }
}

// Handles one tick of an online game. A finished match switches to GAME_OVER, with fanfare only if
// this seat won. Otherwise it handles pause, the chooser or a move, sending each local move with
// its ply. A locally found result is reported to the server once.
void Chess::online_play(const Input& input, Sound& sound) {
  if (match.status.is<MatchStatus::Over>()) {
    state = GAME_OVER;
    const std::optional<std::uint64_t>& winner = match.state.winner;
    sound.play(winner && *winner == match.seat ? Sfx::fanfare : Sfx::lose);
    return;
  }
  const bool playing = match.status.is<MatchStatus::Playing>();
  // Back pauses only in PLAYING; in the chooser, back cancels the promotion instead.
  if (pressed(input, Button::pause) || (state == PLAYING && pressed(input, Button::back))) {
    saved_state = state;
    state = PAUSED;
  } else {
    std::optional<ChessMove> move;
    if (state == PROMOTION) {
      move = choose_promotion(input, sound);
    } else {
      move_cursor(input);
      // A local move needs the match to be playing, no send pending, the local turn, and no result
      // yet.
      if (playing && !match.pending && local_to_move() && result == NO_RESULT && pressed(input, Button::action))
        move = human_input(sound);
    }
    if (move) {
      // The ply is taken before the move so the server receives the move's index in the list.
      const std::size_t ply = history.size();
      play_move(*move, sound);
      match.send(ChessPlay{ply, chess::move_to_uci(*move)});
    }
  }
  // end_sent ensures the end message goes out only once per game.
  if (result != NO_RESULT && playing && !match.pending && !end_sent) {
    match.send(end_message(result));
    end_sent = true;
  }
}

void Chess::leave_match(Sound& sound) {
  match.leave();
  state = LOBBY;
  notice.reset();
  sound.play(Sfx::tick);
}

// The server's move list is the reference. If local history already matches it, nothing happens.
// If exactly one new move follows the local history, it is played normally, with sound and
// notices. Anything else rebuilds the game silently from the server's list.
void Chess::sync_moves(Sound& sound) {
  const std::vector<std::string>& server = match.state.chess.moves;
  const bool prefix = server.size() >= history.size() &&
                      std::equal(history.begin(), history.end(), server.begin(),
                                 [](const ChessMove& m, const std::string& text) { return chess::move_to_uci(m) == text; });
  if (prefix && server.size() == history.size()) return;
  if (prefix && server.size() == history.size() + 1) {
    // A move that fails to parse is ignored and nothing changes.
    if (const std::optional<ChessMove> m = position.parse_uci(server.back())) play_move(*m, sound);
    return;
  }
  // new_game sets PLAYING and moves the cursor, so the current state (such as PAUSED or PROMOTION)
  // and the cursor are kept and put back after the rebuild.
  const std::uint8_t kept_state = state;
  const std::int32_t kept_x = cursor_x, kept_y = cursor_y;
  new_game(human_white);
  state = kept_state;
  cursor_x = kept_x;
  cursor_y = kept_y;
  for (const std::string& text : server) {
    const std::optional<ChessMove> m = position.parse_uci(text);
    // The rebuild stops at the first move that fails to parse, keeping the moves before it.
    if (!m) break;
    position = position.make_move(*m);
    history.push_back(*m);
    keys.push_back(position.hash());
    last_move = m;
  }
  // The result is recomputed once, after the whole list has been replayed.
  result = compute_result();
}
