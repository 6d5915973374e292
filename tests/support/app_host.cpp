// The App host: zuvo_app_host DIR INDEX BATCH [SERVICE]. An App on the data folder DIR, its results
// numbered as App INDEX's, carrying out the commands read on descriptor 3 until told to quit.
// Without SERVICE (a fake web service's base address) its syncs and registrations are answered at
// once as a service out of reach would answer them, except that the test's UPLOAD and ADOPT
// commands say what a sync brought; with one, the real sync and registration threads reach it,
// and after every command the App runs until they have ended.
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
#include "support/scripted_game.h"
#include "support/web_service.h"

namespace {

using namespace app_host;

// Reads exactly `size` bytes of a command; false when the test is gone.
bool read_command(char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = read(SOCKET_FD, data, size);
    if (n <= 0) return false;
    data += n;
    size -= std::size_t(n);
  }
  return true;
}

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
  std::optional<SyncRequest> sync;             // a sync started and not answered yet
  std::optional<RegisterRequest> registration;  // the same for a registration
  AppServices services;
  services.make_sound = [](float volume, bool muted) { return Sound::silent(volume, muted); };
  if (service) {
    services.online = OnlineWorkers::threads(*service);
  } else {
    services.online.start_sync = [&sync](SyncRequest r) { sync = std::move(r); };
    services.online.start_registration = [&registration](RegisterRequest r) { registration = std::move(r); };
  }
  services.update = UpdateWorkers::none();
  services.make_game = [&next](GameId) -> std::unique_ptr<Minigame> {
    return std::make_unique<test_support::ScriptedGame>(next);
  };
  App app(dir, std::move(services));
  app.screen = Screen::playing();

  // Answers the sync waiting for its answer as the sync thread would: `done` of its pending results
  // uploaded, and a player id to adopt when one is given; then the board, which fails.
  auto answer_sync = [&](std::size_t done, std::optional<Uuid> player = std::nullopt) {
    if (!sync) return;
    OnlineMsg::Synced msg;
    msg.synced = sync->profile.nickname_synced;
    msg.nickname = sync->profile.nickname;
    msg.done = done;
    msg.player = player;
    msg.pending = sync->profile.pending;
    sync->sender.send(OnlineMsg{std::move(msg)});
    sync->sender.send(OnlineMsg{OnlineMsg::Board{sync->key, std::nullopt, std::nullopt, false}});
    sync.reset();
    app.update({});
  };
  // What a sync may upload: the real sync uploads only under the folder's lock, for a nickname.
  auto uploadable = [&] { return sync && sync->upload && !sync->profile.nickname.empty() ? sync->profile.pending.size() : 0; };
  // Runs the App until its sync and registration have ended: with a service, until their threads'
  // messages are handled; without, answered as a service out of reach answers.
  auto settle = [&] {
    if (!service) {
      while (registration || sync) {
        if (registration) {
          OnlineMsg::Registered::Outcome offline{registration->nickname, false, std::nullopt};
          registration->sender.send(OnlineMsg{OnlineMsg::Registered{std::move(offline), registration->player}});
          registration.reset();
          app.update({});
        }
        answer_sync(0);
      }
      return;
    }
    for (int waited = 0; app.online.sync_running || app.online.nickname_status.is_checking(); ++waited) {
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
  for (;;) {
    if (!write_all(SOCKET_FD, &READY, 1)) _exit(2);
    char c = 0;
    if (!read_command(&c, 1)) _exit(2);  // the test is gone
    switch (c) {
      case RECORD: record(); break;
      case RECORD_BATCH:
        for (std::uint32_t i = 0; i < batch; ++i) record();
        break;
      case UPLOAD:
        app.online.start_sync();
        answer_sync(uploadable());
        break;
      case ADOPT:
        app.online.start_sync();
        answer_sync(0, adopted());
        break;
      case SYNC:
        app.online.start_sync();
        settle();
        break;
      case NICKNAME: {
        unsigned char size = 0;
        std::string text;
        if (!read_command(reinterpret_cast<char*>(&size), 1)) _exit(2);
        text.resize(size);
        if (!read_command(text.data(), text.size())) _exit(2);
        app.online.submit_nickname(text);
        settle();
        break;
      }
      case NEW_IDENTITY: {
        // As the embedding host's empty nickname does: a fresh id, no nickname, saved at once.
        const std::optional<Uuid> id = Uuid::new_v4();
        if (!id) _exit(4);
        app.online.profile.player = *id;
        app.online.profile.nickname.clear();
        app.online.profile.nickname_synced = false;
        app.online.save();
        break;
      }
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
