// The App's services for tests: a silent Sound and workers that only record what they were asked.
// The game factory is left to the fixture, which knows its fake game.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/services.h"

namespace test_support {

struct RecordingServices {
  std::vector<SyncRequest> syncs;
  std::vector<RegisterRequest> registrations;
  std::vector<std::string> urls;
  int checks = 0;
  int downloads = 0;

  // Services whose workers note their requests in the fields above; no game factory.
  AppServices recording_services() {
    AppServices s;
    s.make_sound = [](float volume, bool muted) { return Sound::silent(volume, muted); };
    s.online.start_sync = [this](SyncRequest r) { syncs.push_back(std::move(r)); };
    s.online.start_registration = [this](RegisterRequest r) { registrations.push_back(std::move(r)); };
    s.update.start_check = [this](Sender<UpdateMsg>) { ++checks; };
    s.update.start_download = [this](Sender<UpdateMsg>, UpdateOffer, CancelFlag) { ++downloads; };
    s.open_url = [this](std::string_view u) { urls.emplace_back(u); };
    return s;
  }
};

}  // namespace test_support
