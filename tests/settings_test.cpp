// settings.json: tolerant reading, the exact written layout, round trips and the file on disk.
#include "app/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <bit>
#include <fstream>

#include "base/file_io.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A fresh empty folder for the settings file, removed afterwards.
class TempFolder : public ::testing::Test {
 protected:
  // The text is written in binary mode so the file gets exactly these bytes. The stream is a
  // temporary, so it is flushed and closed at the end of this statement, before the test reads the
  // file.
  void write(const std::string& text) { std::ofstream(dir / settings_file_name, std::ios::binary) << text; }
  test_support::TempFolder tmp{"settings"};
  // This is initialised from tmp, so tmp must stay declared above it: members are built in
  // declaration order.
  const fs::path dir = tmp.path();
};

// Builds the default settings with one change applied. Each capture-less lambda in the table
// converts to this function pointer.
Settings with(void (*change)(Settings&)) {
  Settings s;
  change(s);
  return s;
}

TEST(SettingsParse, TableOfFiles) {
  const Settings defaults;
  struct Case {
    const char* name;
    std::string text;
    Settings expected;  // defaults stand for an unreadable file too
  };
  // The outer object plus 127 arrays gives a nesting depth of 128, which is accepted. deep_bad
  // reaches 129, which rejects the whole file.
  const std::string deep_ok = "{\"x\": " + std::string(127, '[') + std::string(127, ']') + ", \"muted\": true}";
  const std::string deep_bad = "{\"x\": " + std::string(128, '[') + std::string(128, ']') + ", \"muted\": true}";
  // Unknown keys are skipped whatever they hold, but a known key of the wrong type or range, a
  // duplicate known key, or any syntax error rejects the whole file. For example, "volume as a
  // string" also loses its valid "muted". In the array form, values fill fields in order (volume,
  // muted, music, crt, fullscreen, season, skipped_build), and an eighth value is rejected.
  const Case cases[] = {
      {"volume 1, crt off, extra array", "{\"volume\": 1, \"crt\": false, \"mine\": [1, {\"a\": null}]}",
       with([](Settings& s) { s.volume = 1.0f; s.crt = false; })},
      {"only muted", "{\"muted\": true}", with([](Settings& s) { s.muted = true; })},
      {"all keys", "{\"volume\": 0.7, \"muted\": true, \"music\": false, \"crt\": false, \"fullscreen\": true, "
                   "\"season\": \"halloween\", \"skipped_build\": 4294967295}",
       with([](Settings& s) {
         s.volume = 0.7f; s.muted = true; s.music = false; s.crt = false; s.fullscreen = true;
         s.season = "halloween"; s.skipped_build = 4294967295u;
       })},
      {"unknown season kept", "{\"season\": \"Noël\"}", with([](Settings& s) { s.season = "Noël"; })},
      {"finite volume out of range kept", "{\"volume\": 5}", with([](Settings& s) { s.volume = 5.0f; })},
      {"tiny volume kept as narrowed", "{\"volume\": 1e-50}", with([](Settings& s) { s.volume = 0.0f; })},
      {"unknown key twice", "{\"x\": 1, \"x\": 2, \"music\": false}", with([](Settings& s) { s.music = false; })},
      {"keys compared byte for byte", "{\"Muted\": true, \"muted \": true}", defaults},
      {"short array", "[0.5, true]", with([](Settings& s) { s.volume = 0.5f; s.muted = true; })},
      {"empty array", "[]", defaults},
      {"full array", "[0.0, false, false, false, true, \"easter\", 12]",
       with([](Settings& s) { s.volume = 0.0f; s.music = false; s.crt = false; s.fullscreen = true;
                              s.season = "easter"; s.skipped_build = 12; })},
      {"nesting 128 in a skipped value", deep_ok, with([](Settings& s) { s.muted = true; })},
      // A skipped value need only be well-formed: no number is too big or too small to skip.
      {"skipped 1e400", "{\"x\": 1e400, \"muted\": true}", with([](Settings& s) { s.muted = true; })},
      {"skipped -1e400", "{\"x\": -1e400, \"muted\": true}", with([](Settings& s) { s.muted = true; })},
      {"skipped 400 digits", "{\"x\": " + std::string(400, '9') + ", \"muted\": true}",
       with([](Settings& s) { s.muted = true; })},
      {"skipped 1e-400", "{\"x\": 1e-400, \"muted\": true}", with([](Settings& s) { s.muted = true; })},
      {"skipped 1e400 deep in a value", "{\"x\": [0, {\"y\": [1e400]}], \"muted\": true}",
       with([](Settings& s) { s.muted = true; })},
      {"skipped number malformed", "{\"x\": 1e, \"muted\": true}", defaults},
      {"skipped number with a leading zero", "{\"x\": 01, \"muted\": true}", defaults},
      {"volume as a string", "{\"volume\": \"0.5\", \"muted\": true}", defaults},
      {"volume beyond f32", "{\"muted\": true, \"volume\": 1e39}", defaults},
      {"volume beyond f64", "{\"muted\": true, \"volume\": 1e400}", defaults},
      {"skipped build -1", "{\"muted\": true, \"skipped_build\": -1}", defaults},
      {"skipped build 2^32", "{\"muted\": true, \"skipped_build\": 4294967296}", defaults},
      {"skipped build 5.0", "{\"muted\": true, \"skipped_build\": 5.0}", defaults},
      {"flag as a number", "{\"muted\": 1}", defaults},
      {"duplicate known key", "{\"muted\": true, \"muted\": true}", defaults},
      {"byte-order mark", "\xEF\xBB\xBF{\"muted\": true}", defaults},
      {"trailing text", "{\"muted\": true} true", defaults},
      {"invalid UTF-8", "{\"muted\": true, \"x\": \"\xFF\"}", defaults},
      {"nesting 129", deep_bad, defaults},
      {"array of eight", "[0.3, false, true, true, false, \"auto\", 0, 1]", defaults},
      {"array with a wrong type", "[0.3, \"no\"]", defaults},
      {"a number", "1", defaults},
      {"a string", "\"x\"", defaults},
      {"null", "null", defaults},
      {"nothing", "", defaults},
      {"truncated", "{\"muted\": true", defaults},
  };
  for (const Case& c : cases) {
    // A failed parse becomes the defaults, so a failure and a file holding only defaults look the
    // same here. For that reason each failing row also carries "muted": true, which would show up
    // if part of the file had been read.
    const Settings got = parse_settings(c.text).value_or(Settings{});
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(SettingsWrite, DefaultsLayoutExactly) {
  // The layout has two-space indentation, keys in field order, and no newline after the closing
  // brace.
  EXPECT_EQ(serialize_settings(Settings{}),
            "{\n  \"volume\": 0.3,\n  \"muted\": false,\n  \"music\": true,\n  \"crt\": true,\n"
            "  \"fullscreen\": false,\n  \"season\": \"auto\",\n  \"skipped_build\": 0\n}");
}

TEST(SettingsWrite, ShortestFloatWithAPoint) {
  struct Case {
    float v;
    const char* text;
  };
  // The shortest digits that read back as the same float are used, always with a point or an
  // exponent, e.g. 1e-5f gives "1.0e-05". Infinity and NaN are written as null.
  const Case cases[] = {{0.0f, "0.0"}, {1.0f, "1.0"}, {0.3f, "0.3"}, {0.1f, "0.1"}, {5.0f, "5.0"},
                        {-0.0f, "-0.0"}, {1e-5f, "1.0e-05"}, {0.7f, "0.7"}, {1.5e10f, "1.5e+10"},
                        {std::numeric_limits<float>::infinity(), "null"},
                        {std::numeric_limits<float>::quiet_NaN(), "null"}};
  for (const Case& c : cases) EXPECT_EQ(format_f32(c.v), c.text) << c.text;
}

TEST(SettingsWrite, EveryTenthRoundTrips) {
  for (int i = 0; i <= 10; ++i) {
    // Three ways of computing a tenth, which need not give the same float. Each one must come back
    // bit for bit.
    for (float v : {float(i) / 10.0f, float(i) * 0.1f, float(double(i) / 10.0)}) {
      Settings s;
      s.volume = v;
      const auto text = serialize_settings(s);
      ASSERT_TRUE(text);
      const auto back = parse_settings(*text);
      ASSERT_TRUE(back) << *text;
      // Comparing the bits rather than the floats tells -0.0 from 0.0 and would catch a change in
      // the last bit.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(back->volume), std::bit_cast<std::uint32_t>(v)) << *text;
      // Even whole values such as 0 and 1 keep a point, as in "0.0" and "1.0".
      EXPECT_NE(format_f32(v).find('.'), std::string::npos);
    }
  }
}

TEST(SettingsWrite, EscapesAndKeepsUtf8) {
  Settings s;
  // A quote, a backslash, a newline and a control byte are escaped. The two-byte letter is written
  // as its own bytes, and parsing restores the exact string.
  s.season = "a\"b\\c\n\x01é";
  const auto text = serialize_settings(s);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\"season\": \"a\\\"b\\\\c\\n\\u0001é\""), std::string::npos) << *text;
  EXPECT_EQ(parse_settings(*text)->season, s.season);
  s.season = "\xFF";
  // Bytes that are not valid UTF-8 make serialization fail rather than write them out.
  EXPECT_FALSE(serialize_settings(s));
}

