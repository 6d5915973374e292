// DADA's game flow: the lobby, the turn phases (roll, choose, move square by square, no move),
// the computer seats, rounds and score against the computer, and online play that replays the
// service's log on the local board; see dada.h.
#include "games/dada/dada.h"

#include <algorithm>
#include <utility>

#include "base/numeric.h"
#include "engine/input.h"
#include "engine/sound.h"

using dada::LogEntry;
using dada::Replay;

namespace {

// The face that lets a horse leave its stable. In next_turn it also keeps the turn with the same
// seat.
constexpr std::uint8_t SIX = 6;
// Score only counts for seat 0 against the computer (phase_moving). Each capture adds this, each
// square advanced adds one, and reaching the centre adds ARRIVAL_POINTS.
constexpr std::uint32_t POINTS_PER_CAPTURE = 50;
constexpr std::uint32_t ARRIVAL_POINTS = 100;
// Multiplied by the round number when seat 0 brings every horse home, so winning round 3 adds
// 1500.
constexpr std::uint32_t ROUND_BONUS = 500;
// While rolling, the shown face changes on each tick where phase_timer is a multiple of this.
// Starting from ROLL_TICKS 22, that happens at 21, 18, 15, 12, 9, 6 and 3: seven changes before
// the real die is shown.
constexpr std::int32_t ROLL_FACE_EVERY = 3;
// Stored in message and passed through tr when drawn, so it serves as a translation key.
constexpr const char* CAPTURE_MESSAGE = "CHEVAL RENVOYÉ À L'ÉCURIE !";
// The match seat that holds colour 2 online; every other match seat plays colour 0.
constexpr std::uint8_t ONLINE_SEAT_2 = 2;
// The online layer reads the horse positions in the board's encoding.
static_assert(dada::HORSES == DADA_HORSES && dada::STABLE == DADA_STABLE);

// Seat lists and local-input masks handed to new_round: against the computer only seat 0 takes
// input, while at one keyboard every seat does.
const std::vector<std::size_t> ALL_SEATS = {0, 1, 2, 3};
constexpr std::array<bool, dada::SEATS> ONLY_SEAT_0 = {true, false, false, false};
constexpr std::array<bool, dada::SEATS> EVERY_SEAT = {true, true, true, true};

// Whether any of the buttons is in the pressed set.
constexpr bool any(std::uint32_t pressed, std::initializer_list<Button> buttons) {
  for (Button b : buttons)
    if ((pressed & bit(b)) != 0) return true;
  return false;
}

// The colour to move from the state's "turn": 2 for match seat 2, else 0.
std::size_t turn_colour(const MatchState& state) { return state.turn == std::optional<std::uint64_t>(2) ? 2 : 0; }

// The horse table of the state, when the service's table is usable: match seat 1's positions for
// colour 0, match seat 2's for colour 2, the other colours in their stables.
std::optional<dada::Horses> state_horses(const MatchState& state) {
  // Without a service table, apply_state keeps the local board as it is.
  if (!state.dada.horses) return std::nullopt;
  // Only colours 0 and 2 play online, so the others stay in their stables.
  dada::Horses table = dada::all_in_stables();
  table[0] = (*state.dada.horses)[0];
  table[2] = (*state.dada.horses)[1];
  return table;
}

// The entries of the state's log.
std::vector<LogEntry> state_log(const MatchState& state) {
  std::vector<LogEntry> entries;
  entries.reserve(state.dada.log.size());
  // The service's order is kept, because apply_state counts entries already seen by position.
  for (const DadaLogEntry& turn : state.dada.log) entries.push_back(dada::log_entry(turn));
  return entries;
}

}  // namespace

LogEntry dada::log_entry(const DadaLogEntry& turn) {
  // Aggregate order is seat, die, horse; any player other than ONLINE_SEAT_2, including an unknown
  // one, maps to colour 0.
  return LogEntry{turn.player == ONLINE_SEAT_2 ? std::size_t(2) : std::size_t(0), turn.die, turn.horse};
}

