// Reading and writing the record of the player file's saves, an entry at a time at its offset.
#include "app/save_record.h"

#include <openssl/evp.h>

#include <cstring>
#include <vector>

#include "base/uuid.h"

namespace {

constexpr std::string_view MAGIC = "ZUVO SAVES 1 ";
constexpr char HEX[] = "0123456789abcdef";

static_assert(MAGIC.size() + 32 + 1 + 16 + 1 == SAVE_RECORD_HEADER_SIZE);
static_assert(64 + 1 == SAVE_RECORD_LINE_SIZE);

// Appends the bytes in lower-case hexadecimal.
template <std::size_t N>
void append_hex(std::string& out, const std::array<std::uint8_t, N>& bytes) {
  for (const std::uint8_t b : bytes) {
    out += HEX[b >> 4];
    out += HEX[b & 15];
  }
}

// The value of one lower-case hexadecimal digit, or -1.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads 2N lower-case hexadecimal digits; false on any other character.
template <std::size_t N>
bool read_hex(std::string_view text, std::array<std::uint8_t, N>& out) {
  if (text.size() != 2 * N) return false;
  for (std::size_t i = 0; i < N; ++i) {
    const int hi = hex_value(text[2 * i]), lo = hex_value(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = std::uint8_t(hi << 4 | lo);
  }
  return true;
}

// The number of the first entry, as written in the header (16 hexadecimal digits).
std::array<std::uint8_t, 8> number_bytes(std::uint64_t n) {
  std::array<std::uint8_t, 8> b{};
  for (int i = 7; i >= 0; --i, n >>= 8) b[std::size_t(i)] = std::uint8_t(n & 0xff);
  return b;
}

std::uint64_t number_of(const std::array<std::uint8_t, 8>& b) {
  std::uint64_t n = 0;
  for (const std::uint8_t x : b) n = n << 8 | x;
  return n;
}

// One entry's line.
std::string line_of(const Digest& d) {
  std::string line;
  line.reserve(SAVE_RECORD_LINE_SIZE);
  append_hex(line, d);
  line += '\n';
  return line;
}

// The offset of entry `index` in a record whose first entry is `first`.
std::uint64_t offset_of(std::uint64_t first, std::uint64_t index) {
  return SAVE_RECORD_HEADER_SIZE + (index - first) * SAVE_RECORD_LINE_SIZE;
}

// Reads the entry at `offset`; nullopt when it is not a line of 64 hexadecimal digits.
std::optional<Digest> read_entry(file_io::FileSystem& fs, int fd, std::uint64_t offset) {
  char buf[SAVE_RECORD_LINE_SIZE];
  if (!file_io::read_exactly_at(fs, fd, buf, sizeof buf, offset) || buf[64] != '\n') return std::nullopt;
  Digest d{};
  if (!read_hex(std::string_view(buf, 64), d)) return std::nullopt;
  return d;
}

// Reads the entries from `from` to `to` (both included) of a record; nullopt on any damage.
std::optional<std::vector<Digest>> read_entries(file_io::FileSystem& fs, const std::filesystem::path& path,
                                                std::uint64_t first, std::uint64_t from, std::uint64_t to) {
  const int fd = fs.open_read(path);
  if (fd < 0) return std::nullopt;
  std::vector<Digest> out;
  out.reserve(std::size_t(to - from + 1));
  for (std::uint64_t i = from; i <= to; ++i) {
    const auto d = read_entry(fs, fd, offset_of(first, i));
    if (!d) break;
    out.push_back(*d);
  }
  fs.close(fd);
  if (out.size() != to - from + 1) return std::nullopt;
  return out;
}

// Writes the whole record anew through a temporary file and a rename; no flush: a record lost to
// a crash only makes the next save's merge a union.
bool write_whole(file_io::FileSystem& fs, const std::filesystem::path& path, const SeriesId& series,
                 std::uint64_t first, const std::vector<Digest>& entries) {
  const std::filesystem::path tmp = path.string() + ".tmp";
  return file_io::write_new_file(fs, tmp, save_record_text(series, first, entries), false) && fs.rename(tmp, path);
}

// Writes the entry at `index`, the last one or the one after it, in place: over the last entry's
// line, or appended.
bool write_in_place(file_io::FileSystem& fs, const std::filesystem::path& path, std::uint64_t first,
                    std::uint64_t index, const Digest& d) {
  const int fd = fs.open_write(path);
  if (fd < 0) return false;
  const std::optional<file_io::FileInfo> info = fs.info(fd);
  const std::uint64_t at = offset_of(first, index);
  bool ok = info && info->type == file_io::FileInfo::Type::regular &&
            (info->size == at || info->size == at + SAVE_RECORD_LINE_SIZE);
  ok = ok && file_io::write_all_at(fs, fd, line_of(d), at);
  return fs.close(fd) && ok;
}

}  // namespace

Digest digest_of(std::string_view text) {
  Digest d{};
  unsigned int size = 0;
  if (EVP_Digest(text.data(), text.size(), d.data(), &size, EVP_sha256(), nullptr) != 1 || size != d.size())
    d.fill(0);  // never matches a recorded text's digest: the merge is then a union
  return d;
}

std::filesystem::path save_record_path(const std::filesystem::path& arcade_json) {
  return arcade_json.parent_path() / SAVE_RECORD_FILE_NAME;
}

std::string save_record_text(const SeriesId& series, std::uint64_t first, const std::vector<Digest>& entries) {
  std::string text;
  text.reserve(SAVE_RECORD_HEADER_SIZE + entries.size() * SAVE_RECORD_LINE_SIZE);
  text += MAGIC;
  append_hex(text, series);
  text += ' ';
  append_hex(text, number_bytes(first));
  text += '\n';
  for (const Digest& d : entries) text += line_of(d);
  return text;
}

SaveRecord SaveRecord::read(file_io::FileSystem& fs, const std::filesystem::path& path,
                            const std::optional<RecordPlace>& base) {
  SaveRecord r;
  const int fd = fs.open_read(path);
  if (fd < 0) return r;
  const auto done = [&fs, fd](SaveRecord out) {
    fs.close(fd);
    return out;
  };
  const std::optional<file_io::FileInfo> info = fs.info(fd);
  if (!info || info->type != file_io::FileInfo::Type::regular || info->size < SAVE_RECORD_HEADER_SIZE) return done({});
  const std::uint64_t body = info->size - SAVE_RECORD_HEADER_SIZE;
  const std::uint64_t count = body / SAVE_RECORD_LINE_SIZE;
  if (body % SAVE_RECORD_LINE_SIZE != 0 || count == 0 || count > SAVE_RECORD_MAX) return done({});
  char header[SAVE_RECORD_HEADER_SIZE];
  if (!file_io::read_exactly_at(fs, fd, header, sizeof header, 0)) return done({});
  const std::string_view h(header, sizeof header);
  std::array<std::uint8_t, 8> first{};
  if (!h.starts_with(MAGIC) || h[MAGIC.size() + 32] != ' ' || h.back() != '\n' ||
      !read_hex(h.substr(MAGIC.size(), 32), r.series_) || !read_hex(h.substr(MAGIC.size() + 33, 16), first))
    return done({});
  r.first_ = number_of(first);
  if (r.first_ > UINT64_MAX - count) return done({});
  r.last_ = r.first_ + count - 1;
  const auto last = read_entry(fs, fd, offset_of(r.first_, r.last_));
  if (!last) return done({});
  r.last_digest_ = *last;
  if (count >= 2) {
    r.before_last_ = read_entry(fs, fd, offset_of(r.first_, r.last_ - 1));
    if (!r.before_last_) return done({});
  }
  if (base && base->series == r.series_ && base->index >= r.first_ && base->index <= r.last_) {
    // Most often the base is the last entry (this program's own last save): read once.
    r.base_ = base;
    if (base->index == r.last_) {
      r.base_digest_ = r.last_digest_;
    } else if (base->index + 1 == r.last_) {
      r.base_digest_ = r.before_last_;
    } else {
      r.base_digest_ = read_entry(fs, fd, offset_of(r.first_, base->index));
      if (!r.base_digest_) return done({});
    }
  }
  r.usable_ = true;
  return done(r);
}

std::optional<RecordPlace> SaveRecord::place_of(const Digest& digest) const {
  if (!usable_) return std::nullopt;
  if (digest == last_digest_) return RecordPlace{series_, last_};
  if (before_last_ && digest == *before_last_) return RecordPlace{series_, last_ - 1};
  return std::nullopt;
}

bool SaveRecord::lists(const RecordPlace& place, const Digest& digest) const {
  return usable_ && base_ && *base_ == place && base_digest_ == digest;
}

std::optional<RecordPlace> note_save(file_io::FileSystem& fs, const std::filesystem::path& path,
                                     const SaveRecord& found, const std::optional<RecordPlace>& over,
                                     const Digest& written) {
  if (!over || !found.usable_ || over->series != found.series_ || over->index < found.first_ ||
      over->index > found.last_) {
    // A file the record does not list: its history is unknown, a new series begins with it.
    const std::optional<Uuid> id = Uuid::new_v4();
    if (!id) return std::nullopt;
    SeriesId series{};
    std::memcpy(series.data(), id->bytes.data(), series.size());
    if (!write_whole(fs, path, series, 0, {written})) return std::nullopt;
    return RecordPlace{series, 0};
  }
  // `over` is the last entry or the one before it (place_of): the entry goes after the last one,
  // or over it.
  const std::uint64_t index = over->index + 1;
  if (index - found.first_ < SAVE_RECORD_MAX && write_in_place(fs, path, found.first_, index, written))
    return RecordPlace{found.series_, index};
  // Full (or not to be written in place): the last entries are kept in a record written anew.
  const std::uint64_t keep_from = index - found.first_ <= SAVE_RECORD_KEPT ? found.first_ : index - SAVE_RECORD_KEPT;
  std::optional<std::vector<Digest>> kept =
      keep_from <= over->index ? read_entries(fs, path, found.first_, keep_from, over->index)
                               : std::optional<std::vector<Digest>>(std::vector<Digest>{});
  if (!kept) return std::nullopt;
  kept->push_back(written);
  if (!write_whole(fs, path, found.series_, keep_from, *kept)) return std::nullopt;
  return RecordPlace{found.series_, index};
}