TEST_F(TempFolder, MissingFileGivesDefaultsAndIsNotCreated) {
  const Settings s = Settings::load(dir);
  Settings expected;
  // load stores the file's path in the Settings, and equality includes it, so the expected value
  // needs the path too.
  expected.file = dir / settings_file_name;
  EXPECT_EQ(s, expected);
  EXPECT_FALSE(fs::exists(dir / settings_file_name));
}

TEST_F(TempFolder, FolderInPlaceOfTheFileGivesDefaults) {
  // A folder at the file's name reads as defaults (volume 0.3), and save reports failure instead
  // of writing.
  fs::create_directory(dir / settings_file_name);
  EXPECT_EQ(Settings::load(dir).volume, 0.3f);
  Settings s = Settings::load(dir);
  EXPECT_FALSE(s.save());  // ignored by callers; nothing crashes
}

TEST_F(TempFolder, SaveLoadRoundTripOwnerOnly) {
  Settings s = Settings::load(dir);
  s.volume = 0.9f;
  s.fullscreen = true;
  s.season = "christmas";
  s.skipped_build = 42;
  ASSERT_TRUE(s.save());
  EXPECT_EQ(Settings::load(dir), s);
  struct stat st {};
  ASSERT_EQ(stat((dir / settings_file_name).c_str(), &st), 0);
  // The 0777 mask drops the file-type bits, leaving only the permissions, which must be owner read
  // and write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(TempFolder, UnreadableFileIsReplacedWholeAtNextSave) {
  // The file is cut short and holds a string for volume. The load falls back to defaults, and the
  // next save writes exactly the serialized settings, with nothing kept from the old bytes.
  write("{\"volume\": \"loud\"");
  Settings s = Settings::load(dir);
  EXPECT_EQ(s.volume, 0.3f);
  ASSERT_TRUE(s.save());
  EXPECT_EQ(file_io::read_file(dir / settings_file_name), serialize_settings(s));
}

TEST_F(TempFolder, WiderRightsOfAnOldFileAreNarrowed) {
  write("{}");
  // An existing file readable by group and others is narrowed to 0600 by the next save.
  ASSERT_EQ(chmod((dir / settings_file_name).c_str(), 0644), 0);
  ASSERT_TRUE(Settings::load(dir).save());
  struct stat st {};
  ASSERT_EQ(stat((dir / settings_file_name).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