Dada::Dada(MatchService service) : session(std::move(service)) {}

Dada::~Dada() = default;

// best only grows: a lower value is ignored.
void Dada::set_best(std::uint32_t v) { best = std::max(best, v); }

void Dada::pause(Sound&) {
  // Online games are not paused from here, and only a game in play is, so the state to resume is
  // PLAYING.
  if (session.is_online() || state != PLAYING) return;
  saved_state = PLAYING;
  state = PAUSED;
}

// Resets board, turn, phase, replay and log bookkeeping, but not score or round, so rounds against
// the computer carry the score forward. turn starts at 0 even if seat 0 is not in in_play;
// start_online overrides it.
void Dada::new_round(std::vector<std::size_t> in_play, std::uint8_t new_mode, std::array<bool, dada::SEATS> locals) {
  mode = new_mode;
  horses = dada::all_in_stables();
  turn = 0;
  seats = std::move(in_play);
  local = locals;
  phase = WAIT_ROLL;
  replay = Replay{};
  log_queue.clear();
  log_seen = 0;
  message.reset();
  winner.reset();
  ai_delay = AI_DELAY;
  state = PLAYING;
}

void Dada::start_vs_computer() {
  // Score and round are reset only here. The ROUND_WON countdown calls new_round directly to keep
  // them.
  score = 0;
  round = 1;
  new_round(ALL_SEATS, VS_COMPUTER, ONLY_SEAT_0);
}

void Dada::start_online(std::vector<std::size_t> in_play, std::array<bool, dada::SEATS> locals) {
  // Read before in_play is moved into new_round; an empty list falls back to seat 0.
  const std::size_t first = in_play.empty() ? 0 : in_play.front();
  new_round(std::move(in_play), ONLINE, locals);
  turn = first;
}

void Dada::update(const Input& input, Sound& sound, const Theme&, std::vector<GameEvent>& events) {
  ++frame;
  // The message counts down on every tick, including while paused, in the lobby or online.
  if (message) {
    --message_timer;
    if (message_timer <= 0) message.reset();
  }
  if (session.is_online()) {
    online_update(input, sound, events);
    return;
  }
  const std::uint32_t pressed = input.pressed;
  if (state == LOBBY) {
    // Taken before lobby.update, so a Back that only leaves code entry does not also leave the
    // game.
    const bool was_menu = !lobby.in_code_entry();
    LobbyChoice choice = lobby.update(input, sound);
    if (choice.is<LobbyChoice::None>()) {
      if (was_menu && any(pressed, {Button::back})) events.push_back(GameEvent::leave());
    } else if (choice.is<LobbyChoice::VsComputer>()) {
      start_vs_computer();
    } else if (const auto* multi = std::get_if<LobbyChoice::LocalMulti>(&choice.value)) {
      // Two players take the opposite seats 0 and 2; four, or any other count, use every seat.
      std::vector<std::size_t> in_play = multi->players == 2   ? std::vector<std::size_t>{0, 2}
                                         : multi->players == 3 ? std::vector<std::size_t>{0, 1, 2}
                                                               : ALL_SEATS;
      new_round(std::move(in_play), LOCAL_MULTI, EVERY_SEAT);
    } else if (const auto* online = std::get_if<LobbyChoice::Online>(&choice.value)) {
      session.open("dada", online->code, online->kind);
      // WAITING is then advanced by online_update, which handles Back, failure and the start of
      // play.
      state = WAITING;
    }
    return;
  }
  // Handled before the Back branch, so in OVER these keys restart (against the computer) or return
  // to the lobby first.
  const bool start_keys = any(pressed, {Button::action, Button::confirm, Button::pause});
  if (state == PLAYING && any(pressed, {Button::pause})) {
    saved_state = PLAYING;
    state = PAUSED;
    return;
  }
  if (state == PAUSED && start_keys) {
    state = saved_state;
    return;
  }
  if (state == OVER && start_keys) {
    if (mode == VS_COMPUTER) {
      start_vs_computer();
    } else {
      state = LOBBY;
    }
    return;
  }
  // Back pauses play or the round-won countdown, and resuming restores whichever it was. In OVER
  // it goes to the lobby. In any other state, such as PAUSED, it asks the host to leave the game.
  if (any(pressed, {Button::back})) {
    if (state == PLAYING || state == ROUND_WON) {
      saved_state = state;
      state = PAUSED;
    } else if (state == OVER) {
      state = LOBBY;
    } else {
      events.push_back(GameEvent::leave());
      return;
    }
  }
  // Still reached after a Back pause; step_play then does nothing, since the state is neither
  // PLAYING nor ROUND_WON.
  step_play(pressed, sound, events);
}

