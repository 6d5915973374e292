// GRENOUILLE: the road-and-river crossing. The frog starts on the bottom bank, hops across five
// road lanes of cars and a truck, rests on the middle bank, rides logs and diving turtles over
// five river lanes and must reach one of five homes on the top row before its time runs out.
// Filling the five homes clears the level and the lanes speed up; a fly in a home and the
// seasonal saucer give bonus points. The record, its rules and its drawing; title, pause,
// game-over and leave handling is the arcade frame's (games/arcade_frame.h).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/bonus.h"
#include "games/arcade_frame.h"
#include "games/game.h"

struct Input;
struct Theme;
class Sound;

namespace frog {

// What the objects of a lane are.
enum class Kind : std::uint32_t { log = 0, turtles = 1, car = 2, truck = 3 };

// One lane: its objects' offsets round the loop, the frog row it occupies, its direction (+1
// rightwards, -1 leftwards), speed in pixels per tick at level 1, and the width of every object.
struct Lane {
  std::array<float, 4> offsets;
  std::size_t count;  // offsets in use
  std::uint32_t row;
  float direction;
  float speed;
  float width;
  Kind kind;
};

inline constexpr std::size_t LANE_COUNT = 10;
inline constexpr std::size_t RIVER_LANES = 5;  // lanes 0..4 are rows 1..5, lanes 5..9 rows 7..11
inline constexpr std::size_t HOME_COUNT = 5;

inline constexpr std::array<Lane, LANE_COUNT> LANES = {{
    {{0, 110, 220, 0}, 3, 1, +1, 0.6f, 48, Kind::log},
    {{0, 107, 214, 0}, 3, 2, -1, 0.7f, 48, Kind::turtles},
    {{0, 160, 0, 0}, 2, 3, +1, 0.9f, 80, Kind::log},
    {{0, 80, 160, 240}, 4, 4, -1, 0.8f, 32, Kind::turtles},
    {{0, 106, 212, 0}, 3, 5, +1, 0.5f, 64, Kind::log},
    {{0, 120, 220, 0}, 3, 7, -1, 0.6f, 32, Kind::truck},
    {{0, 100, 200, 0}, 3, 8, +1, 1.2f, 16, Kind::car},
    {{0, 80, 160, 240}, 4, 9, -1, 0.8f, 16, Kind::car},
    {{0, 107, 214, 0}, 3, 10, +1, 0.7f, 16, Kind::car},
    {{0, 106, 212, 0}, 3, 11, -1, 0.5f, 16, Kind::car},
}};

// The objects travel round a loop of this length, their left edges running from -96 to 224.
inline constexpr float LOOP = 320.0f;
inline constexpr float LOOP_START = -96.0f;

// Where object j of the lane stands on the loop for the lane's scroll: 0 <= p <= 320 (a tiny
// negative remainder plus 320 can round up to 320 itself).
float loop_position(const Lane& lane, std::size_t j, float scroll);
// The left edge of object j of the lane: its loop position - 96.
float object_left(const Lane& lane, std::size_t j, float scroll);
// The dive phase of a turtle lane's first object: (97 * lane + frame) mod 300, in wrapping u32.
std::uint32_t dive_phase(std::size_t lane, std::uint32_t frame);
// Whether a turtle lane's first object is under water (and carries nothing) in that phase.
bool under_water(std::uint32_t phase);
// The centre x of home i: 20 + 46 i.
float home_centre(std::size_t i);
// The top pixel row of frog row r: 24 + 16 r.
constexpr std::int32_t row_top(std::int32_t r) { return 24 + 16 * r; }

// The fly that sits in an empty home for a while.
struct Fly {
  bool on = false;
  std::uint32_t home = 0;  // 0..4
  std::int32_t timer = 0;  // ticks left while on
};

}  // namespace frog

struct Frog final : arcade::Game {
  using Lane = frog::Lane;

