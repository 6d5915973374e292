// BATAILLE NAVALE's flow: the lobby, placing the fleet, the battle against the computer with its
// rounds and scoring, and the online match merged from the server's state.
#include "games/battleship/battleship.h"

#include <algorithm>

#include "base/numeric.h"
#include "engine/input.h"
#include "engine/season.h"
#include "engine/sound.h"

using namespace battleship;

namespace {

// Sinking scores 30 per cell of the ship plus 10, and a hit that does not sink scores 10, both
// times the round. For example, sinking a 3-cell ship in round 2 gives (30 * 3 + 10) * 2 = 200.
constexpr std::uint32_t SUNK_POINTS_PER_CELL = 30, SUNK_POINTS = 10, HIT_POINTS = 10;
// The win bonus is 20 per own ship cell never shot plus 10 for each shot under 100, times the
// round. With 12 intact cells and 60 shots that is 20 * 12 + 10 * 40 = 640 per round.
constexpr std::int64_t BONUS_PER_CELL = 20, BONUS_PER_SHOT = 10, BONUS_SHOTS = 100;
// The online layer reads cells and ship numbers of this grid.
static_assert(CELLS == BATTLESHIP_CELLS && SHIPS == BATTLESHIP_SHIPS);

bool pressed(const Input& in, Button b) { return in.was_pressed(b); }
// Any of action, confirm or pause counts as the key that starts or resumes.
bool start_key(const Input& in) {
  return in.was_pressed(Button::action) || in.was_pressed(Button::confirm) || in.was_pressed(Button::pause);
}

}  // namespace

Battleship::Battleship(MatchService service) : session(std::move(service)) {
  enemy = random_fleet();
  own = random_fleet();
}

// Ignored online and outside placing and battle; the state to come back to is kept in saved_state.
void Battleship::pause(Sound&) {
  if (session.is_online()) return;
  if (state != PLACING && state != BATTLE) return;
  saved_state = state;
  state = PAUSED;
}

// The best only grows, so a lower stored value never lowers it.
void Battleship::set_best(std::uint32_t value) { best = std::max(best, value); }

// The player fires first, no old shot mark carries over, and shots restarts at zero because the
// win bonus counts the shots of this round only.
void Battleship::new_round() {
  enemy = random_fleet();
  own = random_fleet();
  enemy_turn = false;
  state = PLACING;
  cursor_x = cursor_y = 5;
  last_shot.reset();
  enemy_last_shot.reset();
  message.reset();
  shots = 0;
}

// The message stays MESSAGE_TICKS (70) ticks, counted down by count_message once per update tick.
void Battleship::say(std::string_view key) {
  message = key;
  message_timer = MESSAGE_TICKS;
}

void Battleship::count_message() {
  if (!message) return;
  message_timer -= 1;
  if (message_timer <= 0) message.reset();
}

// keys is a bitmask of this tick's presses, applied in the order left, right, up, down. Left from
// column 0 goes to column 9 of the row above, and from (0, 0) to (9, 9); right mirrors this.
void Battleship::move_cursor(std::uint32_t keys) {
  const auto down = [&](Button b) { return (keys & bit(b)) != 0; };
  if (down(Button::left)) {
    cursor_x -= 1;
    if (cursor_x < 0) {
      cursor_x = 9;
      cursor_y = cursor_y == 0 ? 9 : cursor_y - 1;
    }
  }
  if (down(Button::right)) {
    cursor_x += 1;
    if (cursor_x > 9) {
      cursor_x = 0;
      cursor_y = cursor_y == 9 ? 0 : cursor_y + 1;
    }
  }
  if (down(Button::up)) cursor_y = std::max(cursor_y - 1, 0);
  if (down(Button::down)) cursor_y = std::min(cursor_y + 1, 9);
}

