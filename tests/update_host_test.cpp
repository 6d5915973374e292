// The update check and the installer download against a local TLS update host: the feed's rules,
// the download's steps, progress, cancel and digest, and the hand-off to a recording launcher.
#include "online/update_host.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/rng.h"
#include "engine/i18n.h"
#include "platform/installer.h"
#include "support/child_process.h"
#include "support/fake_service.h"
#include "support/temp_folder.h"
#include "support/tls_fixture.h"
#include "support/web_service.h"

namespace fs = std::filesystem;
using fake::FakeService;
using fake::Reply;

namespace {

// What one message is, in a word, for tables: its kind and its text or build.
std::string describe(const UpdateMsg& m) {
  // Each branch maps one alternative of the message's variant to a short string that the tables
  // compare against. A value that matches none of the listed alternatives falls through to "?".
  if (auto a = std::get_if<UpdateMsg::Available>(&m.value))
    return "available " + std::to_string(a->offer.build) + " " + a->offer.sha256;
  if (std::holds_alternative<UpdateMsg::UpToDate>(m.value)) return "up to date";
  if (auto f = std::get_if<UpdateMsg::CheckFailed>(&m.value)) return "check failed: " + f->text;
  if (auto p = std::get_if<UpdateMsg::Progress>(&m.value))
    return p->size_known ? "progress " + std::to_string(static_cast<int>(p->fraction * 100.0f)) : "progress ?";
  if (std::holds_alternative<UpdateMsg::Verifying>(m.value)) return "verifying";
  if (std::holds_alternative<UpdateMsg::Launched>(m.value)) return "launched";
  if (auto f = std::get_if<UpdateMsg::Failed>(&m.value)) return "failed: " + f->text;
  return "?";
}

// Takes every message already queued without waiting. It must be called after the producing call
// has returned or its thread has been joined, or later messages are missed.
std::vector<UpdateMsg> drain(Receiver<UpdateMsg>& r) {
  std::vector<UpdateMsg> out;
  while (auto m = r.try_recv()) out.push_back(std::move(*m));
  return out;
}

// The messages in words, progress messages left out.
std::vector<std::string> without_progress(const std::vector<UpdateMsg>& msgs) {
  std::vector<std::string> out;
  for (const UpdateMsg& m : msgs)
    if (!std::holds_alternative<UpdateMsg::Progress>(m.value)) out.push_back(describe(m));
  return out;
}

std::vector<UpdateMsg::Progress> progress_of(const std::vector<UpdateMsg>& msgs) {
  std::vector<UpdateMsg::Progress> out;
  for (const UpdateMsg& m : msgs)
    if (auto p = std::get_if<UpdateMsg::Progress>(&m.value)) out.push_back(*p);
  return out;
}


// Bytes that look like an installer: the same on every run.
std::string installer_bytes(std::size_t n) {
  // Reseeding on each call makes the result depend only on n, not on earlier draws, so two calls
  // with the same size return equal bytes. Only the low byte of each 64-bit draw is kept.
  rng::seed(24);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(rng::next_u64() & 0xFF);
  return out;
}

// The digest of the bytes by the system's own tool.
std::string sha256sum(const test_support::TempFolder& tmp, const std::string& bytes) {
  // The same file is overwritten on every call, so only the digest taken from it may be kept, not
  // the file.
  const fs::path file = tmp / "expected.bin";
  std::ofstream(file, std::ios::binary) << bytes;
  // The tool prints the hex digest followed by the file name. The first 64 characters are the
  // 256-bit digest in lowercase hex.
  return child::shell_output("sha256sum '" + file.string() + "'").substr(0, 64);
}

std::string upper(std::string s) {
  // Only the letters a to f change, which covers every letter a hex digest can hold. The feed is
  // sent an uppercase digest to show that the check accepts it.
  for (char& c : s)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// A launcher that records what it was asked to start and the file it was given.
struct Launches {
  // Guards both vectors, since the launcher can be called from a worker thread while the test
  // reads them.
  std::mutex lock;
  std::vector<std::vector<std::string>> argvs;
  std::vector<std::string> contents;  // the installer file's bytes at the moment of the start
  // Read at each call rather than captured, so setting it after launcher() was taken still changes
  // the reply.
  bool answer = true;

  InstallerLauncher launcher() {
    return [this](const std::vector<std::string>& argv) {
      std::lock_guard<std::mutex> guard(lock);
      argvs.push_back(argv);
      // The installer path is expected at argv[2]. With fewer arguments an empty path is opened,
      // the read yields nothing, and an empty string is recorded so that contents stays aligned
      // with argvs.
      std::ifstream in(argv.size() > 2 ? argv[2] : std::string(), std::ios::binary);
      contents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      return answer;
    };
  }
};

// The download folders left in a temporary folder.
std::vector<fs::path> download_folders(const fs::path& root) {
  std::vector<fs::path> out;
  // The error code keeps a missing root from throwing. A folder that was never created yields an
  // empty list, which the failure cases rely on.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(root, ec))
    if (e.path().filename().string().rfind(std::string(UPDATE_FOLDER_PREFIX), 0) == 0) out.push_back(e.path());
  return out;
}

Reply binary(std::string body) {
  Reply r;
  r.body = std::move(body);
  r.content_type = "application/octet-stream";
  return r;
}

// With no gap the chunks are sent back to back. A chunked reply carries no length, so the client
// cannot know the size ahead of time.
Reply chunked(std::vector<std::string> chunks, std::chrono::milliseconds gap = {}) {
  Reply r;
  r.chunks = std::move(chunks);
  r.chunk_gap = gap;
  r.content_type = "application/octet-stream";
  return r;
}

class UpdateHostTest : public fake::TlsFixture {
 protected:
  // The server presents the fixture's certificate, which is accepted by clients given the
  // fixture's CA.
  FakeService server{*server_cert};
  test_support::TempFolder tmp{"update"};
  Launches launches;
  Channel<UpdateMsg> channel = Channel<UpdateMsg>::make();

  UpdateHost host() {
    UpdateHost h;
    // Trusts the fixture's CA so the TLS exchange with the local server succeeds. Each call
    // returns a fresh host that a test may alter without touching others.
    h.http = fake::test_client(ca->pem());
    h.base = server.origin();
    h.launcher = launches.launcher();
    h.temp_root = tmp / "temp";
    return h;
  }
  UpdateMsg check(const UpdateHost& h) {
    // Called directly on the test thread, so the check has finished and posted its messages before
    // draining.
    update_check_thread(channel.sender, h);
    std::vector<UpdateMsg> msgs = drain(channel.receiver);
    EXPECT_EQ(msgs.size(), 1u);
    // Returning a default message keeps the caller's describe usable after the size expectation
    // has already failed.
    return msgs.empty() ? UpdateMsg{} : msgs.front();
  }
  std::vector<UpdateMsg> download(const UpdateHost& h, const UpdateOffer& offer, CancelFlag cancel = nullptr) {
    // A caller that passes no flag gets one that is never set, so the download runs to its end.
    if (!cancel) cancel = std::make_shared<std::atomic<bool>>(false);
    download_and_install(channel.sender, h, offer, cancel);
    return drain(channel.receiver);
  }
  UpdateOffer offer_for(const std::string& file, const std::string& digest) const {
    // Build 18 with the given digest. The text field is left empty, and the address is the file
    // name below the server's origin.
    return UpdateOffer{"1.3.0", server.origin() + "/" + file, digest, "", 18};
  }
};

// A well-formed 64-character hex digest that is not the digest of the installer bytes made here,
// so verification must fail.
constexpr const char* DIGEST = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

}  // namespace

// ---- the check ----

TEST_F(UpdateHostTest, FeedsAndTheirAnswers) {
  const std::string unreadable = "check failed: " + tr("FLUX DE MISE À JOUR ILLISIBLE");
  const std::string unreachable = "check failed: " + tr("SERVEUR INJOIGNABLE");
  const std::string rest = R"("version":"1.3.0","file":"zuvo.msi","sha256":"ABCDEF0123")";
  struct Case {
    const char* name;
    Reply reply;
    // Either the described message or one of the two failure strings built above. A body that
    // arrives but does not parse into an offer is unreadable; a non-200 status or a body longer
    // than UPDATE_FEED_MAX is unreachable.
    std::string expected;
  };
  // These cases show 18 offered and 17 not. A build given as a string counts as no build, even
  // "18". 4294967314 is 2^32 + 18 and the long one is 2^128 + 18; both keep their low 32 bits,
  // which give 18. A fraction or a negative build is also no build, and gives up to date rather
  // than a failure.
  Case cases[] = {
      {"newer build", Reply::json(200, R"({"build":18,)" + rest + "}"), "available 18 abcdef0123"},
      {"the same build", Reply::json(200, R"({"build":17,)" + rest + "}"), "up to date"},
      {"a build in a string", Reply::json(200, R"({"build":"17",)" + rest + "}"), "up to date"},
      {"a build in a string, newer", Reply::json(200, R"({"build":"18",)" + rest + "}"), "up to date"},
      {"the low 32 bits", Reply::json(200, R"({"build":4294967314,)" + rest + "}"), "available 18 abcdef0123"},
      {"the low 32 bits beyond 64", Reply::json(200, R"({"build":340282366920938463463374607431768211474,)" + rest + "}"),
       "available 18 abcdef0123"},
      {"a fraction is no build", Reply::json(200, R"({"build":18.0,)" + rest + "}"), "up to date"},
      {"a negative build", Reply::json(200, R"({"build":-18,)" + rest + "}"), "up to date"},
      {"no build", Reply::json(200, "{" + rest + "}"), "up to date"},
      {"other members ignored", Reply::json(200, R"({"x":[1,{}],"build":18,)" + rest + "}"),
       "available 18 abcdef0123"},
      {"trailing white space", Reply::json(200, R"({"build":18,)" + rest + "} \t\r\n"), "available 18 abcdef0123"},
      {"trailing text", Reply::json(200, R"({"build":18,)" + rest + "} x"), unreadable},
      {"no file", Reply::json(200, R"({"build":18,"version":"1.3.0","sha256":"ab"})"), unreadable},
      {"no digest", Reply::json(200, R"({"build":18,"version":"1.3.0","file":"z.msi"})"), unreadable},
      {"a version that is no text", Reply::json(200, R"({"build":18,"version":13,"file":"z","sha256":"ab"})"),
       unreadable},
      {"not an object", Reply::json(200, R"([{"build":18}])"), unreadable},
      {"not JSON", Reply::json(200, "<html>"), unreadable},
      {"not found", Reply::json(404, "{}"), unreachable},
      {"server error", Reply::json(500, R"({"build":18,)" + rest + "}"), unreachable},
      {"over 10 MiB", Reply::json(200, R"({"build":18,)" + rest + "}" + std::string(UPDATE_FEED_MAX, ' ')),
       unreachable},
  };
  // The route is replaced before each check, so each case sees only its own reply, and every check
  // gets a new host.
  for (Case& c : cases) {
    server.route("GET", "/windows.json", c.reply);
    EXPECT_EQ(describe(check(host())), c.expected) << c.name;
  }
  // Only the first request is inspected. A non-empty TLS version shows that the feed was fetched
  // over TLS.
  const auto requests = server.requests_to("/windows.json");
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].header("User-Agent"), "Zuvo/1.2.3 (17; Windows)");
  EXPECT_FALSE(requests[0].tls_version.empty());
}

