// Seasons and their themes: the nine Season numbers, keys and names, the choice order
// (ZUVO_SEASON, then the settings, then the calendar of engine/calendar.h), and each season's
// Theme, the record that screens and games read (its table: engine/theme_table.cpp). Applying a
// season to the App (rebuilding the Theme, handing the beat notes to the Sound) is the App's
// business; this module only supplies the data and the choice.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "base/env.h"
#include "engine/calendar.h"
#include "engine/gfx.h"

enum class Season : std::uint8_t {
  none = 0,
  newyear = 1,
  valentine = 2,
  aprilfools = 3,
  easter = 4,
  musicday = 5,
  bastille = 6,
  halloween = 7,
  christmas = 8,
};

inline constexpr std::uint8_t SEASON_COUNT = 9;
// What parse_season returns for a text that names no season.
inline constexpr std::uint8_t NOT_A_SEASON = 255;

// Every season in number order.
inline constexpr std::array<Season, SEASON_COUNT> ALL_SEASONS = {
    Season::none,     Season::newyear,  Season::valentine, Season::aprilfools, Season::easter,
    Season::musicday, Season::bastille, Season::halloween, Season::christmas};

// The key of a season (none, newyear, ...), used in ZUVO_SEASON, settings.json and file names.
std::string_view season_key(Season s);
// The French display name of a season ("Aucun", "Nouvel An", ...), a key for tr.
std::string_view season_name(Season s);
// The season number of an exact, case-sensitive key; NOT_A_SEASON for any other text.
std::uint8_t parse_season(std::string_view key);

// The season chosen from, in order: the ZUVO_SEASON value (nullopt when unset), the settings'
// season text, and the date. Unknown, empty or invalid texts pass to the next source.
Season choose_season(std::optional<std::string_view> env_season, std::string_view settings_season,
                     CalendarDate today);
// choose_season with ZUVO_SEASON read afresh through env and today's local date.
Season current_season(std::string_view settings_season, EnvReader env);

// The background decoration kinds; the index of each alternative is its number (0 none ...
// 7 fireworks), and the fireworks carry their particle colours.
namespace ambience {
struct None {};
struct Christmas {};
struct Halloween {};
struct Valentine {};
struct AprilFools {};
struct Easter {};
struct MusicDay {};
struct Fireworks {
  std::span<const Colour> colours;
};
}  // namespace ambience
using Ambience = std::variant<ambience::None, ambience::Christmas, ambience::Halloween,
                              ambience::Valentine, ambience::AprilFools, ambience::Easter,
                              ambience::MusicDay, ambience::Fireworks>;

// Pattern rows: '#' a lit pixel, '.' a transparent one.
using PatternRows7 = std::array<std::string_view, 7>;
using PatternRows8 = std::array<std::string_view, 8>;

// A seasonal sprite with two animation frames (8 rows; 8, 11 or 12 pixels wide).
struct SeasonSprite {
  PatternRows8 frame_a;
  PatternRows8 frame_b;
  Colour colour;
};

// What a season changes. All texts and tables it refers to are static; what a season does not
// change stays empty or absent.
struct Theme {
  Ambience ambience = {};
  // Block colours of the falling-blocks game and bricks of the brick breaker; absent in season 0.
  std::optional<std::array<Colour, 7>> piece_colours = {};
  std::span<const SeasonSprite> sprites_small = {};   // 8 pixels wide
  std::span<const SeasonSprite> sprites_medium = {};  // 11 pixels wide
  std::span<const SeasonSprite> sprites_large = {};   // 12 pixels wide
  std::string_view bonus_legend = {};                 // French key, translated by its readers
  std::string_view caption = {};                      // French key; empty means no season is active
  std::span<const double> beat_notes = {};            // Hz, for Sound::set_beat_notes
  std::optional<PatternRows7> saucer_rows = {};       // 16 wide; absent: the default saucer
  std::array<std::optional<PatternRows7>, 3> missile_heads = {};  // 3 wide; all three alike
  // [0]-[2] objects, [3] title, [4] shields, [5] accent, [6] ground, [7] falling objects; read
  // through the named accessors below.
  std::array<Colour, 8> colours = {};
  bool halloween = false;

  // Object colour k mod 3 (alien rows, rock sizes, cities, bricks).
  Colour object(std::size_t k) const { return colours[k % 3]; }
  // The title colour (the no-season value is drawn as palette::LIME by the readers).
  Colour title() const { return colours[3]; }
  // The shields' colour.
  Colour shields() const { return colours[4]; }
  // The accent colour: season captions, legends, the saucer, pop-ups.
  Colour accent() const { return colours[5]; }
  // The ground and scenery colour.
  Colour ground() const { return colours[6]; }
  // The colour of falling objects (bombs, enemy missiles).
  Colour falling() const { return colours[7]; }

  // The complete Theme of a season.
  static Theme for_season(Season s);
  // True while a season is active (the caption is not empty).
  bool season_active() const { return !caption.empty(); }
};