  // States.
  static constexpr std::uint8_t TITLE = 0, PLAY = 1, DYING = 2, CLEARED = 3, PAUSED = 4, OVER = 5;
  static constexpr float FLYER_Y = 76;
  static constexpr float START_X = 104;
  static constexpr std::int32_t START_ROW = 12;
  static constexpr std::int32_t TIME_TICKS = 1800;
  static constexpr std::int32_t DEATH_TICKS = 60;
  static constexpr std::int32_t CLEARED_TICKS = 150;
  static constexpr std::int32_t HOP_TICKS = 6;
  static constexpr std::int32_t FLY_TICKS = 300;
  static constexpr std::int32_t FIRST_FLY_COUNTDOWN = 400;
  static constexpr std::uint32_t START_LIVES = 3;
  static constexpr std::uint32_t LIFE_STEP = 10000;

  frog::Fly fly;
  std::array<float, frog::LANE_COUNT> scroll{};  // never reset: the lanes run on across runs
  BonusFlyer flyer{FLYER_Y};
  float x = START_X;  // the frog's left edge
  std::int32_t row = START_ROW;
  std::int32_t best_row = START_ROW;  // the highest row (lowest number) reached in this attempt
  std::int32_t fly_countdown = FIRST_FLY_COUNTDOWN;
  std::uint32_t lives = START_LIVES;
  std::uint32_t level = 1;
  std::uint32_t next_life = LIFE_STEP;
  std::int32_t time = TIME_TICKS;
  std::int32_t state_timer = 0;
  std::int32_t hop_timer = 0;
  std::array<bool, frog::HOME_COUNT> homes{};

  // The title screen; the saucer's first countdown is drawn from the generator.
  Frog() : arcade::Game(rules()) {}

  // This game's values for the frame.
  static const arcade::Rules& rules();

  // The lanes' speed factor at a level: 1 + 0.15 (level - 1), at most 2.2.
  static float speed_factor(std::uint32_t at_level);
  // Whether the frog's centre (x + 8) lies on a carrying object of river lane 0..4; a turtle
  // lane's first object carries nothing while under water.
  bool carrier_at(std::size_t lane) const;
  // Whether a vehicle of road lane 5..9 overlaps the frog's box (x + 3 .. x + 13).
  bool hit_by_car(std::size_t lane) const;
  // The indices of the empty homes, in increasing order.
  static std::vector<std::uint32_t> free_homes(const std::array<bool, frog::HOME_COUNT>& taken);
  // Adds points: best follows, and one extra life comes at each 10000 reached (with the fanfare).
  void add_score(std::uint32_t points, Sound& sound);

  // Resets the run and enters play.
  void new_game(Sound& sound) override;
  // Puts the frog back on the start bank with a fresh time and enters play.
  void reset_frog();
  // The frog dies: one life less (never below 0), the dying pause and its sound.
  void die(Sfx sfx, Sound& sound);

  // The season sprite routine: the seasonal item, else the fly, with its top-left at (left, top).
  static void draw_season_sprite(std::size_t index, std::uint32_t frame, Canvas& canvas, const Theme& theme,
                                 std::int32_t left, std::int32_t top);
  // How many life marks the bottom line shows: lives - 1, between 0 and 8.
  static std::int32_t life_marks(std::uint32_t lives_left);
  // The width of the time bar in pixels: max(time, 0) * 150 / 1800.
  static std::int32_t time_bar_width(std::int32_t ticks);

 private:
  void play(const Input& input, Sound& sound, const Theme& theme, std::vector<GameEvent>& events) override;
  void draw(Canvas& canvas, const Theme& theme, bool muted) const override;
  void play_tick(const Input& input, Sound& sound);
  void step_fly();
  void land_home(Sound& sound);
  void draw_title(Canvas& canvas, const Theme& theme) const;
  void draw_playfield(Canvas& canvas, const Theme& theme) const;
  void draw_lane(Canvas& canvas, const Theme& theme, std::size_t lane) const;
  void draw_frog(Canvas& canvas, const Theme& theme) const;
  void draw_bottom_line(Canvas& canvas, const Theme& theme) const;
};
