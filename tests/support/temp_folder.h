// A temporary folder for tests that write files: made fresh and empty under the system's
// temporary folder with a name of its own, removed with everything in it when the test ends
// (also when it fails half-way).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace test_support {

// A fresh, empty, owner-only folder that lives as long as the object.
class TempFolder {
 public:
  // Makes the folder; `tag` goes into its name, to tell the folders of a failed run apart.
  explicit TempFolder(const std::string& tag = "test") {
    std::string pattern = (std::filesystem::temp_directory_path() / ("zuvo-" + tag + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp " << pattern;
    path_ = pattern;
  }
  // Removes the folder and what it holds.
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder itself.
  const std::filesystem::path& path() const { return path_; }
  // A path inside the folder (nothing is made there).
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace test_support
