// The lobby's keys as sequences, with the sounds they play, and the lobby and match screens by
// their texts' pixels.
#include "games/lobby.h"

#include <gtest/gtest.h>

#include "engine/i18n.h"
#include "engine/input.h"
#include "engine/sound.h"
#include "online/online.h"
#include "support/match_states.h"
#include "support/text_probe.h"

namespace {

// Passed to every draw call here as the highlight colour; the outline and cursor-box tints checked
// in CodeEntryBoxes are this colour's channels scaled down.
constexpr Colour HIGHLIGHT = 0x52F266;

// One tick of input: these buttons pressed (and held), and this typed text.
Input keys(std::initializer_list<Button> buttons, std::string text = "") {
  // Starts from a default Input, so any button not listed is neither pressed nor held.
  Input in;
  for (Button b : buttons) in.pressed |= bit(b);
  // Held is set equal to pressed, so each listed button reads as both newly pressed and held in
  // the same tick.
  in.held = in.pressed;
  in.text = std::move(text);
  return in;
}

// Runs one lobby tick; returns the choice and the sounds it started.
std::pair<LobbyChoice, std::vector<Sfx>> step(Lobby& lobby, const Input& input) {
  // A silent Sound keeps track of the effects the tick starts; playing() afterwards lists them,
  // which is what the cases compare.
  Sound sound = Sound::silent();
  LobbyChoice c = lobby.update(input, sound);
  return {std::move(c), sound.playing()};
}

// Reads the row at y on canvas c and returns what the probe finds there in the given colour, so
// that it can be compared with lone().
std::vector<std::pair<int, int>> band(const Canvas& c, std::int32_t y, Colour colour) {
  return probe::text_band(c, y, colour);
}
// Gives the result band() would read if the text were drawn alone on a 224 by 256 canvas, with the
// clip set to 0 and -1 and the given scale. Equal results mean the row holds exactly that text in
// that colour.
std::vector<std::pair<int, int>> lone(std::string_view text, std::int32_t x, std::int32_t y, Colour colour, Align align,
                                      std::int32_t scale = 1) {
  return probe::lone_text(text, x, y, colour, align, 224, 256, 0, -1, scale);
}

}  // namespace

TEST(Lobby, ItemsAndLabels) {
  // Without local multiplayer the menu has four items; with it, five, and the player count starts
  // at 4.
  EXPECT_EQ(Lobby::with_local_multi(false).items().size(), 4u);
  const Lobby dada = Lobby::with_local_multi(true);
  EXPECT_EQ(dada.items(), (std::vector<LobbyItem>{LobbyItem::vs_computer, LobbyItem::local_multi, LobbyItem::quick,
                                                  LobbyItem::create, LobbyItem::join}));
  EXPECT_EQ(dada.players, 4);
  // With local multiplayer enabled, the label shows the count it is given. With it disabled, as on
  // the next line, it shows 2 even when passed 3.
  EXPECT_EQ(lobby_item_label(true, 3, LobbyItem::local_multi), tr_fmt("À PLUSIEURS : ◀ {} JOUEURS ▶", 3));
  EXPECT_EQ(lobby_item_label(false, 3, LobbyItem::local_multi), tr_fmt("À PLUSIEURS : ◀ {} JOUEURS ▶", 2));
  EXPECT_EQ(lobby_item_label(false, 2, LobbyItem::join), tr("EN LIGNE : REJOINDRE"));
}