TEST_F(UpdateHostTest, AnOfferNamesTheInstallerBelowTheBase) {
  // The version carries a lone 0xFF byte, which is not valid UTF-8. The file is a path with
  // slashes that is joined onto the base.
  server.route("GET", "/windows.json",
               Reply::json(200, "{\"version\":\"1.3.0 \xff\",\"build\":19,\"file\":\"builds/19/zuvo.msi\","
                                "\"sha256\":\"ABC\"}"));
  const UpdateMsg m = check(host());
  const auto* a = std::get_if<UpdateMsg::Available>(&m.value);
  ASSERT_TRUE(a) << describe(m);
  EXPECT_EQ(a->offer.address, server.origin() + "/builds/19/zuvo.msi");
  EXPECT_EQ(a->offer.version, "1.3.0 \xEF\xBF\xBD") << "invalid UTF-8 replaced, not refused";
  // The digest is lowercased on the way in, as in the feed cases.
  EXPECT_EQ(a->offer.sha256, "abc");
  // The feed has no text member, so the offer's text stays empty.
  EXPECT_TRUE(a->offer.text.empty());
  EXPECT_EQ(a->offer.build, 19u);
}

TEST_F(UpdateHostTest, AnUnreachableOrUntrustedHostFailsTheCheck) {
  // This host differs from the usual one only in lacking the fixture CA, so the server's
  // certificate is refused. A trust failure and a refused connection give the same message.
  UpdateHost untrusted = host();
  untrusted.http = fake::test_client();  // the built-in roots only
  server.route("GET", "/windows.json", Reply::json(200, R"({"build":18,"version":"v","file":"f","sha256":"a"})"));
  EXPECT_EQ(describe(check(untrusted)), "check failed: " + tr("SERVEUR INJOIGNABLE"));
  UpdateHost gone = host();
  // Nothing listens on port 1 of the loopback address here, so the connection itself fails.
  gone.base = "https://127.0.0.1:1";
  EXPECT_EQ(describe(check(gone)), "check failed: " + tr("SERVEUR INJOIGNABLE"));
}

