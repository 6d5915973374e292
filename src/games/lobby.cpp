// The lobby's input and drawing, and the match screens of the board games.
#include "games/lobby.h"

#include "engine/i18n.h"
#include "engine/input.h"
#include "engine/sound.h"
#include "games/arcade_frame.h"
#include "online/online.h"

namespace {

constexpr Colour WHITE = 0xF0F2F7;
constexpr Colour GREY = 0x8A9099;
constexpr Colour DARK_GREY = 0x4A4F57;
// Colours used by the lobby, the code entry box and the waiting screens; RED marks the nickname
// warning, failures and a lost connection.
constexpr Colour RED = 0xFF4554;
constexpr Colour CODE_BACKGROUND = 0x0A0C10;
constexpr Colour IDLE_BOX = 0x1C2026;
constexpr std::int32_t CENTRE_X = 112;
constexpr std::int32_t ROW_PITCH = 14;
constexpr std::uint32_t POINTER_BLINK = 15;  // ticks per half period
constexpr std::uint32_t DOTS_BLINK = 30;
// Bounds of the several-players count: with_local_multi starts it at MAX_PLAYERS when the item is
// offered and MIN_PLAYERS otherwise, and update never takes it below 2 or above 4.
constexpr std::uint8_t MAX_PLAYERS = 4, MIN_PLAYERS = 2;

// The end-of-match panel: top row, columns, dimming and title threshold.
constexpr arcade::PanelStyle RESULT_PANEL{98, 16, 207, 30, 185, 0};

// True for the items that start an online match.
bool is_online_item(LobbyItem item) {
  // Used only by draw, to warn that an online item needs a nickname first.
  return item == LobbyItem::quick || item == LobbyItem::create || item == LobbyItem::join;
}

// "…" while (frame / 30) is odd, else nothing.
std::string_view dots(std::uint32_t frame) { return (frame / DOTS_BLINK) % 2 == 1 ? "…" : ""; }

}  // namespace

// The join case breaks out to the final return, so every item yields a label. Without the
// several-players item the count always reads 2; with it and players = 3, the label reads "◀ 3
// JOUEURS ▶".
std::string lobby_item_label(bool local_multi, std::uint8_t players, LobbyItem item) {
  switch (item) {
    case LobbyItem::vs_computer:
      return tr("CONTRE L'ORDINATEUR");
    case LobbyItem::local_multi:
      return tr_fmt("À PLUSIEURS : ◀ {} JOUEURS ▶", local_multi ? unsigned(players) : 2u);
    case LobbyItem::quick:
      return tr("EN LIGNE : PARTIE RAPIDE");
    case LobbyItem::create:
      return tr("EN LIGNE : CRÉER UNE PARTIE");
    case LobbyItem::join:
      break;
  }
  return tr("EN LIGNE : REJOINDRE");
}

Lobby Lobby::with_local_multi(bool offered) {
  Lobby lobby;
  lobby.local_multi = offered;
  lobby.players = offered ? MAX_PLAYERS : MIN_PLAYERS;
  return lobby;
}

// Either 4 or 5 items: vs_computer, the optional several-players item, then the three online
// items. menu_cursor indexes this list, so the online items sit one row lower when the
// several-players item is offered.
std::vector<LobbyItem> Lobby::items() const {
  std::vector<LobbyItem> list{LobbyItem::vs_computer};
  if (local_multi) list.push_back(LobbyItem::local_multi);
  list.insert(list.end(), {LobbyItem::quick, LobbyItem::create, LobbyItem::join});
  return list;
}

// The % 10 keeps each character within '0'..'9' even if a stored digit were out of range.
std::string Lobby::code() const {
  std::string text = "0000";
  if (const auto* entry = std::get_if<CodeEntry>(&mode))
    for (std::size_t i = 0; i < 4; ++i) text[i] = char('0' + entry->digits[i] % 10);
  return text;
}

