// arcade.json: tolerant reading, the written layout, round trips, saves that fail at every step,
// and the public JSON corpus read as both data files.
#include "app/stored.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "base/file_io.h"
#include "app/settings.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The player id handed to parse_stored, which every case expecting `fresh` shows is used when the
// text names no player; the corpus test passes it too.
const Uuid fresh_id = *Uuid::parse("11111111-2222-4333-8444-555555555555");

// Builds a Game from its key, score, wave and an RFC 3339 text; the parsed date is dereferenced
// unchecked, so each text given here must parse.
Game game(const char* key, std::uint32_t score, std::uint32_t wave, const char* date) {
  return Game{key, score, wave, *parse_rfc3339(date)};
}

// Each case's text goes to parse_stored with fresh_id: a readable case must equal its expected
// Stored, while for an unreadable one only the missing value is checked and `expected` is ignored.
TEST(StoredParse, TableOfFiles) {
  // One game in object form, the single game that with_game holds.
  const std::string g = "{\"game\": \"ping\", \"score\": 10, \"wave\": 2, \"date\": \"2025-03-01T18:04:07Z\"}";
  struct Case {
    const char* name;
    std::string text;
    bool readable;
    Stored expected;
  };
  // What `{}` and `[]` read as: every field at its default except the player, which is fresh_id.
  Stored fresh;
  fresh.player = fresh_id;
  Stored with_game = fresh;
  with_game.games = {game("ping", 10, 2, "2025-03-01T18:04:07Z")};
  // Three texts must all read as full: every key in object form, games as four-value arrays with a
  // braced player, and the six-value array form in key order. In "every key" the pending date
  // 20:00:00.5+01:00 must equal 19:00:00.5Z, so dates compare as instants, and that game has no
  // key yet must equal an invaders game.
  Stored full;
  full.player = *Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
  full.nickname = "Zoé \"Z\"";
  full.nickname_synced = true;
  full.games = with_game.games;
  full.pending = {game("invaders", 7, 1, "2025-03-01T19:00:00.5Z")};
  full.known = {"Zoé \"Z\"", "bob"};
  // A game whose key is missing reads as "invaders".
  Stored invaders = fresh;
  invaders.games = {game("invaders", 10, 2, "2025-03-01T18:04:07Z")};
  // The outer object plus 127 arrays makes 128 levels, which must read; too_deep's 128 arrays make
  // 129, which must be refused.
  const std::string deep = "{\"x\": " + std::string(127, '[') + std::string(127, ']') + "}";
  const std::string too_deep = "{\"x\": " + std::string(128, '[') + std::string(128, ']') + "}";
  // Unknown keys are skipped at any depth if well-formed, but a known number must be a whole
  // number in range (5.0, -1, 2^32, 2^64+5 and 1e400 are refused), a key may not repeat, array
  // forms need exactly their count of values, and a byte-order mark, trailing text or broken UTF-8
  // refuses the file.
  const Case cases[] = {
      {"empty object", "{}", true, fresh},
      {"missing player keeps the games", "{\"games\": [" + g + "]}", true, with_game},
      {"every key", "{\"player\": \"0f8fad5b-d9cb-469f-a165-70867728950e\", \"nickname\": \"Zoé \\\"Z\\\"\", "
                    "\"nickname_synced\": true, \"games\": [" + g + "], \"pending\": [{\"score\": 7, \"wave\": 1, "
                    "\"date\": \"2025-03-01T20:00:00.5+01:00\"}], \"known\": [\"Zoé \\\"Z\\\"\", \"bob\"], \"x\": {}}",
       true, full},
      {"braced player", "{\"player\": \"{0f8fad5b-d9cb-469f-a165-70867728950e}\", \"nickname\": \"Zoé \\\"Z\\\"\", "
                        "\"nickname_synced\": true, \"games\": [[\"ping\", 10, 2, \"2025-03-01T18:04:07Z\"]], "
                        "\"pending\": [[\"invaders\", 7, 1, \"2025-03-01T19:00:00.500Z\"]], \"known\": [\"Zoé \\\"Z\\\"\", \"bob\"]}",
       true, full},
      {"short array form", "[\"urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e\", \"Zoé \\\"Z\\\"\", true, [" + g +
                               "], [[\"invaders\", 7, 1, \"2025-03-01T19:00:00.5Z\"]], [\"Zoé \\\"Z\\\"\", \"bob\"]]",
       true, full},
      {"empty array form", "[]", true, fresh},
      {"game without its key is invaders", "{\"games\": [{\"score\": 10, \"wave\": 2, \"date\": \"2025-03-01T18:04:07Z\"}]}",
       true, invaders},
      {"unknown keys in a game", "{\"games\": [{\"x\": [], \"score\": 10, \"wave\": 2, \"date\": \"2025-03-01T18:04:07Z\", \"y\": 1}]}",
       true, invaders},
      {"nesting 128", deep, true, fresh},
      // A skipped value need only be well-formed: no number is too big or too small to skip.
      {"skipped 1e400", "{\"x\": 1e400, \"games\": [" + g + "]}", true, with_game},
      {"skipped -1e400", "{\"x\": -1e400, \"games\": [" + g + "]}", true, with_game},
      {"skipped 400 digits", "{\"x\": " + std::string(400, '9') + ", \"games\": [" + g + "]}", true, with_game},
      {"skipped 1e-400", "{\"x\": 1e-400, \"games\": [" + g + "]}", true, with_game},
      {"skipped numbers in a game", "{\"games\": [{\"a\": 1e400, \"b\": -1e400, \"c\": " + std::string(400, '9') +
                                        ", \"d\": 1e-400, \"score\": 10, \"wave\": 2, \"date\": \"2025-03-01T18:04:07Z\"}]}",
       true, invaders},
      {"skipped number malformed", "{\"x\": -, \"games\": [" + g + "]}", false, {}},
      {"score 1e400", "{\"games\": [{\"score\": 1e400, \"wave\": 2, \"date\": \"2025-03-01T18:04:07Z\"}]}", false, {}},
      {"nesting 129", too_deep, false, {}},
      {"game without a date", "{\"games\": [{\"score\": 10, \"wave\": 2}]}", false, {}},
      {"game without a score", "{\"games\": [{\"wave\": 2, \"date\": \"2025-03-01T18:04:07Z\"}]}", false, {}},
      {"score 5.0", "{\"games\": [{\"score\": 5.0, \"wave\": 2, \"date\": \"2025-03-01T18:04:07Z\"}]}", false, {}},
      {"score 2^32", "{\"games\": [{\"score\": 4294967296, \"wave\": 2, \"date\": \"2025-03-01T18:04:07Z\"}]}", false, {}},
      // 2^64 + 5: its low 64 bits would make 5.
      {"score 2^64+5", "{\"games\": [{\"score\": 18446744073709551621, \"wave\": 2, \"date\": \"2025-03-01T18:04:07Z\"}]}",
       false, {}},
      {"wave 2^64+5", "{\"games\": [{\"score\": 1, \"wave\": 18446744073709551621, \"date\": \"2025-03-01T18:04:07Z\"}]}",
       false, {}},
      {"pending score 2^64+5 in the array form", "{\"pending\": [[\"ping\", 18446744073709551621, 1, \"2025-03-01T18:04:07Z\"]]}",
       false, {}},
      {"wave -1", "{\"games\": [{\"score\": 1, \"wave\": -1, \"date\": \"2025-03-01T18:04:07Z\"}]}", false, {}},
      {"bad date", "{\"games\": [{\"score\": 1, \"wave\": 1, \"date\": \"2025-02-30T18:04:07Z\"}]}", false, {}},
      {"duplicate key in a game", "{\"games\": [{\"score\": 1, \"score\": 1, \"wave\": 1, \"date\": \"2025-03-01T18:04:07Z\"}]}", false, {}},
      {"game array of three", "{\"games\": [[\"ping\", 1, 1]]}", false, {}},
      {"game array of five", "{\"games\": [[\"ping\", 1, 1, \"2025-03-01T18:04:07Z\", 0]]}", false, {}},
      {"duplicate known key", "{\"nickname\": \"a\", \"nickname\": \"a\"}", false, {}},
      {"player not a UUID", "{\"player\": \"me\"}", false, {}},
      {"known holding a number", "{\"known\": [\"a\", 1]}", false, {}},
      {"games not an array", "{\"games\": {}}", false, {}},
      {"seven values", "[\"0f8fad5b-d9cb-469f-a165-70867728950e\", \"\", false, [], [], [], 0]", false, {}},
      {"byte-order mark", "\xEF\xBB\xBF{}", false, {}},
      {"trailing text", "{} {}", false, {}},
      {"invalid UTF-8", "{\"nickname\": \"\xC3\"}", false, {}},
      {"a string", "\"0f8fad5b-d9cb-469f-a165-70867728950e\"", false, {}},
  };
  // ASSERT stops at the first case whose readability is wrong, so a later case is not compared
  // against a value that was never read.
  for (const Case& c : cases) {
    const auto got = parse_stored(c.text, fresh_id);
    ASSERT_EQ(got.has_value(), c.readable) << c.name;
    if (got) {
      EXPECT_EQ(*got, c.expected) << c.name;
    }
  }
}

