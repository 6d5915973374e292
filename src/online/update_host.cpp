// The update check and the installer download, on the request of the platform's HTTP client.
#include "online/update_host.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/json_reader.h"
#include "base/utf8.h"
#include "base/uuid.h"
#include "online/api.h"
#include "engine/i18n.h"

namespace {

namespace fs = std::filesystem;

// The operating system named in the user agent: the system the update feed is for.
constexpr std::string_view AGENT_SYSTEM = "Windows";
constexpr std::chrono::milliseconds UPDATE_CONNECT_TIMEOUT{15'000};
// The size of each read of the installer file when its digest is computed.
constexpr std::size_t DIGEST_CHUNK = 64 * 1024;

UpdateMsg check_failed(std::string_view key) { return UpdateMsg{UpdateMsg::CheckFailed{tr(key)}}; }

// The feed's build: a non-negative JSON integer taken modulo 2^32, however long; anything else
// counts as 0.
std::uint32_t feed_build(const json::Value* v) {
  if (!v) return 0;
  const bool integer = v->kind == json::Value::Kind::unsigned_integer ||
                       (v->kind == json::Value::Kind::floating && v->big_integer);
  return integer ? static_cast<std::uint32_t>(v->unsigned_integer & 0xFFFF'FFFFu) : 0;
}

// A required text member of the feed, or nothing.
const std::string* feed_text(const json::Value& feed, std::string_view key) {
  const json::Value* v = unique_member(feed, key);
  return v && v->kind == json::Value::Kind::string ? &v->string : nullptr;
}

// Writes all the bytes to the file; false on an error or a write that takes nothing.
bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// An open file descriptor, closed when it goes.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  // Closes now; false when the system reports that the data may not all be written.
  bool close() {
    const int r = ::close(fd);
    fd = -1;
    return r == 0;
  }
};

// The SHA-256 digest of the file in the folder, in 64 lower-case hexadecimal digits; nothing when
// it cannot be read.
std::optional<std::string> file_sha256(int folder, const std::string& name) {
  Fd file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (file.fd < 0) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
  std::vector<char> buffer(DIGEST_CHUNK);
  for (;;) {
    const ssize_t n = ::read(file.fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    if (EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(n)) != 1) return std::nullopt;
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &size) != 1) return std::nullopt;
  static constexpr char HEX[] = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < size; ++i) {
    text += HEX[digest[i] >> 4];
    text += HEX[digest[i] & 15];
  }
  return text;
}

// The download's work and its end: the text of a failure, or success when the installer started.
struct Outcome {
  bool started = false;
  std::string failure;  // a translation key
};

Outcome fail(std::string_view key) { return Outcome{false, std::string(key)}; }

constexpr std::string_view INTERRUPTED = "TÉLÉCHARGEMENT INTERROMPU";

// True when the address is an HTTPS one: the installer is never fetched in plain text.
bool is_https(std::string_view address) {
  constexpr std::string_view scheme = "https://";
  if (address.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    char c = address[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != scheme[i]) return false;
  }
  return true;
}

// The download folder, made new and private: the temporary folder (its missing parents created),
// then "Zuvo-update-" and a new UUID, owner-only, refused when anything stands at the name.
std::optional<fs::path> make_download_folder(const UpdateHost& host) {
  std::error_code ec;
  fs::path root = host.temp_root.empty() ? fs::temp_directory_path(ec) : host.temp_root;
  if (ec || root.empty()) return std::nullopt;
  fs::create_directories(root, ec);
  if (ec) return std::nullopt;
  const std::optional<Uuid> id = Uuid::new_v4();
  if (!id) return std::nullopt;
  fs::path folder = root / (std::string(UPDATE_FOLDER_PREFIX) + id->to_string());
  if (::mkdir(folder.c_str(), 0700) != 0) return std::nullopt;
  return folder;
}

