// The rows of the cabinet's games and the game identities read from them; see registry.h.
#include "games/registry.h"

#include "engine/i18n.h"
#include "games/asteroids.h"
#include "games/battleship/battleship.h"
#include "games/chess/game.h"
#include "games/dada/dada.h"
#include "games/flappy.h"
#include "games/frog.h"
#include "games/game2048.h"
#include "games/invaders.h"
#include "games/lander.h"
#include "games/mines.h"
#include "games/missiles.h"
#include "games/ping.h"
#include "games/snake.h"
#include "games/tron.h"
#include "games/zuvoman.h"
#include "games/zuvonoid.h"
#include "games/zuvris.h"

namespace {

// A fresh game of type G, which needs nothing of the context.
template <typename G>
std::unique_ptr<Minigame> make(const GameContext&) {
  // For games whose constructor takes no arguments.
  return std::make_unique<G>();
}

// A fresh board game of type G, starting its online matches through the context's service.
template <typename G>
std::unique_ptr<Minigame> make_board(const GameContext& context) {
  // Board games get the context's match service, which they use to start online matches.
  return std::make_unique<G>(context.match);
}

// A fresh ALUNISSAGE with its terrain drawn.
std::unique_ptr<Minigame> make_lander(const GameContext&) {
  auto lander = std::make_unique<Lander>();
  // Terrain is generated at creation, so the game is complete even before new_game.
  lander->generate_terrain();
  return lander;
}

// Default scripts: steer by sweep every 90 ticks with the action pressed after every update; for
// the screenshot, 400 ticks of sweep every 70 with action pressed each time.
constexpr SelftestScript PLAY_SWEEP{};
constexpr ShotScript SHOT_SWEEP{};

// Each row's place must match its GameId's number: game_row, game_key and game_title index by that
// number, and the static_assert below checks the order at compile time. Board games give a null
// frame since they run their own states.
constexpr std::array<GameRow, GAME_COUNT> ROWS = {{
    {GameId::invaders, "invaders", "INVADERS", false,
     {"← → DÉPLACER", "ESPACE TIRER", "P PAUSE", "M SON", "- + VOLUME", "ÉCHAP RETOUR"},
     make<Invaders>, Invaders::rules, {Steer::sweep, 90, 1, true}, SHOT_SWEEP},
    {GameId::zuvonoid, "zuvonoid", "ZUVONOID", false,
     {"← → RAQUETTE", "ESPACE LANCER", "ESPACE LASER", "P PAUSE", "M SON", "ÉCHAP RETOUR"},
     make<Zuvonoid>, Zuvonoid::rules, PLAY_SWEEP, SHOT_SWEEP},
    {GameId::ping, "ping", "PING", false,
     {"← → RAQUETTE BAS", "Q D RAQUETTE HAUT", "P PAUSE", "M SON", "- + VOLUME", "ÉCHAP RETOUR"},
     make<Ping>, Ping::rules, PLAY_SWEEP, SHOT_SWEEP},
    {GameId::zuvris, "zuvris", "ZUVRIS", false,
     {"← → DÉPLACER", "↑ TOURNER", "↓ DESCENDRE", "ESPACE TOMBER", "P PAUSE", "ÉCHAP RETOUR"},
     make<Zuvris>, Zuvris::rules, {Steer::sweep, 90, 30, false}, {700, Steer::sweep, 70, 40, true}},
    {GameId::asteroids, "asteroids", "ASTÉROÏDES", true,
     {"← → TOURNER", "↑ AVANCER", "↓ HYPERESPACE", "ESPACE TIRER", "P PAUSE", "ÉCHAP RETOUR"},
     make<Asteroids>, Asteroids::rules, PLAY_SWEEP, SHOT_SWEEP},
    {GameId::snake, "snake", "SERPENT", true,
     {"← → ↑ ↓ DIRIGER", "P PAUSE", "M SON", "- + VOLUME", "ÉCHAP RETOUR"},
     make<Snake>, Snake::rules, PLAY_SWEEP, SHOT_SWEEP},
    {GameId::frog, "frog", "GRENOUILLE", true,
     {"← → ↑ ↓ SAUTER", "P PAUSE", "M SON", "- + VOLUME", "ÉCHAP RETOUR"},
     make<Frog>, Frog::rules, PLAY_SWEEP, SHOT_SWEEP},
    {GameId::zuvoman, "zuvoman", "ZUVO-MAN", false,
     {"← → ↑ ↓ DIRIGER", "P PAUSE", "M SON", "- + VOLUME", "ÉCHAP RETOUR"},
     make<Zuvoman>, Zuvoman::rules, PLAY_SWEEP, SHOT_SWEEP},
    {GameId::zuvotron, "zuvotron", "ZUVOTRON", false,
     {"← → TOURNER", "Q D JOUEUR 2", "P PAUSE", "M SON", "- + VOLUME", "ÉCHAP RETOUR"},
     make<Tron>, Tron::rules, PLAY_SWEEP, SHOT_SWEEP},
    {GameId::flappy, "flappy", "FLAPPY ZUVO", false,
     {"ESPACE ↑ VOLER", "P PAUSE", "M SON", "- + VOLUME", "ÉCHAP RETOUR"},
     make<Flappy>, Flappy::rules, PLAY_SWEEP, SHOT_SWEEP},
    {GameId::missiles, "missiles", "MISSILES", true,
     {"← → ↑ ↓ VISER", "ESPACE TIRER", "P PAUSE", "M SON", "ÉCHAP RETOUR"},
     make<Missiles>, Missiles::rules, PLAY_SWEEP, SHOT_SWEEP},
    {GameId::lander, "lander", "ALUNISSAGE", true,
     {"← → TOURNER", "↑ ESPACE MOTEUR", "P PAUSE", "M SON", "ÉCHAP RETOUR"},
     make_lander, Lander::rules, PLAY_SWEEP, SHOT_SWEEP},
    {GameId::mines, "mines", "DÉMINEUR", true,
     {"← → ↑ ↓ CASE", "ESPACE DÉCOUVRIR", "ENTRÉE DRAPEAU", "P PAUSE", "ÉCHAP RETOUR"},
     make<Mines>, Mines::rules, PLAY_SWEEP, SHOT_SWEEP},
    {GameId::game2048, "2048", "2048", false,
     {"← → ↑ ↓ POUSSER", "P PAUSE", "M SON", "- + VOLUME", "ÉCHAP RETOUR"},
     make<Game2048>, Game2048::rules, {Steer::cycle, 8, 1, false}, SHOT_SWEEP},
    {GameId::battleship, "battleship", "BATAILLE NAVALE", true,
     {"← → ↑ ↓ VISER", "ESPACE TIRER", "ENTRÉE PLACEMENT", "P PAUSE", "M SON", "ÉCHAP RETOUR"},
     make_board<Battleship>, nullptr, PLAY_SWEEP, {2400, Steer::sweep, 70, 1, true}},
    {GameId::chess, "chess", "ÉCHECS", true,
     {"← → ↑ ↓ CASE", "ESPACE JOUER", "P PAUSE", "M SON", "- + VOLUME", "ÉCHAP RETOUR"},
     make_board<Chess>, nullptr, {Steer::random, 1, 3, false}, {1500, Steer::random, 1, 3, false}},
    // DADA's screenshot shows a fixed position instead of a played one.
    {GameId::dada, "dada", "DADA", true,
     {"ESPACE LANCER LE DÉ", "← → CHEVAL", "ESPACE JOUER", "P PAUSE", "M SON", "ÉCHAP RETOUR"},
     make_board<Dada>, nullptr, PLAY_SWEEP, {0, Steer::sweep, 70, 1, true}},
}};

// Every row sits at its game's number.
constexpr bool rows_in_id_order() {
  // Checked at compile time; a row out of place stops the build.
  for (std::size_t i = 0; i < ROWS.size(); ++i)
    if (std::size_t(ROWS[i].id) != i) return false;
  return true;
}
static_assert(rows_in_id_order());

}  // namespace

