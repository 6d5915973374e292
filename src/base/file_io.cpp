// File reading and the steps of a file write, on POSIX calls.
#include "base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace file_io {

std::optional<std::string> read_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string out;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, std::size_t(n));
  }
  ::close(fd);
  return out;
}

int FileSystem::create(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  // A file made earlier with wider rights becomes owner-only too: it may hold the player id.
  if (::fchmod(fd, 0600) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

long FileSystem::write(int fd, const char* data, std::size_t size) {
  for (;;) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    return long(n);
  }
}

bool FileSystem::sync(int fd) { return ::fsync(fd) == 0; }

bool FileSystem::close(int fd) { return ::close(fd) == 0; }

bool FileSystem::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

FileSystem& posix() {
  static FileSystem* fs = new FileSystem();  // never destroyed: usable until the very end
  return *fs;
}

bool write_whole(FileSystem& fs, const std::filesystem::path& path, std::string_view data, bool flush) {
  const int fd = fs.create(path);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < data.size()) {
    const long n = fs.write(fd, data.data() + done, data.size() - done);
    if (n <= 0) {
      fs.close(fd);
      return false;
    }
    done += std::size_t(n);
  }
  if (flush && !fs.sync(fd)) {
    fs.close(fd);
    return false;
  }
  return fs.close(fd);
}

}  // namespace file_io