void Battleship::fire(Sound& sound) {
  // A cell already shot, or out of range, does nothing: no shot is counted and the turn does not
  // pass.
  const Cell cell = Cell(cursor_y) * GRID + Cell(cursor_x);
  if (cell >= CELLS || enemy.shot[cell]) return;
  enemy.shot[cell] = true;
  shots = add_sat(shots, 1);
  last_shot = cell;
  const BoardCell& target = enemy.cells[cell];
  // The shot is marked before the sunk test, so the last hit on a ship scores as sunk, not as a
  // hit; a ship number beyond SHIPS counts as size 0.
  if (target.has_ship && enemy.sunk(target.ship)) {
    say("COULÉ !");
    const std::uint32_t size = std::uint32_t(target.ship < SHIPS ? SHIP_SIZES[target.ship] : 0);
    score = add_sat(score, mul_sat(SUNK_POINTS_PER_CELL * size + SUNK_POINTS, round));
    sound.play(Sfx::bonus);
  } else if (target.has_ship) {
    say("TOUCHÉ !");
    score = add_sat(score, mul_sat(HIT_POINTS, round));
    sound.play(Sfx::hit);
  } else {
    say("À L'EAU");
    sound.play(Sfx::blip);
  }
  best = std::max(best, score);
  // While enemy ships remain, the computer plays after PLAYER_SHOT_TICKS (35) ticks, counted down
  // in update_offline before computer_shot runs.
  if (enemy.any_afloat()) {
    enemy_turn = true;
    timer = PLAYER_SHOT_TICKS;
    return;
  }
  const std::int64_t intact = std::int64_t(own.intact_cells());
  // Shots beyond 100 add nothing rather than take away, and the product is saturated when
  // multiplied by the round.
  const std::int64_t per_round =
      BONUS_PER_CELL * intact + BONUS_PER_SHOT * std::max<std::int64_t>(0, BONUS_SHOTS - std::int64_t(shots));
  bonus = mul_sat(std::uint64_t(per_round), round);
  score = add_sat(score, bonus);
  best = std::max(best, score);
  state = WON;
  timer = WON_TICKS;
  sound.play(Sfx::fanfare);
}

void Battleship::shot_at_own(Cell c, Sound& sound) {
  // Marked before the sunk test so that the final hit on a ship is announced as sinking it.
  own.shot[c] = true;
  if (!own.cells[c].has_ship) {
    sound.play(Sfx::tick);
  } else if (own.cell_sunk(c)) {
    say("L'ENNEMI VOUS COULE");
    sound.play(Sfx::explode);
  } else {
    say("L'ENNEMI VOUS TOUCHE");
    sound.play(Sfx::bump);
  }
}

Cell Battleship::computer_target() const { return battleship::computer_target(own, round); }

void Battleship::computer_shot(Sound& sound) {
  const Cell c = computer_target();
  enemy_last_shot = c;
  // An already-shot target only ticks; enemy_turn stays true and the timer is at 0, so the
  // computer shoots again on the next tick.
  if (own.shot[c]) {
    sound.play(Sfx::tick);
    return;
  }
  shot_at_own(c, sound);
  // The player gets the turn back only after COMPUTER_SHOT_TICKS (25) ticks, because
  // update_offline waits for the timer before fire.
  if (own.any_afloat()) {
    enemy_turn = false;
    timer = COMPUTER_SHOT_TICKS;
    return;
  }
  state = LOST;
  timer = LOST_TICKS;
  sound.play(Sfx::lose);
}

bool Battleship::opponent_ready() const { return session.state.battleship && session.state.battleship->opp_ready; }

bool Battleship::is_my_turn() const {
  if (!session.status.is<MatchStatus::Playing>() || session.pending) return false;
  const std::optional<std::uint64_t>& turn = session.state.turn;
  return turn && *turn == session.seat;
}

