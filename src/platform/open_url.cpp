// The page opener: posix_spawnp with an argument vector and a reaper thread per child.
#include "platform/open_url.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace {

constexpr std::string_view URL_SCHEME = "https://";
constexpr const char* PAGE_OPENER = "xdg-open";

// Waits for the child to end so that the system can forget it.
void reap(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

bool is_openable_url(std::string_view address) {
  if (address.size() <= URL_SCHEME.size() || address.substr(0, URL_SCHEME.size()) != URL_SCHEME) return false;
  for (const char c : address) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F) return false;
  }
  return true;
}

pid_t spawn_detached(const std::vector<std::string>& argv) {
  if (argv.empty() || argv.front().empty()) return -1;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  bool ok = true;
  for (int fd = 0; fd <= 2 && ok; ++fd)
    ok = posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0) == 0;
  pid_t pid = -1;
  if (ok && posix_spawnp(&pid, args.front(), &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (pid <= 0) return -1;

  try {
    std::thread(reap, pid).detach();
  } catch (const std::system_error&) {
    reap(pid);  // no thread to spare: wait here rather than leave a zombie
  }
  return pid;
}

bool open_url(std::string_view address) {
  if (!is_openable_url(address)) return false;
  return spawn_detached({PAGE_OPENER, std::string(address)}) > 0;
}
