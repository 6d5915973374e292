// The sync thread: registration, the upload loop with its per-outcome rules, and the board fetch
// that follows in every case.
#include "online/sync.h"

#include "online/registration.h"

namespace {

// The statuses the upload loop tells apart.
constexpr std::uint16_t STATUS_REFUSED = 400;        // the service refuses the result for good
constexpr std::uint16_t STATUS_UNKNOWN_PLAYER = 404;  // the service does not know the player
constexpr std::uint16_t STATUS_TAKEN = 409;

// Whether the upload loop goes on after one result.
enum class Next : std::uint8_t { go_on, stop };

// Uploads one result and applies its outcome to the message.
Next upload(const WebService& service, const Game& result, const Uuid& player, OnlineMsg::Synced& msg) {
  nlohmann::json body = nlohmann::json::object();
  body["app"] = API_APP;
  body["game"] = result.game;
  body["player"] = player.to_string();
  body["score"] = result.score;
  body["wave"] = result.wave;
  const ApiResult outcome = api_post(service, "score", body);
  const auto* error = std::get_if<ApiError>(&outcome);
  if (!error || error->is_status(STATUS_REFUSED)) {
    ++msg.done;
    return Next::go_on;
  }
  if (error->kind == ApiError::Kind::unknown_game) {
    msg.kept.push_back(result);
    ++msg.done;
    return Next::go_on;
  }
  if (error->is_status(STATUS_UNKNOWN_PLAYER)) msg.synced = false;
  return Next::stop;
}

}  // namespace

BoardFetch classify_board(const HttpOutcome& outcome) {
  const auto* reply = std::get_if<HttpReply>(&outcome);
  if (!reply || reply->status >= 400) return {};
  std::optional<Reply> r = read_reply(reply->body);
  if (!r) return {};
  BoardFetch board;
  if (r->ok) {
    if (!r->scores) return {};
    board.entries = std::move(*r->scores);
    if (r->me) board.me = r->me->rank;
    return board;
  }
  board.unknown_game = r->error && says_unknown_game(*r->error);
  return board;
}

BoardFetch fetch_board(const WebService& service, std::string_view key, const Uuid& player) {
  const QueryParams query = {{"game", std::string(key)}, {"limit", std::string(BOARD_LIMIT)}, {"player", player.to_string()}};
  return classify_board(api_get(service, "scores", query, service.timeout));
}

void sync_thread(SyncRequest request, WebService service) {
  const Stored& profile = request.profile;
  Uuid id = profile.player;
  OnlineMsg::Synced msg;
  msg.synced = profile.nickname_synced;
  msg.nickname = profile.nickname;

  bool may_upload = request.upload && !profile.nickname.empty();
  if (may_upload && !profile.nickname_synced) {
    const RegistrationResult registered = register_nickname(service, id, profile.nickname);
    if (const auto* error = std::get_if<ApiError>(&registered)) {
      msg.synced = false;
      msg.taken = error->is_status(STATUS_TAKEN);
      may_upload = false;
    } else {
      msg.synced = true;
      const auto& r = std::get<Registration>(registered);
      if (r.player && *r.player != id) {
        id = *r.player;  // every later request of this sync goes out under the adopted id
        msg.player = id;
      }
    }
  }
  if (may_upload) {
    for (const Game& result : profile.pending)
      if (upload(service, result, id, msg) == Next::stop) break;
  }
  msg.pending = std::move(request.profile.pending);  // the App takes the handled ones out by identity
  request.sender.send(OnlineMsg{std::move(msg)});

  BoardFetch board = fetch_board(service, request.key, id);
  request.sender.send(OnlineMsg{OnlineMsg::Board{request.key, std::move(board.entries), board.me, board.unknown_game}});
}
