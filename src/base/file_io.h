// The little file access the two data files share: reading a whole regular file without ever
// blocking on a FIFO or a device, and replacing a file whole through a temporary file, flushed and
// renamed over it, under an advisory lock on its folder, so that several programs saving into one
// folder never leave anything but the old or the new complete file; a rewrite makes its text under
// that same lock, so that a program can build on what the others saved; and a lock file taken
// without waiting, for work that one program at a time may do. The steps of a read and of a write
// sit behind a seam that tests can make fail or misbehave.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace file_io {

// The biggest file read_whole reads. A bigger one is unreadable without being read, so that no read
// asks for more memory than this: a real data file stays far below it (a profile holds at most 200
// results and about 141 bytes per result waiting for upload, so this is some 470,000 of them).
inline constexpr std::size_t max_read_size = std::size_t{64} << 20;

// What stood at a path that could not be read.
enum class Unreadable {
  missing,      // nothing there
  folder,       // a directory
  not_regular,  // a FIFO, a device, a socket
  failed,       // a regular file whose opening or reading failed
  too_big,      // a regular file longer than max_read_size
};

// A whole file's bytes, or why there are none.
struct ReadResult {
  std::optional<std::string> text;
  Unreadable why = Unreadable::missing;  // meaningful when there is no text
};

// True when the path itself is a symbolic link (whatever it points to): a save replaces the link.
bool is_link(const std::filesystem::path& path);

// What an open file is.
struct FileInfo {
  enum class Type { regular, folder, other } type = Type::other;
  std::uint64_t size = 0;  // in bytes, for a regular file
};

// The steps of a file read and of a file write. The default does them with POSIX calls; a test
// overrides one to fail, or to behave as a file that changes while it is read.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens `path` for reading (following links) without waiting on a FIFO or a device. A
  // descriptor, or -1 with errno set.
  virtual int open_read(const std::filesystem::path& path);
  // What the descriptor holds; nullopt when it cannot be told.
  virtual std::optional<FileInfo> info(int fd);
  // Reads at most `size` bytes; the count read (0 at the end), or -1.
  virtual long read(int fd, char* data, std::size_t size);
  // Creates `path` as a new regular file, owner read/write only, after removing a file (or a link)
  // of that name; never follows a link. A descriptor, or -1.
  virtual int create(const std::filesystem::path& path);
  // Writes some of the bytes; the count written, or -1.
  virtual long write(int fd, const char* data, std::size_t size);
  // Flushes the file to disk.
  virtual bool sync(int fd);
  // Closes the descriptor; false when the close reported an error.
  virtual bool close(int fd);
  // Renames `from` to `to`, replacing `to` (never what a link there points to) in one step.
  virtual bool rename(const std::filesystem::path& from, const std::filesystem::path& to);
  // Removes a file.
  virtual bool remove(const std::filesystem::path& path);
  // Gives the file at `from` a second name, `to` (a hard link), never replacing what stands there;
  // false with errno set.
  virtual bool link(const std::filesystem::path& from, const std::filesystem::path& to);
  // Renames `from` to `to` only when nothing stands at `to`; false with errno set.
  virtual bool rename_new(const std::filesystem::path& from, const std::filesystem::path& to);
  // Creates `path` as a new regular file, owner read/write only, only when nothing stands there
  // (never following a link); a descriptor, or -1 with errno set (EEXIST when something does).
  virtual int create_new(const std::filesystem::path& path);
  // Opens an existing file for writing in place, without following a link at its name and without
  // waiting on a FIFO; a descriptor, or -1 with errno set.
  virtual int open_write(const std::filesystem::path& path);
  // Reads at most `size` bytes from `offset` on; the count read (0 past the end), or -1.
  virtual long read_at(int fd, char* data, std::size_t size, std::uint64_t offset);
  // Writes some of the bytes at `offset`; the count written, or -1.
  virtual long write_at(int fd, const char* data, std::size_t size, std::uint64_t offset);
};

// The real file system.
FileSystem& posix();

// Reads a whole regular file (following links) of at most max_read_size bytes; never blocks on what
// is not a regular file.
ReadResult read_whole(const std::filesystem::path& path, FileSystem& fs = posix());

// Reads a whole regular file; nullopt when it is missing, not a regular file, too big or unreadable.
std::optional<std::string> read_file(const std::filesystem::path& path);

// Holds an exclusive advisory lock on a folder while it lives (nothing when the folder cannot be
// opened or locked: the caller goes on, as it would without other programs).
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& folder);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

// An exclusive advisory lock on a lock file, tried once without waiting: taken (and held while this
// lives, or until the process ends, when the system lets it go), held by someone else, or not to be
// had at all (the file cannot be made or opened, or is no regular file). Movable, not copyable.
class TryLock {
 public:
  enum class State { unavailable, held_elsewhere, taken };

  TryLock() = default;
  // Tries to take the lock of `file`, making the file (owner read/write only) when it is missing;
  // never follows a link at that name.
  explicit TryLock(const std::filesystem::path& file);
  ~TryLock();
  TryLock(TryLock&& other) noexcept;
  TryLock& operator=(TryLock&& other) noexcept;
  TryLock(const TryLock&) = delete;
  TryLock& operator=(const TryLock&) = delete;

  State state() const { return state_; }
  bool taken() const { return state_ == State::taken; }
  // Lets the lock go (nothing when it is not taken).
  void release();

 private:
  int fd_ = -1;
  State state_ = State::unavailable;
};

// Replaces `file` whole: under the lock of its folder, writes all of `data` to `tmp` (a new
// owner-only file), flushes it to disk, closes it and renames it over `file`. False at the first
// step that fails; a temporary file that could not be written whole is removed, but one whose
// rename failed stays (it may be the only copy of the newest text).
bool replace_file(FileSystem& fs, const std::filesystem::path& file, const std::filesystem::path& tmp,
                  std::string_view data);

// The size of the pieces in which holds compares a file.
inline constexpr std::size_t HOLDS_PIECE = 65536;

// True when `path` is a regular file (links followed) holding exactly `text`: compared a piece at a
// time as it is read, never held whole.
bool holds(const std::filesystem::path& path, std::string_view text, FileSystem& fs = posix());

// Replaces `file` whole with the text that `make` gives: calls it under the folder's lock, then
// writes as replace_file does before letting the lock go, so that what `make` read of the file
// (holds, read_whole) still stands at the rename. `before_rename`, when given, is called with the
// text once the temporary file holds it whole, still under the lock, just before the rename. The
// text written; nullopt when `make` gave nothing or a step failed.
std::optional<std::string> rewrite_file(FileSystem& fs, const std::filesystem::path& file,
                                        const std::filesystem::path& tmp,
                                        const std::function<std::optional<std::string>()>& make,
                                        const std::function<void(const std::string&)>& before_rename = {});

// Writes all of `data` to `path`, made anew (create: whatever held the name is removed), flushed to
// disk when `flush` is set, and closed; a file that could not be written whole is removed. False at
// the first step that fails. For a caller that holds the folder's lock already.
bool write_new_file(FileSystem& fs, const std::filesystem::path& path, std::string_view data, bool flush);

// Writes all of `data` to an open file; false (errno set) at the first write that fails.
bool write_all(FileSystem& fs, int fd, std::string_view data);

// Writes all of `data` at `offset` of an open file; false at the first write that fails.
bool write_all_at(FileSystem& fs, int fd, std::string_view data, std::uint64_t offset);

// Reads exactly `size` bytes at `offset`; false when the file ends before or a read fails.
bool read_exactly_at(FileSystem& fs, int fd, char* data, std::size_t size, std::uint64_t offset);

}  // namespace file_io
