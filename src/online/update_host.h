// What the update threads fetch from the update host: the feed windows.json, read into an offer,
// and the installer, streamed into a fresh private folder, checked against the feed's SHA-256
// digest and handed to the Windows Installer. Both threads report through the update channel.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/channel.h"
#include "online/http.h"
#include "online/update.h"

// The longest feed read, in bytes; a longer one fails the check.
inline constexpr std::size_t UPDATE_FEED_MAX = 10u << 20;
// The feed's path below the update base.
inline constexpr std::string_view UPDATE_FEED_PATH = "windows.json";
// The name of every download folder in the temporary folder, before its UUID.
inline constexpr std::string_view UPDATE_FOLDER_PREFIX = "Zuvo-update-";

// The request settings of all update traffic: the program's user agent with its build and system,
// a 15 s connect timeout, the host's wait for each read, no overall limit, HTTPS only.
HttpRequest update_agent(const UpdateHost& host);

// Reads a feed body (each bad UTF-8 sequence read as one U+FFFD) into the check's message:
// available above this build, up to date otherwise, check_failed when it is not one JSON object
// with the three required texts.
UpdateMsg read_feed(std::string_view body, std::string_view base);

// The Content-Length text as a size: decimal digits with one optional leading "+"; nothing
// when it is anything else or overflows 64 bits.
std::optional<std::uint64_t> parse_content_length(std::string_view text);

// True when the installer's name (the address after its last "/") is a plain file name.
bool is_installer_name(std::string_view name);

// The check thread's body: fetches and reads the feed, sends one message.
void update_check_thread(Sender<UpdateMsg> sender, const UpdateHost& host);

// The download thread's body: fetches, verifies and starts the offer's installer, sending progress,
// verifying and one final message unless the cancel flag is set.
void download_and_install(Sender<UpdateMsg> sender, const UpdateHost& host, const UpdateOffer& offer,
                          const CancelFlag& cancel);
