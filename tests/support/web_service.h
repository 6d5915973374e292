// A web-service client aimed at a fake service: the real libcurl client, reading no proxy
// variable (so test traffic stays on 127.0.0.1), with the fake's address as its base.
#pragma once
#include <chrono>
#include <optional>
#include <string>

#include "online/api.h"
#include "platform/http_curl.h"
#include "support/fake_service.h"

namespace fake {

// The curl client, trusting the extra CA when one is given, with no proxy whatever the environment.
inline HttpClient test_client(std::string extra_ca_pem = {}) {
  platform::CurlOptions options;
  options.extra_ca_pem = std::move(extra_ca_pem);
  options.environment = [](const char*) -> std::optional<std::string> { return std::nullopt; };
  return platform::curl_client(std::move(options));
}

// The service as the online threads see it, with the fake's "/api" as its base address.
inline WebService service_at(const FakeService& fake, std::string extra_ca_pem = {}) {
  WebService s;
  s.http = test_client(std::move(extra_ca_pem));
  s.base = fake.origin() + "/api";
  return s;
}

}  // namespace fake
