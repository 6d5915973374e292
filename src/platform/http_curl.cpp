// The libcurl backend of the online services' request: every client setting is made here, anew
// for each request, so that no caller sets up a connection of its own.
#include "platform/http_curl.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "online/update.h"
#include "platform/ca_bundle.h"

namespace platform {
namespace {

// Client settings shared by every request.
constexpr long MAX_REDIRECTS = 5;
// The read size of a streamed body.
constexpr long STREAM_BUFFER = 64 * 1024;

// The program's user agent unless the request names its own: its name and version.
std::string user_agent(const HttpRequest& request) {
  return request.user_agent.empty() ? std::string("Zuvo/") + PROGRAM_VERSION : request.user_agent;
}

// True when the address starts with the scheme, letters compared without case.
bool has_scheme(std::string_view address, std::string_view scheme) {
  if (address.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    char c = address[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != scheme[i]) return false;
  }
  return true;
}

// The first of the variables that is set and not empty.
std::string first_set(const EnvironmentLookup& environment, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    std::optional<std::string> v = environment(name);
    if (v && !v->empty()) return *v;
  }
  return {};
}

// Reads the process environment.
std::optional<std::string> process_environment(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

// Where the body goes: collected up to its cap, or handed to the request's receiver as it arrives.
struct BodySink {
  CURL* handle = nullptr;
  const HttpRequest* request = nullptr;
  std::string body;
  bool over = false;       // the collected body passed its cap
  bool head_seen = false;  // the streaming receiver has seen the final reply's head
  bool stopped = false;    // the streaming receiver stopped the transfer
};

// The head of the reply being received: its status and Content-Length header.
HttpHead reply_head(CURL* h) {
  HttpHead head;
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  head.status = status >= 0 && status <= 999 ? static_cast<std::uint16_t>(status) : 0;
  curl_header* header = nullptr;
  if (curl_easy_header(h, "Content-Length", 0, CURLH_HEADER, -1, &header) == CURLHE_OK && header && header->value)
    head.content_length = std::string(header->value);
  return head;
}

// Shows the streaming receiver the final reply's head once; false when it stops the transfer.
bool show_head(BodySink& sink) {
  if (sink.head_seen) return true;
  sink.head_seen = true;
  if (sink.request->on_head && !sink.request->on_head(reply_head(sink.handle))) sink.stopped = true;
  return !sink.stopped;
}

// libcurl's write callback: streams, or appends and stops the transfer once the cap is passed.
// Only the final reply's body arrives here: libcurl drops the bodies of the redirects it follows.
std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const std::size_t n = size * count;
  if (sink->request->on_body) {
    if (!show_head(*sink)) return 0;
    if (!sink->request->on_body(std::string_view(data, n))) {
      sink->stopped = true;
      return 0;  // libcurl ends the transfer with CURLE_WRITE_ERROR
    }
    return n;
  }
  if (n > sink->request->max_body - sink->body.size()) {
    sink->over = true;
    return 0;
  }
  sink->body.append(data, n);
  return n;
}

// The idle timer: libcurl has no limit on the wait for each read, so its progress callback, called
// at least once a second, ends a transfer whose received byte count has not moved for too long.
struct IdleTimer {
  std::chrono::milliseconds limit{0};
  curl_off_t received = -1;
  std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
  bool expired = false;
};

int check_idle(void* user, curl_off_t /*dltotal*/, curl_off_t dlnow, curl_off_t /*ultotal*/, curl_off_t /*ulnow*/) {
  auto* timer = static_cast<IdleTimer*>(user);
  const auto now = std::chrono::steady_clock::now();
  if (dlnow != timer->received) {
    timer->received = dlnow;
    timer->since = now;
    return 0;
  }
  if (now - timer->since < timer->limit) return 0;
  timer->expired = true;
  return 1;  // libcurl ends the transfer with CURLE_ABORTED_BY_CALLBACK
}

struct HandleDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// What every request of one client shares: the trusted roots and where proxies come from.
struct ClientState {
  std::string roots;  // PEM
  EnvironmentLookup environment;
};

// Carries out one request with the client's settings.
HttpOutcome perform(const ClientState& state, const HttpRequest& request) {
  std::unique_ptr<CURL, HandleDeleter> handle(curl_easy_init());
  if (!handle) return HttpFailure{"curl_easy_init"};
  CURL* h = handle.get();
  char error[CURL_ERROR_SIZE] = {};
  BodySink sink;
  sink.handle = h;
  sink.request = &request;
  IdleTimer idle;
  idle.limit = request.idle_timeout;
  const bool https = has_scheme(request.address, "https://");
  if (request.https_only && !https) return HttpFailure{"not an HTTPS address"};
  const std::string agent = user_agent(request);
  const std::string proxy = proxy_for(request.address, state.environment);
  const std::string no_proxy = no_proxy_list(state.environment);

  curl_blob roots{const_cast<char*>(state.roots.data()), state.roots.size(), CURL_BLOB_NOCOPY};
  std::unique_ptr<curl_slist, ListDeleter> headers;

  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(h, CURLOPT_URL, request.address.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, agent.c_str());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, static_cast<long>(request.connect_timeout.count())));
  // libcurl reads 0 as "no overall limit", as the request does.
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, std::max(0L, static_cast<long>(request.timeout.count())));
  if (request.idle_timeout.count() > 0) {
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, check_idle);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &idle);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  }
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, request.https_only ? "https" : "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
  // A redirect must not carry what an HTTPS request sends to a plain-text address.
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
  if (request.compressed) curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");
  if (request.on_body) curl_easy_setopt(h, CURLOPT_BUFFERSIZE, STREAM_BUFFER);
  curl_easy_setopt(h, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2) | long(CURL_SSLVERSION_MAX_TLSv1_3));
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &roots);
  curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(h, CURLOPT_PROXY_CAINFO_BLOB, &roots);
  curl_easy_setopt(h, CURLOPT_PROXY_CAPATH, nullptr);
  // Set even when empty, so that libcurl reads no proxy variable on its own.
  curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(h, CURLOPT_NOPROXY, no_proxy.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  if (request.method == HttpMethod::post) {
    curl_slist* list = curl_slist_append(nullptr, "Content-Type: application/json");
    if (list) list = curl_slist_append(list, "Expect:");  // no 100-continue round trip
    if (!list) return HttpFailure{"curl_slist_append"};
    headers.reset(list);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }

  const CURLcode code = curl_easy_perform(h);
  if (sink.over) return HttpFailure{"reply body over " + std::to_string(request.max_body) + " bytes"};
  if (sink.stopped) return HttpFailure{"stopped by the receiver"};
  if (idle.expired) return HttpFailure{"no data for " + std::to_string(request.idle_timeout.count()) + " ms"};
  if (code != CURLE_OK) return HttpFailure{error[0] ? std::string(error) : std::string(curl_easy_strerror(code))};
  // An empty body: the receiver sees the head now.
  if (request.on_body && !show_head(sink)) return HttpFailure{"stopped by the receiver"};
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status < 100 || status > 999) return HttpFailure{"status " + std::to_string(status)};
  return HttpReply{static_cast<std::uint16_t>(status), std::move(sink.body)};
}

}  // namespace

std::string proxy_for(std::string_view address, const EnvironmentLookup& environment) {
  if (has_scheme(address, "https://"))
    return first_set(environment, {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"});
  if (has_scheme(address, "http://"))
    return first_set(environment, {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"});
  return {};
}

std::string no_proxy_list(const EnvironmentLookup& environment) {
  return first_set(environment, {"no_proxy", "NO_PROXY"});
}

HttpClient curl_client(CurlOptions options) {
  static std::once_flag init;
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  auto state = std::make_shared<ClientState>();
  state->roots.assign(reinterpret_cast<const char*>(CA_BUNDLE), CA_BUNDLE_SIZE);
  if (!options.extra_ca_pem.empty()) {
    state->roots += '\n';
    state->roots += options.extra_ca_pem;
  }
  state->environment = options.environment ? std::move(options.environment) : EnvironmentLookup(process_environment);
  return [state = std::shared_ptr<const ClientState>(std::move(state))](const HttpRequest& request) {
    return perform(*state, request);
  };
}

}  // namespace platform
