// The match requests and their classification, the match thread, and the match handle.
#include "online/match.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "base/json_reader.h"
#include "engine/i18n.h"
#include "online/api.h"
#include "online/board_wire.h"
#include "online/match_reply.h"
#include "online/online.h"

namespace {

using Clock = std::chrono::steady_clock;

// Walks a reply's structure without building anything, following its nesting: it stops at a
// syntax error or at the first array or object nested deeper than the strict reader allows.
class DepthCheck final : public nlohmann::json_sax<nlohmann::json> {
 public:
  // Scalars and keys never stop the walk; only an opening can reject, and only a syntax error or
  // too deep a nesting makes sax_parse return false.
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return open(); }
  bool key(string_t&) override { return true; }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) override { return false; }

 private:
  // The counter goes up before the test, so exactly json::max_depth levels pass; the next nested
  // opening makes it one more, and the walk stops.
  bool open() { return ++depth_ <= json::max_depth; }
  // Closing never fails; it gives the level back, so sibling containers at the same depth do not
  // add up.
  bool close() {
    --depth_;
    return true;
  }

  int depth_ = 0;
};

// Parses a reply body; nullopt when it is not JSON or nests deeper than the strict reader allows.
// The nesting is checked before anything is built: copying a value recurses once per level, and a
// reply nested a few hundred thousand levels deep would overflow the match thread's stack.
std::optional<nlohmann::json> parse_body(const std::string& body) {
  DepthCheck check;
  // The body is read twice: this first walk builds nothing and only checks syntax and depth, so
  // the building parse below is never handed a body that nests too deep.
  if (!nlohmann::json::sax_parse(body, &check)) return std::nullopt;
  // With exceptions off, a malformed body comes back as a discarded value instead of throwing out
  // of the match thread.
  nlohmann::json value = nlohmann::json::parse(body, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// Sends the request, or fails at transport level when the service has no transport.
MatchOutcome carry(const MatchTransport& transport, const MatchRequest& request) {
  // An empty transport yields a default MatchOutcome, whose transport_failed is true, so
  // check_match_reply reports Unreachable.
  if (!transport) return MatchOutcome{};
  return transport(request);
}

// Waits for one command or for the handle's end to go; used once the match is over.
void wait_for_the_end(Receiver<MatchCommand>& commands) { (void)commands.recv(); }

// The text of a string member, or null.
const std::string* string_member(const nlohmann::json& object, const char* key) {
  // Null for a non-object, a missing key or a non-string value; the pointer points into the object
  // and is valid only while that object lives.
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

}  // namespace

// MatchKind::quick breaks out of the switch to the final return, and so does a value outside the
// enum: both give "quick".
std::string_view match_kind_word(MatchKind kind) {
  switch (kind) {
    case MatchKind::create:
      return "create";
    case MatchKind::join:
      return "join";
    case MatchKind::quick:
      break;
  }
  return "quick";
}

// The service is moved into the closure, and each call picks api_get with the query or a POST with
// the body, both with MATCH_TIMEOUT.
MatchTransport web_match_transport(WebService service) {
  return [service = std::move(service)](const MatchRequest& request) {
    const HttpOutcome outcome =
        request.get ? api_get(service, request.path, request.query, MATCH_TIMEOUT)
                    : api_request(service, HttpMethod::post, request.path, request.body, MATCH_TIMEOUT);
    // out starts as a transport failure; only an HttpReply clears that, so any HTTP status, a 500
    // included, counts as a reply, while an HttpFailure leaves status 0 and an empty body.
    MatchOutcome out;
    if (const auto* reply = std::get_if<HttpReply>(&outcome)) {
      out.transport_failed = false;
      out.status = reply->status;
      out.body = reply->body;
    }
    return out;
  };
}

// Maps the service's error text to the player's message. A missing or non-string "error", or an
// unknown text, falls back to the unreachable message. For example, "Joueur inconnu: x" matches by
// prefix and asks for a nickname.
std::string match_error_text(const nlohmann::json& reply) {
  const std::string* error = string_member(reply, "error");
  if (!error) return tr("SERVEUR INJOIGNABLE");
  const std::string_view text = *error;
  if (text == "Partie introuvable.") return tr("PARTIE INTROUVABLE");
  if (text == "C'est votre propre partie.") return tr("C'EST VOTRE PROPRE PARTIE");
  if (text.starts_with("Joueur inconnu")) return tr("CHOISISSEZ D'ABORD UN PSEUDO");
  if (text.starts_with("Trop de parties")) return tr("TROP DE PARTIES, RÉESSAYEZ PLUS TARD");
  return tr("SERVEUR INJOIGNABLE");
}

// A transport failure or a body that is not JSON is Unreachable. A status below 400 with an object
// whose "ok" is the boolean true is Ok. Anything else is Error: a 200 with
// {"ok":false,"error":"Partie introuvable."} gives the not-found text, and a 404 with {"ok":true}
// gives an Error with the unreachable text.
MatchReply check_match_reply(const MatchOutcome& outcome) {
  if (outcome.transport_failed) return {MatchReply::Unreachable{}};
  std::optional<nlohmann::json> value = parse_body(outcome.body);
  if (!value) return {MatchReply::Unreachable{}};
  if (outcome.status < 400 && value->is_object()) {
    const auto ok = value->find("ok");
    if (ok != value->end() && ok->is_boolean() && ok->get<bool>()) return {MatchReply::Ok{std::move(*value)}};
  }
  return {MatchReply::Error{match_error_text(*value)}};
}

// request.get stays false, so this is always a POST to "match/<path>".
MatchReply match_post(const MatchTransport& transport, std::string_view path, const nlohmann::json& body) {
  MatchRequest request;
  request.path = "match/" + std::string(path);
  request.body = json_body(body);
  return check_match_reply(carry(transport, request));
}

// The reply is dropped: leaving is sent once and not retried.
void leave_match(const MatchTransport& transport, const std::string& match, const std::string& player) {
  (void)match_post(transport, "leave", nlohmann::json{{"match", match}, {"player", player}});
}

// An unsigned value keeps its low 8 bits, so 258 gives seat 2. A negative, floating-point or
// non-number value gives seat 1.
std::uint8_t seat_from_reply(const nlohmann::json& me) {
  if (me.is_number_unsigned()) return std::uint8_t(me.get<std::uint64_t>() & 0xFFu);
  if (me.is_number_integer() && me.get<std::int64_t>() >= 0) return std::uint8_t(std::uint64_t(me.get<std::int64_t>()) & 0xFFu);
  return 1;
}

void match_thread(MatchThreadInput input) {
  const MatchTransport& transport = input.service.transport;
  const std::optional<Identity> identity = current_identity();
  // Without an identity no request is made; the single error is terminal.
  if (!identity) {
    input.events.send(MatchEvent{MatchEvent::Error{tr("CHOISISSEZ D'ABORD UN PSEUDO"), true}});
    return;
  }
  const std::string player = identity->player.to_string();

  // Start.
  const MatchReply started = match_post(transport, match_kind_word(input.kind),
                                        nlohmann::json{{"code", input.code}, {"game", input.game}, {"player", player}});
  if (const auto* e = std::get_if<MatchReply::Error>(&started.value)) {
    input.events.send(MatchEvent{MatchEvent::Error{e->text, true}});
    return;
  }
  if (std::holds_alternative<MatchReply::Unreachable>(started.value)) {
    input.events.send(MatchEvent{MatchEvent::Error{tr("SERVEUR INJOIGNABLE"), true}});
    return;
  }
  // Error and Unreachable have both returned, so Ok is the only alternative left here.
  const nlohmann::json& reply = std::get<MatchReply::Ok>(started.value).object;
  const std::string* id = string_member(reply, "match");
  // A reply without a "match" string leaves the id empty, and every later request carries that
  // empty id.
  const std::string match = id ? *id : std::string();
  const auto me = reply.find("me");
  MatchEvent::Started start{me == reply.end() ? std::uint8_t(1) : seat_from_reply(*me), std::nullopt};
  if (const std::string* code = string_member(reply, "code")) start.code = *code;
  input.events.send(MatchEvent{std::move(start)});

  // The loop: a poll whenever the due time passes, moves as soon as they arrive.
  Clock::time_point due = Clock::now();
  for (;;) {
    const Clock::time_point now = Clock::now();
    // Before the due time the thread blocks until a command arrives or the time comes; past it, it
    // only takes a command already queued, without waiting.
    std::optional<MatchCommand> command =
        due > now ? input.commands.recv_for(due - now) : input.commands.try_recv();
    if (command) {
      // This break and the one for a closed channel are the only ways to reach the leave request
      // after the loop.
      if (!*command) break;  // the leave command
      const MatchReply answer =
          match_post(transport, "move", nlohmann::json{{"match", match}, {"move", move_json(**command)}, {"player", player}});
      if (const auto* ok = std::get_if<MatchReply::Ok>(&answer.value)) {
        input.events.send(MatchEvent{MatchEvent::State{read_match_state(ok->object)}});
      } else if (const auto* e = std::get_if<MatchReply::Error>(&answer.value)) {
        input.events.send(MatchEvent{MatchEvent::Error{e->text, false}});
      } else {
        // A transport failure on a move sends two events: Unreachable marks the handle lost, then
        // a non-terminal Error clears its pending move.
        input.events.send(MatchEvent{MatchEvent::Unreachable{}});
        input.events.send(MatchEvent{MatchEvent::Error{tr("SERVEUR INJOIGNABLE"), false}});
      }
      // Any answered move pushes the next poll a full interval away.
      due = Clock::now() + input.service.poll_interval;
      continue;
    }
    if (input.commands.closed()) break;  // the handle is gone
    // The wait can end early without a command; the loop goes round again until the due time
    // passes.
    if (Clock::now() < due) continue;

    MatchRequest poll;
    poll.get = true;
    poll.path = "match/state";
    poll.query = {{"match", match}, {"player", player}};
    const MatchReply state = check_match_reply(carry(transport, poll));
    if (const auto* ok = std::get_if<MatchReply::Ok>(&state.value)) {
      MatchState read = read_match_state(ok->object);
      // Only over and cancelled end the match; a status read as other keeps the polling going.
      const bool final = read.status == StateStatus::over || read.status == StateStatus::cancelled;
      // A failed send means the handle's end is gone, so the thread breaks out and still leaves
      // the match.
      if (!input.events.send(MatchEvent{MatchEvent::State{std::move(read)}})) break;
      if (final) {
        // A finished match sends no leave: the thread only waits for the leave command or the
        // closing, then ends.
        wait_for_the_end(input.commands);
        return;
      }
    } else if (const auto* e = std::get_if<MatchReply::Error>(&state.value)) {
      // A rejected poll is terminal, and the thread ends without a leave request.
      input.events.send(MatchEvent{MatchEvent::Error{e->text, true}});
      wait_for_the_end(input.commands);
      return;
    } else {
      // A transport failure on a poll is not terminal; polling goes on at the usual interval.
      input.events.send(MatchEvent{MatchEvent::Unreachable{}});
    }
    due = Clock::now() + input.service.poll_interval;
  }
  leave_match(transport, match, player);
}

// ---- the handle ----

OnlineSession OnlineSession::start(std::string_view game, std::string_view code, MatchKind kind,
                                   MatchService service) {
  auto commands = Channel<MatchCommand>::make();
  auto events = Channel<MatchEvent>::make();
  // Without a nickname the thread would only send this one error: send it here, so that the game
  // sees it on its next poll whatever the threads' timing, and start no thread at all.
  if (!current_identity()) {
    events.sender.send(MatchEvent{MatchEvent::Error{tr("CHOISISSEZ D'ABORD UN PSEUDO"), true}});
    OnlineSession s = over_channels(std::move(commands.sender), std::move(events.receiver));
    s.service_ = std::move(service);
    return s;
  }
  // The input gets a copy of the service, because the handle keeps its own copy below.
  MatchThreadInput input{std::move(commands.receiver), std::move(events.sender), std::string(game), std::string(code),
                         kind, service};
  try {
    // The thread is detached and never joined; it ends on its own after the handle leaves or is
    // dropped.
    std::thread(match_thread, std::move(input)).detach();
  } catch (const std::system_error& e) {
    // A thread that cannot be created is reported and ends the program.
    std::fprintf(stderr, "Zuvo: thread: %s\n", e.what());
    std::abort();
  }
  OnlineSession s = over_channels(std::move(commands.sender), std::move(events.receiver));
  s.service_ = std::move(service);
  return s;
}

void OnlineSession::open(std::string_view game, std::string_view join_code, MatchKind kind) {
  // leave() runs first, so the old thread's leave command is queued before the new start. service_
  // is copied into start, and the assignment's own leave() then finds the handle offline and does
  // nothing.
  leave();
  *this = start(game, join_code, kind, service_);
}

OnlineSession OnlineSession::over_channels(Sender<MatchCommand> commands, Receiver<MatchEvent> events) {
  OnlineSession s;
  // Marking the handle online makes poll, send and leave act on these channel ends; service_ stays
  // empty.
  s.online_ = true;
  s.commands_ = std::move(commands);
  s.events_ = std::move(events);
  return s;
}

// std::exchange leaves the source offline, so its destructor and any later leave() do nothing to
// the match now held here.
OnlineSession::OnlineSession(OnlineSession&& other) noexcept
    : opponent(std::move(other.opponent)),
      code(std::move(other.code)),
      status(std::move(other.status)),
      state(std::move(other.state)),
      lost(other.lost),
      pending(other.pending),
      seat(other.seat),
      online_(std::exchange(other.online_, false)),
      service_(std::move(other.service_)),
      commands_(std::move(other.commands_)),
      events_(std::move(other.events_)) {}

OnlineSession& OnlineSession::operator=(OnlineSession&& other) noexcept {
  // Without this check, leave() would end the very match about to be kept.
  if (this == &other) return *this;
  leave();
  opponent = std::move(other.opponent);
  code = std::move(other.code);
  status = std::move(other.status);
  state = std::move(other.state);
  lost = other.lost;
  pending = other.pending;
  seat = other.seat;
  online_ = std::exchange(other.online_, false);
  service_ = std::move(other.service_);
  commands_ = std::move(other.commands_);
  events_ = std::move(other.events_);
  return *this;
}

OnlineSession::~OnlineSession() { leave(); }

void OnlineSession::leave() {
  if (!online_) return;
  // The flag is cleared first, so a second leave() or the destructor sends nothing more.
  online_ = false;
  (void)commands_.send(std::nullopt);
  commands_.disconnect();
  events_.disconnect();
}

bool OnlineSession::poll() {
  bool got_state = false;
  if (!online_) return false;
  while (std::optional<MatchEvent> event = events_.try_recv()) apply(std::move(*event), got_state);
  return got_state;
}

void OnlineSession::send(MatchMove move) {
  if (!online_) return;
  // pending is set even when the send fails; only a State or an Error clears it.
  pending = true;
  (void)commands_.send(std::move(move));
}

void OnlineSession::apply(MatchEvent event, bool& got_state) {
  if (auto* s = std::get_if<MatchEvent::Started>(&event.value)) {
    seat = s->seat;
    code = std::move(s->code);
    // A started match waits for an opponent until a State says otherwise.
    status.value = MatchStatus::Waiting{};
  } else if (auto* st = std::get_if<MatchEvent::State>(&event.value)) {
    // Any state object is an answer: it clears both the transport-loss flag and the pending move.
    lost = false;
    pending = false;
    switch (st->value.status) {
      case StateStatus::waiting:
        status.value = MatchStatus::Waiting{};
        break;
      case StateStatus::playing:
        status.value = MatchStatus::Playing{};
        break;
      case StateStatus::over:
        status.value = MatchStatus::Over{};
        break;
      case StateStatus::cancelled:
      // A cancelled match and an unrecognised status both show as a cancelled match.
      case StateStatus::other:
        status.value = MatchStatus::Failed{tr("PARTIE ANNULÉE")};
        break;
    }
    // An empty name keeps the opponent already known.
    if (!st->value.opponent.empty()) opponent = st->value.opponent;
    state = std::move(st->value);
    got_state = true;
  } else if (std::holds_alternative<MatchEvent::Unreachable>(event.value)) {
    // Losing the connection leaves the status as it was; only the lost flag changes.
    lost = true;
  } else if (auto* e = std::get_if<MatchEvent::Error>(&event.value)) {
    pending = false;
    // A rejected move while playing only clears pending, so the game may send again; an error
    // that ends the match (its state poll failed) ends it whatever the status, or the game would
    // show a match in play for ever.
    if (status.is<MatchStatus::Playing>() && !e->terminal) return;
    status.value = MatchStatus::Failed{std::move(e->text)};
  }
}
