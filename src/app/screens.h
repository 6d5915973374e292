// What the screens share, and the small rules of each screen kept apart from the App so they can
// be checked on their own: the title menu's cursor moves, the nickname's typed text, the season
// choices of the settings, the update pop-up's answers and progress bar, the addresses the menu
// and the pop-up open, the screens' colour and the logo. Each screen, its input and its drawing,
// is one file (screen_title.cpp, screen_playing.cpp, screen_hall.cpp, screen_nickname.cpp,
// screen_settings.cpp, screen_update.cpp); screens.cpp hands each tick and each redraw to the
// current screen's file.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/gfx.h"
#include "engine/season.h"
#include "games/game.h"

struct App;

// ---- Title menu (screen_title.cpp) ----

// Entries of the title menu: every game (a grid of four columns, in MENU_ORDER), then HALL OF
// FAME, PSEUDO, RÉGLAGES, OFFRIR UN CAFÉ, QUITTER.
inline constexpr unsigned TITLE_GAME_ENTRIES = unsigned(GAME_COUNT);
inline constexpr unsigned TITLE_COLUMNS = 4;
inline constexpr unsigned ENTRY_HALL = TITLE_GAME_ENTRIES;
inline constexpr unsigned ENTRY_NICKNAME = ENTRY_HALL + 1;
inline constexpr unsigned ENTRY_SETTINGS = ENTRY_HALL + 2;
inline constexpr unsigned ENTRY_DONATION = ENTRY_HALL + 3;
inline constexpr unsigned ENTRY_QUIT = ENTRY_HALL + 4;
inline constexpr unsigned TITLE_ENTRIES = ENTRY_QUIT + 1;

// The page the menu's OFFRIR UN CAFÉ opens; a fixed text of the build.
inline constexpr std::string_view DONATION_PAGE_URL = "https://zuvo.example/cafe";

// The title cursor after the moves in a pressed set (only the first of up, down, left, right
// that applies); nullopt when nothing moves.
std::optional<unsigned> title_cursor_move(unsigned cursor, std::uint32_t pressed);

// ---- Nickname entry (screen_nickname.cpp) ----

// The longest nickname, in characters.
inline constexpr std::size_t NICKNAME_MAX_CHARS = 16;

// Number of characters (code points) of UTF-8 text.
std::size_t char_count(std::string_view text);

// Appends the typed characters a nickname accepts while it holds fewer than 16; others are
// dropped. True when the text changed.
bool append_nickname_text(std::string& text, std::string_view typed);

// Removes the last character; false when the text was empty.
bool erase_last_char(std::string& text);

// ---- Settings (screen_settings.cpp) ----

// Rows of the settings screen.
inline constexpr unsigned SETTINGS_ROWS = 8;
enum SettingsRow : unsigned {
  ROW_VOLUME = 0,
  ROW_SOUND = 1,
  ROW_MUSIC = 2,
  ROW_CRT = 3,
  ROW_FULLSCREEN = 4,
  ROW_SEASON = 5,
  ROW_UPDATES = 6,
  ROW_BACK = 7,
};

// The season texts of the settings, in their cycling order.
inline constexpr std::array<std::string_view, 10> SEASON_CHOICES = {
    "auto", "none", "newyear", "valentine", "aprilfools", "easter", "musicday", "bastille", "halloween", "christmas"};

// The season choice d steps from the current settings text (an unknown text counts as "auto").
std::string_view step_season_choice(std::string_view current, int d);

// ---- Update pop-up (screen_update.cpp) ----

// Pixels of the progress bar's inside.
inline constexpr std::int32_t PROGRESS_BAR_FILL = 156;

// The page a failed update opens, to download the installer by hand; a fixed text of the build.
inline constexpr std::string_view PRODUCT_PAGE_URL = "https://zuvo.example/telecharger";

// Answers of the update pop-up for an offer: install, later, and ignore after an automatic check.
inline unsigned popup_answer_count(bool manual) { return manual ? 2u : 3u; }

// The highlighted answer: the choice, or the last answer when the choice lies beyond the list.
inline unsigned popup_answer(unsigned choice, unsigned count) { return choice < count ? choice : count - 1; }

// Lit pixels of the progress bar for a download fraction: 0 to 156, NaN and negatives give 0.
std::int32_t progress_fill_width(float fraction);

// ---- Shared by the screens (screens.cpp) ----

// The logo's green, also the screens' colour without a season.
inline constexpr Colour LOGO_GREEN = palette::LIME;
// The tint of the nickname panel and the pop-up's panel.
inline constexpr Colour PANEL_TINT = 0x101410;
// Alpha of a highlight bar.
inline constexpr std::uint8_t HIGHLIGHT_ALPHA = 40;

// The colour of highlights and headings: the fixed green without a season, else the theme's title.
Colour screen_colour(Season season, const Theme& theme);

// A colour with each channel taken to 140/255 of its value, for panel outlines.
Colour dimmed_colour(Colour c);

// Draws the logo bird, 16x16 cells at the given scale, with its top left corner at (x, y).
void draw_logo(Canvas& canvas, std::int32_t x, std::int32_t y, std::int32_t scale);

// Opens a page through the App's opener, when it has one.
void open_page(App& app, std::string_view address);