void Dada::leave_online(Sound& sound) {
  session.leave();
  state = LOBBY;
  message.reset();
  sound.play(Sfx::tick);
}

void Dada::online_update(const Input& input, Sound& sound, std::vector<GameEvent>& events) {
  const std::uint32_t pressed = input.pressed;
  // A newly polled state is applied first, so the checks below see the service's latest board and
  // log.
  if (session.poll()) apply_state();
  if (state == WAITING) {
    // Back always leaves the waiting screen; Action or Confirm leave it only after the match has
    // failed.
    if (any(pressed, {Button::back}) ||
        (any(pressed, {Button::action, Button::confirm}) && session.status.is<MatchStatus::Failed>())) {
      leave_online(sound);
    } else if (session.status.is<MatchStatus::Playing>()) {
      // Only colours 0 and 2 are seated. The local mask marks colour 2 when this player holds
      // match seat 2, otherwise colour 0.
      start_online({0, 2}, session.seat == ONLINE_SEAT_2 ? std::array<bool, dada::SEATS>{false, false, true, false}
                                                         : ONLY_SEAT_0);
      // Works now because start_online has set PLAYING, so the served log and die are picked up on
      // the first tick.
      apply_state();
      sound.play(Sfx::confirm);
    }
    return;
  }
  if (state == PAUSED) {
    if (any(pressed, {Button::back})) {
      leave_online(sound);
    } else if (any(pressed, {Button::action, Button::confirm, Button::pause})) {
      state = saved_state;
    }
    return;
  }
  if (state == OVER) {
    if (any(pressed, {Button::action, Button::confirm, Button::back})) leave_online(sound);
    return;
  }
  if (state != PLAYING) return;
  if (session.status.is<MatchStatus::Over>()) {
    // When the match ends by an arrival, its last move may still be animating or queued. Play then
    // continues until the phase is back at WAIT_ROLL or WAIT_SERVER with an empty queue. Any other
    // end reason stops play at once.
    const bool arrival = session.state.reason == "dada";
    if ((phase <= WAIT_SERVER && log_queue.empty()) || !arrival) {
      state = OVER;
      const std::optional<std::uint64_t>& won = session.state.winner;
      // The fanfare plays only when the service names this match seat as winner.
      sound.play(won && *won == session.seat ? Sfx::fanfare : Sfx::lose);
      return;
    }
  }
  // Online, Back and Pause both pause; from PAUSED, Back leaves the match.
  if (any(pressed, {Button::back, Button::pause})) {
    saved_state = state;
    state = PAUSED;
    return;
  }
  step_play(pressed, sound, events);
}

bool Dada::my_turn_to_roll(const OnlineSession& s) {
  // A request still pending means the service has not answered it yet.
  if (!s.status.is<MatchStatus::Playing>() || s.pending) return false;
  if (s.state.turn != std::optional<std::uint64_t>(s.seat)) return false;
  return s.state.dada.awaiting_roll;
}

