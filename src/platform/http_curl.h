// The HTTP client of the online services over libcurl: one easy handle per request, TLS 1.2 or
// 1.3 verified against the built-in root certificates, gzip asked for and decoded unless the
// request declines it, redirects followed (at most 5, never from HTTPS down to plain HTTP),
// proxies from the environment, and the request's own agent, timeouts and streaming receiver.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "online/http.h"

namespace platform {

// Reads one environment variable; nothing when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

struct CurlOptions {
  // PEM certificates trusted besides the built-in roots; only tests set it.
  std::string extra_ca_pem;
  // Where the proxy variables come from; empty: the process environment.
  EnvironmentLookup environment;
};

// The proxy to use for an address: http_proxy / HTTP_PROXY for http, https_proxy / HTTPS_PROXY for
// https, then all_proxy / ALL_PROXY; empty for none.
std::string proxy_for(std::string_view address, const EnvironmentLookup& environment);

// The hosts that bypass the proxy: no_proxy, else NO_PROXY; empty for none.
std::string no_proxy_list(const EnvironmentLookup& environment);

// A client that carries out each request on a fresh libcurl handle. Call it before starting the
// threads that use it (it sets libcurl up once for the process).
HttpClient curl_client(CurlOptions options = {});

}  // namespace platform
