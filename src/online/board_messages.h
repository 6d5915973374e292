// What a board game and the web service say to each other during a match, as plain records: the
// state object of a poll or of a move's reply (`MatchState`), with the part each game reads, and
// the moves the games send (`MatchMove`). online/board_wire.cpp alone reads and writes their JSON,
// and its rules have been applied to what a record holds: malformed entries are gone, numbers are
// in range, a member of the wrong type reads as absent. The games read and fill these records only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The grid of BATAILLE NAVALE: its cell numbers run from 0 to CELLS - 1, its ships from 0 to SHIPS - 1.
inline constexpr std::size_t BATTLESHIP_CELLS = 100;
inline constexpr std::size_t BATTLESHIP_SHIPS = 5;
// The horses of a DADA colour, and the position of a horse in its stable.
inline constexpr std::size_t DADA_HORSES = 4;
inline constexpr std::uint8_t DADA_STABLE = 255;

// The "status" of a state: one of the words the service uses, or anything else (another word,
// another type, no member).
enum class StateStatus : std::uint8_t { other, waiting, playing, over, cancelled };

// One shot of BATAILLE NAVALE: its cell (0..99) and the service's result (0 water, 1 hit, 2 or
// more sunk).
struct BattleshipShot {
  std::size_t cell = 0;
  std::uint64_t result = 0;
  bool operator==(const BattleshipShot&) const = default;
};

// One ship of a ship list: its number (0..4) and its cells (each 0..99, possibly none).
struct BattleshipShip {
  std::size_t number = 0;
  std::vector<std::size_t> cells;
  bool operator==(const BattleshipShip&) const = default;
};

// BATAILLE NAVALE's part of a state ("battleship").
struct BattleshipState {
  std::vector<BattleshipShot> shots;      // the player's shots
  std::vector<BattleshipShot> opp_shots;  // the opponent's shots at the player's fleet
  std::vector<BattleshipShip> sunk;       // the opponent's ships the player has sunk
  std::vector<BattleshipShip> opp_fleet;  // the opponent's fleet, once revealed
  bool opp_ready = false;                 // "opp_ready" is the boolean true: the opponent has placed its fleet
  bool operator==(const BattleshipState&) const = default;
};

// ÉCHECS's part of a state ("chess").
struct ChessState {
  std::vector<std::string> moves;  // the texts of "moves" from the first move on
  bool operator==(const ChessState&) const = default;
};

// One turn of DADA's log: the match seat that played (any non-negative number), its die (the low
// 8 bits) and its horse (the low 8 bits as a signed byte; negative: no horse moved).
struct DadaLogEntry {
  std::uint64_t player = 0;
  std::uint8_t die = 0;
  std::int8_t horse = -1;
  bool operator==(const DadaLogEntry&) const = default;
};

// The four positions of one DADA colour, in the game's encoding (DADA_STABLE: in the stable).
using DadaPositions = std::array<std::uint8_t, DADA_HORSES>;

// DADA's part of a state ("dada").
struct DadaState {
  std::vector<DadaLogEntry> log;      // the turns played, in order
  std::optional<std::uint8_t> die;    // the roll of the player to move, while it has not moved
  bool awaiting_roll = true;          // "die" is null or missing: nobody has rolled
  // The positions of match seat 1 and match seat 2, when the service's table is usable.
  std::optional<std::array<DadaPositions, 2>> horses;
  bool operator==(const DadaState&) const = default;
};

// A state object of the match service, as the games read it. A value that is no object reads as
// this record's defaults, which are also the state of a match before its first state.
struct MatchState {
  StateStatus status = StateStatus::other;
  std::string opponent;                 // "opponent" when a string, else empty
  std::optional<std::uint64_t> turn;    // "turn" when a non-negative integer: the seat to move
  std::optional<std::uint64_t> winner;  // "winner" when a positive integer: the winning seat
  bool negative_winner = false;         // "winner" is a negative integer
  std::string reason;                   // "reason" when a string, else empty
  ChessState chess;
  DadaState dada;
  std::optional<BattleshipState> battleship;  // present when "battleship" is there and not null
  bool operator==(const MatchState&) const = default;
};

// The moves of the board games.
// BATAILLE NAVALE's placed fleet: the cells of each ship, in ship order.
struct BattleshipFleet {
  std::vector<std::vector<std::size_t>> ships;
  bool operator==(const BattleshipFleet&) const = default;
};
// A shot of BATAILLE NAVALE at a cell of the opponent's grid.
struct BattleshipFire {
  std::size_t cell = 0;
  bool operator==(const BattleshipFire&) const = default;
};
// A move of ÉCHECS: its long-algebraic text and the number of moves before it.
struct ChessPlay {
  std::size_t ply = 0;
  std::string uci;
  bool operator==(const ChessPlay&) const = default;
};
// How a game of ÉCHECS ended on the local board.
struct ChessEnd {
  enum class Kind : std::uint8_t { checkmate, stalemate, draw };
  Kind kind = Kind::draw;
  bool operator==(const ChessEnd&) const = default;
};
// DADA's request to roll for the player's turn.
struct DadaRoll {
  bool operator==(const DadaRoll&) const = default;
};
// The DADA horse played, and the log index its turn will take.
struct DadaHorse {
  std::size_t horse = 0;
  std::size_t n = 0;
  bool operator==(const DadaHorse&) const = default;
};
using MatchMove = std::variant<BattleshipFleet, BattleshipFire, ChessPlay, ChessEnd, DadaRoll, DadaHorse>;