// The writer's layout is fixed: two-space indents, keys in one order, empty arrays as [], no final
// newline, the player in lower case though parsed from upper, and dates in UTC with nine fraction
// digits, so .1234567 is written as .123456700.
TEST(StoredWrite, PrettyLayoutExactly) {
  Stored s;
  s.player = *Uuid::parse("0F8FAD5B-D9CB-469F-A165-70867728950E");
  s.nickname = "Zoé \"Z\"";
  s.games = {game("ping", 10, 2, "2025-03-01T18:04:07.1234567Z")};
  s.known = {"bob"};
  EXPECT_EQ(serialize_stored(s),
            "{\n"
            "  \"player\": \"0f8fad5b-d9cb-469f-a165-70867728950e\",\n"
            "  \"nickname\": \"Zoé \\\"Z\\\"\",\n"
            "  \"nickname_synced\": false,\n"
            "  \"games\": [\n"
            "    {\n"
            "      \"game\": \"ping\",\n"
            "      \"score\": 10,\n"
            "      \"wave\": 2,\n"
            "      \"date\": \"2025-03-01T18:04:07.123456700Z\"\n"
            "    }\n"
            "  ],\n"
            "  \"pending\": [],\n"
            "  \"known\": [\n"
            "    \"bob\"\n"
            "  ]\n"
            "}");
  // A lone UTF-8 lead byte cannot be written, so serialize_stored gives no value rather than a
  // broken file.
  s.nickname = "\xC3";
  EXPECT_FALSE(serialize_stored(s));
}