void Dada::apply_state() {
  // Nothing is applied while a request is pending or the game is not in play.
  if (!session.is_online() || session.pending || state != PLAYING) return;
  const MatchState& st = session.state;
  const std::vector<LogEntry> entries = state_log(st);
  const std::size_t colour = turn_colour(st);
  const std::optional<std::uint8_t> served_die = st.dada.die;
  const std::optional<Horses> table = state_horses(st);
  // Hands the turn to the service's colour and drops any replay, ready for a fresh roll.
  const auto resynchronise = [&] {
    turn = colour;
    replay = Replay{};
    phase = WAIT_ROLL;
  };
  // The service's log is shorter than the count already seen. The board is taken from the service
  // table when there is one, the queue is dropped and the count set to the new length.
  if (log_seen > entries.size()) {
    if (table) horses = *table;
    log_queue.clear();
    log_seen = entries.size();
    resynchronise();
    return;
  }
  // Only entries past log_seen are queued; for example, log_seen 3 with 5 entries queues entries 3
  // and 4. Moves sent from here were already counted in send_move, so they are not replayed.
  log_queue.insert(log_queue.end(), entries.begin() + std::ptrdiff_t(log_seen), entries.end());
  log_seen = entries.size();
  // While a roll, a choice, a move or a no-move wait is under way, or entries wait in the queue,
  // the board is left alone. phase_wait_roll replays the queue, and a later call finishes the
  // sync.
  if (phase > WAIT_SERVER || !log_queue.empty()) return;
  // After every entry has been replayed, a board that still differs from the service's table is
  // replaced by it.
  if (table && *table != horses) {
    horses = *table;
    resynchronise();
    return;
  }
  turn = colour;
  // The service has rolled for this player: the served die is animated like a local roll, and
  // phase_rolling then finds the movable horses.
  if (colour == my_colour() && served_die) {
    die = *served_die;
    replay = Replay{};
    phase = ROLLING;
    phase_timer = ROLL_TICKS;
  }
}

void Dada::send_move(std::size_t horse, Sound& sound) {
  if (session.is_online()) {
    // Advancing the count past this move's own log entry keeps apply_state from queueing it for
    // replay.
    session.send(DadaHorse{horse, log_seen});
    ++log_seen;
  }
  phase = MOVING;
  // phase_moving counts phase_timer up from 0 to animate the squares.
  phase_timer = 0;
  moving_horse = horse;
  sound.play(Sfx::tick);
}

void Dada::roll(Sound& sound) {
  // Only offline play rolls here; online the die comes from the service through apply_state.
  die = dada::roll_die();
  phase = ROLLING;
  phase_timer = ROLL_TICKS;
  sound.play(Sfx::confirm);
}

void Dada::step_play(std::uint32_t pressed, Sound& sound, std::vector<GameEvent>& events) {
  // Only a seat-0 win against the computer reaches ROUND_WON. won_timer counts down, then the next
  // round starts with round incremented and the score kept.
  if (state == ROUND_WON) {
    --won_timer;
    if (won_timer > 0) return;
    ++round;
    new_round(ALL_SEATS, VS_COMPUTER, ONLY_SEAT_0);
    return;
  }
  if (state != PLAYING) return;
  switch (phase) {
    case WAIT_ROLL: phase_wait_roll(pressed, sound); break;
    case WAIT_SERVER:
      // A refused or lost roll request leaves the service waiting for a roll: let the player ask again.
      if (!log_queue.empty() || (mode == ONLINE && my_turn_to_roll(session))) phase = WAIT_ROLL;
      break;
    case ROLLING: phase_rolling(); break;
    case CHOOSING: phase_choosing(pressed, sound); break;
    case MOVING: phase_moving(sound, events); break;
    case NO_MOVE:
      // The wait starts at NO_MOVE_TICKS (45) and counts down to 1; the next tick passes the turn,
      // 45 ticks in all.
      if (phase_timer >= 2) {
        --phase_timer;
        return;
      }
      next_turn();
      break;
    // Any unknown phase value falls back to waiting for a roll.
    default: phase = WAIT_ROLL; break;
  }
}

