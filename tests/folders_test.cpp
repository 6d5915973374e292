/*
 * Checks how platform::data_folder picks the data folder from the environment, and how
 * platform::create_private_folder makes folders. The first test changes variables through an
 * EnvScope. It reads back either a path or, when no base folder can be found, the string
 * alternative. The second test works inside a temporary folder. It checks the owner-only mode,
 * repeated and empty-path calls, and the error message when a regular file blocks the path.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "support/environment.h"
#include "support/temp_folder.h"

TEST(Folders, DataFolderChoice) {
  test_support::EnvScope env;
  env.set("XDG_DATA_HOME", "/x/data");
  env.set("XDG_STATE_HOME", "/x/state");
  env.set("HOME", "/home/p");
  env.set("ZUVO_DATA", nullptr);
  EXPECT_EQ(std::get<std::filesystem::path>(platform::data_folder()), "/x/data/morvanex/Zuvo/data");

  // A relative XDG_DATA_HOME is expected to be passed over in favour of HOME's .local/share.
  env.set("XDG_DATA_HOME", "relative/ignored");
  EXPECT_EQ(std::get<std::filesystem::path>(platform::data_folder()), "/home/p/.local/share/morvanex/Zuvo/data");

  // Once ZUVO_DATA is set, it is returned exactly as given, relative or not, without the vendor
  // and app folders being appended.
  env.set("ZUVO_DATA", "");
  EXPECT_EQ(std::get<std::filesystem::path>(platform::data_folder()), "");
  env.set("ZUVO_DATA", "some/where");
  EXPECT_EQ(std::get<std::filesystem::path>(platform::data_folder()), "some/where");

  // The known folders are checked before ZUVO_DATA is read.
  env.set("HOME", nullptr);
  env.set("XDG_DATA_HOME", nullptr);
  // With neither HOME nor XDG_DATA_HOME set, the string alternative is expected, even though
  // ZUVO_DATA is set.
  EXPECT_TRUE(std::holds_alternative<std::string>(platform::data_folder()));
}

TEST(Folders, CreatesOwnerOnlyWithParents) {
  const test_support::TempFolder tmp("folders");
  const std::filesystem::path& base = tmp.path();
  auto target = base / "a" / "b";
  ASSERT_EQ(platform::create_private_folder(target), std::nullopt);
  struct stat st{};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // Only the permission bits are compared: 0700 is read, write and search for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(platform::create_private_folder(target), std::nullopt);  // existing is fine
  EXPECT_EQ(platform::create_private_folder(""), std::nullopt);      // the current directory

  std::ofstream(base / "file") << "x";
  // A folder cannot be made under a regular file, and the message is expected to name that file.
  auto err = platform::create_private_folder(base / "file" / "below");
  ASSERT_TRUE(err.has_value());
  EXPECT_NE(err->find("file"), std::string::npos);
}
