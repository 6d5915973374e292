// Regression tables of the whole program under a seeded generator and a fixed clock: the shots of
// every screen in every season (a hash of each PNG file), each built game played tick by tick
// through a fixed key script (state, frame counter, score, events, sounds, and a hash of the
// picture at chosen ticks), and the self-test's lines. Each table's hash is compared with the
// committed one in tests/golden/hashes.txt.
//
// ZUVO_GOLDEN_WRITE=DIR writes the full tables (and the hashes) into DIR instead of checking, so
// two builds can be compared line by line; copy DIR/hashes.txt over tests/golden/hashes.txt after
// a change of behaviour that is meant.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/selftest.h"
#include "app/shot.h"
#include "app/stored.h"
#include "base/rfc3339.h"
#include "base/rng.h"
#include "engine/gfx.h"
#include "engine/input.h"
#include "engine/season.h"
#include "engine/sound.h"
#include "games/arcade_frame.h"
#include "games/battleship/battleship.h"
#include "games/chess/game.h"
#include "games/dada/dada.h"
#include "platform/language.h"
#include "support/buttons.h"
#include "support/environment.h"
#include "support/table_hash.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t SEED = 0x5EED'2026'1215ull;
// 2026-06-01T12:00:00Z, a date in no season's window of the clock-driven choice.
constexpr std::int64_t FIXED_NOW = 1'780'315'200;