// In code entry only the code keys are read and the tick always returns from that branch. Back
// drops the typed digits by returning to Menu.
LobbyChoice Lobby::update(const Input& input, Sound& sound) {
  if (auto* entry = std::get_if<CodeEntry>(&mode)) {
    if (input.was_pressed(Button::back)) {
      mode = Menu{};
      sound.play(Sfx::tick);
      return {};
    }
    // Snapshot taken so a single tick sound plays only when this tick actually changed a digit or
    // the cursor.
    const CodeEntry before = *entry;
    for (const char c : input.text) {
      if (c < '0' || c > '9') continue;  // any byte of a non-ASCII character is outside this range
      entry->digits[entry->cursor] = std::uint8_t(c - '0');
      // The cursor advances but stops at box 3. Typing "12345" from box 0 fills boxes 0..3 with 1,
      // 2, 3, 4, then 5 overwrites box 3.
      entry->cursor = std::min<std::size_t>(entry->cursor, 2) + 1;
    }
    // Erase only moves the cursor back and leaves the digit in place. Erase and left pressed on
    // the same tick move it back twice.
    if (input.was_pressed(Button::erase) && entry->cursor > 0) entry->cursor -= 1;
    if (input.was_pressed(Button::left) && entry->cursor > 0) entry->cursor -= 1;
    if (input.was_pressed(Button::right) && entry->cursor < 3) entry->cursor += 1;
    // The reference is taken after the cursor moves, so up and down change the box the cursor ends
    // on this tick.
    std::uint8_t& digit = entry->digits[entry->cursor];
    if (input.was_pressed(Button::up)) digit = std::uint8_t((digit + 1) % 10);
    if (input.was_pressed(Button::down)) digit = std::uint8_t((digit + 9) % 10);
    // The typed code goes out as a join request, and the lobby returns to its menu at the same
    // time.
    if (input.was_pressed(Button::action) || input.was_pressed(Button::confirm)) {
      LobbyChoice choice{LobbyChoice::Online{code(), MatchKind::join}};
      mode = Menu{};
      sound.play(Sfx::confirm);
      return choice;
    }
    if (entry->digits != before.digits || entry->cursor != before.cursor) sound.play(Sfx::tick);
    return {};
  }

  // Menu mode. Up and down wrap around the list; adding n - 1 instead of subtracting 1 avoids
  // unsigned underflow: from 0 with 5 items, up gives 4.
  const std::vector<LobbyItem> list = items();
  const std::size_t n = list.size();
  if (input.was_pressed(Button::up)) {
    menu_cursor = (menu_cursor + n - 1) % n;
    sound.play(Sfx::tick);
  }
  if (input.was_pressed(Button::down)) {
    menu_cursor = (menu_cursor + 1) % n;
    sound.play(Sfx::tick);
  }
  // The min clamps a cursor past the end onto the last item.
  const LobbyItem selected = list[std::min(menu_cursor, n - 1)];
  if (selected == LobbyItem::local_multi) {
    // Both arrows are judged from the count at the start of the tick: at 2, left is ignored and
    // right gives 3.
    const std::uint8_t count = players;
    if (input.was_pressed(Button::left) && count >= 3) {
      players = std::uint8_t(count - 1);
      sound.play(Sfx::tick);
    }
    if (input.was_pressed(Button::right) && count < MAX_PLAYERS) {
      players = std::uint8_t(count + 1);
      sound.play(Sfx::tick);
    }
  }
  // Any of action, confirm or pause chooses the selected item; the player-count change above still
  // applies on the same tick.
  if (!input.was_pressed(Button::action) && !input.was_pressed(Button::confirm) && !input.was_pressed(Button::pause))
    return {};
  switch (selected) {
    case LobbyItem::vs_computer:
      return {LobbyChoice::VsComputer{}};
    case LobbyItem::local_multi:
      return {LobbyChoice::LocalMulti{players}};
    case LobbyItem::quick:
      // Quick and create matches carry an empty code.
      return {LobbyChoice::Online{"", MatchKind::quick}};
    case LobbyItem::create:
      return {LobbyChoice::Online{"", MatchKind::create}};
    case LobbyItem::join:
      break;
  }
  // Join yields no choice yet: it opens a fresh code entry (digits 0000, cursor 0), and the choice
  // comes from a later tick's confirm.
  mode = CodeEntry{};
  sound.play(Sfx::confirm);
  return {};
}

void Lobby::draw(Canvas& canvas, std::int32_t top, Colour highlight, std::uint32_t frame) const {
  const std::vector<LobbyItem> list = items();
  const std::int32_t n = std::int32_t(list.size());
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t row = top + ROW_PITCH * i;
    const bool selected = std::size_t(i) == menu_cursor;
    canvas.draw_text(lobby_item_label(local_multi, players, list[std::size_t(i)]), 30, row, 1,
                     selected ? highlight : GREY, Align::left);
    // The pointer shows on even half periods: frames 0–14 visible, 15–29 hidden.
    if (selected && (frame / POINTER_BLINK) % 2 == 0) canvas.draw_text("▶", 18, row, 1, highlight, Align::left);
  }
  const auto* entry = std::get_if<CodeEntry>(&mode);
  if (!entry) {
    // The index is checked against the list size before it is read.
    const bool online_item = menu_cursor < list.size() && is_online_item(list[menu_cursor]);
    if (online_item && !current_identity())
      canvas.draw_text(tr("CHOISISSEZ D'ABORD UN PSEUDO"), CENTRE_X, top + ROW_PITCH * n + 4, 1, RED, Align::centre);
    return;
  }
  // The code entry panel is drawn over the menu rows, from 4 pixels above top, 192 by 80.
  canvas.fill_rect(16, top - 4, 192, 80, CODE_BACKGROUND);
  canvas.draw_rect_outline(16, top - 4, 192, 80, arcade::scale_colour(highlight, 150));
  canvas.draw_text(tr("CODE DE LA PARTIE"), CENTRE_X, top + 4, 1, WHITE, Align::centre);
  for (std::int32_t i = 0; i < 4; ++i) {
    const bool here = std::size_t(i) == entry->cursor;
    // Boxes are 24 wide and 28 apart: box i starts at x = 58 + 28 i, giving 58, 86, 114 and 142.
    canvas.fill_rect(58 + 28 * i, top + 16, 24, 30, here ? arcade::scale_colour(highlight, 70) : IDLE_BOX);
    const char digit[2] = {char('0' + entry->digits[std::size_t(i)] % 10), 0};
    canvas.draw_text(digit, 65 + 28 * i, top + 24, 2, here ? highlight : WHITE, Align::left);
  }
  canvas.draw_text(tr("↑↓ OU CHIFFRES, ESPACE : OK"), CENTRE_X, top + 54, 1, GREY, Align::centre);
  canvas.draw_text(tr("ÉCHAP : ANNULER"), CENTRE_X, top + 64, 1, DARK_GREY, Align::centre);
}

