// Every season's Theme as one table indexed by the season number: the sprites, saucers, missile
// heads, colours, fireworks and beat notes each season draws and plays with.
#include <iterator>

#include "engine/season.h"

namespace {

// Fireworks particle colours.
constexpr Colour NEWYEAR_FIREWORKS[] = {0xFFD24A, 0xFF6BD5, 0x5ED8FF, 0xA6FF5E, 0xFFFFFF};
// Bastille fireworks draw from these three colours, two fewer than the New Year list; both lists
// are handed to ambience::Fireworks in the table below, and no other season uses fireworks.
constexpr Colour BASTILLE_FIREWORKS[] = {0x4A7DFF, 0xFFFFFF, 0xFF4545};

// Beat notes in Hz.
constexpr double NONE_BEATS[] = {98, 87, 82, 73};
// Four notes, like NONE_BEATS; the values equal EASTER_BEATS, but the arrays are separate, so
// editing one leaves the other unchanged.
constexpr double NEWYEAR_BEATS[] = {131, 165, 196, 262};
// Same first three notes as NEWYEAR_BEATS; only the fourth differs, 165 in place of 262.
constexpr double VALENTINE_BEATS[] = {131, 165, 196, 165};
// Four notes in Hz, written as whole numbers but stored as doubles like every other list here.
constexpr double APRILFOOLS_BEATS[] = {98, 131, 87, 123};
// Value for value the same as NEWYEAR_BEATS.
constexpr double EASTER_BEATS[] = {131, 165, 196, 262};
// Fourteen notes, the longest list: the first line rises from 131 to 247, and the second starts at
// 262 and steps back down to 147.
constexpr double MUSICDAY_BEATS[] = {131, 147, 165, 175, 196, 220, 247,
                                     262, 247, 220, 196, 175, 165, 147};
// Ten notes with repeated values; each repeat is its own entry, so it takes its own place in the
// sequence.
constexpr double BASTILLE_BEATS[] = {147, 147, 147, 196, 196, 220, 220, 294, 247, 196};
// Four notes that only fall, from 110 down to 92.
constexpr double HALLOWEEN_BEATS[] = {110, 104, 98, 92};
// Eleven notes, opening with seven copies of 165 before 196, 131, 147 and a final 165.
constexpr double CHRISTMAS_BEATS[] = {165, 165, 165, 165, 165, 165, 165, 196, 131, 147, 165};

// Each SeasonSprite holds frame_a, frame_b and a colour; draw_season_item shows the two frames in
// turn, 20 ticks each. Both frames of every small sprite here are eight rows of eight characters.
constexpr SeasonSprite VALENTINE_SMALL[] = {
    {{".##..##.", "########", "########", "########", ".######.", "..####..", "...##...", "........"},
     {"........", ".##..##.", "########", "########", ".######.", "..####..", "...##...", "........"},
     0xFF7EB6},
};
// Medium sprites are eight rows of eleven characters in both frames.
constexpr SeasonSprite VALENTINE_MEDIUM[] = {
    {{"..##...##..", ".####.####.", "###########", "###########", ".#########.", "..#######..", "...#####...", "....###...."},
     {"...........", "..##...##..", ".####.####.", ".#########.", "..#######..", "...#####...", "....###....", ".....#....."},
     0xFF4F8B},
};
// Large sprites are eight rows of twelve characters, the widest of the three sizes.
constexpr SeasonSprite VALENTINE_LARGE[] = {
    {{".###....###.", "#####..#####", "############", "############", ".##########.", "..########..", "...######...", "....####...."},
     {"............", ".###....###.", "#####..#####", "############", ".##########.", "..########..", "...######...", "....####...."},
     0xFF9CC7},
};
// One sprite in this set, so items[index % 1] in draw_season_item gives this same sprite for every
// index.
constexpr SeasonSprite APRILFOOLS_SMALL[] = {
    {{"........", "..####.#", ".#######", "#.######", "########", ".#######", "..####.#", "........"},
     {"........", "..####..", ".######.", "#.######", "########", ".######.", "..####..", "........"},
     0xFFB347},
};
// Eleven wide like every medium set; one sprite, each frame with its own rows.
constexpr SeasonSprite APRILFOOLS_MEDIUM[] = {
    {{"...........", "...#####..#", ".########.#", "#.#########", "###########", ".########.#", "...#####..#", "..........."},
     {"...........", "...#####...", ".########.#", "#.#########", "###########", ".########.#", "...#####...", "..........."},
     0x5EC8FF},
};
// Twelve wide; the two frames differ in several rows, not just one.
constexpr SeasonSprite APRILFOOLS_LARGE[] = {
    {{"............", "...#####...#", ".########.##", "##.#########", "############", ".########.##", "...#####...#", "............"},
     {"............", "...#####....", ".#########.#", "##.#########", "############", ".#########.#", "...#####....", "............"},
     0xFFE15E},
};
// One small Easter sprite; its two frames differ only in the last two rows.
constexpr SeasonSprite EASTER_SMALL[] = {
    {{"...###..", "..#.###.", "..######", "..###...", ".######.", "########", ".######.", "..#..#.."},
     {"...###..", "..#.###.", "..######", "..###...", ".######.", "#######.", ".######.", "..#...#."},
     0xFFE36E},
};
// Medium set with a single sprite.
constexpr SeasonSprite EASTER_MEDIUM[] = {
    {{"...#...#...", "...#...#...", "...#...#...", "..#######..", "..#.###.#..", "..#######..", "...##.##...", "..##...##.."},
     {"..#.....#..", "...#...#...", "...#...#...", "..#######..", "..#.###.#..", "..#######..", "...##.##...", "...##.##..."},
     0xFFB3D9},
};
// Large set with a single sprite.
constexpr SeasonSprite EASTER_LARGE[] = {
    {{"....####....", "...######...", "..########..", "..#.#.#.#...", "...#.#.#.#..", "..########..", "...######...", "....####...."},
     {"....####....", "...######...", "..########..", "...#.#.#.#..", "..#.#.#.#...", "..########..", "...######...", "....####...."},
     0xB9A6FF},
};
// Two sprites in this set: draw_season_item takes items[index % 2], so even indices get the first
// and odd ones the second; index 5 gives the second.
constexpr SeasonSprite HALLOWEEN_SMALL[] = {
    {{"#......#", "##.##.##", "########", "#.#..#.#", "..####..", "...##...", "........", "........"},
     {"........", "...##...", ".######.", "##.##.##", "#.####.#", "#..##..#", "........", "........"},
     0xB36BFF},
    {{".######.", "########", "#..##..#", "#..##..#", "########", ".##..##.", "..####..", "..#..#.."},
     {".######.", "########", "#..##..#", "#..##..#", "########", ".##..##.", "........", "..####.."},
     0xF2F2F2},
};
// Two medium sprites, each with its own colour, picked by index in the same way as the small set.
constexpr SeasonSprite HALLOWEEN_MEDIUM[] = {
    {{"...#####...", ".#########.", ".##..#..##.", ".##..#..##.", ".#########.", ".#########.", ".#########.", ".#.##.##.#."},
     {"...#####...", ".#########.", ".##..#..##.", ".##..#..##.", ".#########.", ".#########.", ".#########.", "..#..#..#.."},
     0xDDE6FF},
    {{".....#.....", "....###....", "...#####...", ".#########.", "...#.#.#...", "...#####...", "...##.##...", "....###...."},
     {"......#....", "....###....", "...#####...", ".#########.", "...#.#.#...", "...#####...", "...##.##...", "....###...."},
     0x7CD84A},
};
// Two large sprites; as with the other sizes, the order of entries decides which index shows
// which.
constexpr SeasonSprite HALLOWEEN_LARGE[] = {
    {{"......#.....", "..###.####..", ".##########.", "###..##..###", "############", "##.#.##.#.##", ".###....###.", "..########.."},
     {"......#.....", "..###.####..", ".##########.", "####.##.####", "############", "##.#.##.#.##", ".###....###.", "..########.."},
     0xFF8A1F},
    {{"..#..#..#...", "...#..#..#..", "############", ".##########.", ".##########.", ".##########.", "..########..", ".#........#."},
     {"...#..#..#..", "..#..#..#...", "############", ".##########.", ".##########.", ".##########.", "..########..", ".#........#."},
     0x9AA0AA},
};
// Two small sprites, like Halloween: index 0 gives the first, index 1 the second, index 2 the
// first again.
constexpr SeasonSprite CHRISTMAS_SMALL[] = {
    {{"...##...", "...##...", "..####..", ".######.", "..####..", ".######.", "########", "...##..."},
     {"..#..#..", "...##...", "..####..", ".##.###.", "..####..", ".###.##.", "########", "...##..."},
     0x3FD16B},
    {{"...##...", "...##...", "########", ".######.", "..####..", ".##..##.", "##....##", "........"},
     {"........", "...##...", "########", ".######.", "..####..", ".##..##.", ".#....#.", "........"},
     0xFFD24A},
};
// One medium sprite for this season.
constexpr SeasonSprite CHRISTMAS_MEDIUM[] = {
    {{"...##.##...", "....#.#....", "###########", "#####.#####", "#####.#####", "###########", "#####.#####", "###########"},
     {"..##...##..", "....###....", "###########", "#####.#####", "#####.#####", "###########", "#####.#####", "###########"},
     0xFF4D4D},
};
// One large sprite for this season.
constexpr SeasonSprite CHRISTMAS_LARGE[] = {
    {{"....####....", "....####....", "...######...", "....####....", ".#.######.#.", "..########..", "..########..", "...######..."},
     {"....####....", "....####....", "...######...", "....####....", "#..######..#", "..########..", "..########..", "...######..."},
     0xF4F4F4},
};
// Saucer patterns are seven rows, as PatternRows7 fixes, each sixteen characters wide. Seasons
// with no pattern here, the no-season row and Bastille, leave saucer_rows unset in the table.
constexpr PatternRows7 NEWYEAR_SAUCER = {"..........#.#...", ".........#.#.#..", "######....###...", "#######..#####..", "######....###...", ".........#.#.#..", "..........#.#..."};
// Same seven-by-sixteen size; the last row is all dots.
constexpr PatternRows7 VALENTINE_SAUCER = {"#....##..##....#", "##..########..##", "###.########.###", ".##..######..##.", "......####......", ".......##.......", "................"};
// Seven rows of sixteen characters, every row used.
constexpr PatternRows7 APRILFOOLS_SAUCER = {"....#######....#", "..##########..##", ".##.###########.", "################", ".#############.#", "..##########..##", "....#######....#"};
// Seven rows of sixteen characters.
constexpr PatternRows7 EASTER_SAUCER = {"......###.......", "##...#####...##.", "###.#######.###.", ".##.#######.##..", "...#########....", "..###########...", "......##........"};
// Seven rows of sixteen; the last row is all dots.
constexpr PatternRows7 MUSICDAY_SAUCER = {"..###...........", ".#####..........", "##.###########.#", "#####...........", ".#####..........", "..###...........", "................"};
// Seven rows of sixteen characters.
constexpr PatternRows7 HALLOWEEN_SAUCER = {".....#..........", "....###.........", "..#######.......", "....##.#........", "...#####...#.#..", "################", "...#..#.....#.#."};
// Seven rows of sixteen characters, the last saucer in the list.
constexpr PatternRows7 CHRISTMAS_SAUCER = {"#..........##...", "##.........###..", ".##.......#####.", ".##############.", "..############..", "#..............#", ".##############."};
// Missile heads use the same seven-row type as saucers but only three columns; the last two rows
// here are all dots. Only Easter and music day set missile heads.
constexpr PatternRows7 EASTER_HEAD = {".#.", "###", "###", "###", ".#.", "...", "..."};
// Three columns like EASTER_HEAD, with only the last row all dots; copied into all three heads by
// heads().
constexpr PatternRows7 MUSICDAY_HEAD = {"..#", "..#", "..#", "..#", "###", "##.", "..."};
// Eight colours for the no-season Theme. With std::array<Colour, 8> a ninth initialiser would not
// compile, while a missing one would be left zero.
constexpr std::array<Colour, 8> NONE_COLOURS = {0xF0F2F7, 0xF0F2F7, 0xF0F2F7, 0x52F266, 0x52F266, 0xFF4554, 0x52F266, 0xF0F2F7};
// Piece colours are seven per season; the no-season Theme has none and leaves piece_colours unset.
constexpr std::array<Colour, 7> NEWYEAR_PIECES = {0xFFD24A, 0xF4F4F4, 0xFF6BD5, 0x5ED8FF, 0xA6FF5E, 0xFFB13D, 0xC9A3FF};
// Eight entries, as for every season's colours array.
constexpr std::array<Colour, 8> NEWYEAR_COLOURS = {0xFFD24A, 0xF4F4F4, 0xFFB13D, 0xFFD24A, 0xE8C36A, 0xFFD24A, 0xFFD24A, 0xF0F2F7};
// Seven piece colours; the same rule on length applies as for NEWYEAR_PIECES.
constexpr std::array<Colour, 7> VALENTINE_PIECES = {0xFF4F8B, 0xFF9CC7, 0xFFFFFF, 0xD9306B, 0xFF7EB6, 0xFFC2DC, 0xB54CFF};
// Eight colours for this season.
constexpr std::array<Colour, 8> VALENTINE_COLOURS = {0xFFFFFF, 0xFF4F8B, 0xFF9CC7, 0xFF7EB6, 0xFF9CC7, 0xFF4F8B, 0xFF7EB6, 0xFFC2DC};
// Seven piece colours.
constexpr std::array<Colour, 7> APRILFOOLS_PIECES = {0xFFB347, 0x5EC8FF, 0xFFE15E, 0x3FA7E0, 0xBFE9FF, 0xFF8A3D, 0x7DF2D0};
// Eight colours for this season.
constexpr std::array<Colour, 8> APRILFOOLS_COLOURS = {0xFFB347, 0x5EC8FF, 0xFFE15E, 0x5EC8FF, 0x3FA7E0, 0xFF8A3D, 0x3FA7E0, 0xBFE9FF};
// Seven piece colours.
constexpr std::array<Colour, 7> EASTER_PIECES = {0xFFE36E, 0xFFB3D9, 0xB9A6FF, 0x8FF0C0, 0xFFF2B3, 0xFFD24A, 0x9AD8FF};
// Eight colours for this season.
constexpr std::array<Colour, 8> EASTER_COLOURS = {0xFFE36E, 0xFFB3D9, 0xB9A6FF, 0x8FF0C0, 0x8FF0C0, 0xFFD24A, 0x8FF0C0, 0xFFF2B3};
// Seven piece colours.
constexpr std::array<Colour, 7> MUSICDAY_PIECES = {0xFF5EDB, 0x4FE0FF, 0xFFE15E, 0xA66BFF, 0x5EFF9A, 0xFF8A5E, 0xFFFFFF};
// Eight colours for this season.
constexpr std::array<Colour, 8> MUSICDAY_COLOURS = {0xFF5EDB, 0x4FE0FF, 0xFFE15E, 0xFF5EDB, 0x4FE0FF, 0xFFE15E, 0xFF5EDB, 0xFFFFFF};
// Seven piece colours.
constexpr std::array<Colour, 7> BASTILLE_PIECES = {0x4A7DFF, 0xF4F4F4, 0xFF4545, 0x2E4FB8, 0xD0D8E8, 0xC72E2E, 0xFFD24A};
// Eight colours for this season.
constexpr std::array<Colour, 8> BASTILLE_COLOURS = {0x4A7DFF, 0xF4F4F4, 0xFF4545, 0x4A7DFF, 0xF4F4F4, 0xFF4545, 0x4A7DFF, 0xF0F2F7};
// Seven piece colours.
constexpr std::array<Colour, 7> HALLOWEEN_PIECES = {0xFF8A1F, 0xB36BFF, 0x9BE33A, 0xF2F2F2, 0x8E5BD6, 0xFFB45E, 0x7CD84A};
// Eight colours for this season.
constexpr std::array<Colour, 8> HALLOWEEN_COLOURS = {0xB36BFF, 0xF2F2F2, 0xFF8A1F, 0x9BE33A, 0x8E5BD6, 0x7CD84A, 0xFF8A1F, 0xFFB45E};
// Seven piece colours, the last set in the table.
constexpr std::array<Colour, 7> CHRISTMAS_PIECES = {0x3FD16B, 0xFF4D4D, 0xF4F4F4, 0xFFD24A, 0x2E9E52, 0xC92E2E, 0xBDE6FF};
// Eight colours, the last colours array in the table.
constexpr std::array<Colour, 8> CHRISTMAS_COLOURS = {0x3FD16B, 0xFF4D4D, 0xF4F4F4, 0x3FD16B, 0xE8F4FF, 0xFF4D4D, 0xE8F4FF, 0xBDE6FF};

// Three identical missile heads, or none.
constexpr std::array<std::optional<PatternRows7>, 3> heads(const PatternRows7& h) {
  // Each of the three optionals holds a copy of h. The function is constexpr, so it can be called
  // inside the constexpr THEMES initialiser.
  return {h, h, h};
}

// One Theme per season, in Season number order; what a row leaves out stays empty or absent.
constexpr Theme THEMES[] = {
    // none
    {
        .ambience = ambience::None{},
        .bonus_legend = "= ? MYSTÈRE",
        .beat_notes = NONE_BEATS,
        .colours = NONE_COLOURS,
    },
    // newyear
    {
        .ambience = ambience::Fireworks{NEWYEAR_FIREWORKS},
        .piece_colours = NEWYEAR_PIECES,
        .bonus_legend = "= ? CHAMPAGNE",
        .caption = "BONNE ANNÉE !",
        .beat_notes = NEWYEAR_BEATS,
        .saucer_rows = NEWYEAR_SAUCER,
        .colours = NEWYEAR_COLOURS,
    },
    // valentine
    {
        .ambience = ambience::Valentine{},
        .piece_colours = VALENTINE_PIECES,
        .sprites_small = VALENTINE_SMALL,
        .sprites_medium = VALENTINE_MEDIUM,
        .sprites_large = VALENTINE_LARGE,
        .bonus_legend = "= ? CUPIDON",
        .caption = "BONNE SAINT-VALENTIN !",
        .beat_notes = VALENTINE_BEATS,
        .saucer_rows = VALENTINE_SAUCER,
        .colours = VALENTINE_COLOURS,
    },
    // aprilfools
    {
        .ambience = ambience::AprilFools{},
        .piece_colours = APRILFOOLS_PIECES,
        .sprites_small = APRILFOOLS_SMALL,
        .sprites_medium = APRILFOOLS_MEDIUM,
        .sprites_large = APRILFOOLS_LARGE,
        .bonus_legend = "= ? GROS POISSON",
        .caption = "POISSON D'AVRIL !",
        .beat_notes = APRILFOOLS_BEATS,
        .saucer_rows = APRILFOOLS_SAUCER,
        .colours = APRILFOOLS_COLOURS,
    },
    // easter
    {
        .ambience = ambience::Easter{},
        .piece_colours = EASTER_PIECES,
        .sprites_small = EASTER_SMALL,
        .sprites_medium = EASTER_MEDIUM,
        .sprites_large = EASTER_LARGE,
        .bonus_legend = "= ? CLOCHE",
        .caption = "JOYEUSES PÂQUES !",
        .beat_notes = EASTER_BEATS,
        .saucer_rows = EASTER_SAUCER,
        .missile_heads = heads(EASTER_HEAD),
        .colours = EASTER_COLOURS,
    },
    // musicday
    {
        .ambience = ambience::MusicDay{},
        .piece_colours = MUSICDAY_PIECES,
        .bonus_legend = "= ? GUITARE",
        .caption = "FÊTE DE LA MUSIQUE !",
        .beat_notes = MUSICDAY_BEATS,
        .saucer_rows = MUSICDAY_SAUCER,
        .missile_heads = heads(MUSICDAY_HEAD),
        .colours = MUSICDAY_COLOURS,
    },
    // bastille
    {
        .ambience = ambience::Fireworks{BASTILLE_FIREWORKS},
        .piece_colours = BASTILLE_PIECES,
        .bonus_legend = "= ? FUSÉE",
        .caption = "BON 14 JUILLET !",
        .beat_notes = BASTILLE_BEATS,
        .colours = BASTILLE_COLOURS,
    },
    // halloween
    {
        .ambience = ambience::Halloween{},
        .piece_colours = HALLOWEEN_PIECES,
        .sprites_small = HALLOWEEN_SMALL,
        .sprites_medium = HALLOWEEN_MEDIUM,
        .sprites_large = HALLOWEEN_LARGE,
        .bonus_legend = "= ? SORCIÈRE",
        .caption = "JOYEUX HALLOWEEN !",
        .beat_notes = HALLOWEEN_BEATS,
        .saucer_rows = HALLOWEEN_SAUCER,
        .colours = HALLOWEEN_COLOURS,
        .halloween = true,
    },
    // christmas
    {
        .ambience = ambience::Christmas{},
        .piece_colours = CHRISTMAS_PIECES,
        .sprites_small = CHRISTMAS_SMALL,
        .sprites_medium = CHRISTMAS_MEDIUM,
        .sprites_large = CHRISTMAS_LARGE,
        .bonus_legend = "= ? TRAÎNEAU",
        .caption = "JOYEUX NOËL !",
        .beat_notes = CHRISTMAS_BEATS,
        .saucer_rows = CHRISTMAS_SAUCER,
        .colours = CHRISTMAS_COLOURS,
    },
};
// Adding a season without a row, or a row without a season, stops the build; it does not check
// that the rows are in Season order.
static_assert(std::size(THEMES) == SEASON_COUNT, "one Theme per season");

}  // namespace

// The season's row of the table; a number beyond the seasons gets the no-season Theme.
Theme Theme::for_season(Season s) {
  // Season is converted to its number, which indexes THEMES directly, so row order must follow
  // Season numbering.
  const auto i = static_cast<std::size_t>(s);
  // Nine rows exist, so a number of 9 or more falls back to row 0, the no-season Theme; the row is
  // returned as a copy.
  return THEMES[i < std::size(THEMES) ? i : 0];
}
