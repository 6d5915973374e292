// ÉCHECS game flow: the run against the computer, its scoring, the promotion chooser, pauses, and
// online play merged from the server's state objects over bare channels; plus the board drawing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/channel.h"
#include "base/rng.h"
#include "engine/gfx.h"
#include "engine/i18n.h"
#include "engine/input.h"
#include "engine/png.h"
#include "engine/season.h"
#include "engine/sound.h"
#include "games/arcade_frame.h"
#include "games/chess/game.h"
#include "games/chess/search.h"
#include "app/selftest.h"
#include "support/buttons.h"
#include "support/chess_fen.h"
#include "support/game_fixture.h"
#include "support/match_states.h"

using chess::ChessMove;

namespace {

using namespace buttons;

// The list of one sent command.
std::vector<MatchCommand> one(MatchMove move) { return {MatchCommand(std::move(move))}; }
// The end message of a checkmate.
const MatchMove CHECKMATE = ChessEnd{ChessEnd::Kind::checkmate};

// A game with a silent Sound that records its voices, the plain theme, and the far ends of the
// match channels for the online cases.
struct Harness : game_test::Harness<Chess> {
  Channel<MatchCommand> commands = Channel<MatchCommand>::make();
  Channel<MatchEvent> match_events = Channel<MatchEvent>::make();

  // One tick with these buttons pressed, its events added to the earlier ones.
  void tick(std::uint32_t pressed = 0) { run(game_test::pressing(pressed)); }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) tick();
  }
  bool played(Sfx id) const {
    for (const Voice& v : sound.voices())
      if (v.id == id) return true;
    return false;
  }

  // The game in play from a FEN position, the player with white unless said.
  void play_from(std::string_view fen, bool white = true) {
    const auto pos = chess_test::read_fen(fen);
    ASSERT_TRUE(pos) << fen;
    game.new_game(white);
    game.position = *pos;
    game.keys = {pos->hash()};
  }
  // Puts the cursor on a square ("e2") in the player's orientation.
  void cursor_to(std::string_view square) {
    const int file = square[0] - 'a', rank = square[1] - '1';
    game.cursor_x = game.human_white ? file : 7 - file;
    game.cursor_y = game.human_white ? 7 - rank : rank;
  }
  // Plays a move through the cursor: Space on its start, Space on its target.
  void click_move(std::string_view from, std::string_view to) {
    cursor_to(from);
    tick(A);
    cursor_to(to);
    tick(A);
  }
  // Plays a move given as text on the board as it stands.
  void play(std::string_view text) {
    const auto m = game.position.parse_uci(text);
    ASSERT_TRUE(m) << text;
    game.play_move(*m, sound);
  }

  // The game in a match that has just started, seat 1 (white) or 2 (black).
  void start(std::uint8_t seat) {
    game.match = OnlineSession::over_channels(commands.sender, std::move(match_events.receiver));
    game.state = Chess::WAITING;
    match_events.sender.send(MatchEvent{MatchEvent::Started{seat, std::nullopt}});
    state(R"({"status":"playing","opponent":"Zoé","chess":{"moves":[]}})");
    tick();
    ASSERT_EQ(game.state, Chess::PLAYING);
    ASSERT_EQ(game.human_white, seat == 1);
  }
  void state(std::string_view text) { match_events.sender.send(test_support::state_event(text)); }
  // A playing state with these moves (a JSON array text).
  void moves(std::string_view array) {
    state(R"({"status":"playing","chess":{"moves":)" + std::string(array) + "}}");
    tick();
  }
  std::vector<MatchCommand> sent() {
    std::vector<MatchCommand> out;
    while (std::optional<MatchCommand> c = commands.receiver.try_recv()) out.push_back(std::move(*c));
    return out;
  }
  std::vector<std::string> history() const {
    std::vector<std::string> out;
    for (const ChessMove& m : game.history) out.push_back(chess::move_to_uci(m));
    return out;
  }
};

struct ChessGame : game_test::GameFixture<Chess, 21, Harness> {};