void draw_online_header(Canvas& canvas, const OnlineSession& session) {
  if (!session.opponent.empty()) canvas.draw_text(tr_fmt("CONTRE {}", session.opponent), 216, 13, 1, GREY, Align::right);
  if (session.lost) canvas.draw_text(tr("CONNEXION PERDUE…"), 216, 22, 1, RED, Align::right);
}

// A failure takes precedence and returns early, so its screen shows no cancel line.
void draw_waiting(Canvas& canvas, const OnlineSession& session, Colour highlight, std::uint32_t frame) {
  const MatchStatus& status = session.status;
  if (const std::string* failure = status.failure()) {
    canvas.draw_text(*failure, CENTRE_X, 110, 1, RED, Align::centre);
    canvas.draw_text(tr("ESPACE : RETOUR"), CENTRE_X, 130, 1, GREY, Align::centre);
    return;
  }
  const std::string_view d = dots(frame);
  if (status.is<MatchStatus::Connecting>()) {
    canvas.draw_text(tr("CONNEXION") + std::string(d), CENTRE_X, 110, 1, WHITE, Align::centre);
  } else if (status.is<MatchStatus::Waiting>() && !session.code) {
    canvas.draw_text(tr("RECHERCHE D'UN ADVERSAIRE") + std::string(d), CENTRE_X, 110, 1, WHITE, Align::centre);
  } else if (status.is<MatchStatus::Waiting>()) {
    canvas.draw_text(tr("CODE DE LA PARTIE"), CENTRE_X, 84, 1, WHITE, Align::centre);
    canvas.draw_text(*session.code, CENTRE_X, 100, 4, highlight, Align::centre);
    canvas.draw_text(tr("DONNEZ-LE À VOTRE ADVERSAIRE"), CENTRE_X, 140, 1, GREY, Align::centre);
    canvas.draw_text(tr("EN ATTENTE D'UN ADVERSAIRE") + std::string(d), CENTRE_X, 160, 1, WHITE, Align::centre);
  }
  // Shown under any status that is not a failure.
  if (session.lost) canvas.draw_text(tr("SERVEUR INJOIGNABLE"), CENTRE_X, 190, 1, RED, Align::centre);
  canvas.draw_text(tr("ÉCHAP : ANNULER"), CENTRE_X, 210, 1, DARK_GREY, Align::centre);
}

void draw_result_panel(Canvas& canvas, std::string_view title, std::string_view subtitle,
                       std::optional<std::string_view> third, bool lost) {
  arcade::draw_overlay_panel(canvas, RESULT_PANEL, lost, title, subtitle, third);
}

// Won when the winner is this session's seat, lost when any other seat won, and a draw when there
// is no winner.
std::pair<std::string, std::string> online_result_text(const OnlineSession& session) {
  const std::optional<std::uint64_t>& winner = session.state.winner;
  const bool won = winner && *winner == session.seat;
  std::string title = won ? tr("VOUS AVEZ GAGNÉ !") : winner ? tr("VOUS AVEZ PERDU") : tr("PARTIE NULLE");
  std::string subtitle;
  const std::string& r = session.state.reason;  // empty when the state gave none
  // Unknown reasons leave the subtitle empty. Checkmate and stalemate read the same whoever won.
  if (r == "left" || r == "gone")
    subtitle = tr("L'ADVERSAIRE EST PARTI");
  else if (r == "dada")
    subtitle = won ? tr("VOS CHEVAUX SONT ARRIVÉS") : tr("SES CHEVAUX SONT ARRIVÉS");
  else if (r == "fleet")
    subtitle = won ? tr("FLOTTE ENNEMIE COULÉE") : tr("VOTRE FLOTTE EST COULÉE");
  else if (r == "resign")
    subtitle = won ? tr("L'ADVERSAIRE ABANDONNE") : tr("ABANDON");
  else if (r == "checkmate")
    subtitle = tr("ÉCHEC ET MAT");
  else if (r == "stalemate")
    subtitle = tr("PAT");
  return {std::move(title), std::move(subtitle)};
}
