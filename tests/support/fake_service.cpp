// The fake web service over cpp-httplib, and the test certificate authority over OpenSSL.
#include "support/fake_service.h"

#include <httplib.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <zlib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <stdexcept>

namespace fake {
namespace {

// The address the fake listens on; no test traffic goes anywhere else.
constexpr const char* LOOPBACK = "127.0.0.1";

// Folds ASCII letters only; the unsigned char cast keeps std::tolower defined for bytes above 127.
// Header names, nickname keys and rule keys all pass through here, so their lookups ignore case.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// Deleters for the OpenSSL objects, so a check() that throws partway through building a
// certificate still frees whatever was made before it.
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* x) const { X509_free(x); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

// Every OpenSSL step that can fail goes through here, so a failure becomes a std::runtime_error
// naming the step, not a half-built certificate.
void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

// A fresh P-256 elliptic-curve key on each call: the authority and each issued server certificate
// get keys of their own.
Key new_key() {
  Key k(EVP_EC_gen("P-256"));
  check(k != nullptr, "key");
  return k;
}

// Adds one X.509 v3 extension written in OpenSSL's configuration syntax.
void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  // No configuration database, but the issuer and subject are set. This lets "hash" read the
  // subject's public key and "keyid" copy the issuer's subject key identifier, so the public key
  // must already be set on the certificate.
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "extension");
  // The certificate stores its own copy of the extension, so the one made here is freed right
  // after.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for the key, named `cn`, issued by `issuer` (itself when null) and signed.
Cert make_cert(EVP_PKEY* key, const std::string& cn, X509* issuer, EVP_PKEY* issuer_key, bool ca) {
  // One counter shared by every certificate made in the process, so the authority and the servers
  // it issues never share a serial number within a run.
  static std::atomic<long> serial{1};
  Cert cert(X509_new());
  check(cert != nullptr, "new");
  // The version is counted from zero, so 2 means X.509 v3, which the extensions below require.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
  // Valid from an hour ago until a week ahead, so a small clock difference cannot make a fresh
  // certificate not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  add_extension(cert.get(), signer, NID_subject_key_identifier, "hash");
  // The authority may only sign certificates and revocation lists. A server certificate gets
  // serverAuth and an IP subject alternative name equal to LOOPBACK, the address the clients
  // connect to.
  if (ca) {
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_extension(cert.get(), signer, NID_authority_key_identifier, "keyid");
    add_extension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    add_extension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    add_extension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1");
  }
  check(X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) > 0, "sign");
  return cert;
}

// Copies the memory BIO's contents; the BIO keeps ownership of its buffer and frees it with
// itself.
std::string bio_text(BIO* bio) {
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  return std::string(data, std::size_t(n));
}

// The private key is written unencrypted (no cipher, no password), so read_key can load it back
// without a callback.
CertifiedKey to_pem(X509* cert, EVP_PKEY* key) {
  Bio c(BIO_new(BIO_s_mem()));
  Bio k(BIO_new(BIO_s_mem()));
  check(c && k, "bio");
  check(PEM_write_bio_X509(c.get(), cert) == 1, "pem cert");
  check(PEM_write_bio_PrivateKey(k.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "pem key");
  return {bio_text(c.get()), bio_text(k.get())};
}

// The authority is kept only as PEM text, so its certificate and key are parsed back from it each
// time they are needed.
Cert read_cert(const std::string& pem) {
  Bio b(BIO_new_mem_buf(pem.data(), int(pem.size())));
  Cert c(PEM_read_bio_X509(b.get(), nullptr, nullptr, nullptr));
  check(c != nullptr, "read cert");
  return c;
}

Key read_key(const std::string& pem) {
  Bio b(BIO_new_mem_buf(pem.data(), int(pem.size())));
  Key k(PEM_read_bio_PrivateKey(b.get(), nullptr, nullptr, nullptr));
  check(k != nullptr, "read key");
  return k;
}

}  // namespace

