// The services of normal play; see services.h.
#include "platform/services.h"

#include <string_view>
#include <utility>

#include "online/match.h"
#include "online/online.h"
#include "online/update.h"
#include "online/web_service.h"
#include "platform/http_curl.h"
#include "platform/installer.h"
#include "platform/language.h"
#include "platform/open_url.h"
#include "platform/sdl_audio.h"

namespace platform {

// The order of these assignments matters: service.http and service.env are set before service is
// passed to OnlineWorkers::threads and web_match_transport, and update_host.http is read from
// service.http, so both must be filled first.
AppServices production_services() {
  AppServices s;
  s.make_sound = make_sdl_sound;
  s.env = read_env;
  WebService service;
  service.http = curl_client();
  service.env = read_env;
  s.online = OnlineWorkers::threads(service);
  s.match = MatchService{web_match_transport(service)};
  UpdateHost update_host;
  update_host.http = service.http;
  update_host.launcher = start_installer;
  s.update = UpdateWorkers::threads(std::move(update_host));
  // The result of open_url is cast to void, so a page that cannot be opened reaches no caller.
  s.open_url = [](std::string_view address) { (void)open_url(address); };
  return s;
}

}  // namespace platform
