// The App: the whole state of the running cabinet (settings, player profile and hall-of-fame view,
// update progress, sound engine, seasonal theme, the 480x270 canvas, the current game and the
// screen shown), how it is built from the data folder and released, and its per-tick update.
// No window and no audio device here: the caller hands in how the Sound is made.
//
// What the window loop (the Runner) calls:
//   App app(data_folder, platform::production_services());  // once, after the event loop exists
//   every 1/60 s tick:   app.update(input);  then clear input.pressed and input.text
//                        stop the loop when app.quit is set;
//                        take app.pending_fullscreen (leave it empty) and apply it to the window
//   on a redraw:         app.draw();  then present app.canvas with app.crt()
//   on focus loss:       app.pause_game();
//   text input:          collect typed text while app.takes_text() is true
//   Alt+Enter or F11:    app.toggle_fullscreen();
//   pad events:          app.on_game_screen() tells the game screen from the menus
//   at exit:             app.settings.save();  then destroy the App (which stops the audio)
//
// The screens (title menu, in-game frame, hall of fame, nickname entry, settings, update pop-up)
// are one file each, its tick and its drawing (src/app/screen_*.cpp); App::screen_input and
// App::draw hand over to the current one through the table in src/app/screens.cpp. Everything
// else of a tick happens in App::update.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/settings.h"
#include "engine/gfx.h"
#include "games/game.h"
#include "engine/input.h"
#include "app/online_view.h"
#include "app/services.h"
#include "engine/season.h"
#include "engine/sound.h"
#include "online/update.h"

// The screen shown.
struct Screen {
  struct Title {};
  struct Playing {};
  struct Hall {};
  struct Nickname {
    std::string text;        // the nickname being typed
    bool submitted = false;  // Enter started a registration
  };
  struct Settings {};
  struct UpdatePopup {
    unsigned choice = 0;  // the highlighted answer
  };
  using Value = std::variant<Title, Playing, Hall, Nickname, Settings, UpdatePopup>;

  Value value = Title{};

  static Screen title() { return {Title{}}; }
  static Screen playing() { return {Playing{}}; }
  static Screen nickname(std::string text = {}) { return {Nickname{std::move(text), false}}; }

  // True when the screen is of kind K.
  template <class K>
  bool is() const {
    return std::holds_alternative<K>(value);
  }
  // The payload of kind K, or null.
  template <class K>
  K* get() {
    return std::get_if<K>(&value);
  }
  template <class K>
  const K* get() const {
    return std::get_if<K>(&value);
  }
};

// Update ticks between two season checks (one minute) and the automatic update check's period
// (one day) and first tick (ten seconds after the start).
inline constexpr std::uint32_t SEASON_CHECK_FRAMES = 3600;
inline constexpr std::uint32_t UPDATE_CHECK_PERIOD = 5'184'000;
inline constexpr std::uint32_t UPDATE_CHECK_FIRST = 600;
// The canvas and the game viewport inside it.
inline constexpr std::int32_t CANVAS_WIDTH = 480;
inline constexpr std::int32_t CANVAS_HEIGHT = 270;
inline constexpr std::int32_t VIEWPORT_X = 128;
inline constexpr std::int32_t VIEWPORT_Y = 7;
inline constexpr std::int32_t VIEWPORT_WIDTH = 224;
inline constexpr std::int32_t VIEWPORT_HEIGHT = 256;

struct App {
  // Builds the cabinet from the data folder: settings, profile (saved at once), sound, first sync,
  // canvas, a fresh INVADERS, updater, screen and theme. Stops the program when the system's random
  // source fails (a new player id cannot be made) or a worker thread cannot start.
  explicit App(const std::filesystem::path& data_folder, AppServices services = {});
  // Releases everything in a fixed order; saves nothing (the caller saves the settings first).
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // One 1/60 s tick: time, online and update news, global keys, music, then the current screen.
  void update(const Input& input);
  // Draws the current screen whole into the canvas (through the table of src/app/screens.cpp).
  void draw();