// The extremes must survive a write and a read: a score of 2^32 - 1, wave 0, fractions down to one
// nanosecond, offsets such as -09:30, a leap day at +14:00, and a nickname needing quote and
// backslash escapes.
TEST(StoredWrite, RoundTrips) {
  Stored s;
  s.player = *Uuid::new_v4();
  s.nickname = "Élodie \"l'as\" \\ ñ";
  s.nickname_synced = true;
  for (const char* d : {"2025-03-01T18:04:07Z", "2025-03-01T18:04:07.120Z", "2025-03-01T18:04:07.000001Z",
                        "2025-03-01T18:04:07.000000001Z", "2025-03-01T18:04:07.5-09:30", "2000-02-29T00:00:00+14:00"})
    s.games.push_back(game("zuvris", 4294967295u, 0, d));
  s.pending = {s.games[1], s.games[3]};
  s.known = {"Élodie \"l'as\" \\ ñ", "x"};
  const auto text = serialize_stored(s);
  ASSERT_TRUE(text);
  EXPECT_EQ(parse_stored(*text, fresh_id), s);
  // Quotes and backslashes are escaped while the accented letters are written as they are.
  EXPECT_NE(text->find("Élodie \\\"l'as\\\" \\\\ ñ"), std::string::npos);
}

// A file system that fails at one chosen step, after a partial write for the write step.
class FailingFs : public file_io::FileSystem {
 public:
  // The one operation that fails; none passes every call through to the real file system.
  enum class Step { none, create, write, sync, close, rename };
  Step fail = Step::none;
  int create(const fs::path& p) override { return fail == Step::create ? -1 : FileSystem::create(p); }
  // On the write step the first call writes half the bytes and reports that count, so the save
  // sees a short write and leaves a partial temporary file; every later call fails with -1.
  long write(int fd, const char* data, std::size_t size) override {
    if (fail != Step::write) return FileSystem::write(fd, data, size);
    if (!wrote_part_) {
      wrote_part_ = true;
      return FileSystem::write(fd, data, size / 2);
    }
    return -1;
  }
  bool sync(int fd) override { return fail != Step::sync && FileSystem::sync(fd); }
  // The descriptor is closed before the failure is reported, so no descriptor stays open from one
  // step to the next.
  bool close(int fd) override {
    const bool ok = FileSystem::close(fd);
    return fail != Step::close && ok;
  }
  bool rename(const fs::path& a, const fs::path& b) override { return fail != Step::rename && FileSystem::rename(a, b); }

 private:
  // Set after the half write; each FailingFs allows it once.
  bool wrote_part_ = false;
};

// Each test gets its own temporary folder; arcade is the data file's path in it, and file_text
// reads its raw bytes, no value when it is missing.
class StoredFiles : public ::testing::Test {
 protected:
  std::optional<std::string> file_text() { return file_io::read_file(arcade); }
  test_support::TempFolder tmp{"stored"};
  const fs::path dir = tmp.path();
  const fs::path arcade = arcade_path(dir);
};

// A missing file is not an error: each load draws a new player id, so two loads differ, and
// loading alone creates no file.
TEST_F(StoredFiles, MissingFileGivesAFreshProfileWithANewId) {
  const auto a = load_stored(arcade);
  const auto b = load_stored(arcade);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->player, b->player);
  EXPECT_EQ(a->nickname, "");
  EXPECT_TRUE(a->games.empty() && a->pending.empty() && a->known.empty());
  EXPECT_FALSE(fs::exists(arcade));
}

