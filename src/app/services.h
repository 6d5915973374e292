// What the App gets from outside instead of reaching for a device, the network or the process
// environment itself. The program and the embedding library fill it in one place (platform/
// services.h); tests fill what they need, and the defaults reach nothing.
#pragma once
#include <functional>
#include <memory>
#include <string_view>

#include "base/env.h"
#include "base/file_io.h"
#include "engine/sound.h"
#include "games/game.h"
#include "online/match.h"
#include "online/online.h"
#include "online/update.h"

struct AppServices {
  // Builds the Sound from the stored volume and mute flag; empty: a Sound without a device.
  std::function<Sound(float volume, bool muted)> make_sound = nullptr;
  // Starts the sync and registration threads.
  OnlineWorkers online = OnlineWorkers::threads();
  // Starts the update check and download threads.
  UpdateWorkers update = UpdateWorkers::threads();
  // The board games' online matches; empty: no match request reaches the service.
  MatchService match;
  // Builds a game; empty: make_game with the match service above.
  std::function<std::unique_ptr<Minigame>(GameId)> make_game = nullptr;
  // Opens a web page in the player's browser; empty: no page opens.
  std::function<void(std::string_view address)> open_url = nullptr;
  // The environment (ZUVO_SEASON, ZUVO_FAKE_HALL, ZUVO_SHOT_SCALE); null: no variable is set.
  EnvReader env = nullptr;
  // The steps of the player file's reads and writes (tests make them fail); null: the real file
  // system.
  file_io::FileSystem* files = nullptr;
};