std::string hex(std::uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The committed table hashes: "name hash" per line.
std::map<std::string, std::string> committed_hashes() {
  std::map<std::string, std::string> out;
  std::istringstream in(read_file(fs::path(ZUVO_SOURCE_DIR) / "tests/golden/hashes.txt"));
  std::string name, hash;
  while (in >> name >> hash) out[name] = hash;
  return out;
}

// Checks a table against its committed hash, or writes it when ZUVO_GOLDEN_WRITE names a folder.
void check_table(const std::string& name, const std::string& table) {
  const std::string hash = hex(test_support::hash_bytes(table.data(), table.size()));
  if (const char* dir = std::getenv("ZUVO_GOLDEN_WRITE")) {
    fs::create_directories(dir);
    std::ofstream(fs::path(dir) / (name + ".txt"), std::ios::binary) << table;
    std::ofstream(fs::path(dir) / "hashes.txt", std::ios::app) << name << ' ' << hash << '\n';
    return;
  }
  const auto hashes = committed_hashes();
  const auto it = hashes.find(name);
  ASSERT_NE(it, hashes.end()) << "no committed hash for " << name;
  EXPECT_EQ(hash, it->second) << name << " changed; write the tables with ZUVO_GOLDEN_WRITE=DIR and compare";
}

// Seeds the generator, fixes the clock and the time zone for one capture.
struct Deterministic {
  Deterministic() {
    rng::seed(SEED);
    UtcTime::fix_clock(UtcTime{FIXED_NOW, 0});
    test_support::set_env("TZ", "UTC");
    tzset();
    test_support::unset_env("ZUVO_SEASON");
  }
  ~Deterministic() { UtcTime::fix_clock(std::nullopt); }
};

// ---- The games, tick by tick ----

using namespace buttons;
constexpr std::uint32_t P1 = P1L | P2R;

// One scripted step: buttons pressed (and held) on a tick, or a Minigame operation.
struct Step {
  std::uint32_t tick;
  std::uint32_t pressed;
  std::uint32_t held;
  enum class Op { none, pause, set_best } op = Op::none;
};

// The opening script: leave from the title, start, play, pause and resume by every key, back
// (pause, then leave from the pause), the pause operation, a record raised by set_best.
const std::vector<Step> OPENING = {
    {3, B, 0},       {6, 0, R},       {10, A, A},      {11, 0, A},      {12, 0, 0},
    {40, 0, L | U},  {60, A, A | R},  {61, 0, R},      {80, P, 0},      {85, 0, L | D},
    {90, A, A},      {91, 0, 0},      {120, B, 0},     {125, 0, R},     {130, B, 0},
    {131, C, 0},     {132, 0, L},     {150, P, 0},     {160, P, 0},     {170, 0, P1},
    {180, 0, 0, Step::Op::pause},     {190, C, C},     {191, 0, U | R},
    {200, 0, 0, Step::Op::set_best},  {205, P | B, 0}, {215, A, 0},
};
constexpr std::uint32_t OPENING_END = 230;
// The bot phase ends at game over or after this many ticks.
constexpr std::uint32_t BOT_LIMIT = 30000;

// The bot's buttons on tick j of its phase (the self-test's sweep; 2048 cycles its four pushes).
void bot_input(GameId id, std::uint32_t j, Input& in) {
  const std::uint32_t dirs = L | R | U | D;
  if (id == GameId::game2048) {
    static constexpr std::uint32_t cycle[4] = {L, R, U, D};
    const std::uint32_t b = cycle[(j / 8) % 4];
    in.held = (in.held & ~dirs) | b;
    in.pressed |= b;
  } else if (id == GameId::chess) {
    random_directions(in);
  } else {
    const std::uint32_t b = (j / 90) % 2 == 0 ? R : L;
    in.held = (in.held & ~(L | R)) | b;
    in.pressed |= b;
  }
  const bool action = id == GameId::zuvris ? j % 30 == 0 : id == GameId::chess ? j % 3 == 0 : true;
  if (action) {
    in.held |= A;
    in.pressed |= A;
  } else {
    in.held &= ~A;
  }
}

// The after-game-over script, relative to the tick of the game over.
const std::vector<Step> CLOSING = {
    {20, 0, R},  {30, B, 0},  {40, A, 0},  {41, 0, R},  {70, B, 0},  {80, P, 0},
    {100, 0, L}, {110, B, 0}, {120, B, 0}, {130, A, 0}, {150, B, 0},
};
constexpr std::uint32_t CLOSING_END = 170;

// The frame fields of an arcade game.
void frame_fields(const arcade::Frame& core, std::ostream& out) {
  out << " s" << unsigned(core.state) << " f" << core.frame << " p" << core.score << " b" << core.best;
}

// The same fields of a board game, which keeps them in its own record.
template <typename G>
void board_fields(const Minigame& g, std::ostream& out) {
  const auto& b = dynamic_cast<const G&>(g);
  out << " s" << unsigned(b.state) << " f" << b.frame << " p" << b.score << " b" << b.best;
}

// The frame fields of a game: an arcade game's through the frame's read-only view, a board game's
// from its record.
void core_of(GameId id, const Minigame& g, std::ostream& out) {
  if (const auto* arcade_game = dynamic_cast<const arcade::Game*>(&g)) return frame_fields(arcade_game->frame(), out);
  switch (id) {
    case GameId::battleship: return board_fields<Battleship>(g, out);
    case GameId::chess: return board_fields<Chess>(g, out);
    case GameId::dada: return board_fields<Dada>(g, out);
    default: out << " ?";
  }
}

// One tick's line: the inputs, the frame fields, the events, the voices, and (every eighth tick
// and on scripted ticks) the picture's hash, alternately drawn muted.
class Recorder {
 public:
  Recorder(GameId id, Minigame& game, const Theme& theme, Sound& sound, std::ostream& out)
      : id_(id), game_(game), theme_(theme), sound_(sound), out_(out) {}

  void tick(std::uint32_t t, const Input& in, bool scripted) {
    std::vector<GameEvent> events;
    game_.update(in, sound_, theme_, events);
    out_ << t << " i" << std::hex << in.pressed << '/' << in.held << std::dec;
    core_of(id_, game_, out_);
    for (const GameEvent& e : events) out_ << " E" << unsigned(e.kind) << ':' << e.score << ':' << e.wave;
    out_ << " V";
    for (const Voice& v : sound_.voices()) out_ << ' ' << unsigned(v.id) << '.' << v.variant << (v.looping ? "L" : "");
    if (scripted || t % 8 == 0) picture(t);
    out_ << '\n';
    for (const GameEvent& e : events)
      if (e.kind == GameEvent::Kind::game_over) over_ = true;
  }
  void op(std::uint32_t t, Step::Op op) {
    if (op == Step::Op::pause) game_.pause(sound_);
    if (op == Step::Op::set_best) game_.set_best(4321);
    out_ << t << " op" << int(op);
    core_of(id_, game_, out_);
    out_ << '\n';
  }
  bool over() const { return over_; }

 private:
  // Renders into a black canvas, the viewport set as on the game screen, and hashes it whole.
  void picture(std::uint32_t t) {
    canvas_.reset_viewport();
    canvas_.clear();
    canvas_.set_viewport(128, 7, 224, 256);
    game_.render(canvas_, theme_, (t / 8) % 2 == 1);
    out_ << " P" << hex(test_support::hash_bytes(canvas_.pixels.data(), canvas_.pixels.size() * sizeof(Colour)));
  }

  GameId id_;
  Minigame& game_;
  const Theme& theme_;
  Sound& sound_;
  std::ostream& out_;
  bool over_ = false;
  Canvas canvas_{480, 270};  // one for every picture: a fresh one each time is a page-faulting allocation
};

// Runs a script of steps from tick `from` to `to` (exclusive).
void run_script(Recorder& rec, const std::vector<Step>& steps, std::uint32_t offset, std::uint32_t from,
                std::uint32_t to, std::uint32_t& held) {
  std::size_t k = 0;
  for (std::uint32_t t = from; t < to; ++t) {
    Input in;
    bool scripted = false;
    while (k < steps.size() && steps[k].tick + offset < t) ++k;
    if (k < steps.size() && steps[k].tick + offset == t) {
      const Step& s = steps[k];
      if (s.op != Step::Op::none) {
        rec.op(t, s.op);
      } else {
        in.pressed = s.pressed;
        held = s.held;
      }
      scripted = true;
    }
    in.held = held;
    rec.tick(t, in, scripted);
  }
}

// The whole table of one game under one season.
std::string game_table(GameId id, Season season) {
  const Theme theme = Theme::for_season(season);
  Sound sound = Sound::silent(1.0f, false);
  rng::seed(SEED + std::uint64_t(id) * 131 + std::uint64_t(season));
  std::unique_ptr<Minigame> game = make_game(id);
  std::ostringstream out;
  Recorder rec(id, *game, theme, sound, out);
  std::uint32_t held = 0;
  run_script(rec, OPENING, 0, 0, OPENING_END, held);
  // The bot plays until the game is over.
  Input in;
  std::uint32_t t = OPENING_END;
  for (std::uint32_t j = 0; j < BOT_LIMIT && !rec.over(); ++j, ++t) {
    in.pressed = 0;
    bot_input(id, j, in);
    rec.tick(t, in, false);
  }
  out << "over at " << t << '\n';
  run_script(rec, CLOSING, t, t, t + CLOSING_END, held);
  return out.str();
}

constexpr std::array<Season, 3> GAME_SEASONS = {Season::none, Season::halloween, Season::christmas};

}  // namespace