// Saving over an existing file must succeed too; afterwards the file has mode 0600 and the
// arcade.tmp beside it is gone.
TEST_F(StoredFiles, SaveThenLoadOwnerOnlyAndNoTmpLeft) {
  Stored s = *load_stored(arcade);
  s.nickname = "Zoé";
  s.games = {game("ping", 3, 1, "2025-01-01T00:00:00Z")};
  ASSERT_TRUE(save_stored(s, arcade));
  ASSERT_TRUE(save_stored(s, arcade));
  EXPECT_EQ(load_stored(arcade), s);
  EXPECT_FALSE(fs::exists(arcade_tmp_path(arcade)));
  EXPECT_EQ(arcade_tmp_path(arcade), dir / "arcade.tmp");
  struct stat st {};
  ASSERT_EQ(stat(arcade.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(StoredFiles, UnreadableFileGivesAFreshProfile) {
  std::ofstream(arcade) << "{\"nickname\": \"a\", \"games\": [{\"score\": 1, \"wave\": 1}]}";
  const auto s = load_stored(arcade);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->nickname, "");
}

// Twenty games make the new text longer than the old, so a half-written file would show. Each step
// uses a fresh FailingFs so its half write happens again, and the final real save proves a failed
// save's leftover temporary file does not block the next one.
TEST_F(StoredFiles, ASaveFailingAtAnyStepKeepsTheOldFileWhole) {
  Stored old_profile = *load_stored(arcade);
  old_profile.nickname = "old";
  ASSERT_TRUE(save_stored(old_profile, arcade));
  const auto old_text = file_text();
  ASSERT_TRUE(old_text);
  Stored new_profile = old_profile;
  new_profile.nickname = "new";
  for (int i = 0; i < 20; ++i) new_profile.games.push_back(game("frog", std::uint32_t(i), 1, "2025-01-01T00:00:00Z"));
  using Step = FailingFs::Step;
  for (Step step : {Step::create, Step::write, Step::sync, Step::close, Step::rename}) {
    FailingFs failing;
    failing.fail = step;
    EXPECT_FALSE(save_stored(new_profile, arcade, failing)) << int(step);
    EXPECT_EQ(file_text(), old_text) << int(step);
    EXPECT_EQ(load_stored(arcade), old_profile) << int(step);
  }
  ASSERT_TRUE(save_stored(new_profile, arcade));
  EXPECT_EQ(load_stored(arcade), new_profile);
  EXPECT_FALSE(fs::exists(arcade_tmp_path(arcade)));
}

// Failures from the real file system: a folder at the temporary path stops its creation, and a
// path in a folder that does not exist cannot be saved at all.
TEST_F(StoredFiles, RealFailuresKeepTheOldFile) {
  Stored s = *load_stored(arcade);
  ASSERT_TRUE(save_stored(s, arcade));
  const auto old_text = file_text();
  Stored changed = s;
  changed.nickname = "changed";
  // The temporary file cannot be created: a folder stands in its place.
  fs::create_directory(arcade_tmp_path(arcade));
  EXPECT_FALSE(save_stored(changed, arcade));
  EXPECT_EQ(file_text(), old_text);
  fs::remove(arcade_tmp_path(arcade));
  // The folder is gone altogether.
  const fs::path gone = dir / "gone" / arcade_file_name;
  EXPECT_FALSE(save_stored(changed, gone));
  ASSERT_TRUE(save_stored(changed, arcade));
  EXPECT_EQ(load_stored(arcade), changed);
}

// Every file of the public JSONTestSuite corpus goes to both parsers; files named n_ hold text
// that is not JSON and both must refuse them, while the rest need only be read without failing the
// run.
TEST(JsonCorpus, EveryFileReadAsBothDataFiles) {
  const fs::path corpus = fs::path(ZUVO_SHARED_DATA_DIR) / "JSONTestSuite" / "test_parsing";
  // The test is skipped, not failed, when the corpus is not present.
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no JSON corpus at " << corpus;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    const auto text = file_io::read_file(entry.path());
    ASSERT_TRUE(text) << entry.path();
    const std::string name = entry.path().filename().string();
    const auto settings = parse_settings(*text);
    const auto stored = parse_stored(*text, fresh_id);
    if (name.starts_with("n_")) {
      EXPECT_FALSE(settings) << name;
      EXPECT_FALSE(stored) << name;
    }
    ++files;
  }
  // More than 200 files are required, so an almost empty corpus folder cannot pass unnoticed.
  EXPECT_GT(files, 200);
}

}  // namespace