TEST(UpdateAgent, NamesTheProgramAndWaitsPerRead) {
  UpdateHost h;
  // Built from a default host, so these values are the defaults. There is a connect limit and a
  // per-read idle limit, and the zero overall timeout is asserted as no limit.
  const HttpRequest r = update_agent(h);
  EXPECT_EQ(r.user_agent, "Zuvo/1.2.3 (17; Windows)");
  EXPECT_EQ(r.connect_timeout, std::chrono::seconds(15));
  EXPECT_EQ(r.idle_timeout, std::chrono::seconds(30));
  EXPECT_EQ(r.timeout.count(), 0) << "no overall limit";
  EXPECT_TRUE(r.https_only);
  EXPECT_EQ(h.base, "https://zuvo.example") << "an HTTPS origin, no path";
}

TEST(UpdateDownloadRules, ContentLengthAndInstallerNames) {
  // One leading plus is allowed. Overflow past UINT64_MAX, as with the value ending in 616, yields
  // nullopt rather than wrapping. Any other character among the digits, a second sign or a minus
  // also yields nullopt.
  const std::pair<const char*, std::optional<std::uint64_t>> lengths[] = {
      {"0", 0},
      {"1234", 1234},
      {"+12", 12},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"++1", std::nullopt},
      {"-1", std::nullopt},
      {"12a", std::nullopt},
      {"1 2", std::nullopt},
  };
  for (const auto& [text, size] : lengths) EXPECT_EQ(parse_content_length(text), size) << text;

  // Names are judged by their characters, not their extension, so ".msi" and a name with a space
  // pass. Empty names, dot-only names, either slash and control bytes such as 0x01, 0x7F and tab
  // are refused.
  const std::pair<const char*, bool> names[] = {
      {"zuvo-1.3.0.msi", true}, {"a b.msi", true}, {".msi", true},   {"", false},       {".", false},
      {"..", false},            {"a\\b", false},   {"a/b", false},   {"a\x01" "b", false}, {"a\x7F", false},
      {"a\tb", false},
  };
  for (const auto& [name, ok] : names) EXPECT_EQ(is_installer_name(name), ok) << name;
}