// Fetches the installer into the folder, verifies and starts it; the steps of the download.
Outcome fetch_verify_start(Sender<UpdateMsg>& sender, const UpdateHost& host, const UpdateOffer& offer,
                           const CancelFlag& cancel) {
  const auto cancelled = [&] { return cancel && cancel->load(); };
  const std::size_t slash = offer.address.rfind('/');
  const std::string name = slash == std::string::npos ? std::string() : offer.address.substr(slash + 1);
  if (!is_installer_name(name) || !is_https(offer.address) || !host.http) return fail(INTERRUPTED);

  const std::optional<fs::path> folder = make_download_folder(host);
  if (!folder) return fail(INTERRUPTED);
  const fs::path installer = *folder / name;
  Fd dir(::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.fd < 0) return fail(INTERRUPTED);

  HttpRequest request = update_agent(host);
  request.address = offer.address;
  request.compressed = false;  // the bytes counted and written are the installer's own
  std::optional<Fd> file;
  bool size_known = false;
  std::uint64_t size = 0, received = 0;
  std::optional<int> last_percent;
  request.on_head = [&](const HttpHead& head) {
    if (head.status >= 400) return false;
    // An unknown or unreadable length counts as 0: the progress is then not shown in percent.
    size = head.content_length ? parse_content_length(*head.content_length).value_or(0) : 0;
    size_known = size != 0;
    file.emplace(::openat(dir.fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    return file->fd >= 0 && !cancelled();
  };
  request.on_body = [&](std::string_view chunk) {
    if (!file || !write_all(file->fd, chunk)) return false;
    received += chunk.size();
    float fraction = 0.0f;
    int percent = 0;
    if (size_known) {
      fraction = std::min(static_cast<float>(received) / static_cast<float>(size), 1.0f);
      percent = static_cast<int>(fraction * 100.0f);
    }
    if (cancelled()) return false;  // nothing more is said once the player cancelled
    if (percent != last_percent) {
      sender.send(UpdateMsg{UpdateMsg::Progress{size_known, fraction}});
      last_percent = percent;
    }
    return !cancelled();
  };
  if (!std::holds_alternative<HttpReply>(host.http(request))) return fail(INTERRUPTED);
  if (!file || (size_known && received != size)) return fail(INTERRUPTED);
  if (!file->close()) return fail(INTERRUPTED);

  // A cancel that came with the last chunk ends the work here, before the shell hears of a check.
  if (cancelled()) return fail(INTERRUPTED);
  sender.send(UpdateMsg{UpdateMsg::Verifying{}});
  const std::optional<std::string> digest = file_sha256(dir.fd, name);
  if (!digest) return fail(INTERRUPTED);
  std::error_code ec;
  if (offer.sha256.empty() || offer.sha256 != *digest) {
    fs::remove_all(*folder, ec);
    return fail("INSTALLEUR ENDOMMAGÉ");
  }
  if (cancelled()) return fail(INTERRUPTED);
  // The file just verified, in the private folder, is the one handed over: nothing renames it.
  if (!host.launcher || !host.launcher({"msiexec", "/i", installer.string(), "/passive"})) {
    fs::remove_all(*folder, ec);  // an installer that cannot start is of no use
    return fail("INSTALLATION IMPOSSIBLE");
  }
  return Outcome{true, {}};
}

}  // namespace

HttpRequest update_agent(const UpdateHost& host) {
  HttpRequest request;
  request.method = HttpMethod::get;
  request.user_agent = "Zuvo/" + std::string(PROGRAM_VERSION) + " (" + std::to_string(PROGRAM_BUILD) + "; " +
                       std::string(AGENT_SYSTEM) + ")";
  request.connect_timeout = UPDATE_CONNECT_TIMEOUT;
  request.idle_timeout = host.read_timeout;
  request.timeout = std::chrono::milliseconds::zero();
  request.https_only = true;
  return request;
}

UpdateMsg read_feed(std::string_view body, std::string_view base) {
  const std::string text = utf8::replaced(body);
  const std::optional<json::Value> feed = json::read(text);
  if (!feed || feed->kind != json::Value::Kind::object) return check_failed("FLUX DE MISE À JOUR ILLISIBLE");
  const std::string* version = feed_text(*feed, "version");
  const std::uint32_t build = feed_build(unique_member(*feed, "build"));
  const std::string* file = feed_text(*feed, "file");
  const std::string* sha256 = feed_text(*feed, "sha256");
  if (!version || !file || !sha256) return check_failed("FLUX DE MISE À JOUR ILLISIBLE");
  if (build <= PROGRAM_BUILD) return UpdateMsg{UpdateMsg::UpToDate{}};
  std::string digest = *sha256;
  for (char& c : digest)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return UpdateMsg{UpdateMsg::Available{
      UpdateOffer{*version, std::string(base) + "/" + *file, std::move(digest), std::string(), build}}};
}

std::optional<std::uint64_t> parse_content_length(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

bool is_installer_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '\\' || c == '/') return false;
  }
  return true;
}

void update_check_thread(Sender<UpdateMsg> sender, const UpdateHost& host) {
  if (!host.http) {
    sender.send(check_failed("SERVEUR INJOIGNABLE"));
    return;
  }
  HttpRequest request = update_agent(host);
  request.address = host.base + "/" + std::string(UPDATE_FEED_PATH);
  request.max_body = UPDATE_FEED_MAX;
  const HttpOutcome outcome = host.http(request);
  const auto* reply = std::get_if<HttpReply>(&outcome);
  if (!reply || reply->status >= 400) {
    sender.send(check_failed("SERVEUR INJOIGNABLE"));
    return;
  }
  sender.send(read_feed(reply->body, host.base));  // nobody may be listening any more: dropped then
}

void download_and_install(Sender<UpdateMsg> sender, const UpdateHost& host, const UpdateOffer& offer,
                          const CancelFlag& cancel) {
  const Outcome outcome = fetch_verify_start(sender, host, offer, cancel);
  // Once the installer runs, the program must quit for it whatever the player pressed since.
  if (outcome.started) {
    sender.send(UpdateMsg{UpdateMsg::Launched{}});
    return;
  }
  if (cancel && cancel->load()) return;
  sender.send(UpdateMsg{UpdateMsg::Failed{tr(outcome.failure)}});
}

UpdateWorkers UpdateWorkers::threads(UpdateHost host) {
  auto shared = std::make_shared<const UpdateHost>(std::move(host));
  UpdateWorkers w;
  w.start_check = [shared](Sender<UpdateMsg> sender) {
    try {
      std::thread([shared, sender] { update_check_thread(sender, *shared); }).detach();
    } catch (const std::system_error&) {
      sender.send(check_failed("SERVEUR INJOIGNABLE"));  // no thread: as if the host were out of reach
    }
  };
  w.start_download = [shared](Sender<UpdateMsg> sender, UpdateOffer offer, CancelFlag cancel) {
    try {
      std::thread([shared, sender, offer = std::move(offer), cancel] {
        download_and_install(sender, *shared, offer, cancel);
      }).detach();
    } catch (const std::system_error&) {
      if (!cancel->load()) sender.send(UpdateMsg{UpdateMsg::Failed{tr(INTERRUPTED)}});
    }
  };
  return w;
}
