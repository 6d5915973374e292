// Child processes for the tests that run the real program or a host: started with a few
// environment variables of their own, their standard output read line by line, their end awaited
// with a generous deadline (never a tight one: the suite runs under load and sanitizers), and their
// peak memory watched while they run.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace child {

// A started child.
struct Process {
  pid_t pid = -1;
  int out = -1;        // its standard output, when captured
  std::string buffer;  // read but not yet returned by read_line
};

// Starts `argv` with this process's environment, `env` ("NAME=value", replacing a variable of the
// same name) laid over it; its standard output goes to a pipe when `capture` is set, else to ours.
inline std::optional<Process> spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                    bool capture = false) {
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) {
    const std::string var = *e;
    bool replaced = false;
    for (const std::string& mine : env)
      replaced = replaced || var.compare(0, mine.find('=') + 1, mine, 0, mine.find('=') + 1) == 0;
    if (!replaced) vars.push_back(var);
  }
  vars.insert(vars.end(), env.begin(), env.end());
  std::vector<char*> envp, args;
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_copy = argv;
  for (std::string& a : argv_copy) args.push_back(a.data());
  args.push_back(nullptr);

  Process p;
  int fds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (capture) {
    if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  }
  const int rc = posix_spawn(&p.pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (capture) {
    close(fds[1]);
    p.out = fds[0];
  }
  if (rc != 0) {
    if (p.out >= 0) close(p.out);
    return std::nullopt;
  }
  return p;
}

// What a shell command writes on its standard output, read to its end; its wait status (as
// pclose gives it) goes to `status` when given, -1 when the shell could not start.
inline std::string shell_output(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* f = popen(command.c_str(), "r");
  if (!f) {
    if (status) *status = -1;
    return out;
  }
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  const int rc = pclose(f);
  if (status) *status = rc;
  return out;
}

// The next line of the child's standard output, without its line break; nullopt at its end or
// when none came within `limit`.
inline std::optional<std::string> read_line(Process& p, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const std::size_t nl = p.buffer.find('\n');
    if (nl != std::string::npos) {
      std::string line = p.buffer.substr(0, nl);
      p.buffer.erase(0, nl + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd pfd{p.out, POLLIN, 0};
    if (poll(&pfd, 1, int(left.count())) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(p.out, buf, sizeof buf);
    if (n <= 0) return std::nullopt;
    p.buffer.append(buf, std::size_t(n));
  }
}

// The high-water mark of the process's resident memory in bytes, or -1 once it has ended. (The
// kernel's own maximum in a child's rusage is no use here: it takes in the memory of the process
// that started the child, as it stood when the child's program was loaded.)
inline long long resident_peak(pid_t pid) {
  std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
  if (!f) return -1;
  long long kib = -1;
  char line[256];
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::atoll(line + 6);
  std::fclose(f);
  return kib < 0 ? -1 : kib * 1024;
}

// Waits for the child's end for at most `limit`: its wait status, and in `peak` when given the
// highest resident memory seen while it ran; nullopt when it was still running, after which it is
// killed and reaped.
inline std::optional<int> wait_for(Process& p, std::chrono::seconds limit, long long* peak = nullptr) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  for (;;) {
    if (peak) *peak = std::max(*peak, resident_peak(p.pid));  // the mark only grows: the last reading is the peak
    const pid_t r = waitpid(p.pid, &status, WNOHANG);
    if (r == p.pid) break;
    if (r < 0) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(p.pid, SIGKILL);
      waitpid(p.pid, &status, 0);
      if (p.out >= 0) close(p.out);
      p.out = -1;
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (p.out >= 0) close(p.out);
  p.out = -1;
  return status;
}

// The same for a child started some other way (a fork) and known by its id alone.
inline std::optional<int> wait_for(pid_t pid, std::chrono::seconds limit) {
  Process p;
  p.pid = pid;
  return wait_for(p, limit);
}

}  // namespace child