TEST_F(ChessGame, LobbyStartsARunWithWhiteAndEscLeaves) {
  EXPECT_EQ(game.state, Chess::LOBBY);
  game.score = 500;
  game.level = 4;
  tick(A);
  EXPECT_EQ(game.state, Chess::PLAYING);
  EXPECT_EQ(game.level, 1u);
  EXPECT_EQ(game.score, 0u);
  EXPECT_TRUE(game.human_white);
  EXPECT_EQ(game.cursor_x, 4);
  EXPECT_EQ(game.cursor_y, 6);
  EXPECT_TRUE(events.empty());

  Chess fresh;
  fresh.update(game_test::pressing(B), sound, theme, events);
  EXPECT_EQ(events, std::vector<GameEvent>{GameEvent::leave()});
}

TEST_F(ChessGame, ComputerAnswersTwentyTicksAfterThePlayersMove) {
  tick(A);
  click_move("e2", "e4");
  ASSERT_EQ(game.history.size(), 1u);
  EXPECT_EQ(chess::move_to_uci(game.history[0]), "e2e4");
  EXPECT_FALSE(game.local_to_move());
  ticks(19);
  EXPECT_EQ(game.history.size(), 1u);
  tick();
  EXPECT_EQ(game.history.size(), 2u);
  EXPECT_TRUE(game.local_to_move());
  // The player's turn does not run the computer's clock.
  ticks(40);
  EXPECT_EQ(game.history.size(), 2u);
}

TEST_F(ChessGame, SelectionAndEnterClearingIt) {
  tick(A);
  cursor_to("g1");
  tick(A);
  EXPECT_EQ(game.selected, std::optional<std::uint8_t>(6));
  tick(C);
  EXPECT_FALSE(game.selected);
  // A square that holds no movable piece of the player's drops the selection with a blip.
  tick(A);
  cursor_to("e4");
  hush();
  tick(A);
  EXPECT_FALSE(game.selected);
  EXPECT_TRUE(played(Sfx::blip));
  EXPECT_TRUE(game.history.empty());
}

TEST_F(ChessGame, PausingDuringTheComputersWaitStopsItsClock) {
  for (std::uint32_t key : {P, B}) {
    Harness h;
    h.tick(A);
    h.click_move("e2", "e4");
    h.ticks(5);
    h.tick(key);
    EXPECT_EQ(h.game.state, Chess::PAUSED) << key;
    h.ticks(100);
    EXPECT_EQ(h.game.history.size(), 1u);
    h.tick(A);
    EXPECT_EQ(h.game.state, Chess::PLAYING);
    h.ticks(14);
    EXPECT_EQ(h.game.history.size(), 1u) << key;
    h.tick();
    EXPECT_EQ(h.game.history.size(), 2u) << key;
  }
  // Esc while paused leaves to the menu; the game stays paused.
  tick(A);
  tick(P);
  tick(B);
  EXPECT_EQ(events, std::vector<GameEvent>{GameEvent::leave()});
  EXPECT_EQ(game.state, Chess::PAUSED);
}

