// Reading the match service's state objects into `MatchState` and writing the board games' moves.
// Every rule for an odd value lives here: a member of the wrong type reads as absent, malformed
// list entries are skipped one by one, numbers out of range never reach a record.
#include "online/board_wire.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using nlohmann::json;

// The member of an object, or null when the value is not an object or has no such member.
const json* member(const json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

// The text of a member that is a string, or null.
const std::string* string_member(const json& value, const char* key) {
  const json* m = member(value, key);
  return m && m->is_string() ? m->get_ptr<const std::string*>() : nullptr;
}

// A value that is a non-negative integer, as its value.
std::optional<std::uint64_t> non_negative(const json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return std::uint64_t(value.get<std::int64_t>());
  return std::nullopt;
}

// A value that is an integer: a negative one, or a non-negative one up to the largest signed
// 64-bit value.
std::optional<std::int64_t> signed_integer(const json& value) {
  if (value.is_number_unsigned()) {
    const std::uint64_t u = value.get<std::uint64_t>();
    if (u > std::uint64_t(INT64_MAX)) return std::nullopt;
    return std::int64_t(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

// The status word of a state.
StateStatus status_of(const json& state) {
  const std::string* word = string_member(state, "status");
  if (!word) return StateStatus::other;
  if (*word == "waiting") return StateStatus::waiting;
  if (*word == "playing") return StateStatus::playing;
  if (*word == "over") return StateStatus::over;
  if (*word == "cancelled") return StateStatus::cancelled;
  return StateStatus::other;
}

// ---- BATAILLE NAVALE ----

// The elements of an array that are cells 0..99, in order; the others dropped.
std::vector<std::size_t> cells_of(const json& list) {
  std::vector<std::size_t> out;
  for (const json& v : list)
    if (const auto c = non_negative(v); c && *c < BATTLESHIP_CELLS) out.push_back(std::size_t(*c));
  return out;
}

// [[cell, result], ...] with cells 0..99 and results >= 0; every other entry skipped, and nothing
// when the value is missing or no array.
std::vector<BattleshipShot> shots_of(const json* value) {
  std::vector<BattleshipShot> out;
  if (!value || !value->is_array()) return out;
  for (const json& e : *value) {
    if (!e.is_array() || e.size() < 2) continue;
    const auto cell = non_negative(e[0]);
    const auto result = non_negative(e[1]);
    if (!cell || *cell >= BATTLESHIP_CELLS || !result) continue;
    out.push_back(BattleshipShot{std::size_t(*cell), *result});
  }
  return out;
}

// The ships of a ship list: an array element is the ship of its position, an object element
// {"k": number, "cells": [...]} the ship it names; ship numbers above 4 and malformed elements
// skipped; nothing when the value is missing or no array.
std::vector<BattleshipShip> ships_of(const json* value) {
  std::vector<BattleshipShip> out;
  if (!value || !value->is_array()) return out;
  for (std::size_t p = 0; p < value->size(); ++p) {
    const json& e = (*value)[p];
    BattleshipShip ship;
    if (e.is_array()) {
      ship.number = p;
      ship.cells = cells_of(e);
    } else if (e.is_object()) {
      const auto kv = e.find("k");
      const auto cv = e.find("cells");
      if (kv == e.end() || cv == e.end() || !cv->is_array()) continue;
      const auto number = non_negative(*kv);
      if (!number || *number >= BATTLESHIP_SHIPS) continue;
      ship.number = std::size_t(*number);
      ship.cells = cells_of(*cv);
    } else {
      continue;
    }
    if (ship.number >= BATTLESHIP_SHIPS) continue;
    out.push_back(std::move(ship));
  }
  return out;
}

// The "battleship" member of a state, when it is there and not null; a value that is no object
// reads as empty lists.
std::optional<BattleshipState> battleship_of(const json& state) {
  const json* game = member(state, "battleship");
  if (!game || game->is_null()) return std::nullopt;
  BattleshipState out;
  out.shots = shots_of(member(*game, "shots"));
  out.opp_shots = shots_of(member(*game, "opp_shots"));
  out.sunk = ships_of(member(*game, "sunk"));
  out.opp_fleet = ships_of(member(*game, "opp_fleet"));
  const json* ready = member(*game, "opp_ready");
  out.opp_ready = ready && ready->is_boolean() && ready->get<bool>();
  return out;
}

// ---- ÉCHECS ----

// The string elements of "chess"."moves", in order; other elements skipped.
ChessState chess_of(const json& state) {
  ChessState out;
  const json* game = member(state, "chess");
  const json* moves = game ? member(*game, "moves") : nullptr;
  if (!moves || !moves->is_array()) return out;
  for (const json& m : *moves)
    if (m.is_string()) out.moves.push_back(m.get<std::string>());
  return out;
}

// ---- DADA ----

// The well-formed entries of a log array: arrays of at least three elements whose player and die
// are non-negative integers and whose horse is an integer; other elements skipped.
std::vector<DadaLogEntry> log_of(const json* log) {
  std::vector<DadaLogEntry> out;
  if (!log || !log->is_array()) return out;
  for (const json& e : *log) {
    if (!e.is_array() || e.size() < 3) continue;
    const auto player = non_negative(e[0]);
    const auto die = non_negative(e[1]);
    const auto horse = signed_integer(e[2]);
    if (!player || !die || !horse) continue;
    out.push_back(DadaLogEntry{*player, std::uint8_t(*die & 0xFF), std::int8_t(std::uint8_t(std::uint64_t(*horse) & 0xFF))});
  }
  return out;
}

// One colour's four positions from a "horses" array (the low 8 bits of each integer, the stable
// after the end of a short array); none when the array is missing, no array, or one of its first
// four elements is no integer.
std::optional<DadaPositions> positions_of(const json* list) {
  if (!list || !list->is_array()) return std::nullopt;
  DadaPositions out;
  out.fill(DADA_STABLE);
  for (std::size_t i = 0; i < DADA_HORSES && i < list->size(); ++i) {
    const auto v = signed_integer((*list)[i]);
    if (!v) return std::nullopt;
    out[i] = std::uint8_t(std::uint64_t(*v) & 0xFF);
  }
  return out;
}

// The "dada" member of a state.
DadaState dada_of(const json& state) {
  DadaState out;
  const json* game = member(state, "dada");
  if (!game) return out;
  out.log = log_of(member(*game, "log"));
  const json* die = member(*game, "die");
  out.awaiting_roll = !die || die->is_null();
  if (die) {
    if (const auto n = non_negative(*die)) out.die = std::uint8_t(*n & 0xFF);
  }
  const json* horses = member(*game, "horses");
  if (horses && horses->is_object()) {
    const auto seat_1 = positions_of(member(*horses, "1"));
    const auto seat_2 = positions_of(member(*horses, "2"));
    if (seat_1 && seat_2) out.horses = std::array<DadaPositions, 2>{*seat_1, *seat_2};
  }
  return out;
}

// The word of a chess ending.
std::string_view ending_word(ChessEnd::Kind kind) {
  switch (kind) {
    case ChessEnd::Kind::checkmate:
      return "checkmate";
    case ChessEnd::Kind::stalemate:
      return "stalemate";
    case ChessEnd::Kind::draw:
      break;
  }
  return "draw";
}

// Writes each move as its JSON object.
struct MoveWriter {
  json operator()(const BattleshipFleet& m) const {
    json ships = json::array();
    for (const std::vector<std::size_t>& ship : m.ships) ships.push_back(ship);
    return json{{"fleet", std::move(ships)}};
  }
  json operator()(const BattleshipFire& m) const { return json{{"fire", m.cell}}; }
  json operator()(const ChessPlay& m) const { return json{{"ply", m.ply}, {"uci", m.uci}}; }
  json operator()(const ChessEnd& m) const { return json{{"end", ending_word(m.kind)}}; }
  json operator()(const DadaRoll&) const { return json{{"roll", true}}; }
  json operator()(const DadaHorse& m) const { return json{{"horse", m.horse}, {"n", m.n}}; }
};

}  // namespace

MatchState read_match_state(const json& state) {
  MatchState out;
  out.status = status_of(state);
  if (const std::string* who = string_member(state, "opponent")) out.opponent = *who;
  if (const json* turn = member(state, "turn")) out.turn = non_negative(*turn);
  if (const json* winner = member(state, "winner")) {
    if (winner->is_number_unsigned()) {
      if (const std::uint64_t w = winner->get<std::uint64_t>(); w != 0) out.winner = w;
    } else if (winner->is_number_integer()) {
      const std::int64_t w = winner->get<std::int64_t>();
      if (w > 0) out.winner = std::uint64_t(w);
      out.negative_winner = w < 0;
    }
  }
  if (const std::string* why = string_member(state, "reason")) out.reason = *why;
  out.chess = chess_of(state);
  out.dada = dada_of(state);
  out.battleship = battleship_of(state);
  return out;
}

json move_json(const MatchMove& move) { return std::visit(MoveWriter{}, move); }
