// The tests' side of the App hosts: Apps, each in a program of its own, on one data folder, driven
// one command at a time over a socket (the commands: support/app_host.h).
#pragma once
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/stored.h"
#include "support/app_host.h"

extern char** environ;

namespace app_host {

// Reads exactly `size` bytes; false when they do not all come (a deadline only against a host that
// hangs, never reached by one that works, even slowly).
inline bool read_all(int fd, char* data, std::size_t size) {
  while (size > 0) {
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, 120'000) != 1) return false;
    const ssize_t n = read(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= std::size_t(n);
  }
  return true;
}

// Apps, each in an App host of its own, on one folder: `n` started at once, more added later. With
// a service's base address their syncs and registrations reach it; without, they are answered as
// a service out of reach answers them.
class Apps {
 public:
  Apps(const std::filesystem::path& dir, int n, std::uint32_t batch, std::string service = {})
      : dir_(dir), batch_(batch), service_(std::move(service)) {
    for (int i = 0; i < n; ++i) add_started();
  }
  ~Apps() {
    for (Child& c : children_) {
      close(c.socket);
      if (c.pid > 0 && !c.reaped) {
        kill(c.pid, SIGKILL);
        waitpid(c.pid, nullptr, 0);
      }
    }
  }
  Apps(const Apps&) = delete;
  Apps& operator=(const Apps&) = delete;

  int size() const { return int(children_.size()); }

  // Starts one more App and waits until it has read the folder; its number, or -1.
  int add() {
    const int i = add_started();
    return i >= 0 && answered(i) ? i : -1;
  }

  // Waits for App i's answer to its last command (or to its start); false when none comes.
  bool answered(int i) {
    char k = 0;
    return read_all(children_[std::size_t(i)].socket, &k, 1) && k == READY;
  }
  // Sends a command to App i (an App that has ended is an error, not a signal).
  bool send(int i, Command command) {
    const char c = command;
    return write_all(children_[std::size_t(i)].socket, &c, 1);
  }
  // Sends a command to App i and waits until it is carried out.
  bool run(int i, Command command) { return send(i, command) && answered(i); }
  // Sends a command to every App at once, then waits for all of them.
  bool run_all(Command command) {
    bool ok = true;
    for (int i = 0; i < size(); ++i) ok = send(i, command) && ok;
    for (int i = 0; i < size(); ++i) ok = answered(i) && ok;
    return ok;
  }
  // Submits a nickname on App i, as typed on the nickname screen, and waits until its registration
  // and the sync after it have ended.
  bool submit(int i, const std::string& nickname) {
    if (nickname.size() > 255) return false;
    const char size = char(nickname.size());
    return send(i, NICKNAME) && write_all(children_[std::size_t(i)].socket, &size, 1) &&
           write_all(children_[std::size_t(i)].socket, nickname.data(), nickname.size()) && answered(i);
  }
  // App i's profile as it holds it now; nullopt when it does not answer.
  std::optional<Stored> profile(int i) {
    const int fd = children_[std::size_t(i)].socket;
    std::uint64_t size = 0;
    if (!send(i, PROFILE) || !read_all(fd, reinterpret_cast<char*>(&size), sizeof size)) return std::nullopt;
    std::string text(size, '\0');
    if (!read_all(fd, text.data(), text.size()) || !answered(i)) return std::nullopt;
    return parse_stored(text, Uuid{});
  }
  // Ends every App; true when all ended cleanly.
  bool quit() {
    bool ok = true;
    for (int i = 0; i < size(); ++i) {
      Child& c = children_[std::size_t(i)];
      ok = send(i, QUIT) && ok;
      int status = 0;
      ok = waitpid(c.pid, &status, 0) == c.pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
      c.reaped = true;
    }
    return ok;
  }

 private:
  struct Child {
    pid_t pid;
    int socket;  // commands out, answers in
    bool reaped = false;
  };

  // Starts one more App host, without waiting for it; its number, or -1.
  int add_started() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
      ADD_FAILURE() << "socketpair";
      return -1;
    }
    const int index = size();
    std::vector<std::string> args = {ZUVO_APP_HOST, dir_.string(), std::to_string(index), std::to_string(batch_)};
    if (!service_.empty()) args.push_back(service_);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], SOCKET_FD);  // dup2 clears close-on-exec
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (rc != 0) {
      close(ends[0]);
      ADD_FAILURE() << "posix_spawn " << ZUVO_APP_HOST << ": " << rc;
      return -1;
    }
    children_.push_back({pid, ends[0]});
    return index;
  }

  std::filesystem::path dir_;
  std::uint32_t batch_;
  std::string service_;
  std::vector<Child> children_;
};

}  // namespace app_host
