// The shell's side of updating the program: the update state, the messages of the check and
// download threads, and the Updater that starts them and turns their messages into states.
// The feed, the download and the installer hand-off are the workers' business (update_host.h).
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/channel.h"
#include "online/http.h"

// This build of the program: the feed offers only builds above it.
inline constexpr std::uint32_t PROGRAM_BUILD = 17;
inline constexpr const char* PROGRAM_VERSION = "1.2.3";

// One build offered by the update feed.
struct UpdateOffer {
  std::string version;
  std::string address;  // where the installer is downloaded from
  std::string sha256;   // lower-case hexadecimal digest of the installer
  std::string text;     // extra text, always empty
  std::uint32_t build = 0;
};

// Where the update stands, as the screens show it.
struct UpdateState {
  struct Idle {};
  struct Checking {};
  struct UpToDate {};
  struct Available {
    UpdateOffer offer;
  };
  struct Downloading {
    bool size_known = false;
    float fraction = 0.0f;  // 0 to 1 when the size is known
  };
  struct Verifying {};
  struct Restarting {};
  struct Failed {
    std::string text;  // ready for display
  };
  using Value = std::variant<Idle, Checking, UpToDate, Available, Downloading, Verifying, Restarting, Failed>;

  Value value = Idle{};

  // Equal kinds, and equal payloads where the kind carries one.
  static bool eq(const UpdateState& a, const UpdateState& b);

  // True when the state is of kind K.
  template <class K>
  bool is() const {
    return std::holds_alternative<K>(value);
  }
  // The payload of kind K, or null.
  template <class K>
  const K* get() const {
    return std::get_if<K>(&value);
  }
};

// A message of the check or download thread on the update channel.
struct UpdateMsg {
  struct Available {
    UpdateOffer offer;
  };
  struct UpToDate {};
  struct CheckFailed {
    std::string text;
  };
  struct Progress {
    bool size_known = false;
    float fraction = 0.0f;
  };
  struct Verifying {};
  struct Launched {};
  struct Failed {
    std::string text;
  };
  using Value = std::variant<Available, UpToDate, CheckFailed, Progress, Verifying, Launched, Failed>;

  Value value;
};

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// The update host's HTTPS origin: the feed and the installers lie below it.
inline constexpr std::string_view UPDATE_BASE = "https://zuvo.example";
// The longest wait for the next bytes of an update transfer.
inline constexpr std::chrono::milliseconds UPDATE_READ_TIMEOUT{30'000};

// Starts a program with its argument vector (the program's name first), without waiting for it;
// false when it could not start.
using InstallerLauncher = std::function<bool(const std::vector<std::string>& argv)>;

// Where the update threads fetch from and how they start the installer. Only the program's entry
// point fills it; tests give their own host, client, launcher and folder.
struct UpdateHost {
  HttpClient http;                                // empty: the update host is out of reach
  std::string base = std::string(UPDATE_BASE);    // tests: a local host
  InstallerLauncher launcher;                     // empty: the installer cannot start
  std::filesystem::path temp_root;                // empty: the system's temporary folder
  std::chrono::milliseconds read_timeout = UPDATE_READ_TIMEOUT;  // tests: a shorter wait
};

// How the update threads are started; tests replace them to drive the channel themselves.
struct UpdateWorkers {
  // Starts the check thread; it sends one of available, up_to_date, check_failed.
  std::function<void(Sender<UpdateMsg>)> start_check;
  // Starts the download thread for an offer; it stops sending once the cancel flag is set.
  std::function<void(Sender<UpdateMsg>, UpdateOffer, CancelFlag)> start_download;

  // The real, detached worker threads, on this host (the default one is out of reach).
  static UpdateWorkers threads(UpdateHost host = {});
  // Workers that start nothing and send nothing.
  static UpdateWorkers none();
};

// What the shell must do after the update news of a tick settled.
enum class UpdateSettle : std::uint8_t {
  unchanged,  // no message changed the state
  changed,    // the state changed and stays as it is
  silenced,   // an automatic check's outcome was dropped: the state is idle again
  quit,       // the installer was started: the program is to end
};

// The update progress with its channel, cancel flag and manual flag.
struct Updater {
  UpdateState state;
  Channel<UpdateMsg> channel = Channel<UpdateMsg>::make();
  CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
  bool manual = false;  // the last check was asked for by the player
  UpdateWorkers workers = UpdateWorkers::threads();

  // Starts a check unless one (or a download) is under way, where it only records a manual request.
  void start_check(bool manual_request);
  // Starts downloading the offer when one is available; otherwise does nothing.
  void start_download();
  // Stops a running download silently (the thread sees the flag) and returns to idle.
  void cancel_download();
  // Applies every waiting message; true when any of them changed the state.
  bool drain();
  // Applies one message by the update rules; true when it changed the state.
  bool apply(UpdateMsg msg);
  // Drains the channel and settles the outcome: automatic silences and the quit after a launch.
  UpdateSettle receive(std::uint32_t skipped_build);
};
