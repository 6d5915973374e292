// The little file access the two data files share: reading a whole regular file, and the steps of
// writing one (create, write, flush to disk, close, rename) behind a seam that tests can make fail.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace file_io {

// Reads a whole regular file; nullopt when it is missing, not a regular file or unreadable.
std::optional<std::string> read_file(const std::filesystem::path& path);

// The steps of a file write. The default does them with POSIX calls; a test overrides one to fail.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Creates or truncates `path`, owner read/write only; a descriptor, or -1.
  virtual int create(const std::filesystem::path& path);
  // Writes some of the bytes; the count written, or -1.
  virtual long write(int fd, const char* data, std::size_t size);
  // Flushes the file to disk.
  virtual bool sync(int fd);
  // Closes the descriptor; false when the close reported an error.
  virtual bool close(int fd);
  // Renames `from` to `to`, replacing `to` in one step.
  virtual bool rename(const std::filesystem::path& from, const std::filesystem::path& to);
};

// The real file system.
FileSystem& posix();

// Creates or truncates `path` (0600), writes all of `data`, flushes it to disk when `flush` is set
// and closes it; false at the first step that fails.
bool write_whole(FileSystem& fs, const std::filesystem::path& path, std::string_view data, bool flush);

}  // namespace file_io
