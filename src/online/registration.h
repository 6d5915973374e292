// Nickname registration with the web service: `register_nickname` (also used by the sync) and the
// body of the registration thread that reports its outcome on the online channel.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/uuid.h"
#include "online/api.h"
#include "online/online.h"

// What a successful registration brought back.
struct Registration {
  std::optional<Uuid> player;          // the id the service assigns or confirms
  std::optional<std::string> nickname;  // the nickname as the service stores it
};

using RegistrationResult = std::variant<Registration, ApiError>;

// POSTs "player" with the id and the nickname. The reply's "player" counts when it reads as a
// UUID in a standard text form; its "nickname" only when it is a clean, valid nickname.
RegistrationResult register_nickname(const WebService& service, const Uuid& player, std::string_view nickname);

// The message a registration outcome becomes, for the player it was asked for: the taken and
// too-many texts, else a result.
OnlineMsg registration_message(const RegistrationResult& result, const std::string& submitted, const Uuid& asked_for);

// The registration thread's body: one registration, one message naming the player it was asked
// for, the end.
void registration_thread(RegisterRequest request, WebService service);