  // Chooses the season (environment, settings, date) and rebuilds the theme and beat notes when
  // it changed, or always at frame 0.
  void apply_season();
  // Covers the current screen with the update pop-up (pausing the game); nothing when it shows.
  void open_update_popup();
  // Goes back to the screen under the pop-up.
  void close_popup();
  // Pauses the current game (focus loss, pop-up, host suspend).
  void pause_game();
  // True while typed text is read: on the nickname screen, or while the running game asks for it.
  // The global keys (mute, volume, refresh) are off then.
  bool takes_text() const;
  // Flips the fullscreen setting, saves it and asks the window loop to carry it out.
  void toggle_fullscreen();
  // Whether the CRT effect is on.
  bool crt() const { return settings.crt; }
  // True on the game screen, or on the pop-up covering it.
  bool on_game_screen() const;
  // The current screen's tick: the game's update on the game screen, the input of the others.
  void screen_input(const Input& input);

  Settings settings;
  Online online;
  Sound sound;
  Canvas canvas{0, 0};
  std::unique_ptr<Minigame> game;  // null only when the services' factory made none
  Screen screen;
  Updater updater;
  Screen saved_screen;  // the screen under the update pop-up
  Theme theme = Theme::for_season(Season::none);
  unsigned menu_cursor = 0;      // 0 to 21
  unsigned settings_cursor = 0;  // 0 to 7
  std::uint32_t frame = 0;       // update counter, wrapping
  bool quit = false;             // the window loop ends the program
  std::optional<bool> pending_fullscreen;  // true: borderless fullscreen, false: windowed
  Season season = Season::none;            // the season applied last
  GameId game_id = GameId::invaders;       // the game last started or shown in the hall
  std::function<std::unique_ptr<Minigame>(GameId)> game_factory;

  // Screenshots: puts the App into the named screen under a season (no drawing, no update).
  void setup_screenshot(std::string_view name, Season season);

  // Opens a web page (AppServices::open_url); empty: no page opens.
  std::function<void(std::string_view address)> url_opener;
  // Where ZUVO_SEASON and ZUVO_FAKE_HALL are read, each time they count (AppServices::env).
  EnvReader env = nullptr;

  // The screens, one file each: the tick of the screen and its drawing, which reads the App and
  // writes only the canvas. A new screen is its kind in Screen::Value, its two functions here, its
  // file, and its row in the table of src/app/screens.cpp.

  // Title menu (screen_title.cpp): cursor moves, the chosen entry, back to QUITTER.
  void title_input(const Input& input);
  // Draws the title screen (also under the update pop-up).
  void draw_title();

  // Game screen (screen_playing.cpp): the identity, the game's update and its events.
  void update_playing(const Input& input);
  // Draws the game screen over the whole canvas (no clearing needed first): both side panels and
  // the current game clipped to its viewport, on black.
  void draw_playing();

  // Hall of fame (screen_hall.cpp): cycling through the games' boards, and back to the title.
  void hall_input(const Input& input);
  // Draws the hall-of-fame screen of the hall game: the online board and the best local results.
  void draw_hall();
  // A result's date in the machine's local time as dd/mm/yyyy; nullopt when it cannot be shown.
  static std::optional<std::string> local_date_text(UtcTime date);

  // Nickname entry (screen_nickname.cpp): typing, erasing, confirming, leaving.
  void nickname_input(const Input& input);
  // Draws the nickname entry.
  void draw_nickname();

  // Settings (screen_settings.cpp): moving between rows and changing the one under the cursor.
  void settings_input(const Input& input);
  // Draws the settings list.
  void draw_settings();

  // Update pop-up (screen_update.cpp): the answers, by the update state.
  void popup_input(const Input& input);
  // Draws the screen under the pop-up, darkened, and the pop-up over it.
  void draw_update_popup();

 private:
  // Keys that act on every screen: mute, volume, refresh.
  void global_keys(const Input& input);
  // Moves the volume by a number of steps of a tenth (negative: down), unmuting when it stays
  // above 0, and stores it.
  void step_volume(int steps);
  // A game over of the hall game: the side panel's last result, and a stored result when > 0.
  void record_game_over(std::uint32_t score, std::uint32_t wave);
};

// The demonstration hall of fame of the screenshots: 18 rows, the first one the player's.
std::vector<Entry> demonstration_hall();
// The demonstration results: two per game in menu order, two and nine days before `now`.
std::vector<Game> demonstration_results(UtcTime now);
