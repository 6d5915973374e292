// The screen dispatch: one row per kind of screen, with its tick (App::screen_input) and its
// drawing (App::draw), and what the screens share: the screens' colour, the logo bird and the
// page opener. Drawing reads the App and writes only the canvas; every animation follows the frame
// counter.
#include "app/screens.h"

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <variant>

#include "app/app.h"

namespace {

constexpr Colour LOGO_YELLOW = 0xF2C53A;
constexpr Colour LOGO_EYE_COLOUR = palette::BLACK;

// The logo bird, 16x16 cells in three layers: body, beak and feet, eye.
constexpr std::array<std::string_view, 16> LOGO_BODY = {
    "................", ".....####.......", "....######......", "...########.....",
    "...########.....", "....######......", ".....####.......", "....######......",
    "..##########....", ".############...", "##############..", "#############...",
    ".###########....", "...#######......", "....#...#.......", "...##..##.......",
};
constexpr std::array<std::string_view, 16> LOGO_BEAK = {
    "", "", "", "...........###..", "...........#####", "..........####.#", "..........###...", "", "", "", "", "",
    "", "", "....#...#.......", "...##..##.......",
};
constexpr std::array<std::string_view, 16> LOGO_EYE = {
    "", "", "", "........#.......", "", "", "", "", "", "", "", "", "", "", "", "",
};

// What the App does with one kind of screen: its tick, and its drawing over the canvas.
struct ScreenRow {
  std::size_t kind;                  // the place of the screen's kind in Screen::Value
  void (App::*input)(const Input&);  // the tick of the screen
  void (App::*draw)();               // the drawing of the screen
  bool clear_first;                  // false when the drawing paints every pixel itself
};

// The place of kind K among the alternatives of a variant.
template <class K, class... Kinds>
constexpr std::size_t place_of(std::type_identity<std::variant<Kinds...>>) {
  std::size_t place = 0;
  (void)((std::is_same_v<K, Kinds> || (++place, false)) || ...);
  return place;
}
template <class K>
constexpr std::size_t KIND = place_of<K>(std::type_identity<Screen::Value>{});

// One row per kind of screen, in the order of Screen::Value.
constexpr ScreenRow SCREENS[] = {
    {KIND<Screen::Title>, &App::title_input, &App::draw_title, true},
    {KIND<Screen::Playing>, &App::update_playing, &App::draw_playing, false},
    {KIND<Screen::Hall>, &App::hall_input, &App::draw_hall, true},
    {KIND<Screen::Nickname>, &App::nickname_input, &App::draw_nickname, true},
    {KIND<Screen::Settings>, &App::settings_input, &App::draw_settings, true},
    {KIND<Screen::UpdatePopup>, &App::popup_input, &App::draw_update_popup, true},
};

// True when the table has one row for each kind of screen, each in its kind's place.
constexpr bool one_row_per_kind() {
  if (std::size(SCREENS) != std::variant_size_v<Screen::Value>) return false;
  for (std::size_t i = 0; i < std::size(SCREENS); ++i)
    if (SCREENS[i].kind != i) return false;
  return true;
}
static_assert(one_row_per_kind(), "every kind of screen needs its row, in the order of Screen::Value");

// The row of the screen shown (every kind moves without throwing, so a screen always holds one).
const ScreenRow& row_of(const Screen& screen) { return SCREENS[screen.value.index()]; }

}  // namespace

Colour screen_colour(Season season, const Theme& theme) {
  return season == Season::none ? LOGO_GREEN : theme.title();
}

Colour dimmed_colour(Colour c) { return scale_colour(c, 140); }

void draw_logo(Canvas& canvas, std::int32_t x, std::int32_t y, std::int32_t scale) {
  canvas.draw_pattern(LOGO_BODY, x, y, scale, LOGO_GREEN);
  canvas.draw_pattern(LOGO_BEAK, x, y, scale, LOGO_YELLOW);
  canvas.draw_pattern(LOGO_EYE, x, y, scale, LOGO_EYE_COLOUR);
}

void open_page(App& app, std::string_view address) {
  if (app.url_opener) app.url_opener(address);
}

// Hands the tick to the current screen.
void App::screen_input(const Input& input) { (this->*row_of(screen).input)(input); }

// Draws the current screen from an unclipped canvas, black unless the screen paints it whole.
void App::draw() {
  canvas.reset_viewport();
  const ScreenRow& row = row_of(screen);
  if (row.clear_first) canvas.clear();
  (this->*row.draw)();
}
