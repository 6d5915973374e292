// Online matches of the board games: the requests of a match and the classification of their
// replies, the match thread that starts or joins a match and polls its state once a second, and
// `OnlineSession`, the handle a board game holds on the main thread. The handle and its thread meet
// only through two channels: moves and the leave command one way, `MatchEvent`s the other.
// The thread reaches the web service through the `MatchService` its handle was made with: the
// program builds the real one at start-up and hands it down to the board games, tests give a
// fake. The games' moves and the states they read are the records of online/board_messages.h;
// the JSON of the replies stays in the online layer (online/match_reply.h).
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/channel.h"
#include "online/board_messages.h"

struct WebService;

// How a match is entered: any waiting opponent, a new match with a code, or the match of a code.
enum class MatchKind : std::uint8_t { quick = 0, create = 1, join = 2 };

// The word of the start request's path ("quick", "create", "join").
std::string_view match_kind_word(MatchKind kind);

// One request of a match, relative to the web service's base address.
struct MatchRequest {
  bool get = false;                                        // GET with a query, else POST with a body
  std::string path;                                        // "match/quick", "match/state", ...
  std::string body;                                        // the POST body: a JSON object, keys in order
  std::vector<std::pair<std::string, std::string>> query;  // the GET query, in order
};

// What came back: a transport failure (timeout included), or a status with its body.
struct MatchOutcome {
  bool transport_failed = true;
  long status = 0;
  std::string body;
};

// Carries one request to the web service (with the match calls' 10 s limit) and back.
using MatchTransport = std::function<MatchOutcome(const MatchRequest&)>;

// The match calls' overall timeout.
inline constexpr std::chrono::milliseconds MATCH_TIMEOUT{10'000};

// The transport over the web-service client: match requests to the service's match operations,
// each with the 10 s limit.
MatchTransport web_match_transport(WebService service);

// What the match threads use: the transport and the pause before each poll.
struct MatchService {
  MatchTransport transport;  // empty: every request fails at transport level
  std::chrono::milliseconds poll_interval{1000};
};

// What the match thread tells the handle.
struct MatchEvent {
  struct Started {
    std::uint8_t seat = 1;
    std::optional<std::string> code;
  };
  struct State {
    MatchState value;
  };
  struct Unreachable {};
  struct Error {
    std::string text;       // translated
    bool terminal = false;  // the match cannot go on (a failed start or a failed poll)
  };
  std::variant<Started, State, Unreachable, Error> value;
};

// A command to the match thread: a move to post, or nothing to leave the match.
using MatchCommand = std::optional<MatchMove>;

// What a match thread is given, all of it its own.
struct MatchThreadInput {
  Receiver<MatchCommand> commands;
  Sender<MatchEvent> events;
  std::string game;  // "chess", "dada", "battleship"
  std::string code;  // the join code, empty unless joining
  MatchKind kind = MatchKind::quick;
  MatchService service;
};

// The match thread's body: identity, start, the poll loop, and the end of the match.
void match_thread(MatchThreadInput input);

// Where a match stands, as the handle sees it.
struct MatchStatus {
  struct Connecting {};
  struct Waiting {};
  struct Playing {};
  struct Over {};
  struct Failed {
    std::string text;  // shown unchanged
  };
  std::variant<Connecting, Waiting, Playing, Over, Failed> value = Connecting{};

  // True when the status is of kind K.
  template <class K>
  bool is() const {
    return std::holds_alternative<K>(value);
  }
  // The failure text, or null.
  const std::string* failure() const {
    const auto* f = std::get_if<Failed>(&value);
    return f ? &f->text : nullptr;
  }
};

// A board game's handle on an online match. The offline value (what every board game is made
// with) belongs to no match; it keeps the service its matches will be started with. Releasing an
// online handle, or replacing it, makes its thread leave the match; a moved-from handle is
// offline and leaves nothing.
class OnlineSession {
 public:
  // The session every board game is made with, starting its matches through that service.
  static OnlineSession offline(MatchService service = {}) { return OnlineSession(std::move(service)); }
  // A new match of that game through the service: starts its thread (never awaited) and returns
  // the online handle.
  static OnlineSession start(std::string_view game, std::string_view code, MatchKind kind, MatchService service);
  // A handle over bare channel ends, with no thread and no service (tests drive the other ends).
  static OnlineSession over_channels(Sender<MatchCommand> commands, Receiver<MatchEvent> events);

  OnlineSession() = default;
  // An offline handle whose matches go through that service.
  explicit OnlineSession(MatchService service) : service_(std::move(service)) {}
  OnlineSession(OnlineSession&& other) noexcept;
  // Leaves this handle's match first, then takes the other's.
  OnlineSession& operator=(OnlineSession&& other) noexcept;
  OnlineSession(const OnlineSession&) = delete;
  OnlineSession& operator=(const OnlineSession&) = delete;
  ~OnlineSession();

  // Leaves the current match, then starts a new one in its place through the same service (the
  // old leave goes out first).
  void open(std::string_view game, std::string_view join_code, MatchKind kind);
  // True while the session belongs to a match.
  bool is_online() const { return online_; }
  // Applies every event that has arrived; true when a state object was applied.
  bool poll();
  // Sends one move; pending until it is answered.
  void send(MatchMove move);
  // Leaves the match now (the handle becomes offline); nothing for an offline handle.
  void leave();

  std::string opponent;             // empty until the server names one
  std::optional<std::string> code;  // the join code, when the server gave one
  MatchStatus status;
  MatchState state;      // the last state object; the defaults until the first
  bool lost = false;     // a request failed at transport level since the last state object
  bool pending = false;  // a move was sent and nothing has answered it yet
  std::uint8_t seat = 1;

 private:
  void apply(MatchEvent event, bool& got_state);

  bool online_ = false;
  MatchService service_;
  Sender<MatchCommand> commands_;
  Receiver<MatchEvent> events_;
};