std::span<const GameRow, GAME_COUNT> game_rows() { return ROWS; }

// The modulo keeps any number inside the table; with the order checked, every real id lands on its
// own row.
const GameRow& game_row(GameId id) { return ROWS[std::size_t(id) % ROWS.size()]; }

std::size_t menu_position(GameId id) {
  // Linear search of MENU_ORDER; if the id isn't there, its own number is returned.
  for (std::size_t i = 0; i < MENU_ORDER.size(); ++i)
    if (MENU_ORDER[i] == id) return i;
  return std::size_t(id);  // unreachable: every GameId is in the menu
}

std::string_view game_key(GameId id) {
  const std::size_t i = std::size_t(id);
  // An out-of-range id gives an empty key rather than reading past the table.
  return i < ROWS.size() ? ROWS[i].key : std::string_view{};
}

std::string game_title(GameId id) {
  const std::size_t i = std::size_t(id);
  if (i >= ROWS.size()) return {};
  const GameRow& row = ROWS[i];
  // Translated titles pass through tr; others are copied as written.
  return row.translated ? tr(row.title) : std::string(row.title);
}

std::optional<GameId> game_from_key(std::string_view key) {
  // Linear search by key; a key that names no game, such as one read from a file, gives nullopt.
  for (const GameRow& row : ROWS)
    if (row.key == key) return row.id;
  return std::nullopt;
}

// Calls the row's own factory, so special set-up such as the lander's terrain happens here.
std::unique_ptr<Minigame> make_game(GameId id, const GameContext& context) { return game_row(id).make(context); }

// An empty context; the board games get its default match service.
std::unique_ptr<Minigame> make_game(GameId id) { return make_game(id, GameContext{}); }