// ---- the download ----

TEST_F(UpdateHostTest, TheVerifiedInstallerIsHandedOver) {
  // 300 KiB plus 7 bytes.
  const std::string bytes = installer_bytes(300 * 1024 + 7);
  const std::string digest = sha256sum(tmp, bytes);
  ASSERT_EQ(digest.size(), 64u);
  server.route("GET", "/windows.json",
               Reply::json(200, R"({"build":18,"version":"1.3.0","file":"zuvo-1.3.0.msi","sha256":")" + upper(digest) +
                                    R"("})"));
  server.route("GET", "/zuvo-1.3.0.msi", binary(bytes));
  const UpdateMsg m = check(host());
  const auto* a = std::get_if<UpdateMsg::Available>(&m.value);
  ASSERT_TRUE(a) << describe(m);

  // A fresh host runs the download on this thread, so all messages are queued when it returns.
  const std::vector<UpdateMsg> msgs = download(host(), a->offer);
  EXPECT_EQ(without_progress(msgs), (std::vector<std::string>{"verifying", "launched"}));
  const auto progress = progress_of(msgs);
  ASSERT_FALSE(progress.empty());
  // The integer percentage must rise strictly between messages, so at most one is sent per
  // percent. With 0 to 100, that caps them at 101.
  for (std::size_t i = 0; i < progress.size(); ++i) {
    EXPECT_TRUE(progress[i].size_known);
    if (i > 0) {
      EXPECT_GT(int(progress[i].fraction * 100), int(progress[i - 1].fraction * 100)) << "one per percent";
    }
  }
  // The last report is exactly 1.0 once all bytes have arrived.
  EXPECT_EQ(progress.back().fraction, 1.0f);
  EXPECT_LE(progress.size(), 101u);

  ASSERT_EQ(launches.argvs.size(), 1u);
  const auto& argv = launches.argvs[0];
  // The launcher gets the program, an install flag, the installer path and a passive-mode flag, in
  // that order.
  ASSERT_EQ(argv.size(), 4u);
  EXPECT_EQ(argv[0], "msiexec");
  EXPECT_EQ(argv[1], "/i");
  EXPECT_EQ(argv[3], "/passive");
  // The contents were read inside the launcher, which shows the whole verified file was on disk
  // when the start was asked for.
  EXPECT_EQ(launches.contents[0], bytes);
  const fs::path installer = argv[2];
  EXPECT_EQ(installer.filename(), "zuvo-1.3.0.msi");
  // The file still exists after the call returns, so the download leaves it in place for the
  // installer.
  EXPECT_EQ(child::shell_output("sha256sum '" + installer.string() + "'").substr(0, 64), digest);
  // The folder: new, private, named by a UUID, left in place for the installer.
  const auto folders = download_folders(tmp / "temp");
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(installer.parent_path(), folders[0]);
  // 36 characters is the textual length of a UUID: 32 hex digits and 4 hyphens.
  EXPECT_EQ(folders[0].filename().string().size(), UPDATE_FOLDER_PREFIX.size() + 36);
  struct stat st{};
  ASSERT_EQ(::stat(folders[0].c_str(), &st), 0);
  // Only the owner may read, write or enter the folder, and only the owner may read or write the
  // file.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(installer.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const auto requests = server.requests_to("/zuvo-1.3.0.msi");
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("User-Agent"), "Zuvo/1.2.3 (17; Windows)");
  // The request must not offer gzip, so the bytes received are the ones that get hashed.
  EXPECT_EQ(requests[0].header("Accept-Encoding").find("gzip"), std::string::npos) << "no compressed transfer";
}

