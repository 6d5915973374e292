// The season calendar, the choice order and every season's Theme.
#include "engine/season.h"

#include <cstdlib>
#include <ctime>

#include "platform/language.h"

namespace {

constexpr std::array<std::string_view, SEASON_COUNT> KEYS = {
    "none", "newyear", "valentine", "aprilfools", "easter",
    "musicday", "bastille", "halloween", "christmas"};

constexpr std::array<std::string_view, SEASON_COUNT> NAMES = {
    "Aucun", "Nouvel An", "Saint-Valentin", "Poisson d'avril", "Pâques",
    "Fête de la musique", "14 Juillet", "Halloween", "Noël"};

// Days from 6 before Easter Sunday to 1 after it form the easter season.
constexpr int EASTER_DAYS_BEFORE = 6;
constexpr int EASTER_DAYS_AFTER = 1;

// Day number of a date in the proleptic Gregorian calendar (days since 1970-01-01).
long long days_from_civil(int year, int month, int day) {
  const long long y = static_cast<long long>(year) - (month <= 2 ? 1 : 0);
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long mp = (month + 9) % 12;
  const long long doy = (153 * mp + 2) / 5 + day - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Fireworks particle colours.
constexpr Colour NEWYEAR_FIREWORKS[] = {0xFFD24A, 0xFF6BD5, 0x5ED8FF, 0xA6FF5E, 0xFFFFFF};
constexpr Colour BASTILLE_FIREWORKS[] = {0x4A7DFF, 0xFFFFFF, 0xFF4545};

// Beat notes in Hz.
constexpr double NONE_BEATS[] = {98, 87, 82, 73};
constexpr double NEWYEAR_BEATS[] = {131, 165, 196, 262};
constexpr double VALENTINE_BEATS[] = {131, 165, 196, 165};
constexpr double APRILFOOLS_BEATS[] = {98, 131, 87, 123};
constexpr double EASTER_BEATS[] = {131, 165, 196, 262};
constexpr double MUSICDAY_BEATS[] = {131, 147, 165, 175, 196, 220, 247,
                                     262, 247, 220, 196, 175, 165, 147};
constexpr double BASTILLE_BEATS[] = {147, 147, 147, 196, 196, 220, 220, 294, 247, 196};
constexpr double HALLOWEEN_BEATS[] = {110, 104, 98, 92};
constexpr double CHRISTMAS_BEATS[] = {165, 165, 165, 165, 165, 165, 165, 196, 131, 147, 165};

constexpr SeasonSprite VALENTINE_SMALL[] = {
    {{".##..##.", "########", "########", "########", ".######.", "..####..", "...##...", "........"},
     {"........", ".##..##.", "########", "########", ".######.", "..####..", "...##...", "........"},
     0xFF7EB6},
};
constexpr SeasonSprite VALENTINE_MEDIUM[] = {
    {{"..##...##..", ".####.####.", "###########", "###########", ".#########.", "..#######..", "...#####...", "....###...."},
     {"...........", "..##...##..", ".####.####.", ".#########.", "..#######..", "...#####...", "....###....", ".....#....."},
     0xFF4F8B},
};
constexpr SeasonSprite VALENTINE_LARGE[] = {
    {{".###....###.", "#####..#####", "############", "############", ".##########.", "..########..", "...######...", "....####...."},
     {"............", ".###....###.", "#####..#####", "############", ".##########.", "..########..", "...######...", "....####...."},
     0xFF9CC7},
};
constexpr SeasonSprite APRILFOOLS_SMALL[] = {
    {{"........", "..####.#", ".#######", "#.######", "########", ".#######", "..####.#", "........"},
     {"........", "..####..", ".######.", "#.######", "########", ".######.", "..####..", "........"},
     0xFFB347},
};
constexpr SeasonSprite APRILFOOLS_MEDIUM[] = {
    {{"...........", "...#####..#", ".########.#", "#.#########", "###########", ".########.#", "...#####..#", "..........."},
     {"...........", "...#####...", ".########.#", "#.#########", "###########", ".########.#", "...#####...", "..........."},
     0x5EC8FF},
};
constexpr SeasonSprite APRILFOOLS_LARGE[] = {
    {{"............", "...#####...#", ".########.##", "##.#########", "############", ".########.##", "...#####...#", "............"},
     {"............", "...#####....", ".#########.#", "##.#########", "############", ".#########.#", "...#####....", "............"},
     0xFFE15E},
};
constexpr SeasonSprite EASTER_SMALL[] = {
    {{"...###..", "..#.###.", "..######", "..###...", ".######.", "########", ".######.", "..#..#.."},
     {"...###..", "..#.###.", "..######", "..###...", ".######.", "#######.", ".######.", "..#...#."},
     0xFFE36E},
};
constexpr SeasonSprite EASTER_MEDIUM[] = {
    {{"...#...#...", "...#...#...", "...#...#...", "..#######..", "..#.###.#..", "..#######..", "...##.##...", "..##...##.."},
     {"..#.....#..", "...#...#...", "...#...#...", "..#######..", "..#.###.#..", "..#######..", "...##.##...", "...##.##..."},
     0xFFB3D9},
};
constexpr SeasonSprite EASTER_LARGE[] = {
    {{"....####....", "...######...", "..########..", "..#.#.#.#...", "...#.#.#.#..", "..########..", "...######...", "....####...."},
     {"....####....", "...######...", "..########..", "...#.#.#.#..", "..#.#.#.#...", "..########..", "...######...", "....####...."},
     0xB9A6FF},
};
constexpr SeasonSprite HALLOWEEN_SMALL[] = {
    {{"#......#", "##.##.##", "########", "#.#..#.#", "..####..", "...##...", "........", "........"},
     {"........", "...##...", ".######.", "##.##.##", "#.####.#", "#..##..#", "........", "........"},
     0xB36BFF},
    {{".######.", "########", "#..##..#", "#..##..#", "########", ".##..##.", "..####..", "..#..#.."},
     {".######.", "########", "#..##..#", "#..##..#", "########", ".##..##.", "........", "..####.."},
     0xF2F2F2},
};
constexpr SeasonSprite HALLOWEEN_MEDIUM[] = {
    {{"...#####...", ".#########.", ".##..#..##.", ".##..#..##.", ".#########.", ".#########.", ".#########.", ".#.##.##.#."},
     {"...#####...", ".#########.", ".##..#..##.", ".##..#..##.", ".#########.", ".#########.", ".#########.", "..#..#..#.."},
     0xDDE6FF},
    {{".....#.....", "....###....", "...#####...", ".#########.", "...#.#.#...", "...#####...", "...##.##...", "....###...."},
     {"......#....", "....###....", "...#####...", ".#########.", "...#.#.#...", "...#####...", "...##.##...", "....###...."},
     0x7CD84A},
};
constexpr SeasonSprite HALLOWEEN_LARGE[] = {
    {{"......#.....", "..###.####..", ".##########.", "###..##..###", "############", "##.#.##.#.##", ".###....###.", "..########.."},
     {"......#.....", "..###.####..", ".##########.", "####.##.####", "############", "##.#.##.#.##", ".###....###.", "..########.."},
     0xFF8A1F},
    {{"..#..#..#...", "...#..#..#..", "############", ".##########.", ".##########.", ".##########.", "..########..", ".#........#."},
     {"...#..#..#..", "..#..#..#...", "############", ".##########.", ".##########.", ".##########.", "..########..", ".#........#."},
     0x9AA0AA},
};
constexpr SeasonSprite CHRISTMAS_SMALL[] = {
    {{"...##...", "...##...", "..####..", ".######.", "..####..", ".######.", "########", "...##..."},
     {"..#..#..", "...##...", "..####..", ".##.###.", "..####..", ".###.##.", "########", "...##..."},
     0x3FD16B},
    {{"...##...", "...##...", "########", ".######.", "..####..", ".##..##.", "##....##", "........"},
     {"........", "...##...", "########", ".######.", "..####..", ".##..##.", ".#....#.", "........"},
     0xFFD24A},
};
constexpr SeasonSprite CHRISTMAS_MEDIUM[] = {
    {{"...##.##...", "....#.#....", "###########", "#####.#####", "#####.#####", "###########", "#####.#####", "###########"},
     {"..##...##..", "....###....", "###########", "#####.#####", "#####.#####", "###########", "#####.#####", "###########"},
     0xFF4D4D},
};
constexpr SeasonSprite CHRISTMAS_LARGE[] = {
    {{"....####....", "....####....", "...######...", "....####....", ".#.######.#.", "..########..", "..########..", "...######..."},
     {"....####....", "....####....", "...######...", "....####....", "#..######..#", "..########..", "..########..", "...######..."},
     0xF4F4F4},
};
constexpr PatternRows7 NEWYEAR_SAUCER = {"..........#.#...", ".........#.#.#..", "######....###...", "#######..#####..", "######....###...", ".........#.#.#..", "..........#.#..."};
constexpr PatternRows7 VALENTINE_SAUCER = {"#....##..##....#", "##..########..##", "###.########.###", ".##..######..##.", "......####......", ".......##.......", "................"};
constexpr PatternRows7 APRILFOOLS_SAUCER = {"....#######....#", "..##########..##", ".##.###########.", "################", ".#############.#", "..##########..##", "....#######....#"};
constexpr PatternRows7 EASTER_SAUCER = {"......###.......", "##...#####...##.", "###.#######.###.", ".##.#######.##..", "...#########....", "..###########...", "......##........"};
constexpr PatternRows7 MUSICDAY_SAUCER = {"..###...........", ".#####..........", "##.###########.#", "#####...........", ".#####..........", "..###...........", "................"};
constexpr PatternRows7 HALLOWEEN_SAUCER = {".....#..........", "....###.........", "..#######.......", "....##.#........", "...#####...#.#..", "################", "...#..#.....#.#."};
constexpr PatternRows7 CHRISTMAS_SAUCER = {"#..........##...", "##.........###..", ".##.......#####.", ".##############.", "..############..", "#..............#", ".##############."};
constexpr PatternRows7 EASTER_HEAD = {".#.", "###", "###", "###", ".#.", "...", "..."};
constexpr PatternRows7 MUSICDAY_HEAD = {"..#", "..#", "..#", "..#", "###", "##.", "..."};
constexpr std::array<Colour, 8> NONE_COLOURS = {0xF0F2F7, 0xF0F2F7, 0xF0F2F7, 0x52F266, 0x52F266, 0xFF4554, 0x52F266, 0xF0F2F7};
constexpr std::array<Colour, 7> NEWYEAR_PIECES = {0xFFD24A, 0xF4F4F4, 0xFF6BD5, 0x5ED8FF, 0xA6FF5E, 0xFFB13D, 0xC9A3FF};
constexpr std::array<Colour, 8> NEWYEAR_COLOURS = {0xFFD24A, 0xF4F4F4, 0xFFB13D, 0xFFD24A, 0xE8C36A, 0xFFD24A, 0xFFD24A, 0xF0F2F7};
constexpr std::array<Colour, 7> VALENTINE_PIECES = {0xFF4F8B, 0xFF9CC7, 0xFFFFFF, 0xD9306B, 0xFF7EB6, 0xFFC2DC, 0xB54CFF};
constexpr std::array<Colour, 8> VALENTINE_COLOURS = {0xFFFFFF, 0xFF4F8B, 0xFF9CC7, 0xFF7EB6, 0xFF9CC7, 0xFF4F8B, 0xFF7EB6, 0xFFC2DC};
constexpr std::array<Colour, 7> APRILFOOLS_PIECES = {0xFFB347, 0x5EC8FF, 0xFFE15E, 0x3FA7E0, 0xBFE9FF, 0xFF8A3D, 0x7DF2D0};
constexpr std::array<Colour, 8> APRILFOOLS_COLOURS = {0xFFB347, 0x5EC8FF, 0xFFE15E, 0x5EC8FF, 0x3FA7E0, 0xFF8A3D, 0x3FA7E0, 0xBFE9FF};
constexpr std::array<Colour, 7> EASTER_PIECES = {0xFFE36E, 0xFFB3D9, 0xB9A6FF, 0x8FF0C0, 0xFFF2B3, 0xFFD24A, 0x9AD8FF};
constexpr std::array<Colour, 8> EASTER_COLOURS = {0xFFE36E, 0xFFB3D9, 0xB9A6FF, 0x8FF0C0, 0x8FF0C0, 0xFFD24A, 0x8FF0C0, 0xFFF2B3};
constexpr std::array<Colour, 7> MUSICDAY_PIECES = {0xFF5EDB, 0x4FE0FF, 0xFFE15E, 0xA66BFF, 0x5EFF9A, 0xFF8A5E, 0xFFFFFF};
constexpr std::array<Colour, 8> MUSICDAY_COLOURS = {0xFF5EDB, 0x4FE0FF, 0xFFE15E, 0xFF5EDB, 0x4FE0FF, 0xFFE15E, 0xFF5EDB, 0xFFFFFF};
constexpr std::array<Colour, 7> BASTILLE_PIECES = {0x4A7DFF, 0xF4F4F4, 0xFF4545, 0x2E4FB8, 0xD0D8E8, 0xC72E2E, 0xFFD24A};
constexpr std::array<Colour, 8> BASTILLE_COLOURS = {0x4A7DFF, 0xF4F4F4, 0xFF4545, 0x4A7DFF, 0xF4F4F4, 0xFF4545, 0x4A7DFF, 0xF0F2F7};
constexpr std::array<Colour, 7> HALLOWEEN_PIECES = {0xFF8A1F, 0xB36BFF, 0x9BE33A, 0xF2F2F2, 0x8E5BD6, 0xFFB45E, 0x7CD84A};
constexpr std::array<Colour, 8> HALLOWEEN_COLOURS = {0xB36BFF, 0xF2F2F2, 0xFF8A1F, 0x9BE33A, 0x8E5BD6, 0x7CD84A, 0xFF8A1F, 0xFFB45E};
constexpr std::array<Colour, 7> CHRISTMAS_PIECES = {0x3FD16B, 0xFF4D4D, 0xF4F4F4, 0xFFD24A, 0x2E9E52, 0xC92E2E, 0xBDE6FF};
constexpr std::array<Colour, 8> CHRISTMAS_COLOURS = {0x3FD16B, 0xFF4D4D, 0xF4F4F4, 0x3FD16B, 0xE8F4FF, 0xFF4D4D, 0xE8F4FF, 0xBDE6FF};

// Three identical missile heads, or none.
constexpr std::array<std::optional<PatternRows7>, 3> heads(const PatternRows7& h) {
  return {h, h, h};
}

}  // namespace

// The key of a season.
std::string_view season_key(Season s) {
  const auto i = static_cast<std::size_t>(s);
  return i < KEYS.size() ? KEYS[i] : std::string_view();
}

// The French display name of a season.
std::string_view season_name(Season s) {
  const auto i = static_cast<std::size_t>(s);
  return i < NAMES.size() ? NAMES[i] : std::string_view();
}

// The season number of an exact key, NOT_A_SEASON otherwise.
std::uint8_t parse_season(std::string_view key) {
  for (std::size_t i = 0; i < KEYS.size(); ++i) {
    if (KEYS[i] == key) return static_cast<std::uint8_t>(i);
  }
  return NOT_A_SEASON;
}

// Easter Sunday by the anonymous Gregorian algorithm (Meeus/Jones/Butcher).
CalendarDate easter_sunday(int year) {
  const int a = year % 19, b = year / 100, c = year % 100;
  const int d = b / 4, e = b % 4, f = (b + 8) / 25, g = (b - f + 1) / 3;
  const int h = (19 * a + b - d - g + 15) % 30;
  const int i = c / 4, k = c % 4;
  const int l = (32 + 2 * e + 2 * i - h - k) % 7;
  const int m = (a + 11 * h + 22 * l) / 451;
  const int n = h + l - 7 * m + 114;
  return {year, n / 31, n % 31 + 1};
}

// The calendar rule, the first match winning.
Season season_for_date(CalendarDate date) {
  const int m = date.month, d = date.day;
  if (m == 1 && d >= 1 && d <= 3) return Season::newyear;
  if (m == 2 && d >= 10 && d <= 15) return Season::valentine;
  if (m == 4 && d == 1) return Season::aprilfools;
  if (m == 12 && d == 31) return Season::newyear;
  if (m == 12 && d >= 1 && d <= 30) return Season::christmas;
  const CalendarDate easter = easter_sunday(date.year);
  const long long offset = days_from_civil(date.year, m, d) -
                           days_from_civil(easter.year, easter.month, easter.day);
  if (offset >= -EASTER_DAYS_BEFORE && offset <= EASTER_DAYS_AFTER) return Season::easter;
  if (m == 6 && d >= 20 && d <= 22) return Season::musicday;
  if (m == 7 && d >= 13 && d <= 15) return Season::bastille;
  if ((m == 10 && d >= 15 && d <= 31) || (m == 11 && d >= 1 && d <= 2)) return Season::halloween;
  return Season::none;
}

// Today's date in the local time zone.
CalendarDate local_today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return {};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// The season from the environment value, the settings' text or the date, in that order.
Season choose_season(std::optional<std::string_view> env_season, std::string_view settings_season,
                     CalendarDate today) {
  if (env_season && platform::is_valid_utf8(*env_season)) {
    const std::uint8_t s = parse_season(*env_season);
    if (s != NOT_A_SEASON) return static_cast<Season>(s);
  }
  const std::uint8_t s = parse_season(settings_season);
  if (s != NOT_A_SEASON) return static_cast<Season>(s);
  return season_for_date(today);
}

// choose_season with ZUVO_SEASON read now and today's local date.
Season current_season(std::string_view settings_season) {
  const std::optional<std::string> env = platform::read_env("ZUVO_SEASON");
  std::optional<std::string_view> view;
  if (env) view = *env;
  return choose_season(view, settings_season, local_today());
}

// The complete Theme of a season.
Theme Theme::for_season(Season s) {
  Theme t;
  switch (s) {
    case Season::newyear:
      t.ambience = ambience::Fireworks{NEWYEAR_FIREWORKS};
      t.piece_colours = NEWYEAR_PIECES;
      t.bonus_legend = "= ? CHAMPAGNE";
      t.caption = "BONNE ANNÉE !";
      t.beat_notes = NEWYEAR_BEATS;
      t.saucer_rows = NEWYEAR_SAUCER;
      t.colours = NEWYEAR_COLOURS;
      break;
    case Season::valentine:
      t.ambience = ambience::Valentine{};
      t.piece_colours = VALENTINE_PIECES;
      t.sprites_small = VALENTINE_SMALL;
      t.sprites_medium = VALENTINE_MEDIUM;
      t.sprites_large = VALENTINE_LARGE;
      t.bonus_legend = "= ? CUPIDON";
      t.caption = "BONNE SAINT-VALENTIN !";
      t.beat_notes = VALENTINE_BEATS;
      t.saucer_rows = VALENTINE_SAUCER;
      t.colours = VALENTINE_COLOURS;
      break;
    case Season::aprilfools:
      t.ambience = ambience::AprilFools{};
      t.piece_colours = APRILFOOLS_PIECES;
      t.sprites_small = APRILFOOLS_SMALL;
      t.sprites_medium = APRILFOOLS_MEDIUM;
      t.sprites_large = APRILFOOLS_LARGE;
      t.bonus_legend = "= ? GROS POISSON";
      t.caption = "POISSON D'AVRIL !";
      t.beat_notes = APRILFOOLS_BEATS;
      t.saucer_rows = APRILFOOLS_SAUCER;
      t.colours = APRILFOOLS_COLOURS;
      break;
    case Season::easter:
      t.ambience = ambience::Easter{};
      t.piece_colours = EASTER_PIECES;
      t.sprites_small = EASTER_SMALL;
      t.sprites_medium = EASTER_MEDIUM;
      t.sprites_large = EASTER_LARGE;
      t.bonus_legend = "= ? CLOCHE";
      t.caption = "JOYEUSES PÂQUES !";
      t.beat_notes = EASTER_BEATS;
      t.saucer_rows = EASTER_SAUCER;
      t.missile_heads = heads(EASTER_HEAD);
      t.colours = EASTER_COLOURS;
      break;
    case Season::musicday:
      t.ambience = ambience::MusicDay{};
      t.piece_colours = MUSICDAY_PIECES;
      t.bonus_legend = "= ? GUITARE";
      t.caption = "FÊTE DE LA MUSIQUE !";
      t.beat_notes = MUSICDAY_BEATS;
      t.saucer_rows = MUSICDAY_SAUCER;
      t.missile_heads = heads(MUSICDAY_HEAD);
      t.colours = MUSICDAY_COLOURS;
      break;
    case Season::bastille:
      t.ambience = ambience::Fireworks{BASTILLE_FIREWORKS};
      t.piece_colours = BASTILLE_PIECES;
      t.bonus_legend = "= ? FUSÉE";
      t.caption = "BON 14 JUILLET !";
      t.beat_notes = BASTILLE_BEATS;
      t.colours = BASTILLE_COLOURS;
      break;
    case Season::halloween:
      t.ambience = ambience::Halloween{};
      t.piece_colours = HALLOWEEN_PIECES;
      t.sprites_small = HALLOWEEN_SMALL;
      t.sprites_medium = HALLOWEEN_MEDIUM;
      t.sprites_large = HALLOWEEN_LARGE;
      t.bonus_legend = "= ? SORCIÈRE";
      t.caption = "JOYEUX HALLOWEEN !";
      t.beat_notes = HALLOWEEN_BEATS;
      t.saucer_rows = HALLOWEEN_SAUCER;
      t.colours = HALLOWEEN_COLOURS;
      t.halloween = true;
      break;
    case Season::christmas:
      t.ambience = ambience::Christmas{};
      t.piece_colours = CHRISTMAS_PIECES;
      t.sprites_small = CHRISTMAS_SMALL;
      t.sprites_medium = CHRISTMAS_MEDIUM;
      t.sprites_large = CHRISTMAS_LARGE;
      t.bonus_legend = "= ? TRAÎNEAU";
      t.caption = "JOYEUX NOËL !";
      t.beat_notes = CHRISTMAS_BEATS;
      t.saucer_rows = CHRISTMAS_SAUCER;
      t.colours = CHRISTMAS_COLOURS;
      break;
    case Season::none:
    default:
      t.ambience = ambience::None{};
      t.bonus_legend = "= ? MYSTÈRE";
      t.beat_notes = NONE_BEATS;
      t.colours = NONE_COLOURS;
      break;
  }
  return t;
}