void Dada::phase_wait_roll(std::uint32_t pressed, Sound& sound) {
  // Queued log entries come before any input. Each is replayed as a roll of its logged die,
  // followed by its logged horse's move or by no move, with the turn set to its colour.
  if (!log_queue.empty()) {
    const LogEntry entry = log_queue.front();
    log_queue.pop_front();
    turn = entry.seat;
    // A horse the board does not have is replayed as a turn without a move.
    if (entry.horse >= 0 && std::size_t(entry.horse) < dada::HORSES) {
      replay = Replay{Replay::Kind::horse, std::size_t(entry.horse)};
    } else {
      replay = Replay{Replay::Kind::no_horse, 0};
    }
    die = entry.die;
    phase = ROLLING;
    phase_timer = ROLL_TICKS;
    sound.play(Sfx::confirm);
    return;
  }
  const bool action = any(pressed, {Button::action});
  switch (mode) {
    case VS_COMPUTER:
      // A local seat waits for Action. A computer seat rolls once ai_delay runs out; next_turn and
      // new_round reset it to AI_DELAY.
      if (turn < dada::SEATS && local[turn]) {
        if (action) roll(sound);
      } else {
        --ai_delay;
        if (ai_delay <= 0) roll(sound);
      }
      break;
    case LOCAL_MULTI:
      if (action) roll(sound);
      break;
    default:
      // Online the roll request goes to the service. WAIT_SERVER then waits until apply_state
      // starts ROLLING with the served die, or until step_play allows another request.
      if (action && turn == my_colour() && my_turn_to_roll(session)) {
        session.send(DadaRoll{});
        phase = WAIT_SERVER;
        sound.play(Sfx::confirm);
      }
      break;
  }
}

void Dada::phase_rolling() {
  if (phase_timer % ROLL_FACE_EVERY == 0) shown_die = dada::roll_die();
  --phase_timer;
  if (phase_timer > 0) return;
  shown_die = die;
  // Taken and cleared, so the replay applies to this roll only.
  const Replay taken = std::exchange(replay, Replay{});
  switch (taken.kind) {
    case Replay::Kind::no_horse:
      phase = NO_MOVE;
      phase_timer = NO_MOVE_TICKS;
      break;
    case Replay::Kind::horse:
      phase = MOVING;
      phase_timer = 0;
      moving_horse = taken.horse;
      break;
    case Replay::Kind::none:
      // A roll made here: a seat out of range gets no movable horses, and an empty list leads to
      // NO_MOVE. phase_timer is set for NO_MOVE's wait, and ai_delay is reset for a computer's
      // choice.
      movable = turn < dada::SEATS ? dada::movable_horses(horses, turn, die) : std::vector<std::size_t>{};
      cursor = 0;
      ai_delay = AI_DELAY;
      phase = movable.empty() ? NO_MOVE : CHOOSING;
      phase_timer = NO_MOVE_TICKS;
      break;
  }
}

void Dada::phase_choosing(std::uint32_t pressed, Sound& sound) {
  const bool is_local = turn < dada::SEATS && local[turn];
  // A remote online seat does nothing here, since its move arrives as a log entry. A computer seat
  // picks through computer_choice once ai_delay runs out.
  if (!is_local) {
    if (mode != VS_COMPUTER) return;
    --ai_delay;
    if (ai_delay > 0) return;
    if (const auto pick = dada::computer_choice(horses, turn, die, seats)) send_move(*pick, sound);
    return;
  }
  const std::size_t count = movable.size();
  if (count == 0) return;
  if (any(pressed, {Button::left, Button::up})) {
    // Adding count - 1 steps back by one without going below zero: cursor 0 of 3 becomes 2.
    cursor = (cursor + count - 1) % count;
    sound.play(Sfx::blip);
  }
  if (any(pressed, {Button::right, Button::down})) {
    cursor = (cursor + 1) % count;
    sound.play(Sfx::blip);
  }
  // min keeps the index inside movable, even if cursor was left larger.
  if (any(pressed, {Button::action})) send_move(movable[std::min(cursor, count - 1)], sound);
}