TEST_F(UpdateHostTest, BodiesWithoutASizeReportOnce) {
  // Five chunks of 40,000 bytes each, cut into equal pieces below.
  const std::string bytes = installer_bytes(5 * 40'000);
  const std::string digest = sha256sum(tmp, bytes);
  std::vector<std::string> pieces;
  for (std::size_t i = 0; i < bytes.size(); i += 40'000) pieces.push_back(bytes.substr(i, 40'000));
  struct Case {
    const char* name;
    Reply reply;
  };
  Reply with_zero = chunked(pieces);
  // A Content-Length of 0 next to a chunked body must not be taken as a known size of zero; the
  // whole body is still read and launched.
  with_zero.headers = {{"Content-Length", "0"}};
  Case cases[] = {
      {"a server that drips chunks", chunked(pieces, std::chrono::milliseconds(150))},
      {"chunked with a Content-Length of 0", with_zero},
  };
  for (Case& c : cases) {
    server.route("GET", "/zuvo.msi", c.reply);
    // Cleared for each case so the count checks only this case's launch. contents is not cleared,
    // so its last entry is the one checked.
    launches.argvs.clear();
    const std::vector<UpdateMsg> msgs = download(host(), offer_for("zuvo.msi", digest));
    EXPECT_EQ(without_progress(msgs), (std::vector<std::string>{"verifying", "launched"})) << c.name;
    const auto progress = progress_of(msgs);
    // Without a size no fraction can be computed, so a single unknown-size report is expected for
    // the whole body, however many chunks arrive.
    ASSERT_EQ(progress.size(), 1u) << c.name;
    EXPECT_FALSE(progress[0].size_known) << c.name;
    ASSERT_EQ(launches.argvs.size(), 1u) << c.name;
    EXPECT_EQ(launches.contents.back(), bytes) << c.name;
  }
}