TEST_F(ChessGame, AWonGameRaisesTheLevelAndPausesOnPAndEsc) {
  play_from("6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1");
  game.level = 4;
  game.score = 100;
  click_move("a1", "a8");
  ASSERT_EQ(game.state, Chess::WON);
  EXPECT_EQ(game.result, 0);
  EXPECT_EQ(game.bonus, (1000u + 20u * 79u) * 4u);
  EXPECT_EQ(game.score, 100u + game.bonus);
  EXPECT_TRUE(events.empty());

  for (std::uint32_t key : {P, B}) {
    tick(key);
    EXPECT_EQ(game.state, Chess::PAUSED) << key;
    tick(A);
    EXPECT_EQ(game.state, Chess::WON) << key;
  }
  ticks(199);
  EXPECT_EQ(game.state, Chess::WON);
  tick();
  EXPECT_EQ(game.state, Chess::PLAYING);
  EXPECT_EQ(game.level, 5u);
  EXPECT_EQ(game.score, 10'420u);
  EXPECT_TRUE(game.history.empty());
  EXPECT_EQ(game.position, chess::Position::start());
}

TEST_F(ChessGame, ADrawEndsTheRunWithOneGameOver) {
  play_from("k7/8/1K6/8/8/8/8/2Q5 w - - 0 1");
  game.level = 2;
  click_move("c1", "c7");
  EXPECT_EQ(game.result, std::uint8_t(chess::ChessResult::stalemate));
  EXPECT_EQ(game.state, Chess::GAME_OVER);
  EXPECT_EQ(game.score, 400u);
  EXPECT_EQ(events, std::vector<GameEvent>{GameEvent::game_over(400, 2)});
  ticks(30);
  EXPECT_EQ(events.size(), 1u);
  tick(A);
  EXPECT_EQ(game.state, Chess::PLAYING);
  EXPECT_EQ(game.level, 1u);
  EXPECT_EQ(game.score, 0u);
  EXPECT_EQ(events.size(), 1u);
  // Esc at game over goes back to the lobby.
  game.state = Chess::GAME_OVER;
  tick(B);
  EXPECT_EQ(game.state, Chess::LOBBY);
}

TEST_F(ChessGame, BeingMatedEndsTheRunWithNothingAdded) {
  play_from("r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1");
  game.score = 70;
  game.level = 3;
  game.computer_delay = 1;
  tick();
  EXPECT_EQ(game.result, 0);
  EXPECT_EQ(game.state, Chess::GAME_OVER);
  EXPECT_EQ(events, std::vector<GameEvent>{GameEvent::game_over(70, 3)});
}

TEST_F(ChessGame, PromotionThroughTheChooser) {
  play_from("8/P6k/7p/8/8/8/8/K7 w - - 0 1");
  click_move("a7", "a8");
  ASSERT_EQ(game.state, Chess::PROMOTION);
  EXPECT_EQ(game.promotion_choice, 0);
  // Esc returns to play without moving; the pawn stays selected.
  tick(B);
  EXPECT_EQ(game.state, Chess::PLAYING);
  EXPECT_TRUE(game.history.empty());
  EXPECT_EQ(game.selected, std::optional<std::uint8_t>(48));
  tick(A);
  ASSERT_EQ(game.state, Chess::PROMOTION);
  tick(L);
  EXPECT_EQ(game.promotion_choice, 3);
  tick(R);
  tick(R);
  tick(R);
  EXPECT_EQ(game.promotion_choice, 2);
  tick(C);
  EXPECT_EQ(game.state, Chess::PLAYING);
  ASSERT_EQ(game.history.size(), 1u);
  EXPECT_EQ(chess::move_to_uci(game.history[0]), "a7a8b");
  EXPECT_EQ(game.position.squares[56], chess::piece::BISHOP);
}

TEST_F(ChessGame, CaptureScores) {
  struct Case {
    const char* fen;
    const char* move;
    std::uint32_t level;
    std::uint32_t added;
  };
  const Case cases[] = {
      {"4k3/8/8/3q4/4P3/8/8/4K3 w - - 0 1", "e4d5", 3, 270},      // a queen at level 3
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 2, 20},       // en passant counts as a pawn
      {"4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 1, 32},       // a knight
      {"4k3/8/8/3b4/4P3/8/8/4K3 w - - 0 1", "e4d5", 1, 33},       // a bishop
      {"4k3/8/8/3r4/4P3/8/8/4K3 w - - 0 1", "e4d5", 2, 100},      // a rook
      {"4k3/8/8/3p4/4P3/8/8/4K3 b - - 0 1", "d5e4", 3, 0},        // the computer's capture
      {"4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", "e4e5", 3, 0},          // no capture
  };
  for (const Case& c : cases) {
    play_from(c.fen);
    game.level = c.level;
    game.score = 1000;
    const auto m = game.position.parse_uci(c.move);
    ASSERT_TRUE(m) << c.move;
    game.play_move(*m, sound);
    EXPECT_EQ(game.score, 1000 + c.added) << c.fen;
  }
}

TEST_F(ChessGame, EndOfGameScores) {
  struct Case {
    std::uint8_t result;
    bool player_to_move;  // the side to move is the player's (mated, for a checkmate)
    std::size_t plies;
    std::uint32_t level;
    std::uint32_t added;
    std::uint8_t state;
  };
  const Case cases[] = {
      {0, false, 39, 2, 4400, Chess::WON},        // 20 moves: 60 under the par
      {0, false, 159, 3, 3000, Chess::WON},       // 80 moves: the base alone
      {0, false, 400, 1, 1000, Chess::WON},
      {0, false, 1, 1, 2580, Chess::WON},
      {0, true, 40, 2, 0, Chess::GAME_OVER},      // the player is mated
      {1, true, 30, 3, 600, Chess::GAME_OVER},    // stalemate
      {2, false, 150, 2, 400, Chess::GAME_OVER},  // fifty moves
      {3, true, 12, 1, 200, Chess::GAME_OVER},    // threefold repetition
      {4, false, 70, 5, 1000, Chess::GAME_OVER},  // insufficient material
  };
  for (const Case& c : cases) {
    game.new_game(true);
    game.position.white_to_move = c.player_to_move;
    game.history.assign(c.plies, ChessMove{12, 28, 0});
    game.level = c.level;
    game.score = 50;
    game.result = c.result;
    events.clear();
    game.after_move(sound, events);
    EXPECT_EQ(game.score, 50 + c.added) << int(c.result) << " " << c.plies;
    EXPECT_EQ(game.state, c.state);
    EXPECT_EQ(events.size(), c.state == Chess::GAME_OVER ? 1u : 0u);
    if (c.state == Chess::WON) {
      EXPECT_EQ(game.bonus, c.added);
    }
  }
}

TEST_F(ChessGame, CheckShowsTheNoticeForNinetyTicks) {
  play_from("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  hush();
  click_move("a1", "a8");
  EXPECT_EQ(game.notice, std::optional<std::string_view>("ÉCHEC !"));
  EXPECT_TRUE(played(Sfx::powerup));
  ticks(89);
  EXPECT_TRUE(game.notice);
  tick();
  EXPECT_FALSE(game.notice);
}

TEST_F(ChessGame, MinigamePauseOnlyWhilePlayingOffline) {
  game.pause(sound);
  EXPECT_EQ(game.state, Chess::LOBBY);
  tick(A);
  game.pause(sound);
  EXPECT_EQ(game.state, Chess::PAUSED);
  EXPECT_EQ(game.saved_state, Chess::PLAYING);
  game.set_best(300);
  game.set_best(200);
  EXPECT_EQ(game.best, 300u);
}

// ---- online ----

TEST_F(ChessGame, SeatGivesTheColoursAndMovesCarryTheirPly) {
  start(1);
  EXPECT_EQ(game.cursor_x, 4);
  click_move("e2", "e4");
  EXPECT_EQ(sent(), one(ChessPlay{0, "e2e4"}));
  EXPECT_TRUE(game.match.pending);
  EXPECT_EQ(game.score, 0u);
  // The opponent's answer arrives as the one new move.
  moves(R"(["e2e4","e7e5"])");
  click_move("g1", "f3");
  EXPECT_EQ(sent(), one(ChessPlay{2, "g1f3"}));
  EXPECT_TRUE(events.empty());

  Harness black;
  black.start(2);
  EXPECT_EQ(black.game.cursor_x, 3);
  EXPECT_FALSE(black.game.local_to_move());
  black.click_move("e7", "e5");
  EXPECT_TRUE(black.sent().empty());
  black.moves(R"(["d2d4"])");
  black.click_move("d7", "d5");
  EXPECT_EQ(black.sent(), one(ChessPlay{1, "d7d5"}));
}

TEST_F(ChessGame, MergesFromTheServersMoveList) {
  struct Case {
    const char* name;
    const char* moves;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"equal", R"(["e2e4","e7e5"])", {"e2e4", "e7e5"}},
      {"one more", R"(["e2e4","e7e5","g1f3"])", {"e2e4", "e7e5", "g1f3"}},
      {"rebuild", R"(["d2d4","d7d5"])", {"d2d4", "d7d5"}},
      {"one shorter", R"(["e2e4"])", {"e2e4"}},
      {"empty", R"([])", {}},
      {"rebuild stops at an illegal move", R"(["d2d4","d7d5","d4d5","c7c5"])", {"d2d4", "d7d5"}},
      {"rebuild stops at a malformed text", R"(["e2e4","e7e5x","g1f3"])", {"e2e4"}},
      {"illegal one more", R"(["e2e4","e7e5","e7e5"])", {"e2e4", "e7e5"}},
      {"malformed one more", R"(["e2e4","e7e5","z9z9"])", {"e2e4", "e7e5"}},
      {"out-of-range one more", R"(["e2e4","e7e5","e1e0"])", {"e2e4", "e7e5"}},
      {"empty text", R"(["e2e4","e7e5",""])", {"e2e4", "e7e5"}},
      {"long text", R"(["e2e4","e7e5","g1f3g1f3g1f3g1f3g1f3g1f3g1f3g1f3"])", {"e2e4", "e7e5"}},
      {"non-strings are skipped", R"(["e2e4",7,null,{"m":1},"e7e5",["g1f3"]])", {"e2e4", "e7e5"}},
  };
  for (const Case& c : cases) {
    Harness t;
    t.start(1);
    t.moves(R"(["e2e4","e7e5"])");
    ASSERT_EQ(t.history(), (std::vector<std::string>{"e2e4", "e7e5"}));
    const chess::Position before = t.game.position;
    t.moves(c.moves);
    EXPECT_EQ(t.history(), c.expected) << c.name;
    if (c.expected == std::vector<std::string>{"e2e4", "e7e5"}) {
      EXPECT_EQ(t.game.position, before) << c.name;
    }
    EXPECT_EQ(t.game.keys.size(), t.game.history.size() + 1) << c.name;
    EXPECT_EQ(t.game.state, Chess::PLAYING) << c.name;
  }
  // A "chess" member of the wrong shape counts as an empty list.
  for (const char* text : {R"({"status":"playing","chess":{"moves":"e2e4"}})", R"({"status":"playing","chess":3})",
                           R"({"status":"playing"})"}) {
    Harness t;
    t.start(1);
    t.moves(R"(["e2e4"])");
    t.state(text);
    t.tick();
    EXPECT_TRUE(t.game.history.empty()) << text;
    EXPECT_EQ(t.game.position, chess::Position::start()) << text;
  }
}

// One new server move that is not legal is ignored: no rebuild, so the selection stays and the
// end message of a finished game is not sent again.
TEST_F(ChessGame, AnIllegalNewServerMoveChangesNothing) {
  start(1);
  moves(R"(["e2e4","e7e5"])");
  cursor_to("g1");
  tick(A);
  ASSERT_EQ(game.selected, std::optional<std::uint8_t>(6));
  moves(R"(["e2e4","e7e5","e7e5"])");
  EXPECT_EQ(game.selected, std::optional<std::uint8_t>(6));
  EXPECT_EQ(history(), (std::vector<std::string>{"e2e4", "e7e5"}));

  Harness mated;
  mated.start(1);
  mated.moves(R"(["f2f3","e7e5","g2g4","d8h4"])");
  ASSERT_EQ(mated.sent(), one(CHECKMATE));
  mated.moves(R"(["f2f3","e7e5","g2g4","d8h4","a2a3"])");
  EXPECT_TRUE(mated.game.end_sent);
  mated.ticks(3);
  EXPECT_TRUE(mated.sent().empty());
}

TEST_F(ChessGame, AShorterListRebuildsAndALaterOnePlaysTheMoveAgain) {
  start(1);
  click_move("e2", "e4");
  EXPECT_EQ(sent().size(), 1u);
  moves("[]");  // a poll answered before the move was recorded
  EXPECT_TRUE(game.history.empty());
  EXPECT_FALSE(game.last_move);
  hush();
  moves(R"(["e2e4"])");
  EXPECT_EQ(history(), std::vector<std::string>{"e2e4"});
  EXPECT_TRUE(played(Sfx::tick));
  EXPECT_TRUE(sent().empty());
}

TEST_F(ChessGame, TheEndMessageGoesOutOnceAndAgainAfterARebuild) {
  // Black mates; the mating move is the local player's.
  start(2);
  moves(R"(["f2f3","e7e5","g2g4"])");
  click_move("d8", "h4");
  EXPECT_EQ(sent(), one(ChessPlay{3, "d8h4"}));
  EXPECT_EQ(game.result, 0);
  tick();
  EXPECT_TRUE(sent().empty());  // the move is still pending
  moves(R"(["f2f3","e7e5","g2g4","d8h4"])");
  EXPECT_EQ(sent(), one(CHECKMATE));
  ticks(5);
  EXPECT_TRUE(sent().empty());
  moves(R"(["g2g4","e7e5","f2f3","d8h4"])");  // another order: a rebuild
  EXPECT_EQ(sent(), one(CHECKMATE));
  // The match ends with the local player's win.
  hush();
  state(R"({"status":"over","winner":2,"reason":"checkmate","chess":{"moves":["g2g4","e7e5","f2f3","d8h4"]}})");
  tick();
  EXPECT_EQ(game.state, Chess::GAME_OVER);
  EXPECT_FALSE(game.lost_online());
  EXPECT_TRUE(played(Sfx::fanfare));
  EXPECT_TRUE(events.empty());
  tick(A);
  EXPECT_EQ(game.state, Chess::LOBBY);
  EXPECT_FALSE(game.match.is_online());
  EXPECT_EQ(sent(), std::vector<MatchCommand>{std::nullopt});
}

TEST_F(ChessGame, AnOpponentsMateSendsTheEndAndTheLossShows) {
  start(1);
  moves(R"(["f2f3","e7e5","g2g4","d8h4"])");
  EXPECT_EQ(game.result, 0);
  EXPECT_EQ(sent(), one(CHECKMATE));
  EXPECT_EQ(game.state, Chess::PLAYING);
  state(R"({"status":"over","winner":2})");
  tick();
  EXPECT_EQ(game.state, Chess::GAME_OVER);
  EXPECT_TRUE(game.lost_online());
  EXPECT_EQ(game.score, 0u);
}

// A finished match is lost only when "winner" is a positive integer other than the seat, and won
// (with the fanfare) only when it is the seat.
TEST_F(ChessGame, OnlyAnotherSeatsWinnerIsALoss) {
  const std::pair<const char*, bool> cases[] = {
      {"2", true},     {"258", true},     {"1", false},    {"0", false},
      {"-2", false},   {"2.0", false},    {R"("2")", false}, {"null", false},
  };
  for (const auto& [winner, lost] : cases) {
    Harness t;
    t.start(1);
    t.state(std::string(R"({"status":"over","winner":)") + winner + "}");
    t.tick();
    EXPECT_EQ(t.game.state, Chess::GAME_OVER) << winner;
    EXPECT_EQ(t.game.lost_online(), lost) << winner;
    EXPECT_EQ(t.played(Sfx::fanfare), std::string(winner) == "1") << winner;
  }
  start(1);
  state(R"({"status":"over"})");
  tick();
  EXPECT_FALSE(game.lost_online());
}

// The end message names the local board's result: a checkmate, a stalemate, or a draw by rule.
TEST_F(ChessGame, TheEndMessageNamesTheResult) {
  const std::pair<const char*, MatchMove> cases[] = {
      {R"(["f2f3","e7e5","g2g4","d8h4"])", CHECKMATE},
      {R"(["e2e3","a7a5","d1h5","a8a6","h5a5","h7h5","h2h4","a6h6","a5c7","f7f6","c7d7","e8f7","d7b7","d8d3","b7b8","d3h7","b8c8","f7g6","c8e6"])",
       ChessEnd{ChessEnd::Kind::stalemate}},
      {R"(["g1f3","g8f6","f3g1","f6g8","g1f3","g8f6","f3g1","f6g8"])", ChessEnd{ChessEnd::Kind::draw}},
  };
  for (const auto& [list, end] : cases) {
    Harness t;
    t.start(1);
    t.moves(list);
    EXPECT_NE(t.game.result, chess::NO_RESULT) << list;
    EXPECT_EQ(t.sent(), one(end)) << list;
  }
}

TEST_F(ChessGame, AChooserLeftOpenOverARebuildPlaysNothingIllegal) {
  start(1);
  moves(R"(["a2a4","b7b5","a4b5","a7a6","b5a6","c8b7","a6a7","b7c6"])");
  click_move("a7", "b8");
  ASSERT_EQ(game.state, Chess::PROMOTION);
  // The server's list loses the pawn's last step: the board is rebuilt under the open chooser.
  moves(R"(["a2a4","b7b5","a4b5","a7a6","b5a6","c8b7"])");
  EXPECT_EQ(game.state, Chess::PROMOTION);
  tick(A);
  EXPECT_EQ(game.state, Chess::PLAYING);
  EXPECT_EQ(game.history.size(), 6u);
  EXPECT_TRUE(sent().empty());
}

TEST_F(ChessGame, PauseAndLeave) {
  start(1);
  tick(P);
  EXPECT_EQ(game.state, Chess::PAUSED);
  tick(P);
  EXPECT_EQ(game.state, Chess::PLAYING);
  tick(B);
  EXPECT_EQ(game.state, Chess::PAUSED);
  tick(B);
  EXPECT_EQ(game.state, Chess::LOBBY);
  EXPECT_FALSE(game.match.is_online());
  EXPECT_EQ(sent(), std::vector<MatchCommand>{std::nullopt});
  EXPECT_TRUE(events.empty());
  // Minigame::pause does nothing online.
  Harness t;
  t.start(1);
  t.game.pause(t.sound);
  EXPECT_EQ(t.game.state, Chess::PLAYING);
}

TEST_F(ChessGame, AFailedStartReturnsToTheLobbyOnSpace) {
  game.match = OnlineSession::over_channels(commands.sender, std::move(match_events.receiver));
  game.state = Chess::WAITING;
  tick(A);
  EXPECT_EQ(game.state, Chess::WAITING);  // still connecting
  match_events.sender.send(MatchEvent{MatchEvent::Error{"NON", true}});
  tick();
  EXPECT_EQ(game.state, Chess::WAITING);
  tick(A);
  EXPECT_EQ(game.state, Chess::LOBBY);
  EXPECT_FALSE(game.match.is_online());
}

// ---- drawing ----

// The colour of the pixel at the centre-left edge of a board cell (clear of any piece).
Colour cell_colour(const Canvas& c, int column, int row) { return c.get_pixel(16 + 24 * column + 1, 30 + 24 * row + 1); }

TEST_F(ChessGame, BoardOrientationAndMarks) {
  tick(A);
  Canvas canvas = game_test::viewport();
  game.render(canvas, theme, false);
  EXPECT_EQ(cell_colour(canvas, 0, 0), 0xB8C2CEu);  // a8, light, top-left
  EXPECT_EQ(cell_colour(canvas, 7, 7), 0xB8C2CEu);  // h1, light
  EXPECT_EQ(cell_colour(canvas, 1, 0), 0x5A6B82u);

  // A selected knight: a dot on each empty target.
  cursor_to("g1");
  tick(A);
  canvas.clear();
  game.render(canvas, theme, false);
  const Colour dot = arcade::scale_colour(arcade::DRAWN_DEFAULT_TITLE, 200);
  EXPECT_EQ(canvas.get_pixel(16 + 24 * 5 + 11, 30 + 24 * 5 + 11), dot);  // f3
  EXPECT_EQ(canvas.get_pixel(16 + 24 * 7 + 11, 30 + 24 * 5 + 11), dot);  // h3
  EXPECT_EQ(canvas.get_pixel(16 + 24 * 6 + 1, 30 + 24 * 7 + 1), arcade::DRAWN_DEFAULT_TITLE);  // g1 framed

  // The last move's squares take the gold mix; black's board is turned round.
  game.new_game(false);
  game.play_move(*game.position.parse_uci("e2e4"), sound);
  canvas.clear();
  game.render(canvas, theme, false);
  EXPECT_EQ(cell_colour(canvas, 0, 0), 0xB8C2CEu);  // h1 top-left
  EXPECT_EQ(cell_colour(canvas, 7, 7), 0xB8C2CEu);  // a8 bottom-right
  // e2 is column 3, row 1 for black: a light square mixed 80/255 with gold.
  EXPECT_EQ(cell_colour(canvas, 3, 1), arcade::mix_channels(0xFFD140, 80, 0xB8C2CE, 175));
}

// Online with black, the chooser offers black pieces: the four boxes hold the black fill and none
// of the white.
TEST_F(ChessGame, ThePromotionChooserShowsThePlayersOwnColour) {
  start(2);
  const auto pos = chess_test::read_fen("4k3/8/8/8/8/8/1p6/4K3 b - - 0 1");
  ASSERT_TRUE(pos);
  game.position = *pos;
  game.keys = {pos->hash()};
  click_move("b2", "b1");
  ASSERT_EQ(game.state, Chess::PROMOTION);
  Canvas canvas(224, 256);
  game.render(canvas, theme, false);
  constexpr Colour BLACK_FILL = 0x2A2E36, WHITE_FILL = 0xF4F1E8;
  for (int i = 0; i < 4; ++i) {
    EXPECT_GT(game_test::count(canvas, 64 + 24 * i, 110, 24, 24, BLACK_FILL), 0) << i;
    EXPECT_EQ(game_test::count(canvas, 64 + 24 * i, 110, 24, 24, WHITE_FILL), 0) << i;
  }
}

// Writes the canvas's viewport as a PNG when ZUVO_CHESS_FRAMES names a folder.
void write_frame(const Canvas& canvas, const std::string& name) {
  const char* dir = std::getenv("ZUVO_CHESS_FRAMES");
  if (!dir) return;
  std::vector<Colour> px(224 * 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 224; ++x) px[std::size_t(y * 224 + x)] = canvas.get_pixel(x, y);
  const auto png = encode_png(px, 224, 256);
  if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(&png)) {
    std::ofstream out(std::filesystem::path(dir) / (name + ".png"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
  }
}

TEST_F(ChessGame, ScriptedGameDrawsUnderEverySeason) {
  for (Season season : {Season::none, Season::halloween}) {
    Harness h;
    h.theme = Theme::for_season(season);

    const std::string key(season_key(season));
    Canvas canvas = game_test::viewport();
    auto shot = [&](const std::string& name, bool muted = false) {
      canvas.clear();
      h.game.render(canvas, h.theme, muted);
      write_frame(canvas, key + "-" + name);
    };
    shot("lobby");
    h.tick(A);
    h.click_move("e2", "e4");
    shot("thinking");
    h.ticks(20);
    h.cursor_to("g1");
    h.tick(A);
    shot("selected");
    h.tick(C);
    h.play("d1h5");
    h.game.play_move(*chess::chess_ai_move(h.game.position, 1), h.sound);
    shot("midgame");
    h.play_from("6k1/P4ppp/8/8/8/8/8/R3K3 w - - 0 1");
    h.click_move("a7", "a8");
    shot("promotion");
    h.tick(B);
    h.play_from("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    h.click_move("a1", "a8");
    shot("check");
    h.play_from("6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1");
    h.click_move("a1", "a8");
    shot("won");
    h.tick(P);
    shot("paused", true);
    h.play_from("k7/8/1K6/8/8/8/8/2Q5 w - - 0 1");
    h.click_move("c1", "c7");
    shot("game-over");
    EXPECT_EQ(h.game.state, Chess::GAME_OVER);

    // Online: playing black, then the result panel.
    Harness online;
    online.theme = h.theme;
    online.start(2);
    online.moves(R"(["e2e4","e7e5","g1f3"])");
    online.cursor_to("b8");
    online.tick(A);
    canvas.clear();
    online.game.render(canvas, h.theme, true);
    write_frame(canvas, key + "-online");
    online.state(R"({"status":"over","winner":1,"reason":"resign","chess":{"moves":["e2e4","e7e5","g1f3"]}})");
    online.tick();
    canvas.clear();
    online.game.render(canvas, h.theme, false);
    write_frame(canvas, key + "-online-over");
    EXPECT_EQ(online.game.state, Chess::GAME_OVER);
  }
}

}  // namespace

TEST(ChessGameSelftest, ScriptedRunsReachGameOverInBothSeasons) {
  Sound sound = Sound::silent();
  for (Season s : {Season::none, Season::halloween}) {
    for (std::uint64_t seed : {3u, 21u, 77u}) {
      rng::seed(seed);
      const SelftestRun run = run_selftest_game(GameId::chess, s, sound);
      ASSERT_TRUE(run.game_over) << season_key(s) << " " << seed;
      EXPECT_LT(run.ticks, SELFTEST_TICK_LIMIT);
    }
  }
}