// The enemy board is rebuilt from scratch on each merge. A miss is only marked shot, and a hit is
// owned by UNKNOWN_SHIP until a sunk ship or the opponent's revealed fleet names it. Filling ships
// for those lets sunk() answer for them.
void Battleship::merge(const BattleshipState& game, Sound& sound) {
  const std::vector<BattleshipShot>& mine = game.shots;
  ShipBoard board = ShipBoard::empty();
  for (const BattleshipShot& s : mine) {
    board.shot[s.cell] = true;
    if (s.result != 0) board.cells[s.cell] = BoardCell{true, UNKNOWN_SHIP};
  }
  for (const std::vector<BattleshipShip>* list : {&game.sunk, &game.opp_fleet})
    for (const BattleshipShip& ship : *list) {
      for (Cell c : ship.cells) board.cells[c] = BoardCell{true, std::uint8_t(ship.number)};
      board.ships[ship.number] = ship.cells;
    }
  // A new shot is seen by the list growing past the count kept from the previous merge. Only the
  // last one is announced: result 0 is a miss, 1 a hit, anything else a sinking.
  if (mine.size() > shots) {
    last_shot = mine.back().cell;
    const std::uint64_t result = mine.back().result;
    if (result == 0) {
      say("À L'EAU");
      sound.play(Sfx::blip);
    } else if (result == 1) {
      say("TOUCHÉ !");
      sound.play(Sfx::hit);
    } else {
      say("COULÉ !");
      sound.play(Sfx::bonus);
    }
  }
  shots = std::uint32_t(std::min<std::size_t>(mine.size(), 0xFFFFFFFFu));
  enemy = std::move(board);

  // The server's verdict on the opponent's shots is not needed: the own grid knows its ships.
  for (const BattleshipShot& s : game.opp_shots) {
    // Shots already on the own grid are skipped, so each is announced once and enemy_last_shot
    // ends on the newest.
    if (own.shot[s.cell]) continue;
    shot_at_own(s.cell, sound);
    enemy_last_shot = s.cell;
  }
}

void Battleship::leave_match(Sound& sound) {
  session.leave();
  state = LOBBY;
  message.reset();
  sound.play(Sfx::tick);
}

void Battleship::update(const Input& input, Sound& sound, const Theme&, std::vector<GameEvent>& events) {
  if (session.is_online())
    update_online(input, sound, events);
  else
    update_offline(input, sound, events);
}

void Battleship::update_offline(const Input& input, Sound& sound, std::vector<GameEvent>& events) {
  if (state == LOBBY) {
    frame += 1;
    // Read before lobby.update, so it reflects whether code entry was open before this tick's
    // keys.
    const bool back_in_menu = pressed(input, Button::back) && !lobby.in_code_entry();
    const LobbyChoice choice = lobby.update(input, sound);
    if (const auto* online = std::get_if<LobbyChoice::Online>(&choice.value)) {
      session.open("battleship", online->code, online->kind);
      state = WAITING;
    } else if (choice.is<LobbyChoice::VsComputer>() || choice.is<LobbyChoice::LocalMulti>()) {
      score = 0;
      round = 1;
      new_round();
    } else if (back_in_menu) {
      events.push_back(GameEvent::leave());
    }
    return;
  }

  // Keys. A pause taken by P this tick is not resumed by the same P; Esc acts on the state as the
  // keys before it left it, so P and Esc together pause, then leave.
  const bool was_paused = state == PAUSED;
  if ((state == PLACING || state == BATTLE) && pressed(input, Button::pause)) {
    saved_state = state;
    state = PAUSED;
  }
  if (was_paused && start_key(input)) {
    state = saved_state;
    return;
  }
  if (state == OVER && start_key(input)) {
    score = 0;
    round = 1;
    new_round();
    return;
  }
  if (pressed(input, Button::back)) {
    // By the state numbering, placing, battle, won and lost pause on Esc, the game over screen
    // goes back to the lobby, and waiting or paused leave the game.
    if (state >= PLACING && state <= LOST) {
      saved_state = state;
      state = PAUSED;
    } else if (state == OVER) {
      state = LOBBY;
    } else if (state == WAITING || state == PAUSED) {
      events.push_back(GameEvent::leave());
      return;
    }
  }

  frame += 1;
  count_message();
  switch (state) {
    case PLACING:
      // Confirm redraws the own fleet as often as wanted; action starts the battle with it.
      if (pressed(input, Button::confirm)) {
        own = random_fleet();
        sound.play(Sfx::tick);
      } else if (pressed(input, Button::action)) {
        state = BATTLE;
        sound.play(Sfx::confirm);
      }
      break;
    case BATTLE:
      // The cursor moves even during the delay. The timer must run out before either side shoots,
      // and the computer's pending turn comes before the player's fire.
      move_cursor(input.pressed);
      if (timer > 0)
        timer -= 1;
      else if (enemy_turn)
        computer_shot(sound);
      else if (pressed(input, Button::action))
        fire(sound);
      break;
    case WON:
      // After WON_TICKS (180) ticks the next round starts with round one higher and the score
      // kept.
      timer -= 1;
      if (timer <= 0) {
        round = add_sat(round, 1);
        new_round();
      }
      break;
    case LOST:
      // The state change to OVER makes the game over event, with score and round, go out once.
      timer -= 1;
      if (timer <= 0) {
        state = OVER;
        events.push_back(GameEvent::game_over(score, round));
      }
      break;
    default:
      break;
  }
}