TEST(Lobby, MenuKeys) {
  struct Case {
    bool dada;
    std::vector<Input> ticks;
    std::size_t cursor;
    std::uint8_t players;
    const char* choice;  // of the last tick
    std::vector<Sfx> sounds;  // the effects the last tick started
  };
  // Each case runs its ticks on a fresh lobby and checks only the state after the last tick. For
  // example, up from item 0 of four wraps to 3, and down then wraps back to 0. Right at 4 players
  // and left at 2 start no sound because the count does not change. Left, left, left from 4 gives
  // 3, 2, 2, and the last tick is silent. Pause opens the join code entry with a confirm sound but
  // returns no choice.
  const Case cases[] = {
      {false, {keys({Button::up})}, 3, 2, "none", {Sfx::tick}},                         // wraps to the last
      {false, {keys({Button::up}), keys({Button::down})}, 0, 2, "none", {Sfx::tick}},   // and back to the first
      {false, {keys({Button::up, Button::down})}, 0, 2, "none", {Sfx::tick}},
      {false, {keys({Button::action})}, 0, 2, "computer", {}},
      {false, {keys({Button::pause})}, 0, 2, "computer", {}},
      {false, {keys({Button::down}), keys({Button::confirm})}, 1, 2, "quick", {}},
      {false, {keys({Button::down}), keys({Button::down}), keys({Button::action})}, 2, 2, "create", {}},
      {false, {keys({Button::up}), keys({Button::pause})}, 3, 2, "none", {Sfx::confirm}},  // join: code entry
      {true, {keys({Button::down}), keys({Button::right})}, 1, 4, "none", {}},              // 4 is the most
      {true, {keys({Button::down}), keys({Button::left})}, 1, 3, "none", {Sfx::tick}},
      {true, {keys({Button::down}), keys({Button::left}), keys({Button::left}), keys({Button::left})}, 1, 2, "none", {}},
      // Left and right together both act on the count at the start of the step: 3 - 1, then 3 + 1.
      {true, {keys({Button::down}), keys({Button::left}), keys({Button::left, Button::right})}, 1, 4, "none", {Sfx::tick}},
      {true, {keys({Button::down}), keys({Button::left}), keys({Button::action})}, 1, 3, "local 3", {}},
      {true, {keys({Button::left})}, 0, 4, "none", {}},  // left on another item does nothing
  };
  // A new lobby per case keeps the cursor and player count from carrying over between cases.
  for (const Case& c : cases) {
    Lobby lobby = Lobby::with_local_multi(c.dada);
    std::pair<LobbyChoice, std::vector<Sfx>> last;
    for (const Input& in : c.ticks) last = step(lobby, in);
    std::string choice = "none";
    if (last.first.is<LobbyChoice::VsComputer>()) choice = "computer";
    // A local choice carries the player count, so "local 3" records both the kind and the count.
    if (const auto* l = std::get_if<LobbyChoice::LocalMulti>(&last.first.value)) choice = "local " + std::to_string(l->players);
    if (const auto* o = std::get_if<LobbyChoice::Online>(&last.first.value)) {
      choice = o->kind == MatchKind::quick ? "quick" : o->kind == MatchKind::create ? "create" : "join";
      // Online choices picked from the menu always carry an empty code; only confirming the code
      // entry fills it.
      EXPECT_EQ(o->code, "");
    }
    // The tick count and expected choice label each failure, because cases have no names.
    const std::string what = std::to_string(c.ticks.size()) + " ticks, " + c.choice;
    EXPECT_EQ(lobby.menu_cursor, c.cursor) << what;
    EXPECT_EQ(lobby.players, c.players) << what;
    EXPECT_EQ(choice, c.choice) << what;
    EXPECT_EQ(last.second, c.sounds) << what;
  }
}