void Dada::phase_moving(Sound& sound, std::vector<GameEvent>& events) {
  ++phase_timer;
  if (phase_timer % TICKS_PER_SQUARE == 0) sound.play(Sfx::blip);
  // A turn or horse outside the board ends the turn without a move.
  if (turn >= dada::SEATS || moving_horse >= dada::HORSES) {
    next_turn();
    return;
  }
  const std::uint8_t old = horses[turn][moving_horse];
  // squares is how many squares are animated before the move is applied. From the stable, only a
  // six animates one square. A horse at or past CENTRE, or one the die would carry past CENTRE,
  // animates none. Example: a horse at 3 rolling 4 waits 20 ticks.
  std::int32_t squares = die;
  if (old == dada::STABLE) {
    squares = die == SIX ? 1 : 0;
  } else if (old >= dada::CENTRE || std::int32_t(old) + die > dada::CENTRE) {
    squares = 0;
  }
  if (phase_timer < TICKS_PER_SQUARE * squares) return;
  // apply_move updates the board and returns the number of captures; it runs once, when the
  // animation has covered every square (at once when squares is 0).
  const std::uint32_t captures = dada::apply_move(horses, turn, moving_horse, die);
  const std::uint8_t now = horses[turn][moving_horse];
  if (captures > 0) {
    message = CAPTURE_MESSAGE;
    message_timer = MESSAGE_TICKS;
    sound.play(Sfx::hit);
  } else if (now == dada::CENTRE) {
    sound.play(Sfx::powerup);
  }
  if (mode == VS_COMPUTER && turn == 0) {
    // A horse leaving the stable advances 0 squares. For example, 10 to 14 with 2 captures scores
    // 4 + 100.
    const std::uint32_t advance = old == dada::STABLE ? 0 : std::uint32_t(std::max(0, std::int32_t(now) - old));
    score = add_sat(score, std::uint64_t(POINTS_PER_CAPTURE) * captures + advance +
                               (now == dada::CENTRE ? ARRIVAL_POINTS : 0));
  }
  const auto& mine = horses[turn];
  if (std::all_of(mine.begin(), mine.end(), [](std::uint8_t p) { return p == dada::CENTRE; })) {
    winner = turn;
    phase = WAIT_ROLL;
    // At one keyboard the winner ends the game. A computer win ends it with a game_over event
    // carrying score and round. A seat-0 win adds the round bonus and starts the ROUND_WON
    // countdown. Online only the phase is reset, and OVER comes from the service in online_update.
    if (mode == LOCAL_MULTI) {
      state = OVER;
      sound.play(Sfx::fanfare);
    } else if (mode == VS_COMPUTER && turn != 0) {
      state = OVER;
      sound.play(Sfx::lose);
      events.push_back(GameEvent::game_over(score, round));
    } else if (mode == VS_COMPUTER) {
      bonus = round * ROUND_BONUS;
      score = add_sat(score, bonus);
      state = ROUND_WON;
      won_timer = ROUND_WON_TICKS;
      sound.play(Sfx::fanfare);
    }
    return;
  }
  next_turn();
}

void Dada::next_turn() {
  // A six keeps the same seat; otherwise the next seat in seats plays, wrapping around. Example:
  // seats {0, 2} with turn 2 gives 0. A turn not found in seats counts as index 0, so seats[1]
  // plays next.
  if (die != SIX && !seats.empty()) {
    const auto at = std::find(seats.begin(), seats.end(), turn);
    const std::size_t i = at == seats.end() ? 0 : std::size_t(at - seats.begin());
    turn = seats[(i + 1) % seats.size()];
  }
  phase = WAIT_ROLL;
  ai_delay = AI_DELAY;
}
