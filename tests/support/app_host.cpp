// The App host: zuvo_app_host DIR INDEX BATCH [SERVICE]. An App on the data folder DIR, its results
// numbered as App INDEX's, carrying out the commands read on descriptor 3 until told to quit.
// Without SERVICE (a fake web service's base address) its syncs are only recorded, and the test's
// UPLOAD and ADOPT commands say what they brought; with one, the real sync threads reach it, and
// after every command the App runs until its sync has ended.
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/stored.h"
#include "support/app_host.h"
#include "support/web_service.h"

namespace {

using namespace app_host;

// A game that ends with the game over it is handed, once.
class ScriptedGame : public Minigame {
 public:
  explicit ScriptedGame(std::vector<GameEvent>& next) : next_(next) {}
  void update(const Input&, Sound&, const Theme&, std::vector<GameEvent>& events) override {
    events = std::move(next_);
    next_.clear();
  }
  void render(Canvas&, const Theme&, bool) const override {}
  void pause(Sound&) override {}
  void set_best(std::uint32_t) override {}
  bool wants_text_input() const override { return false; }

 private:
  std::vector<GameEvent>& next_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::filesystem::path dir = argv[1];
  const int index = std::atoi(argv[2]);
  const auto batch = std::uint32_t(std::atoi(argv[3]));
  std::optional<WebService> service;
  if (argc > 4) {
    service.emplace();
    service->http = fake::test_client();
    service->base = std::string(argv[4]);
  }

  std::vector<GameEvent> next;
  std::optional<SyncRequest> sync;
  AppServices services;
  services.make_sound = [](float volume, bool muted) { return Sound::silent(volume, muted); };
  if (service) {
    services.online = OnlineWorkers::threads(*service);
  } else {
    services.online.start_sync = [&sync](SyncRequest r) { sync = std::move(r); };
    services.online.start_registration = [](RegisterRequest) {};
  }
  services.update = UpdateWorkers::none();
  services.make_game = [&next](GameId) -> std::unique_ptr<Minigame> { return std::make_unique<ScriptedGame>(next); };
  App app(dir, std::move(services));
  app.screen = Screen::playing();
  // Runs the App until its sync has ended (its board handled).
  auto settle = [&] {
    if (!service) return;
    for (int waited = 0; app.online.sync_running; ++waited) {
      if (waited > 120'000) _exit(3);  // a sync that never ends
      usleep(1000);
      app.update({});
    }
  };
  settle();
  std::uint32_t recorded = 0;
  auto record = [&] {
    next = {GameEvent::game_over(score_of(index, recorded++), std::uint32_t(index + 1))};
    app.update({});
    settle();
  };
  // What a sync thread would send; the App handles it on its next update.
  auto synced = [&](OnlineMsg::Synced msg) {
    app.online.channel.sender.send(OnlineMsg{std::move(msg)});
    app.update({});
  };
  for (;;) {
    if (!write_all(SOCKET_FD, &READY, 1)) _exit(2);
    char c = 0;
    if (read(SOCKET_FD, &c, 1) != 1) _exit(2);  // the test is gone
    switch (c) {
      case RECORD: record(); break;
      case RECORD_BATCH:
        for (std::uint32_t i = 0; i < batch; ++i) record();
        break;
      case UPLOAD: {
        app.online.sync_running = false;
        app.online.start_sync();
        OnlineMsg::Synced msg;
        msg.done = sync->profile.pending.size();
        msg.pending = sync->profile.pending;
        synced(std::move(msg));
        break;
      }
      case ADOPT: {
        OnlineMsg::Synced msg;
        msg.player = adopted();
        synced(std::move(msg));
        break;
      }
      case SYNC:
        app.online.start_sync();
        settle();
        break;
      case PROFILE: {
        const std::string text = serialize_stored(app.online.profile).value_or("");
        const std::uint64_t size = text.size();
        if (!write_all(SOCKET_FD, reinterpret_cast<const char*>(&size), sizeof size) ||
            !write_all(SOCKET_FD, text.data(), text.size()))
          _exit(2);
        break;
      }
      default: _exit(0);
    }
  }
}