// Typing fills the box under the cursor and moves on one, up to the last box. In "12345", digits 1
// to 3 fill boxes 0 to 2, then 4 and 5 both land in box 3, so the code is "1235" with the cursor
// at 3. Erase after "12" moves the cursor from 2 back to 1. Up and down change the digit by one
// and wrap, so 0 down gives 9 and 9 up gives 0.
TEST(Lobby, CodeEntryKeys) {
  struct Case {
    std::vector<Input> ticks;
    std::string code;
    std::size_t cursor;
    std::vector<Sfx> sounds;  // of the last tick
  };
  const Case cases[] = {
      {{keys({}, "12345")}, "1235", 3, {Sfx::tick}},
      {{keys({}, "1a２3")}, "1300", 2, {Sfx::tick}},  // letters and full-width digits are ignored
      {{keys({}, "x")}, "0000", 0, {}},               // nothing changed: no sound
      {{keys({Button::erase})}, "0000", 0, {}},
      {{keys({}, "12"), keys({Button::erase})}, "1200", 1, {Sfx::tick}},
      {{keys({Button::left})}, "0000", 0, {}},
      {{keys({Button::right}), keys({Button::right}), keys({Button::right}), keys({Button::right})}, "0000", 3, {}},
      {{keys({Button::up})}, "1000", 0, {Sfx::tick}},
      {{keys({Button::down})}, "9000", 0, {Sfx::tick}},
      {{keys({}, "9"), keys({Button::left}), keys({Button::up})}, "0000", 0, {Sfx::tick}},  // 9 + 1 wraps to 0
      {{keys({Button::pause})}, "0000", 0, {}},  // P does not confirm a code
  };
  for (const Case& c : cases) {
    Lobby lobby;
    // Cursor 3 followed by a confirm opens the code entry, as the assertion checks.
    lobby.menu_cursor = 3;
    step(lobby, keys({Button::confirm}));
    ASSERT_TRUE(lobby.in_code_entry());
    std::pair<LobbyChoice, std::vector<Sfx>> last;
    for (const Input& in : c.ticks) last = step(lobby, in);
    ASSERT_TRUE(lobby.in_code_entry()) << c.code;
    EXPECT_EQ(lobby.code(), c.code);
    // The code-entry cursor lives inside the lobby's mode variant, so it can only be read while in
    // code entry.
    EXPECT_EQ(std::get<Lobby::CodeEntry>(lobby.mode).cursor, c.cursor) << c.code;
    EXPECT_EQ(last.second, c.sounds) << c.code;
    EXPECT_TRUE(last.first.is<LobbyChoice::None>());
  }
}

TEST(Lobby, CodeEntryConfirmsOrCancels) {
  // Action and confirm both submit the code; pause does not, as the CodeEntryKeys cases show.
  for (const Button confirm : {Button::action, Button::confirm}) {
    Lobby lobby;
    lobby.menu_cursor = 3;
    step(lobby, keys({Button::confirm}));
    auto [choice, sounds] = step(lobby, keys({confirm}));
    const auto* online = std::get_if<LobbyChoice::Online>(&choice.value);
    ASSERT_TRUE(online);
    EXPECT_EQ(online->code, "0000");  // sent unchanged, even untouched
    EXPECT_EQ(online->kind, MatchKind::join);
    EXPECT_FALSE(lobby.in_code_entry());
    EXPECT_EQ(sounds, std::vector<Sfx>{Sfx::confirm});
  }
  Lobby lobby;
  lobby.menu_cursor = 3;
  step(lobby, keys({Button::confirm}));
  step(lobby, keys({}, "42"));
  // With back, confirm and a typed digit in one tick, back wins: there is no choice, code entry
  // closes, and only a tick sound plays.
  auto [choice, sounds] = step(lobby, keys({Button::back, Button::confirm}, "7"));
  EXPECT_TRUE(choice.is<LobbyChoice::None>());
  EXPECT_FALSE(lobby.in_code_entry());
  EXPECT_EQ(sounds, std::vector<Sfx>{Sfx::tick});
  // A new code entry starts from 0000 at the first box.
  step(lobby, keys({Button::confirm}));
  EXPECT_EQ(lobby.code(), "0000");
}

