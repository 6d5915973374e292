// The online services' records as the shell and the games see them: hall-of-fame rows, the
// messages of the registration and sync threads and how those threads are started, nickname
// cleaning and checking, the identity that match threads read, and the board games' match handle
// in its offline form.
// The workers run the sync and registration threads against the web service they are given;
// without an HTTP client they behave exactly as they do when the service cannot be reached.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "online/profile.h"
#include "online/records.h"
#include "base/channel.h"
#include "base/uuid.h"

struct WebService;

// Where the nickname registration stands, for the nickname screen.
struct NicknameStatus {
  struct Idle {};
  struct Checking {};
  struct Error {
    std::string text;  // already translated
  };
  std::variant<Idle, Checking, Error> value = Idle{};

  static NicknameStatus idle() { return {Idle{}}; }
  static NicknameStatus checking() { return {Checking{}}; }
  static NicknameStatus error(std::string text) { return {Error{std::move(text)}}; }
  bool is_idle() const { return std::holds_alternative<Idle>(value); }
  bool is_checking() const { return std::holds_alternative<Checking>(value); }
  // The error text, or null.
  const std::string* error_text() const {
    const auto* e = std::get_if<Error>(&value);
    return e ? &e->text : nullptr;
  }
};

// What the hall of fame shows.
enum class HallStatus : std::uint8_t {
  idle = 0,         // no fetch yet
  loading = 1,      // a sync runs
  loaded = 2,       // the board arrived (empty: nobody has played yet)
  unreachable = 3,  // the last fetch failed; earlier rows stay
  closed = 4,       // the service runs no board for this game yet
};

// A message of a registration or sync thread on the online channel.
struct OnlineMsg {
  // The registration's answer: a refusal ready for display, or an outcome, for the player id the
  // registration was asked for.
  struct Registered {
    struct Refusal {
      std::string text;
    };
    struct Outcome {
      std::string nickname;  // as registered (or as submitted when the service gave none)
      bool accepted = false;  // false: the service did not answer, the nickname stays unregistered
      std::optional<Uuid> player;  // a player id to adopt
    };
    std::variant<Refusal, Outcome> value;
    // The id the registration was asked for: the answer holds only while the profile is that
    // player. None: it holds for no player, and is dropped.
    std::optional<Uuid> asked_for = std::nullopt;
  };
  // The upload part of a sync.
  struct Synced {
    std::vector<Game> kept;  // pending results for games the service does not know yet, in order
    std::size_t done = 0;    // results handled, from the front of `pending`
    bool synced = false;     // the nickname is registered
    bool taken = false;      // the nickname belongs to someone else
    std::optional<Uuid> player;  // a player id to adopt
    std::string nickname;        // the nickname the sync worked for
    std::vector<Game> pending;   // the sync's own copy of the pending list: `done` counts from its front
  };
  // The fetched board of one game.
  struct Board {
    std::string key;
    std::optional<std::vector<Entry>> entries;  // absent on any failure
    std::optional<std::uint32_t> me;            // the player's rank on that board
    bool unknown_game = false;                  // the service has no board for this game yet
  };
  using Value = std::variant<Registered, Synced, Board>;

  Value value;
};

// What a sync thread is given, all copies taken at its start.
struct SyncRequest {
  Sender<OnlineMsg> sender;
  Stored profile;
  std::string key;  // the hall game key
  // False while another program uploads this profile's results: nothing is registered or
  // uploaded, the board is still fetched.
  bool upload = true;
};

// What a registration thread is given.
struct RegisterRequest {
  Sender<OnlineMsg> sender;
  std::string nickname;  // normalised
  Uuid player;
};

// How the online threads are started; tests replace them to drive the channel themselves.
struct OnlineWorkers {
  std::function<void(SyncRequest)> start_sync;
  std::function<void(RegisterRequest)> start_registration;

  // The real, detached worker threads, reaching the service through its client (none: every
  // request fails as unreachable); a thread that cannot be started stops the program.
  static OnlineWorkers threads();
  static OnlineWorkers threads(const WebService& service);
  // Workers that start nothing and send nothing.
  static OnlineWorkers none();
};

// The words of the text (split at Unicode white space) joined by one space.
std::string normalize_nickname(std::string_view text);
// 2 to 16 code points, each alphanumeric by Unicode or one of space, '.', '-', '_'.
bool is_valid_nickname(std::string_view text);
// True for a code point the nickname accepts: Alphabetic, a number (Nd, Nl, No), space . - _.
bool is_nickname_char(char32_t c);
// The lower-case form used to compare nicknames.
std::string nickname_fold(std::string_view text);

// The player as the web service knows them: id and nickname.
struct Identity {
  Uuid player;
  std::string nickname;

  bool operator==(const Identity&) const = default;
};

// The process-wide identity read by match threads; written by the App while a game runs.
class IdentityCell {
 public:
  // Replaces the value under the lock.
  void set(std::optional<Identity> value);
  // A copy of the value under the lock.
  std::optional<Identity> get() const;

 private:
  mutable std::mutex lock_;
  std::optional<Identity> value_;
};

// The one identity of the process; never destroyed, so detached threads may read it at exit.
extern IdentityCell& IDENTITY;

// A copy of the current identity.
inline std::optional<Identity> current_identity() { return IDENTITY.get(); }

