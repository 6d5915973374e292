// Fuzz target for the two data-file readers: any bytes read as settings.json and as arcade.json
// must neither crash nor trip a sanitizer, and whatever reads back must survive a save and a
// second read unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/settings.h"
#include "app/stored.h"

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
  return 0;
}
