// Fuzz target for the data-file readers: any bytes read as settings.json, as arcade.json and as the
// record of the saves must neither crash nor trip a sanitizer; whatever reads back as a data file
// must survive a save and a second read unchanged, and a record that reads back must list its last
// entry where it stands.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "app/save_record.h"
#include "app/settings.h"
#include "app/stored.h"

namespace {

// The record served from memory: one file, read at any offset.
struct MemoryRecord : file_io::FileSystem {
  std::string_view bytes;

  int open_read(const std::filesystem::path&) override { return 7; }
  std::optional<file_io::FileInfo> info(int) override {
    return file_io::FileInfo{file_io::FileInfo::Type::regular, bytes.size()};
  }
  long read_at(int, char* data, std::size_t size, std::uint64_t offset) override {
    if (offset >= bytes.size()) return 0;
    const std::size_t n = std::min(size, bytes.size() - std::size_t(offset));
    std::memcpy(data, bytes.data() + offset, n);
    return long(n);
  }
  bool close(int) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto s = parse_settings(text)) {
    const auto written = serialize_settings(*s);
    if (!written || parse_settings(*written) != s) std::abort();
  }
  const Uuid fresh{};
  if (const auto p = parse_stored(text, fresh)) {
    const auto written = serialize_stored(*p);
    if (!written || parse_stored(*written, fresh) != p) std::abort();
  }
  MemoryRecord record;
  record.bytes = text;
  const SaveRecord r = SaveRecord::read(record, SAVE_RECORD_FILE_NAME, RecordPlace{});
  if (r.usable() && size >= SAVE_RECORD_LINE_SIZE) {
    // The last line's digits, read back as the digest they spell, stand last.
    Digest last{};
    for (std::size_t i = 0; i < last.size(); ++i) {
      const char* at = reinterpret_cast<const char*>(data) + size - SAVE_RECORD_LINE_SIZE + 2 * i;
      last[i] = std::uint8_t(std::strtoul(std::string(at, 2).c_str(), nullptr, 16));
    }
    if (!r.place_of(last)) std::abort();
  }
  return 0;
}
