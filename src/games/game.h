// The interface between the cabinet and its games: game numbers with their keys, titles and menu
// places, the event record a game reports with, the Minigame interface and the factory. Keys,
// titles and the factory read each game's row (games/registry.h).
// The games know nothing of the shell; the shell knows a game only through what is declared here.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Input;
struct Canvas;
struct Theme;
class Sound;

// The number of a game, 0 to 16; no other value exists.
enum class GameId : std::uint8_t {
  invaders = 0,
  zuvonoid = 1,
  ping = 2,
  zuvris = 3,
  asteroids = 4,
  snake = 5,
  frog = 6,
  zuvoman = 7,
  zuvotron = 8,
  flappy = 9,
  missiles = 10,
  lander = 11,
  mines = 12,
  game2048 = 13,
  battleship = 14,
  chess = 15,
  dada = 16,
};

inline constexpr std::size_t GAME_COUNT = 17;

// Every game in number order, for loops over all of them.
inline constexpr std::array<GameId, GAME_COUNT> ALL_GAMES = {
    GameId::invaders, GameId::zuvonoid, GameId::ping,     GameId::zuvris,     GameId::asteroids, GameId::snake,
    GameId::frog,     GameId::zuvoman,  GameId::zuvotron, GameId::flappy,     GameId::missiles,  GameId::lander,
    GameId::mines,    GameId::game2048, GameId::battleship, GameId::chess,    GameId::dada,
};

// The games in the order of the title menu's grid, of the hall-of-fame cycle, the self-test and the shots.
inline constexpr std::array<GameId, GAME_COUNT> MENU_ORDER = {
    GameId::invaders, GameId::zuvonoid,   GameId::zuvris, GameId::asteroids, GameId::snake,  GameId::zuvoman,
    GameId::frog,     GameId::missiles,   GameId::flappy, GameId::lander,    GameId::zuvotron, GameId::ping,
    GameId::mines,    GameId::game2048,   GameId::battleship, GameId::chess, GameId::dada,
};

// The place of a game in MENU_ORDER (its inverse).
std::size_t menu_position(GameId id);

// The key of a game in files, on the wire and in screenshot names ("invaders", ..., "2048", "dada").
std::string_view game_key(GameId id);

// The title of a game: the eight titles that read the same in every language as written, the
// others translated (ASTÉROÏDES, SERPENT, ...).
std::string game_title(GameId id);

// The game whose key is exactly `key`, if any.
std::optional<GameId> game_from_key(std::string_view key);

// A game's report to the application: three 32-bit fields, kind, score and wave.
struct GameEvent {
  enum class Kind : std::uint32_t { game_over = 0, leave = 1 };
  Kind kind = Kind::game_over;
  std::uint32_t score = 0;
  std::uint32_t wave = 0;

  // The run ended with this score and level counter.
  static constexpr GameEvent game_over(std::uint32_t score, std::uint32_t wave) {
    return GameEvent{Kind::game_over, score, wave};
  }
  // The player asked to go back to the title menu.
  static constexpr GameEvent leave() { return GameEvent{Kind::leave, 0, 0}; }

  friend constexpr bool operator==(const GameEvent&, const GameEvent&) = default;
};

// The interface every game implements; releasing the object releases all of the game's state.
class Minigame {
 public:
  virtual ~Minigame() = default;
  // Advances the game by one 1/60 s tick, appending its reports to `events`.
  virtual void update(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) = 0;
  // Draws the whole 224x256 viewport (the canvas is clipped to it, origin at its top-left corner).
  virtual void render(Canvas& canvas, const Theme& theme, bool muted) const = 0;
  // Puts a running game into its paused state; other states ignore it.
  virtual void pause(Sound& sound) = 0;
  // Raises the game's record to `best` when that is higher.
  virtual void set_best(std::uint32_t best) = 0;
  // True while the game itself takes typed text.
  virtual bool wants_text_input() const = 0;
};

// A new, independent game of that kind in its fresh state.
std::unique_ptr<Minigame> make_game(GameId id);