Reply Reply::json(int status, std::string body) {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// A redirect carries no body; only the status and the Location header matter, and the location is
// used exactly as given.
Reply Reply::redirect(std::string location, int status) {
  Reply r;
  r.status = status;
  r.content_type = "text/plain";
  r.headers.emplace_back("Location", std::move(location));
  return r;
}

// Lower-cases the name to match the keys handle() stored. A missing header and an empty one both
// give an empty string.
std::string Recorded::header(std::string name) const {
  auto it = headers.find(lower(std::move(name)));
  return it == headers.end() ? std::string() : it->second;
}

TestCa::TestCa(std::string name) {
  Key key = new_key();
  Cert cert = make_cert(key.get(), name, nullptr, nullptr, true);
  ca_ = to_pem(cert.get(), key.get());
}

// Parses the authority back from PEM and makes a new key on every call, so no two issued
// certificates share a key.
CertifiedKey TestCa::issue_for_localhost() const {
  Cert ca_cert = read_cert(ca_.cert_pem);
  Key ca_key = read_key(ca_.key_pem);
  Key key = new_key();
  Cert cert = make_cert(key.get(), LOOPBACK, ca_cert.get(), ca_key.get(), false);
  return to_pem(cert.get(), key.get());
}

// windowBits 15 + 16 makes zlib write a gzip header and trailer. The buffer is sized by
// deflateBound plus slack so one Z_FINISH call can finish; if it cannot, rc is not Z_STREAM_END
// and check throws, after deflateEnd has freed the stream.
std::string gzip(const std::string& body) {
  z_stream z{};
  check(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK, "gzip");
  std::string out(deflateBound(&z, uLong(body.size())) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  z.avail_in = uInt(body.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  check(rc == Z_STREAM_END, "gzip end");
  return out;
}

FakeService::FakeService() { start(std::make_unique<httplib::Server>(), false); }

// The minimum and maximum protocol versions set the range: both gives 1.2 to 1.3, only_1_2 gives
// 1.2 to 1.2, and only_1_3 gives 1.3 to 1.3.
FakeService::FakeService(const CertifiedKey& server, TlsVersions versions) {
  Cert cert = read_cert(server.cert_pem);
  Key key = read_key(server.key_pem);
  auto ssl = std::make_unique<httplib::SSLServer>(cert.get(), key.get());
  check(ssl->is_valid(), "tls server");
  SSL_CTX* ctx = ssl->ssl_context();
  SSL_CTX_set_min_proto_version(ctx, versions == TlsVersions::only_1_3 ? TLS1_3_VERSION : TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(ctx, versions == TlsVersions::only_1_2 ? TLS1_2_VERSION : TLS1_3_VERSION);
  start(std::move(ssl), true);
}

// Sends all four methods, on any path, to handle(). Binding picks a free port on the loopback
// address before the listener thread starts. The loop then waits until the server runs, so a
// request sent right after construction finds it listening.
void FakeService::start(std::unique_ptr<httplib::Server> server, bool tls) {
  server_ = std::move(server);
  tls_ = tls;
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Put(".*", handler);
  server_->Delete(".*", handler);
  port_ = server_->bind_to_any_port(LOOPBACK);
  check(port_ > 0, "bind");
  listener_ = std::thread([s = server_.get()] { s->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stopping_ is set under the lock and then announced, so held requests, reply delays and chunk
// gaps wake up and return. Only then are the server stopped and the listener joined, before
// server_ is destroyed.
FakeService::~FakeService() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
  }
  stopping_cv_.notify_all();
  server_->stop();
  if (listener_.joinable()) listener_.join();
}

std::string FakeService::origin() const {
  return std::string(tls_ ? "https://" : "http://") + LOOPBACK + ":" + std::to_string(port_);
}

// Replaces the whole list of replies for this method and path; earlier replies not yet used are
// dropped.
void FakeService::route(std::string method, std::string path, std::vector<Reply> replies) {
  std::lock_guard<std::mutex> guard(lock_);
  routes_[{std::move(method), std::move(path)}] = std::move(replies);
}

// For example, from "/a", hops 2, to "/b" scripts "/a" to redirect to "/a/hop1" and "/a/hop1" to
// redirect to "/b". Each Location is absolute under origin(). A hops of 0 or less scripts nothing.
void FakeService::redirect_chain(const std::string& from, int hops, const std::string& to, int status) {
  std::string at = from;
  for (int i = 1; i <= hops; ++i) {
    const std::string next = i == hops ? to : from + "/hop" + std::to_string(i);
    route("*", at, Reply::redirect(origin() + next, status));
    at = next;
  }
}

// Resets all owners and the answered count, and stores each rule under its lower-cased nickname.
void FakeService::keep_nicknames(std::string path, std::map<std::string, NicknameRule> rules) {
  std::lock_guard<std::mutex> guard(lock_);
  nicknames_path_ = std::move(path);
  nickname_rules_.clear();
  for (auto& [nickname, rule] : rules) nickname_rules_[lower(nickname)] = std::move(rule);
  owners_.clear();
  registrations_answered_ = 0;
}

void FakeService::set_owner(const std::string& nickname, std::string player) {
  std::lock_guard<std::mutex> guard(lock_);
  owners_[lower(nickname)] = std::move(player);
}

std::optional<std::string> FakeService::owner_of(const std::string& nickname) const {
  std::lock_guard<std::mutex> guard(lock_);
  const auto it = owners_.find(lower(nickname));
  if (it == owners_.end()) return std::nullopt;
  return it->second;
}

std::size_t FakeService::registrations_answered() const {
  std::lock_guard<std::mutex> guard(lock_);
  return registrations_answered_;
}

// Parsing without exceptions yields a discarded value on malformed JSON, which fails is_object and
// gets a 400. For example, "p1" asks for "Ace" with rule hand_back "p9": owners_["ace"] becomes
// "p9" and the answer is {"ok":true,"player":"p9"}. The rule's delay also applies to a 409 answer.
Reply FakeService::register_nickname(const std::string& body) {
  const nlohmann::json request = nlohmann::json::parse(body, nullptr, false);
  if (!request.is_object() || !request.contains("player") || !request.contains("nickname") ||
      !request["player"].is_string() || !request["nickname"].is_string())
    return Reply::json(400, R"({"ok":false,"error":"bad request"})");
  const std::string player = request["player"].get<std::string>();
  const std::string key = lower(request["nickname"].get<std::string>());
  const auto rule = nickname_rules_.find(key);
  Reply reply;
  if (rule != nickname_rules_.end()) reply.delay = rule->second.delay;
  auto owner = owners_.find(key);
  if (owner == owners_.end()) {
    const bool handed = rule != nickname_rules_.end() && rule->second.hand_back;
    owner = owners_.emplace(key, handed ? *rule->second.hand_back : player).first;
  } else if (owner->second != player) {
    reply.status = 409;
    reply.body = R"({"ok":false,"error":"nickname taken"})";
    return reply;
  }
  reply.body = owner->second == player ? R"({"ok":true})" : R"({"ok":true,"player":")" + owner->second + R"("})";
  return reply;
}

// Notifies as well, so requests already held re-check against the new count; a count of 0 releases
// them at once.
void FakeService::hold_requests(std::size_t count) {
  std::lock_guard<std::mutex> guard(lock_);
  hold_count_ = count;
  hold_arrived_ = 0;
  stopping_cv_.notify_all();
}

std::vector<Recorded> FakeService::requests() const {
  std::lock_guard<std::mutex> guard(lock_);
  return recorded_;
}

// Filters a copy taken under the lock, so its elements can be moved out.
std::vector<Recorded> FakeService::requests_to(const std::string& path) const {
  std::vector<Recorded> out;
  for (Recorded& r : requests())
    if (r.path == path) out.push_back(std::move(r));
  return out;
}

// The request is recorded before any waiting, so requests() sees it even while it is held.
void FakeService::handle(const httplib::Request& req, httplib::Response& res) {
  Recorded rec;
  rec.method = req.method;
  rec.target = req.target;
  rec.path = req.path;
  rec.body = req.body;
  for (const auto& [name, value] : req.headers) rec.headers.emplace(lower(name), value);
  if (req.ssl) rec.tls_version = SSL_get_version(req.ssl);

  Reply reply;
  bool scripted = false;
  {
    std::unique_lock<std::mutex> guard(lock_);
    recorded_.push_back(std::move(rec));
    // A registration POST takes precedence over any scripted route. An exact method match is tried
    // before "*".
    const bool registration = req.method == "POST" && nicknames_path_ && req.path == *nicknames_path_;
    auto it = routes_.find({req.method, req.path});
    if (it == routes_.end()) it = routes_.find({"*", req.path});
    if (registration) {
      scripted = true;
      reply = register_nickname(req.body);
    } else if (it != routes_.end() && !it->second.empty()) {
      scripted = true;
      reply = it->second.front();
      // The front reply is copied and removed only while others remain, so the last one repeats.
      if (it->second.size() > 1) it->second.erase(it->second.begin());
    }
    // Each arrival is counted and announced. Once hold_arrived_ reaches hold_count_ it stays there
    // or above, so later requests pass straight through.
    if (hold_count_ > 0) {
      ++hold_arrived_;
      stopping_cv_.notify_all();
      stopping_cv_.wait(guard, [this] { return stopping_ || hold_arrived_ >= hold_count_; });
    }
    // wait_for releases the lock while waiting, so other requests and the test's calls can
    // proceed; it returns early when the service stops.
    if (scripted && reply.delay.count() > 0)
      stopping_cv_.wait_for(guard, reply.delay, [this] { return stopping_; });
    // Counted after the delay, just before the answer is sent.
    if (registration) ++registrations_answered_;
  }
  // A request with neither a registration nor a scripted route still goes through the barrier
  // before this 404.
  if (!scripted) {
    res.status = 404;
    res.set_content("no route", "text/plain");
    return;
  }
  res.status = reply.status;
  for (const auto& [name, value] : reply.headers) res.set_header(name, value);
  if (!reply.chunks.empty()) {
    // The provider runs after handle() returns, so it must not use reply, which is local. The
    // chunks and the index are kept in shared_ptrs the lambda owns.
    auto chunks = std::make_shared<const std::vector<std::string>>(reply.chunks);
    auto next = std::make_shared<std::size_t>(0);
    res.set_chunked_content_provider(
        reply.content_type, [this, chunks, next, gap = reply.chunk_gap](std::size_t, httplib::DataSink& sink) {
          // The gap comes before every chunk except the first. Returning false when the service
          // stops abandons the response.
          if (*next > 0 && gap.count() > 0) {
            std::unique_lock<std::mutex> guard(lock_);
            if (stopping_cv_.wait_for(guard, gap, [this] { return stopping_; })) return false;
          }
          const std::string& chunk = (*chunks)[(*next)++];
          if (!sink.write(chunk.data(), chunk.size())) return false;
          if (*next == chunks->size()) sink.done();
          return true;
        });
  } else if (reply.cut_after) {
    auto body = std::make_shared<const std::string>(reply.body);
    // For example, a 100-byte body with cut_after 40 announces 100 bytes, sends 40, then fails the
    // provider. A cut_after at or beyond the size sends the whole body.
    const std::size_t sent = std::min(*reply.cut_after, body->size());
    res.set_content_provider(body->size(), reply.content_type,
                             [body, sent](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               if (offset >= sent) return false;  // drops the connection mid-body
                               sink.write(body->data() + offset, std::min(length, sent - offset));
                               return true;
                             });
  } else if (reply.gzip) {
    // The content type should be one the library does not compress itself; see
    // Reply::content_type.
    res.set_header("Content-Encoding", "gzip");
    res.set_content(gzip(reply.body), reply.content_type);
  } else {
    res.set_content(reply.body, reply.content_type);
  }
}

}  // namespace fake
