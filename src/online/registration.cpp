// Nickname registration: the POST "player" request, the reading of its reply and the thread that
// reports it.
#include "online/registration.h"

#include "engine/i18n.h"

namespace {

// The statuses that become texts on the nickname screen.
constexpr std::uint16_t STATUS_TAKEN = 409;
constexpr std::uint16_t STATUS_TOO_MANY = 429;

}  // namespace

RegistrationResult register_nickname(const WebService& service, const Uuid& player, std::string_view nickname) {
  nlohmann::json body = nlohmann::json::object();
  body["app"] = API_APP;
  body["nickname"] = nickname;
  body["player"] = player.to_string();
  ApiResult result = api_post(service, "player", body);
  if (auto* error = std::get_if<ApiError>(&result)) return *error;
  const json::Value& reply = std::get<json::Value>(result);
  Registration r;
  if (const json::Value* id = unique_member(reply, "player"); id && id->kind == json::Value::Kind::string)
    r.player = Uuid::parse(id->string);
  // A nickname the service hands back is adopted only when it would pass the nickname screen.
  if (const json::Value* name = unique_member(reply, "nickname"); name && name->kind == json::Value::Kind::string) {
    if (is_valid_nickname(name->string) && normalize_nickname(name->string) == name->string) r.nickname = name->string;
  }
  return r;
}

OnlineMsg registration_message(const RegistrationResult& result, const std::string& submitted, const Uuid& asked_for) {
  using Registered = OnlineMsg::Registered;
  if (const auto* error = std::get_if<ApiError>(&result)) {
    if (error->is_status(STATUS_TAKEN))
      return OnlineMsg{Registered{Registered::Refusal{tr("CE PSEUDO EST DÉJÀ PRIS")}, asked_for}};
    if (error->is_status(STATUS_TOO_MANY))
      return OnlineMsg{Registered{Registered::Refusal{tr("TROP DE DEMANDES : RÉESSAYEZ DANS UNE HEURE")}, asked_for}};
    return OnlineMsg{Registered{Registered::Outcome{submitted, false, std::nullopt}, asked_for}};
  }
  const auto& r = std::get<Registration>(result);
  return OnlineMsg{Registered{Registered::Outcome{r.nickname.value_or(submitted), true, r.player}, asked_for}};
}

void registration_thread(RegisterRequest request, WebService service) {
  const RegistrationResult result = register_nickname(service, request.player, request.nickname);
  request.sender.send(registration_message(result, request.nickname, request.player));
}
