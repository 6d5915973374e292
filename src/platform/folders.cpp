// See folders.h. Linux stands in for the Windows known folders with the XDG base directories.
#include "platform/folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// An absolute path from the variable, else none (XDG says relative values are to be ignored).
std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* v = std::getenv(name);
  // An unset variable and an empty one are treated alike.
  if (!v || !*v) return std::nullopt;
  std::filesystem::path p(v);
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

// An absolute variable wins; otherwise HOME joined with the subpath, so XDG_DATA_HOME unset and
// HOME=/home/u give /home/u/.local/share.
std::optional<std::filesystem::path> xdg_folder(const char* variable, const char* below_home) {
  if (auto p = absolute_env(variable)) return p;
  if (auto home = absolute_env("HOME")) return *home / below_home;
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> roaming_app_data() { return xdg_folder("XDG_DATA_HOME", ".local/share"); }

std::optional<std::filesystem::path> local_app_data() { return xdg_folder("XDG_STATE_HOME", ".local/state"); }

std::variant<std::filesystem::path, std::string> data_folder() {
  auto roaming = roaming_app_data();
  auto local = local_app_data();
  // Checked before ZUVO_DATA, so an unknown HOME fails even when ZUVO_DATA is set.
  if (!roaming || !local) return std::string("the application-data folders cannot be determined");
  if (const char* v = std::getenv("ZUVO_DATA")) return std::filesystem::path(v);
  return *roaming / "morvanex" / "Zuvo" / "data";
}

std::optional<std::string> create_private_folder(const std::filesystem::path& folder) {
  if (folder.empty()) return std::nullopt;
  std::filesystem::path so_far;
  // Creates each prefix in turn: for /a/b it tries /a, then /a/b.
  for (const auto& part : folder) {
    so_far /= part;
    // Skips the root and the empty component left by a trailing slash.
    if (part == so_far.root_path() || part.empty()) continue;
    if (::mkdir(so_far.c_str(), 0700) == 0) continue;
    const int err = errno;
    struct stat st{};
    // An existing directory, or a link to one since stat follows links, is kept with its own mode.
    if (err == EEXIST && ::stat(so_far.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    // A non-directory at the name is reported as ENOTDIR, not EEXIST.
    return so_far.string() + ": " + std::strerror(err == EEXIST ? ENOTDIR : err);
  }
  return std::nullopt;
}

}  // namespace platform