TEST(Golden, GameTickTables) {
  Deterministic fixed;
  for (GameId id : MENU_ORDER)
    for (Season season : GAME_SEASONS)
      check_table("ticks-" + std::string(game_key(id)) + "-" + std::string(season_key(season)),
                  game_table(id, season));
}

TEST(Golden, SelftestLines) {
  Deterministic fixed;
  Sound sound = Sound::silent(0.0f, true);
  std::ostringstream out;
  for (GameId id : MENU_ORDER)
    for (Season season : {Season::none, Season::halloween}) {
      rng::seed(SEED + std::uint64_t(id));
      const SelftestRun run = run_selftest_game(id, season, sound);
      out << selftest_line(id, season, run) << " ticks " << run.ticks << '\n';
    }
  check_table("selftest", out.str());
}

TEST(Golden, ShotsOfEveryScreenAndSeason) {
  Deterministic fixed;
  const test_support::TempFolder dir{"golden"};
  const fs::path data = dir / "data", shots = dir / "shots";
  fs::create_directories(data);
  Stored s;
  s.player = *Uuid::parse("11111111-2222-4333-8444-555555555555");
  s.nickname = "ZuvoFan";
  s.nickname_synced = true;
  ASSERT_TRUE(save_stored(s, data / "arcade.json"));

  std::vector<std::string> args = {shots.string(), "menu", "hall", "settings", "nickname", "update", "game", "title"};
  for (GameId id : MENU_ORDER) {
    args.emplace_back(game_key(id));
    args.push_back("title-" + std::string(game_key(id)));
  }
  const char* scale = std::getenv("ZUVO_GOLDEN_SCALE");
  test_support::EnvScope env("ZUVO_SHOT_SCALE", scale ? scale : "1");
  env.set("ZUVO_FAKE_HALL", "1");
  AppServices services;
  services.make_sound = [](float volume, bool muted) { return Sound::silent(volume, muted); };
  services.online = OnlineWorkers::none();
  services.update = UpdateWorkers::none();
  services.env = platform::read_env;
  rng::seed(SEED);
  const auto error = run_screenshots(args, data, services);
  env.restore();
  ASSERT_FALSE(error) << *error;

  std::ostringstream table;
  for (Season season : ALL_SEASONS)
    for (std::size_t i = 1; i < args.size(); ++i) {
      const std::string name = std::string(season_key(season)) + "-" + args[i] + ".png";
      const std::string bytes = read_file(shots / name);
      table << name << ' ' << bytes.size() << ' ' << hex(test_support::hash_bytes(bytes.data(), bytes.size())) << '\n';
    }
  check_table("shots", table.str());
}
