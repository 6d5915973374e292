// File reading and the steps of a file write, on POSIX calls.
#include "base/file_io.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace file_io {

// Reads the whole file into `out`, or leaves `text` empty with `why` naming the cause. A failed
// open is missing for ENOENT or ENOTDIR and failed otherwise. A descriptor that is not a regular
// file is folder or not_regular. A size over max_read_size is too_big, checked on the fstat size
// and again while reading. The errno test comes straight after open_read, before any other call
// can change errno.
ReadResult read_whole(const std::filesystem::path& path, FileSystem& fs) {
  ReadResult r;
  const int fd = fs.open_read(path);
  if (fd < 0) {
    r.why = errno == ENOENT || errno == ENOTDIR ? Unreadable::missing : Unreadable::failed;
    return r;
  }
  const std::optional<FileInfo> info = fs.info(fd);
  if (!info || info->type != FileInfo::Type::regular) {
    r.why = info && info->type == FileInfo::Type::folder ? Unreadable::folder : Unreadable::not_regular;
    fs.close(fd);
    return r;
  }
  if (info->size > max_read_size) {
    r.why = Unreadable::too_big;
    fs.close(fd);
    return r;
  }
  // Set before the loop so that a read error, which returns from inside it, reports failed.
  r.why = Unreadable::failed;
  std::string out;
  // Sized once from the file's length, so that a big file takes its size in memory, not twice it.
  if (info->size > 0) out.reserve(std::size_t(info->size));
  char buf[65536];
  for (;;) {
    const long n = fs.read(fd, buf, sizeof buf);
    if (n < 0) {
      fs.close(fd);
      return r;
    }
    if (n == 0) break;
    // A file that grows while it is read is held to the same limit.
    if (std::size_t(n) > max_read_size - out.size()) {
      r.why = Unreadable::too_big;
      fs.close(fd);
      return r;
    }
    out.append(buf, std::size_t(n));
  }
  fs.close(fd);
  r.text = std::move(out);
  return r;
}

// The reason the file could not be read is dropped; only the text or nullopt is kept.
std::optional<std::string> read_file(const std::filesystem::path& path) { return read_whole(path).text; }