TEST(LobbyDraw, MenuPointerAndNicknameWarning) {
  constexpr Colour GREY = 0x8A9099, RED = 0xFF4554;
  // Identity is global state; clearing it makes the lobby show its nickname warning on online
  // items.
  IDENTITY.set(std::nullopt);
  Lobby lobby = Lobby::with_local_multi(true);
  lobby.menu_cursor = 1;
  // The pointer blinks: it appears at frame 0 and not at frame 15.
  for (const std::uint32_t frame : {0u, 15u}) {
    Canvas c(224, 256);
    lobby.draw(c, 148, HIGHLIGHT, frame);
    EXPECT_EQ(band(c, 148, GREY), lone(tr("CONTRE L'ORDINATEUR"), 30, 148, GREY, Align::left));
    const auto selected = lone(lobby_item_label(true, 4, LobbyItem::local_multi), 30, 162, HIGHLIGHT, Align::left);
    auto with_pointer = selected;
    const auto pointer = lone("▶", 18, 162, HIGHLIGHT, Align::left);
    with_pointer.insert(with_pointer.end(), pointer.begin(), pointer.end());
    // Ordered by row, then column, so the merged text and pointer spans line up with band()'s
    // output.
    std::sort(with_pointer.begin(), with_pointer.end(), [](auto a, auto b) { return std::pair(a.second, a.first) < std::pair(b.second, b.first); });
    EXPECT_EQ(band(c, 162, HIGHLIGHT), frame == 0 ? with_pointer : selected) << frame;
    // Row 222 is 148 + 14 × 5 + 4, where the red warning appears; item rows are 14 apart, from 148
    // to 162.
    EXPECT_TRUE(band(c, 148 + 14 * 5 + 4, RED).empty());  // not on an online item
  }
  lobby.menu_cursor = 2;
  Canvas c(224, 256);
  lobby.draw(c, 148, HIGHLIGHT, 0);
  // Cursor 2 selects the quick online item in this five-item list, so the nickname warning is
  // drawn centred at row 222.
  EXPECT_EQ(band(c, 222, RED), lone(tr("CHOISISSEZ D'ABORD UN PSEUDO"), 112, 222, RED, Align::centre));
  IDENTITY.set(Identity{*Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e"), "Zoé"});
  Canvas named(224, 256);
  lobby.draw(named, 148, HIGHLIGHT, 0);
  EXPECT_TRUE(band(named, 222, RED).empty());
  // Identity is reset so that later tests do not see the nickname set here.
  IDENTITY.set(std::nullopt);
}

TEST(LobbyDraw, CodeEntryBoxes) {
  Lobby lobby;
  lobby.menu_cursor = 3;
  step(lobby, keys({Button::confirm}));
  step(lobby, keys({}, "7"));
  Canvas c(224, 256);
  lobby.draw(c, 160, HIGHLIGHT, 0);
  // 0x52F266 at 150/255, with each channel truncated: 82 gives 48 (0x30), 242 gives 142 (0x8E),
  // 102 gives 60 (0x3C).
  EXPECT_EQ(c.get_pixel(16, 156), 0x308E3Cu);  // the outline: the highlight at 150/255
  EXPECT_EQ(c.get_pixel(20, 160), 0x0A0C10u);
  EXPECT_EQ(c.get_pixel(59, 177), 0x1C2026u);                                                      // box 0
  // The cursor moved to box 1 after "7" was typed. At 70/255, 82 gives 22, 242 gives 66 and 102
  // gives 28, which is 0x16421C.
  EXPECT_EQ(c.get_pixel(87, 177), 0x16421Cu);  // box 1, the cursor's: the highlight at 70/255
  // Boxes are 28 pixels apart and the checks clip to each box's span, so box 1's highlighted 0 and
  // box 0's white 7 are checked separately at scale 2.
  EXPECT_EQ(probe::text_band(c, 184, HIGHLIGHT, 86, 110, 2), probe::lone_text("0", 93, 184, HIGHLIGHT, Align::left, 224, 256, 86, 110, 2));
  EXPECT_EQ(probe::text_band(c, 184, 0xF0F2F7, 58, 82, 2), probe::lone_text("7", 65, 184, 0xF0F2F7, Align::left, 224, 256, 58, 82, 2));
  EXPECT_EQ(band(c, 164, 0xF0F2F7), lone(tr("CODE DE LA PARTIE"), 112, 164, 0xF0F2F7, Align::centre));
  EXPECT_EQ(band(c, 214, 0x8A9099), lone(tr("↑↓ OU CHIFFRES, ESPACE : OK"), 112, 214, 0x8A9099, Align::centre));
  EXPECT_EQ(band(c, 224, 0x4A4F57), lone(tr("ÉCHAP : ANNULER"), 112, 224, 0x4A4F57, Align::centre));
}

// ---- match screens ----

namespace {

// A handle over channels the test feeds.
struct FedSession {
  // Declared before session, so both channels exist when the constructor body hands their ends to
  // it.
  Channel<MatchCommand> commands = Channel<MatchCommand>::make();
  Channel<MatchEvent> events = Channel<MatchEvent>::make();
  OnlineSession session;
  // The session keeps the command sender and takes the event receiver; the test keeps the event
  // sender in order to push events.
  FedSession() { session = OnlineSession::over_channels(commands.sender, std::move(events.receiver)); }
  void feed(MatchEvent e) {
    events.sender.send(std::move(e));
    // Polling right after sending makes the session's state reflect the event before the next draw
    // or query.
    session.poll();
  }
};

}  // namespace

TEST(MatchScreens, HeaderLines) {
  constexpr Colour GREY = 0x8A9099, RED = 0xFF4554;
  FedSession f;
  Canvas c(224, 256);
  draw_online_header(c, f.session);
  EXPECT_TRUE(band(c, 13, GREY).empty());
  // Losing the connection adds a red right-aligned line at row 22, and still no opponent line.
  f.feed(MatchEvent{MatchEvent::Unreachable{}});
  Canvas lost(224, 256);
  draw_online_header(lost, f.session);
  EXPECT_TRUE(band(lost, 13, GREY).empty());
  EXPECT_EQ(band(lost, 22, RED), lone(tr("CONNEXION PERDUE…"), 216, 22, RED, Align::right));
  // A playing state with an opponent clears the lost line and shows the opponent at row 13.
  f.feed(test_support::state_event(R"({"status":"playing","opponent":"Ana"})"));
  Canvas both(224, 256);
  draw_online_header(both, f.session);
  EXPECT_EQ(probe::text_band(both, 13, GREY), lone(tr_fmt("CONTRE {}", "Ana"), 216, 13, GREY, Align::right));
  EXPECT_TRUE(probe::text_band(both, 22, RED).empty());
}

TEST(MatchScreens, WaitingScreens) {
  constexpr Colour WHITE = 0xF0F2F7, GREY = 0x8A9099, RED = 0xFF4554, DARK = 0x4A4F57;
  FedSession f;
  for (const std::uint32_t frame : {0u, 29u, 30u, 59u, 60u}) {
    Canvas c(224, 256);
    draw_waiting(c, f.session, HIGHLIGHT, frame);
    // Dots show on frames 30 to 59 of each 60: frame / 30 gives 0, 0, 1, 1, 2 for these frames,
    // and only the odd values add "…".
    const std::string dots = (frame / 30) % 2 == 1 ? "…" : "";
    EXPECT_EQ(band(c, 110, WHITE), lone(tr("CONNEXION") + dots, 112, 110, WHITE, Align::centre)) << frame;
    EXPECT_EQ(band(c, 210, DARK), lone(tr("ÉCHAP : ANNULER"), 112, 210, DARK, Align::centre));
    EXPECT_TRUE(band(c, 190, RED).empty());
  }
  // A start with no code means searching for an opponent; the following Unreachable adds the red
  // server line at row 190.
  f.feed(MatchEvent{MatchEvent::Started{1, std::nullopt}});
  f.feed(MatchEvent{MatchEvent::Unreachable{}});
  Canvas search(224, 256);
  draw_waiting(search, f.session, HIGHLIGHT, 30);
  EXPECT_EQ(band(search, 110, WHITE), lone(tr("RECHERCHE D'UN ADVERSAIRE") + "…", 112, 110, WHITE, Align::centre));
  EXPECT_EQ(band(search, 190, RED), lone(tr("SERVEUR INJOIGNABLE"), 112, 190, RED, Align::centre));

  f.feed(MatchEvent{MatchEvent::Started{1, "0420"}});
  // A start with a code and a waiting state switch to the code screen, where the code is drawn at
  // scale 4.
  f.feed(test_support::state_event(R"({"status":"waiting"})"));
  Canvas code(224, 256);
  draw_waiting(code, f.session, HIGHLIGHT, 0);
  EXPECT_EQ(band(code, 84, WHITE), lone(tr("CODE DE LA PARTIE"), 112, 84, WHITE, Align::centre));
  EXPECT_EQ(probe::text_band(code, 100, HIGHLIGHT, 0, -1, 4), lone("0420", 112, 100, HIGHLIGHT, Align::centre, 4));
  EXPECT_EQ(band(code, 140, GREY), lone(tr("DONNEZ-LE À VOTRE ADVERSAIRE"), 112, 140, GREY, Align::centre));
  EXPECT_EQ(band(code, 160, WHITE), lone(tr("EN ATTENTE D'UN ADVERSAIRE"), 112, 160, WHITE, Align::centre));
  EXPECT_TRUE(band(code, 190, RED).empty());  // the state cleared lost

  f.feed(MatchEvent{MatchEvent::Unreachable{}});
  // An error leaves only the error text and the back hint; the lost line and cancel hint both
  // disappear.
  f.feed(MatchEvent{MatchEvent::Error{"PARTIE INTROUVABLE", true}});
  Canvas failed(224, 256);
  draw_waiting(failed, f.session, HIGHLIGHT, 0);
  EXPECT_EQ(band(failed, 110, RED), lone("PARTIE INTROUVABLE", 112, 110, RED, Align::centre));
  EXPECT_EQ(band(failed, 130, GREY), lone(tr("ESPACE : RETOUR"), 112, 130, GREY, Align::centre));
  EXPECT_TRUE(band(failed, 190, RED).empty());  // no lost line and no cancel hint once failed
  EXPECT_TRUE(band(failed, 210, DARK).empty());
}

TEST(MatchScreens, ResultPanel) {
  constexpr Colour WHITE = 0xF0F2F7, RED = 0xFF4554, GREEN = 0x52F266, GREY = 0x8A9099;
  for (const bool lost : {false, true}) {
    Canvas c(224, 256);
    // A white background makes the panel's dimming visible: 255 × 30 / 255 gives 30, which is
    // 0x1E.
    c.fill_rect(0, 0, 224, 256, 0xFFFFFF);
    // A third line makes the panel span columns 16 to 207 and rows 98 to 151; the title is red
    // only when lost.
    draw_result_panel(c, "PAT", "SOUS-TITRE", std::optional<std::string_view>("TROIS"), lost);
    EXPECT_EQ(c.get_pixel(16, 98), 0x1E1E1Eu);   // 255 * 30 / 255
    EXPECT_EQ(c.get_pixel(207, 151), 0x1E1E1Eu);
    EXPECT_EQ(c.get_pixel(15, 98), 0xFFFFFFu);
    EXPECT_EQ(c.get_pixel(16, 152), 0xFFFFFFu);
    const Colour title = lost ? RED : WHITE;
    EXPECT_EQ(probe::text_band(c, 106, title, 16, 207, 2), probe::lone_text("PAT", 112, 106, title, Align::centre, 224, 256, 16, 207, 2));
    EXPECT_EQ(probe::text_band(c, 128, GREEN, 16, 207), probe::lone_text("SOUS-TITRE", 112, 128, GREEN, Align::centre, 224, 256, 16, 207));
    EXPECT_EQ(probe::text_band(c, 140, GREY, 16, 207), probe::lone_text("TROIS", 112, 140, GREY, Align::centre, 224, 256, 16, 207));
  }
  Canvas two(224, 256);
  two.fill_rect(0, 0, 224, 256, 0xFFFFFF);
  draw_result_panel(two, "A", "B", std::nullopt, false);
  // Without a third line the panel stops at row 141, ten rows shorter.
  EXPECT_EQ(two.get_pixel(16, 141), 0x1E1E1Eu);
  EXPECT_EQ(two.get_pixel(16, 142), 0xFFFFFFu);
}

TEST(MatchScreens, ResultTexts) {
  struct Case {
    const char* state;
    std::uint8_t seat;
    std::string title, subtitle;
  };
  // A winner of 0 or no winner is a draw, a winner equal to the seat is a win, and any other
  // integer is a loss. A winner that is not an integer, or a state that is not an object, gives a
  // draw with no subtitle. Winner 258 with seat 2 loses, because 258 is not reduced to a byte,
  // which would give 2.
  const Case cases[] = {
      {R"({"winner":0,"reason":"resign"})", 1, tr("PARTIE NULLE"), tr("ABANDON")},
      {R"({"winner":2,"reason":"left"})", 2, tr("VOUS AVEZ GAGNÉ !"), tr("L'ADVERSAIRE EST PARTI")},
      {R"({"winner":1,"reason":"gone"})", 2, tr("VOUS AVEZ PERDU"), tr("L'ADVERSAIRE EST PARTI")},
      {R"({"winner":1,"reason":"dada"})", 1, tr("VOUS AVEZ GAGNÉ !"), tr("VOS CHEVAUX SONT ARRIVÉS")},
      {R"({"winner":2,"reason":"dada"})", 1, tr("VOUS AVEZ PERDU"), tr("SES CHEVAUX SONT ARRIVÉS")},
      {R"({"winner":1,"reason":"fleet"})", 1, tr("VOUS AVEZ GAGNÉ !"), tr("FLOTTE ENNEMIE COULÉE")},
      {R"({"winner":2,"reason":"fleet"})", 1, tr("VOUS AVEZ PERDU"), tr("VOTRE FLOTTE EST COULÉE")},
      {R"({"winner":1,"reason":"resign"})", 1, tr("VOUS AVEZ GAGNÉ !"), tr("L'ADVERSAIRE ABANDONNE")},
      {R"({"winner":1,"reason":"checkmate"})", 2, tr("VOUS AVEZ PERDU"), tr("ÉCHEC ET MAT")},
      {R"({"reason":"stalemate"})", 1, tr("PARTIE NULLE"), tr("PAT")},
      {R"({"winner":-1,"reason":"draw"})", 1, tr("PARTIE NULLE"), ""},
      {R"({"winner":1.0,"reason":3})", 1, tr("PARTIE NULLE"), ""},
      {R"({"winner":"1"})", 1, tr("PARTIE NULLE"), ""},
      {R"([1,2])", 1, tr("PARTIE NULLE"), ""},
      {R"({"winner":258})", 2, tr("VOUS AVEZ PERDU"), ""},  // the seat is a byte, the winner is not cut
  };
  // Each case has its own session, so the seat from one Started event does not leak into another
  // case.
  for (const Case& c : cases) {
    FedSession f;
    f.feed(MatchEvent{MatchEvent::Started{c.seat, std::nullopt}});
    f.feed(test_support::state_event(c.state));
    const auto [title, subtitle] = online_result_text(f.session);
    EXPECT_EQ(title, c.title) << c.state;
    EXPECT_EQ(subtitle, c.subtitle) << c.state;
  }
}