TEST_F(UpdateHostTest, FailedDownloads) {
  // 100,000 bytes; the short-body reply stops after 60,000 of them.
  const std::string bytes = installer_bytes(100'000);
  const std::string digest = sha256sum(tmp, bytes);
  const std::string interrupted = "failed: " + tr("TÉLÉCHARGEMENT INTERROMPU");
  const std::string damaged = "failed: " + tr("INSTALLEUR ENDOMMAGÉ");
  // A server without a certificate, serving plain HTTP; the end of the test asserts it got no
  // request.
  FakeService plain;
  plain.route("GET", "/zuvo.msi", binary(bytes));
  Reply short_body = binary(bytes);
  short_body.cut_after = 60'000;
  struct Case {
    const char* name;
    std::optional<Reply> reply;  // none: the file is never asked for
    std::string address;         // below the server's origin, else whole
    std::string digest;
    std::vector<std::string> expected;
    // Whether a download folder remains in the case's own temp root. One stays after a transfer
    // that fails, while a bad digest, a refused address or plain HTTP leaves none.
    bool folder_left;
  };
  const std::string origin = server.origin();
  // The address checks come before any request, so a trailing slash, a dot-only name, a backslash
  // or a control character fails without contacting the server. Both digest cases report verifying
  // first, so the body was fetched before the mismatch.
  Case cases[] = {
      {"a short body", short_body, "/zuvo.msi", digest, {interrupted}, true},
      {"a bad digest", binary(bytes), "/zuvo.msi", DIGEST, {"verifying", damaged}, false},
      {"an empty digest", binary(bytes), "/zuvo.msi", "", {"verifying", damaged}, false},
      {"not found", Reply::json(404, "{}"), "/zuvo.msi", digest, {interrupted}, true},
      {"an address ending in /", std::nullopt, "/builds/", digest, {interrupted}, false},
      {"a name of dots", std::nullopt, "/builds/..", digest, {interrupted}, false},
      {"a name with a backslash", std::nullopt, "/..\\zuvo.msi", digest, {interrupted}, false},
      {"a name with a control character", std::nullopt, "/zuvo\x01.msi", digest, {interrupted}, false},
      {"plain HTTP", std::nullopt, plain.origin() + "/zuvo.msi", digest, {interrupted}, false},
      {"a redirect to plain HTTP", Reply::redirect(plain.origin() + "/zuvo.msi"), "/zuvo.msi", digest, {interrupted},
       true},
  };
  for (Case& c : cases) {
    // Cases without a reply still replace the route, so no earlier case's reply is left behind.
    // The request count below shows that the route is not asked for.
    server.route("GET", "/zuvo.msi", c.reply ? *c.reply : Reply::json(500, "{}"));
    const std::size_t before = server.requests().size();
    UpdateHost h = host();
    // Each case gets its own temp root named after it, so the folder count covers that case alone.
    h.temp_root = tmp / c.name;
    // Addresses starting with http are used whole; the rest are joined to the TLS server's origin.
    const std::string address = c.address.rfind("http", 0) == 0 ? c.address : origin + c.address;
    const std::vector<UpdateMsg> msgs = download(h, UpdateOffer{"1.3.0", address, c.digest, "", 18});
    EXPECT_EQ(without_progress(msgs), c.expected) << c.name;
    // One request when a reply is set, and none when the address is refused before sending. The
    // redirect case counts only the request to the TLS server.
    EXPECT_EQ(server.requests().size() - before, c.reply ? 1u : 0u) << c.name;
    EXPECT_EQ(download_folders(h.temp_root).size(), c.folder_left ? 1u : 0u) << c.name;
  }
  // No failed case reaches the launcher.
  EXPECT_TRUE(launches.argvs.empty());
  EXPECT_TRUE(plain.requests().empty()) << "nothing is fetched over plain HTTP";
}

TEST_F(UpdateHostTest, AReadThatWaitsTooLongFails) {
  const std::string bytes = installer_bytes(100'000);
  // The wait counts from the start of the exchange: generous enough for a loaded machine's TLS
  // handshake, far shorter than the server's pause after its first chunk.
  server.route("GET", "/zuvo.msi",
               chunked({bytes.substr(0, 50'000), bytes.substr(50'000)}, std::chrono::milliseconds(30'000)));
  UpdateHost h = host();
  // A 3 s per-read limit against a 30 s pause between the two 50,000-byte chunks: the first chunk
  // arrives, and the wait for the second passes the limit.
  h.read_timeout = std::chrono::milliseconds(3000);
  const std::vector<UpdateMsg> msgs = download(h, offer_for("zuvo.msi", sha256sum(tmp, bytes)));
  EXPECT_EQ(without_progress(msgs), (std::vector<std::string>{"failed: " + tr("TÉLÉCHARGEMENT INTERROMPU")}));
  EXPECT_EQ(progress_of(msgs).size(), 1u) << "the first chunk arrived";
}

TEST_F(UpdateHostTest, AnInstallerThatCannotStart) {
  const std::string bytes = installer_bytes(10'000);
  server.route("GET", "/zuvo.msi", binary(bytes));
  struct Case {
    const char* name;
    InstallerLauncher launcher;
  };
  // Set before the launcher is taken for the first case, though the value is read at call time
  // either way.
  launches.answer = false;
  // The system's own launcher is expected to fail to start the installer here. A null launcher is
  // expected to report the same failure.
  Case cases[] = {
      {"refused", launches.launcher()},
      {"this system's own launcher", platform::start_installer},
      {"no launcher", nullptr},
  };
  for (Case& c : cases) {
    UpdateHost h = host();
    h.launcher = c.launcher;
    const auto msgs = download(h, offer_for("zuvo.msi", sha256sum(tmp, bytes)));
    EXPECT_EQ(without_progress(msgs),
              (std::vector<std::string>{"verifying", "failed: " + tr("INSTALLATION IMPOSSIBLE")}))
        << c.name;
    // Each failed start leaves no download folder, unlike the successful launch, which keeps it.
    EXPECT_TRUE(download_folders(h.temp_root).empty()) << c.name;
  }
}

TEST_F(UpdateHostTest, ACancelSendsNothingMore) {
  const std::string bytes = installer_bytes(4 * 30'000);
  const std::string digest = sha256sum(tmp, bytes);
  std::vector<std::string> pieces;
  for (std::size_t i = 0; i < bytes.size(); i += 30'000) pieces.push_back(bytes.substr(i, 30'000));
  // Long pauses: the cancel comes well before the last chunk, however slowly this thread wakes.
  server.route("GET", "/zuvo.msi", chunked(pieces, std::chrono::milliseconds(1500)));
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  const UpdateHost h = host();
  // The download runs on its own thread, so this thread can set the flag while chunks are still
  // arriving 1.5 s apart.
  std::thread worker([&] { download_and_install(channel.sender, h, offer_for("zuvo.msi", digest), cancel); });
  // Waits up to 60 s for the first message; the flag is set right after it, long before the next
  // chunk is due.
  std::optional<UpdateMsg> first = channel.receiver.recv_for(std::chrono::seconds(60));
  cancel->store(true);
  // Joined before draining, so every message the worker sent is already queued.
  worker.join();
  ASSERT_TRUE(first);
  // A chunked body has no size, hence the unknown-size progress.
  EXPECT_EQ(describe(*first), "progress ?");
  EXPECT_TRUE(drain(channel.receiver).empty());
  EXPECT_TRUE(launches.argvs.empty());
}

TEST_F(UpdateHostTest, ACancelWithTheLastReadStopsBeforeVerifying) {
  const std::string bytes = installer_bytes(20'000);
  server.route("GET", "/zuvo.msi", binary(bytes));
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  UpdateHost h = host();
  // The player cancels just as the last bytes arrive: after the transfer, before anything else.
  h.http = [inner = h.http, cancel](const HttpRequest& r) {
    HttpOutcome o = inner(r);
    cancel->store(true);
    return o;
  };
  const auto msgs = download(h, offer_for("zuvo.msi", sha256sum(tmp, bytes)), cancel);
  // Progress from the transfer may appear; only the later steps must be absent.
  EXPECT_TRUE(without_progress(msgs).empty()) << "no verifying the shell would have to ignore";
  EXPECT_TRUE(launches.argvs.empty());
}

TEST_F(UpdateHostTest, AStartedInstallerIsAlwaysReported) {
  const std::string bytes = installer_bytes(20'000);
  server.route("GET", "/zuvo.msi", binary(bytes));
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  UpdateHost h = host();
  // The flag is set inside the launcher, after the start has been asked for and is about to
  // succeed.
  h.launcher = [cancel](const std::vector<std::string>&) {
    cancel->store(true);  // the player cancels while the installer starts
    return true;
  };
  const auto msgs = download(h, offer_for("zuvo.msi", sha256sum(tmp, bytes)), cancel);
  // The start is still reported as launched even though the flag is now set.
  EXPECT_EQ(without_progress(msgs), (std::vector<std::string>{"verifying", "launched"}));
}

TEST_F(UpdateHostTest, TheUpdaterChecksDownloadsAndQuits) {
  const std::string bytes = installer_bytes(70'000);
  const std::string digest = sha256sum(tmp, bytes);
  server.route("GET", "/windows.json",
               Reply::json(200, R"({"build":18,"version":"1.3.0","file":"zuvo.msi","sha256":")" + digest + R"("})"));
  server.route("GET", "/zuvo.msi", binary(bytes));
  Updater u;
  // Check and download run on worker threads built from the test host, and their results arrive
  // through receive.
  u.workers = UpdateWorkers::threads(host());
  // Polls the updater every 20 ms until the condition holds, a quit is settled or 120 s pass. It
  // returns the last settle so the caller can see a quit.
  const auto settle_until = [&](auto done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    UpdateSettle s = UpdateSettle::unchanged;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      s = u.receive(0);
      if (s == UpdateSettle::quit) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return s;
  };
  u.start_check(true);
  settle_until([&] { return u.state.is<UpdateState::Available>(); });
  ASSERT_TRUE(u.state.is<UpdateState::Available>());
  u.start_download();
  u.start_download();  // a second one while downloading does nothing
  // A launched installer makes the updater settle with quit and move to restarting.
  EXPECT_EQ(settle_until([&] { return u.state.is<UpdateState::Restarting>(); }), UpdateSettle::quit);
  EXPECT_TRUE(u.state.is<UpdateState::Restarting>());
  // Exactly one fetch of the installer, so the second start_download sent no request.
  EXPECT_EQ(server.requests_to("/zuvo.msi").size(), 1u);
  EXPECT_EQ(launches.argvs.size(), 1u);
}
