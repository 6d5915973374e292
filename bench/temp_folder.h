// A fresh folder under the system's temporary folder, for the benchmarks that run on files.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bench_support {

// Makes a new empty folder "<temporary folder>/<prefix>XXXXXX"; nullopt when it cannot be made.
inline std::optional<std::filesystem::path> make_temp_folder(std::string_view prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return std::nullopt;
  return std::filesystem::path(pattern);
}

}  // namespace bench_support
