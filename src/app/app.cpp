// The App's construction in its fixed order, its release, its per-tick update up to the current
// screen's tick (the screens: screens.cpp and one screen_*.cpp each), the keys of every screen with
// the volume step, and the season check.
#include "app/app.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/stored.h"
#include "games/context.h"

namespace {

// One step of the volume (the volume keys, the settings' volume row): a tenth.
constexpr float VOLUME_STEP = 0.1f;

// Reads arcade.json (a fresh profile on any problem), completes the online part and saves it.
Online load_online(const std::filesystem::path& data_folder, OnlineWorkers workers, file_io::FileSystem* files) {
  Online online;
  online.arcade_path = arcade_path(data_folder);
  if (files) online.files = files;
  std::optional<Stored> stored = load_merged(online.arcade_path, online.base, *online.files);
  if (!stored) {
    std::fputs("identifiant : la source aléatoire du système a échoué\n", stderr);
    std::abort();
  }
  online.profile = std::move(*stored);
  online.workers = std::move(workers);
  if (!online.profile.nickname.empty() && online.profile.known.empty())
    online.profile.known.push_back(online.profile.nickname);
  online.save();  // rewritten at every start
  return online;
}

// The Sound of the stored volume and mute flag, from the caller's maker or without a device.
Sound build_sound(const AppServices& services, const Settings& settings) {
  if (services.make_sound) return services.make_sound(settings.volume, settings.muted);
  return Sound(settings.volume, settings.muted, nullptr);
}

}  // namespace

App::App(const std::filesystem::path& data_folder, AppServices services)
    : settings(Settings::load(data_folder)),
      online(load_online(data_folder, std::move(services.online), services.files)),
      sound(build_sound(services, settings)) {
  online.start_sync();
  canvas = Canvas(CANVAS_WIDTH, CANVAS_HEIGHT);
  if (services.make_game) {
    game_factory = std::move(services.make_game);
  } else {
    game_factory = [context = GameContext{std::move(services.match)}](GameId id) { return make_game(id, context); };
  }
  game = game_factory(GameId::invaders);
  game_id = GameId::invaders;
  updater.workers = std::move(services.update);
  url_opener = std::move(services.open_url);
  env = services.env;
  saved_screen = Screen::title();
  screen = online.profile.nickname.empty() ? Screen::nickname() : Screen::title();
  theme = Theme::for_season(Season::none);
  season = Season::none;
  menu_cursor = 0;
  settings_cursor = 0;
  frame = 0;
  quit = false;
  if (settings.fullscreen) pending_fullscreen = true;
  apply_season();
}

App::~App() {
  canvas.pixels = {};
  settings.season = {};
  settings.file.clear();
  online.profile = {};
  online.hall = {};
  online.nickname_status = NicknameStatus::idle();
  online.taken.reset();
  online.hall_key = {};
  online.arcade_path.clear();
  online.channel.receiver.disconnect();  // a worker that reports later finds the channel closed
  online.channel.sender.disconnect();
  sound.stream.reset();  // stops and closes the audio output
  game.reset();
  screen = Screen::title();
  updater.state = UpdateState{};
  updater.channel.receiver.disconnect();
  updater.channel.sender.disconnect();
  updater.cancel.reset();
  saved_screen = Screen::title();
}

void App::apply_season() {
  const Season chosen = current_season(settings.season, env);
  if (chosen == season && frame != 0) return;
  season = chosen;
  theme = Theme::for_season(chosen);
  sound.set_beat_notes(theme.beat_notes);
}

bool App::on_game_screen() const {
  if (screen.is<Screen::Playing>()) return true;
  return screen.is<Screen::UpdatePopup>() && saved_screen.is<Screen::Playing>();
}

bool App::takes_text() const {
  if (screen.is<Screen::Nickname>()) return true;
  return screen.is<Screen::Playing>() && game && game->wants_text_input();
}

void App::toggle_fullscreen() {
  settings.fullscreen = !settings.fullscreen;
  (void)settings.save();
  pending_fullscreen = settings.fullscreen;
}

void App::pause_game() {
  if (game) game->pause(sound);
}

void App::open_update_popup() {
  if (screen.is<Screen::UpdatePopup>()) return;
  pause_game();
  saved_screen = screen;
  screen.value = Screen::UpdatePopup{0};
}

void App::close_popup() {
  screen = std::move(saved_screen);
  saved_screen = Screen::title();
}

void App::update(const Input& input) {
  ++frame;  // unsigned: wraps after 2^32 ticks
  if (frame % SEASON_CHECK_FRAMES == 0) apply_season();

  if (online.receive()) {
    if (game) game->set_best(online.best_score());
    if (online.taken && !screen.is<Screen::Playing>() && !screen.is<Screen::Nickname>()) screen = Screen::nickname();
  }

  if (frame % UPDATE_CHECK_PERIOD == UPDATE_CHECK_FIRST) updater.start_check(false);
  const UpdateSettle settle = updater.receive(settings.skipped_build);
  if (settle == UpdateSettle::quit) quit = true;
  if (settle != UpdateSettle::silenced && updater.state.is<UpdateState::Available>() && screen.is<Screen::Title>())
    open_update_popup();

  if (!takes_text()) global_keys(input);

  sound.set_music(settings.music && !sound.muted && !on_game_screen());

  screen_input(input);
}

void App::global_keys(const Input& input) {
  if (input.was_pressed(Button::mute)) {
    const bool muted = !sound.muted;
    sound.set_muted(muted);
    settings.muted = muted;
    (void)settings.save();
  }
  if (input.was_pressed(Button::volume_down)) step_volume(-1);
  if (input.was_pressed(Button::volume_up)) step_volume(1);
  if (input.was_pressed(Button::refresh) && !screen.is<Screen::Playing>()) online.start_sync();
}

void App::step_volume(int steps) {
  sound.set_volume(sound.volume + float(steps) * VOLUME_STEP);
  const float v = sound.volume;  // rounded to a tenth and clamped by the Sound
  if (sound.muted && v > 0.0f) {
    sound.set_muted(false);
    settings.muted = false;
    (void)settings.save();
  }
  settings.volume = v;
  (void)settings.save();
}
