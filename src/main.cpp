// Program entry: the data folder, the mode from the arguments, and for normal play the window
// loop (the Runner) that turns SDL events into Input and runs the App at a fixed 60 Hz.
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "engine/gfx.h"
#include "engine/i18n.h"
#include "engine/input.h"
#include "platform/folders.h"
#include "platform/language.h"
#include "platform/sdl_audio.h"
#include "platform/sdl_input.h"
#include "platform/sdl_window.h"
#include "platform/services.h"
#include "app/loop.h"
#include "app/selftest.h"
#include "app/shot.h"

namespace {

// Writes the start-up failure and ends the process.
[[noreturn]] void stop(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

using Clock = std::chrono::steady_clock;

class Runner {
 public:
  Runner(App& app, std::unique_ptr<sdl_input::Gamepads> gamepads)
      : app_(app), gamepads_(std::move(gamepads)), last_tick_(Clock::now()) {}

  // Runs the loop until a close request, Ctrl+Q or the App's quit flag.
  void run() {
    resume();
    Clock::time_point wake = Clock::now();
    while (!exit_) {
      const auto now = Clock::now();
      int ms = 0;
      if (wake > now) ms = int(std::chrono::ceil<std::chrono::milliseconds>(wake - now).count());
      SDL_Event ev;
      if (SDL_WaitEventTimeout(&ev, ms)) {
        handle_event(ev);
        while (!exit_ && SDL_PollEvent(&ev)) handle_event(ev);
      }
      if (exit_) break;
      wake = about_to_wait();
      if (redraw_requested_ && !exit_) redraw();
    }
  }

 private:
  // Opens the window once, at the monitor's scale.
  void resume() {
    if (window_) return;
    auto monitor = platform::primary_monitor_size().value_or(std::pair{480, 270});
    auto opened = platform::Window::open(window_scale(monitor.first, monitor.second));
    if (auto* err = std::get_if<std::string>(&opened)) stop(*err);
    window_ = std::move(std::get<std::unique_ptr<platform::Window>>(opened));
    last_tick_ = Clock::now();
  }

  void handle_event(const SDL_Event& ev) {
    if (handle_sdl_audio_event(app_.sound, ev)) return;
    switch (ev.type) {
      case SDL_QUIT:
        exit_ = true;
        break;
      case SDL_WINDOWEVENT:
        handle_window_event(ev.window);
        break;
      default:
        if (sdl_input::is_keyboard_event(ev)) handle_keyboard(ev);
        else if (gamepads_ && sdl_input::Gamepads::is_pad_event(ev))
          gamepads_->handle(ev, input_, pads_, app_.on_game_screen());
        break;
    }
  }

  void handle_window_event(const SDL_WindowEvent& w) {
    if (!window_ || w.windowID != window_->id()) return;
    switch (w.event) {
      case SDL_WINDOWEVENT_CLOSE:
        exit_ = true;
        break;
      case SDL_WINDOWEVENT_FOCUS_LOST:
        app_.pause_game();
        input_.held = 0;
        input_.pressed = 0;
        break;
      // Any change of the window's size or state: the next frame is drawn for the size SDL now
      // reports, on a surface fetched again.
      case SDL_WINDOWEVENT_SIZE_CHANGED:
      case SDL_WINDOWEVENT_RESIZED:
      case SDL_WINDOWEVENT_MAXIMIZED:
      case SDL_WINDOWEVENT_RESTORED:
        window_->surface_changed();
        redraw_requested_ = true;
        break;
      case SDL_WINDOWEVENT_EXPOSED:
        redraw_requested_ = true;
        break;
      default:
        break;
    }
  }

  void handle_keyboard(const SDL_Event& ev) {
    switch (sdl_input::handle_keyboard(ev, input_, app_.takes_text())) {
      case KeyEffect::quit:
        exit_ = true;
        break;
      case KeyEffect::toggle_fullscreen:
        app_.toggle_fullscreen();
        break;
      case KeyEffect::none:
        break;
    }
  }

  // Advances time: runs the due updates, applies a fullscreen request, asks for a frame.
  Clock::time_point about_to_wait() {
    const auto now = Clock::now();
    const double elapsed = std::chrono::duration<double>(now - last_tick_).count();
    last_tick_ = now;
    const TickStep step = tick_step(credit_, elapsed);
    credit_ = step.credit;
    for (int i = 0; i < step.updates; ++i) {
      app_.update(input_);
      input_.pressed = 0;
      input_.text.clear();
    }
    if (app_.quit) {
      exit_ = true;
      return now;
    }
    if (auto fs = app_.pending_fullscreen) {
      app_.pending_fullscreen.reset();
      if (window_) window_->set_fullscreen(*fs);
    }
    if (step.redraw && window_) redraw_requested_ = true;
    return now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(step.wait));
  }

  void redraw() {
    redraw_requested_ = false;
    if (!window_) return;
    app_.draw();
    if (auto err = window_->present(app_.canvas, app_.crt())) stop(*err);
  }

  App& app_;
  std::unique_ptr<sdl_input::Gamepads> gamepads_;
  Input input_;
  PadSlots pads_;
  Clock::time_point last_tick_;
  std::unique_ptr<platform::Window> window_;
  double credit_ = 0.0;
  bool redraw_requested_ = false;
  bool exit_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  settle_language(platform::system_language());  // before anything is translated
  auto folder = platform::data_folder();
  if (auto* err = std::get_if<std::string>(&folder)) stop("dossier de données: " + *err);
  const auto& data = std::get<std::filesystem::path>(folder);
  if (auto err = platform::create_private_folder(data)) stop("dossier de données: " + *err);

  const std::vector<std::string> args(argv, argv + argc);
  switch (choose_mode(args)) {
    case Mode::shot: {
      // Nothing in this mode reads SDL's events: the handlers SDL would install when the audio
      // device opens would turn SIGINT and SIGTERM into quit events nobody sees.
      leave_signals_alone();
      AppServices services;
      services.make_sound = make_sdl_sound;
      services.env = platform::read_env;
      // The screenshots take in no online news (nothing drains the channel): no sync thread is
      // started, and none can fail to start when memory runs short.
      services.online = OnlineWorkers::none();
      if (auto err = run_screenshots(shot_arguments(args), data, std::move(services))) stop(*err);
      return 0;
    }
    case Mode::selftest: {
      const std::optional<std::string> ticks = platform::read_env("ZUVO_SELFTEST_TICKS");
      return run_selftest(std::cout, selftest_tick_limit(ticks ? ticks->c_str() : nullptr)) ? 1 : 0;
    }
    case Mode::play:
      break;
  }

  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) stop(std::string("boucle d'événements: ") + SDL_GetError());
  {
    std::optional<App> app(std::in_place, data, platform::production_services());
    Runner runner(*app, sdl_input::Gamepads::start());
    runner.run();
    app->settings.save();  // a failure to write is not a failure of the program
    // The App goes before the window: closing its audio stream waits for SDL's audio thread to
    // play out its last buffers (some three buffers of 1024 frames, 50 to 60 ms), and that wait
    // belongs before the window disappears, not between its disappearance and the end of the
    // process. The Runner, released next, touches the App no more.
    app.reset();
  }
  SDL_Quit();
  return 0;
}
