// What the three board games share before and around a game: the lobby (the opponent-choice
// menu: the computer, several players at one keyboard, or an online match, with the entry of a
// match code) and the match screens drawn from an `OnlineSession` (the opponent line, the screens
// of a match being made or failed, the end-of-match panel and its texts).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/gfx.h"
#include "online/match.h"

struct Input;
class Sound;

// What one lobby update chose.
struct LobbyChoice {
  struct None {};
  struct VsComputer {};
  struct LocalMulti {
    std::uint8_t players = 2;
  };
  struct Online {
    std::string code;
    MatchKind kind = MatchKind::quick;
  };
  std::variant<None, VsComputer, LocalMulti, Online> value = None{};

  // True when the choice is of kind K.
  template <class K>
  bool is() const {
    return std::holds_alternative<K>(value);
  }
};

// The items of the lobby's menu.
enum class LobbyItem : std::uint8_t { vs_computer, local_multi, quick, create, join };

// The text of one menu item (translated).
std::string lobby_item_label(bool local_multi, std::uint8_t players, LobbyItem item);

// The opponent-choice menu a board game shows before a game.
struct Lobby {
  struct Menu {};
  struct CodeEntry {
    std::size_t cursor = 0;                  // the box under the cursor, 0..3
    std::array<std::uint8_t, 4> digits{};    // each 0..9
  };
  std::variant<Menu, CodeEntry> mode = Menu{};
  std::size_t menu_cursor = 0;
  bool local_multi = false;  // the several-players item is offered
  std::uint8_t players = 2;  // its player count, 2..4

  // The lobby of a game with or without the several-players item (which starts at 4 players).
  static Lobby with_local_multi(bool offered);

  // The menu's items in order.
  std::vector<LobbyItem> items() const;
  // True while a match code is being typed (the game then takes typed text).
  bool in_code_entry() const { return std::holds_alternative<CodeEntry>(mode); }
  // The four digits of the code entry as text ("0000" when none was typed or outside code entry).
  std::string code() const;
  // One tick of the lobby on the pressed buttons and typed text.
  LobbyChoice update(const Input& input, Sound& sound);
  // The menu (and the code entry over it) from row `top`, in the game's highlight colour.
  void draw(Canvas& canvas, std::int32_t top, Colour highlight, std::uint32_t frame) const;
};

// The opponent's name and the lost-connection line at the top right of the viewport.
void draw_online_header(Canvas& canvas, const OnlineSession& session);
// The screens of a match that is not being played: connecting, waiting (with its code), failed.
void draw_waiting(Canvas& canvas, const OnlineSession& session, Colour highlight, std::uint32_t frame);
// The end-of-match panel; the title is red when the player lost.
void draw_result_panel(Canvas& canvas, std::string_view title, std::string_view subtitle,
                       std::optional<std::string_view> third, bool lost);
// The title and subtitle of a finished match, from the server's last state (subtitle may be empty).
std::pair<std::string, std::string> online_result_text(const OnlineSession& session);
