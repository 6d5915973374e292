// An in-process fake of a web service for the tests: plain HTTP or TLS on 127.0.0.1 with an
// ephemeral port, scripted per route (status, headers, body, delay, redirects, a gzip body) and
// recording every request it receives. A test certificate authority, made with OpenSSL when the
// test runs, issues the TLS server's certificate.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace fake {

// One scripted reply.
struct Reply {
  int status = 200;
  std::string body;
  // Debian's library compresses application/json and text/* bodies itself when the client allows
  // it; a hand-compressed body (gzip) needs a content type it leaves alone.
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds delay{0};  // waited before answering (cut short when the service stops)
  bool gzip = false;                   // the body is sent gzip-compressed with Content-Encoding: gzip
  std::optional<std::size_t> cut_after;  // the whole length is announced, this many bytes sent, then the connection closes
  // When not empty, the body is sent in these chunks (Transfer-Encoding: chunked, no length of
  // its own), each after the gap, instead of `body`.
  std::vector<std::string> chunks;
  std::chrono::milliseconds chunk_gap{0};

  // A JSON reply.
  static Reply json(int status, std::string body);
  // A redirect to an address.
  static Reply redirect(std::string location, int status = 302);
};

// One request as the service received it.
struct Recorded {
  std::string method;
  std::string target;  // as sent: path and raw query
  std::string path;
  std::string body;
  std::multimap<std::string, std::string> headers;  // names in lower case
  std::string tls_version;                          // "TLSv1.2", "TLSv1.3", or empty over plain HTTP

  // The first value of a header (name in any case), or empty.
  std::string header(std::string name) const;
};

// A PEM certificate with its private key.
struct CertifiedKey {
  std::string cert_pem;
  std::string key_pem;
};

// A certificate authority for one test run.
class TestCa {
 public:
  // A new self-signed authority with a fresh key.
  explicit TestCa(std::string name);
  // The authority's certificate, for the client to trust.
  const std::string& pem() const { return ca_.cert_pem; }
  // A server certificate for 127.0.0.1 signed by this authority.
  CertifiedKey issue_for_localhost() const;

 private:
  CertifiedKey ca_;
};

// How a service that keeps who owns each nickname answers one nickname.
struct NicknameRule {
  std::optional<std::string> hand_back;  // the player id a free nickname goes to instead of the one asking
  std::chrono::milliseconds delay{0};    // waited before answering (cut short when the service stops)
};

// Which TLS versions the server accepts.
enum class TlsVersions { both, only_1_2, only_1_3 };

class FakeService {
 public:
  // A plain HTTP service.
  FakeService();
  // An HTTPS service with this certificate.
  FakeService(const CertifiedKey& server, TlsVersions versions = TlsVersions::both);
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
  std::string origin() const;
  int port() const { return port_; }

  // Scripts a route ("*" matches any method): the replies in turn, the last one again and again.
  // An unscripted route answers 404 with a text body.
  void route(std::string method, std::string path, std::vector<Reply> replies);
  void route(std::string method, std::string path, Reply reply) {
    route(std::move(method), std::move(path), std::vector<Reply>{std::move(reply)});
  }
  // Scripts `from` to redirect, through `hops` redirects in all, to `to` (any method on the way).
  void redirect_chain(const std::string& from, int hops, const std::string& to, int status = 307);

  // From now on answers the POSTs to `path` as a registration service that keeps who owns each
  // nickname (compared in ASCII lower case), starting with none owned: a free nickname goes to
  // the player asking, answered {"ok":true} with no id, or to the id its rule hands back, answered
  // with that id; one owned by the player asking is accepted again; one another player owns is
  // answered 409.
  void keep_nicknames(std::string path, std::map<std::string, NicknameRule> rules = {});
  // Gives a nickname to a player.
  void set_owner(const std::string& nickname, std::string player);
  // The id of the player who owns a nickname, if anyone does.
  std::optional<std::string> owner_of(const std::string& nickname) const;
  // The registrations answered since keep_nicknames (their answers sent, or about to be).
  std::size_t registrations_answered() const;

  // Holds every request from now on until `count` of them have arrived, then lets them all go
  // (and the later ones straight through): a barrier that makes that many clients' requests be
  // in flight at once. 0 holds nothing.
  void hold_requests(std::size_t count);

  // Every request received so far, in arrival order.
  std::vector<Recorded> requests() const;
  // The requests received for one path.
  std::vector<Recorded> requests_to(const std::string& path) const;

 private:
  void start(std::unique_ptr<httplib::Server> server, bool tls);
  void handle(const httplib::Request& req, httplib::Response& res);
  // The nickname service's answer to a registration body, its owner recorded; under the lock.
  Reply register_nickname(const std::string& body);

  std::unique_ptr<httplib::Server> server_;
  std::thread listener_;
  int port_ = 0;
  bool tls_ = false;

  mutable std::mutex lock_;
  std::condition_variable stopping_cv_;
  bool stopping_ = false;
  std::map<std::pair<std::string, std::string>, std::vector<Reply>> routes_;
  std::optional<std::string> nicknames_path_;  // the route that keeps the nicknames' owners
  std::map<std::string, NicknameRule> nickname_rules_;
  std::map<std::string, std::string> owners_;
  std::size_t registrations_answered_ = 0;
  std::size_t hold_count_ = 0;    // requests the barrier waits for
  std::size_t hold_arrived_ = 0;  // requests that reached it
  std::vector<Recorded> recorded_;
};

// The body gzip-compressed.
std::string gzip(const std::string& body);

}  // namespace fake