bool is_link(const std::filesystem::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Compares the file with `text` piece by piece, without holding the file in memory. A size that
// differs from text.size() fails before any read, and the loop stops at the first piece that
// differs.
bool holds(const std::filesystem::path& path, std::string_view text, FileSystem& fs) {
  const int fd = fs.open_read(path);
  if (fd < 0) return false;
  const std::optional<FileInfo> info = fs.info(fd);
  bool same = info && info->type == FileInfo::Type::regular && info->size == text.size();
  char buf[HOLDS_PIECE];
  std::size_t at = 0;
  while (same) {
    const long n = fs.read(fd, buf, sizeof buf);
    if (n <= 0) {
      // The end must come where the text ends: a file that shrank while it was read differs.
      same = n == 0 && at == text.size();
      break;
    }
    // The length test catches a file that grew past its stated size. `at` cannot pass text.size()
    // while `same` holds, so the subtraction does not wrap.
    same = std::size_t(n) <= text.size() - at && text.compare(at, std::size_t(n), buf, std::size_t(n)) == 0;
    at += std::size_t(n);
  }
  fs.close(fd);
  return same;
}

int FileSystem::open_read(const std::filesystem::path& path) {
  // Without O_NONBLOCK the open of a FIFO would wait for a writer that never comes.
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

// Maps st_mode onto three kinds: regular, folder and anything else (FIFO, device, socket, link
// target).
std::optional<FileInfo> FileSystem::info(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  FileInfo info;
  info.type = S_ISREG(st.st_mode) ? FileInfo::Type::regular
              : S_ISDIR(st.st_mode) ? FileInfo::Type::folder
                                    : FileInfo::Type::other;
  info.size = std::uint64_t(st.st_size);
  return info;
}

// Retries only on EINTR. A short read is returned as it is, so callers loop until zero (end) or a
// negative result.
long FileSystem::read(int fd, char* data, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    return long(n);
  }
}

int FileSystem::create(const std::filesystem::path& path) {
  // Whatever holds the name (an old temporary file, a link) is removed, not written through;
  // O_EXCL then makes sure the descriptor is a new file and no link is followed.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
  // Mode 0600 makes the new file readable and writable by its owner alone.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  return fd < 0 ? -1 : fd;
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

bool FileSystem::remove(const std::filesystem::path& path) { return ::unlink(path.c_str()) == 0; }

bool FileSystem::link(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::link(from.c_str(), to.c_str()) == 0;
}

// RENAME_NOREPLACE makes this fail when `to` already exists, where rename replaces it.
bool FileSystem::rename_new(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

// Unlike create, nothing is unlinked first, so an existing name makes this fail.
int FileSystem::create_new(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  return fd < 0 ? -1 : fd;
}

// Opens an existing file only: there is no O_CREAT, and a link in the file's place is not
// followed.
int FileSystem::open_write(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  return fd < 0 ? -1 : fd;
}

// pread reads at `offset` without moving the descriptor's position; EINTR is retried as in read.
long FileSystem::read_at(int fd, char* data, std::size_t size, std::uint64_t offset) {
  for (;;) {
    const ssize_t n = ::pread(fd, data, size, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    return long(n);
  }
}

long FileSystem::write_at(int fd, const char* data, std::size_t size, std::uint64_t offset) {
  for (;;) {
    const ssize_t n = ::pwrite(fd, data, size, off_t(offset));
    if (n < 0 && errno == EINTR) continue;
    return long(n);
  }
}

FileSystem& posix() {
  static FileSystem* fs = new FileSystem();  // never destroyed: usable until the very end
  return *fs;
}

// Takes a blocking exclusive flock on the folder itself. An empty folder (the parent of a bare
// file name) means the current one. When the open or the lock fails, fd_ is -1 and the object
// holds no lock.
FolderLock::FolderLock(const std::filesystem::path& folder) {
  const std::filesystem::path dir = folder.empty() ? std::filesystem::path(".") : folder;
  fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  int rc = 0;
  do rc = ::flock(fd_, LOCK_EX);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the folder's descriptor releases the lock
}

// Tries the lock without waiting and ends in one of three states. It is taken when flock succeeds,
// held_elsewhere when another holder has it (EWOULDBLOCK), and unavailable on any other failure.
// The lock file is created when missing.
TryLock::TryLock(const std::filesystem::path& file) {
  // O_NOFOLLOW: a link in the lock's place is not followed (the lock is then not to be had).
  fd_ = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
  if (fd_ < 0) return;
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    release();
    return;
  }
  int rc = 0;
  do rc = ::flock(fd_, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    state_ = State::taken;
    return;
  }
  // errno is read before release, because close may change it.
  const bool busy = errno == EWOULDBLOCK;
  release();
  if (busy) state_ = State::held_elsewhere;
}

TryLock::~TryLock() { release(); }

// The moved-from lock is left without a descriptor, so its destructor closes nothing.
TryLock::TryLock(TryLock&& other) noexcept : fd_(other.fd_), state_(other.state_) {
  other.fd_ = -1;
  other.state_ = State::unavailable;
}

TryLock& TryLock::operator=(TryLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = other.fd_;
    state_ = other.state_;
    other.fd_ = -1;
    other.state_ = State::unavailable;
  }
  return *this;
}

void TryLock::release() {
  if (fd_ >= 0) ::close(fd_);  // closing the descriptor lets the lock go
  fd_ = -1;
  state_ = State::unavailable;
}

// Loops until every byte is written. A write of zero bytes counts as a failure, with errno set to
// EIO so that a caller reporting errno has a cause.
bool write_all(FileSystem& fs, int fd, std::string_view data) {
  for (std::size_t done = 0; done < data.size();) {
    const long n = fs.write(fd, data.data() + done, data.size() - done);
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += std::size_t(n);
  }
  return true;
}

bool write_new_file(FileSystem& fs, const std::filesystem::path& path, std::string_view data, bool flush) {
  const int fd = fs.create(path);
  if (fd < 0) return false;
  bool ok = write_all(fs, fd, data);
  ok = ok && (!flush || fs.sync(fd));
  // fs.close runs before `&& ok`, so the descriptor is closed even after a failed write or sync.
  // On any failure the partial file is then removed.
  ok = fs.close(fd) && ok;
  if (!ok) fs.remove(path);
  return ok;
}

// Loops over partial transfers at rising offsets; a zero result is a failure. For read_exactly_at,
// that means the file ended before `size` bytes.
bool write_all_at(FileSystem& fs, int fd, std::string_view data, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < data.size()) {
    const long n = fs.write_at(fd, data.data() + done, data.size() - done, offset + done);
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

bool read_exactly_at(FileSystem& fs, int fd, char* data, std::size_t size, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < size) {
    const long n = fs.read_at(fd, data + done, size - done, offset + done);
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

bool replace_file(FileSystem& fs, const std::filesystem::path& file, const std::filesystem::path& tmp,
                  std::string_view data) {
  // Writes and flushes the temporary file, then renames it over `file` under the folder's lock.
  // Readers therefore find either the old text or the new one, whole.
  const FolderLock lock(file.parent_path());
  return write_new_file(fs, tmp, data, true) && fs.rename(tmp, file);
}

std::optional<std::string> rewrite_file(FileSystem& fs, const std::filesystem::path& file,
                                        const std::filesystem::path& tmp,
                                        const std::function<std::optional<std::string>()>& make,
                                        const std::function<void(const std::string&)>& before_rename) {
  // `make` runs under the lock, so the text is built from what the folder holds while no other
  // holder of this lock writes. A nullopt from make writes nothing.
  const FolderLock lock(file.parent_path());
  std::optional<std::string> text = make();
  if (!text || !write_new_file(fs, tmp, *text, true)) return std::nullopt;
  // The hook sees the text once the temporary file is flushed but before it replaces `file`. The
  // result is the text written, or nullopt at any failed step.
  if (before_rename) before_rename(*text);
  if (!fs.rename(tmp, file)) return std::nullopt;
  return text;
}

}  // namespace file_io