void Battleship::update_online(const Input& input, Sound& sound, std::vector<GameEvent>&) {
  frame += 1;
  count_message();
  // The server state is polled every tick and merged only when a poll reports something and it has
  // a battleship part.
  if (session.poll() && session.state.battleship) merge(*session.state.battleship, sound);
  const bool space = pressed(input, Button::action), enter = pressed(input, Button::confirm);
  const bool esc = pressed(input, Button::back), p = pressed(input, Button::pause);
  switch (state) {
    case WAITING:
      // Space or enter leaves only after a failure. Once playing, the enemy board is blanked
      // because only the server knows that fleet.
      if (esc || ((space || enter) && session.status.failure())) {
        leave_match(sound);
      } else if (session.status.is<MatchStatus::Playing>()) {
        new_round();
        enemy = ShipBoard::empty();
        sound.play(Sfx::confirm);
      }
      return;
    case PAUSED:
      if (esc)
        leave_match(sound);
      else if (space || enter || p)
        state = saved_state;
      return;
    case OVER:
      if (space || enter || esc) leave_match(sound);
      return;
    default:
      break;
  }
  // Checked before any key, so the end is shown even in the middle of placing or battle; the sound
  // depends on whether the winner is this seat.
  if (session.status.is<MatchStatus::Over>()) {
    state = OVER;
    const std::optional<std::uint64_t>& winner = session.state.winner;
    sound.play(winner && *winner == session.seat ? Sfx::fanfare : Sfx::lose);
    return;
  }
  if (esc || p) {
    saved_state = state;
    state = PAUSED;
    return;
  }
  if (state == PLACING) {
    if (enter) {
      own = random_fleet();
      sound.play(Sfx::tick);
    } else if (space) {
      // The fleet is sent once, as the ship cell lists; from then on only battle input applies.
      session.send(BattleshipFleet{own.ships});
      state = BATTLE;
      sound.play(Sfx::confirm);
    }
    return;
  }
  move_cursor(input.pressed);
  // enemy_turn is worked out again on every tick; setting it after a send only covers the rest of
  // that tick.
  enemy_turn = !is_my_turn();
  const bool opp_ready = opponent_ready();
  const Cell cell = Cell(cursor_y) * GRID + Cell(cursor_x);
  if (space && opp_ready && is_my_turn() && cell < CELLS && !enemy.shot[cell]) {
    session.send(BattleshipFire{cell});
    enemy_turn = true;
    sound.play(Sfx::shoot);
  }
}
