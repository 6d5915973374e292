// The record of the player file's saves: its form, where a text stands in it, what a damaged
// record lists (nothing), and how a save's entry goes in (in place, over the entry of a text that
// never landed, in a new series, or in a record cut to its last entries).
#include "app/save_record.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// The digest of the text "n".
Digest d(int n) { return digest_of(std::to_string(n)); }

SeriesId series(std::uint8_t b) {
  SeriesId s;
  s.fill(b);
  return s;
}

class SaveRecordFile : public ::testing::Test {
 protected:
  test_support::TempFolder tmp{"save-record"};
  const fs::path path = tmp / SAVE_RECORD_FILE_NAME;

  void put(const std::string& text) { std::ofstream(path, std::ios::binary | std::ios::trunc) << text; }
  std::string text() {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  SaveRecord read(std::optional<RecordPlace> base = std::nullopt) {
    return SaveRecord::read(file_io::posix(), path, base);
  }
  // Notes `written` after the file's text `over` (a digest the record lists), or in a new series.
  std::optional<RecordPlace> note(const std::optional<Digest>& over, const Digest& written,
                                  file_io::FileSystem& fs = file_io::posix()) {
    const SaveRecord r = SaveRecord::read(fs, path, std::nullopt);
    return note_save(fs, path, r, over ? r.place_of(*over) : std::nullopt, written);
  }
};

}  // namespace

TEST(SaveRecordDigest, IsTheSha256OfTheText) {
  const Digest abc = digest_of("abc");
  const std::uint8_t want[8] = {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(abc[std::size_t(i)], want[i]) << i;
  EXPECT_NE(digest_of(""), digest_of(" "));
}

TEST_F(SaveRecordFile, TheFormIsAHeaderAndALinePerEntry) {
  const auto first = note(std::nullopt, d(1));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->index, 0u);
  ASSERT_TRUE(note(d(1), d(2)));
  const auto third = note(d(2), d(3));
  ASSERT_TRUE(third);
  EXPECT_EQ(third->series, first->series);
  EXPECT_EQ(third->index, 2u);
  EXPECT_EQ(text(), save_record_text(first->series, 0, {d(1), d(2), d(3)}));
  EXPECT_EQ(text().size(), SAVE_RECORD_HEADER_SIZE + 3 * SAVE_RECORD_LINE_SIZE);
  EXPECT_EQ(text().substr(0, 13), "ZUVO SAVES 1 ");
  EXPECT_EQ(text().substr(13 + 32, 18), " 0000000000000000\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
}

// Only the last text and the one before it (whose successor never landed) have a place; the base's
// entry is checked where the base says it stands.
TEST_F(SaveRecordFile, WhereATextStands) {
  put(save_record_text(series(7), 40, {d(1), d(2), d(3)}));
  const SaveRecord r = read(RecordPlace{series(7), 41});
  ASSERT_TRUE(r.usable());
  EXPECT_EQ(r.place_of(d(3)), (RecordPlace{series(7), 42}));
  EXPECT_EQ(r.place_of(d(2)), (RecordPlace{series(7), 41}));
  EXPECT_EQ(r.place_of(d(1)), std::nullopt);
  EXPECT_EQ(r.place_of(d(9)), std::nullopt);
  EXPECT_TRUE(r.lists(RecordPlace{series(7), 41}, d(2)));
  EXPECT_FALSE(r.lists(RecordPlace{series(7), 41}, d(3)));  // another text at that place
  EXPECT_FALSE(r.lists(RecordPlace{series(7), 42}, d(3)));  // not the place read as the base's
  struct Case {
    const char* name;
    RecordPlace base;
  };
  const Case elsewhere[] = {
      {"before the first kept", {series(7), 39}},
      {"past the last", {series(7), 43}},
      {"another series", {series(8), 41}},
  };
  for (const Case& c : elsewhere) {
    const SaveRecord other = read(c.base);
    EXPECT_TRUE(other.usable()) << c.name;
    EXPECT_FALSE(other.lists(c.base, d(2))) << c.name;
  }
  EXPECT_TRUE(read(RecordPlace{series(7), 40}).lists(RecordPlace{series(7), 40}, d(1)));
}

// A record that is missing, damaged or of another form lists nothing, and reading it never waits.
TEST_F(SaveRecordFile, ADamagedRecordListsNothing) {
  const std::string good = save_record_text(series(3), 0, {d(1), d(2)});
  std::string other_magic = good, upper_hex = good, no_newline = good, bad_digit = good, bad_header_digit = good;
  other_magic[0] = 'z';
  for (std::size_t i = SAVE_RECORD_HEADER_SIZE + SAVE_RECORD_LINE_SIZE; i < good.size() - 1; ++i)
    upper_hex[i] = char(std::toupper(static_cast<unsigned char>(upper_hex[i])));
  no_newline[good.size() - 1] = ' ';
  bad_digit[good.size() - 2] = 'g';
  bad_header_digit[20] = 'x';
  std::vector<Digest> too_many(SAVE_RECORD_MAX + 1, d(1));
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"missing", [&] { fs::remove(path); }},
      {"empty", [&] { put(""); }},
      {"the header alone", [&] { put(good.substr(0, SAVE_RECORD_HEADER_SIZE)); }},
      {"the last line cut short", [&] { put(good.substr(0, good.size() - 1)); }},
      {"a line too many bytes", [&] { put(good + "x"); }},
      {"another form", [&] { put(other_magic); }},
      {"upper-case digits", [&] { put(upper_hex); }},
      {"a line without its end", [&] { put(no_newline); }},
      {"a line with another character", [&] { put(bad_digit); }},
      {"a header with another character", [&] { put(bad_header_digit); }},
      {"more entries than it keeps", [&] { put(save_record_text(series(3), 0, too_many)); }},
      {"numbers past the last", [&] { put(save_record_text(series(3), UINT64_MAX, {d(1), d(2)})); }},
      {"a folder", [&] {
         fs::remove(path);
         fs::create_directory(path);
       }},
      {"a FIFO", [&] {
         fs::remove_all(path);
         ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
       }},
  };
  for (const Case& c : cases) {
    fs::remove_all(path);
    c.make();
    const SaveRecord r = read(RecordPlace{series(3), 1});
    EXPECT_FALSE(r.usable()) << c.name;
    EXPECT_EQ(r.place_of(d(2)), std::nullopt) << c.name;
    EXPECT_FALSE(r.lists(RecordPlace{series(3), 1}, d(2))) << c.name;
    // The next entry begins a new series in its place (but where a folder stands, which stays).
    const auto place = note(d(2), d(5));
    if (std::string(c.name) == "a folder") {
      EXPECT_FALSE(place) << c.name;
      continue;
    }
    ASSERT_TRUE(place) << c.name;
    EXPECT_EQ(place->index, 0u) << c.name;
    EXPECT_EQ(read().place_of(d(5)), place) << c.name;
  }
  fs::remove_all(path);
  put(good);
  EXPECT_TRUE(read().usable());
}

// Over the last entry's text an entry is added; over the one before it, the last entry (a text
// that never landed) is written over; over a text the record does not list, a new series begins.
TEST_F(SaveRecordFile, ASavesEntryFollowsTheTextItWroteOver) {
  const auto start = note(std::nullopt, d(1));
  ASSERT_TRUE(note(d(1), d(2)));
  ASSERT_TRUE(note(d(2), d(3)));
  // A save over 2, the text before the last: 3 never landed.
  const auto over = note(d(2), d(4));
  ASSERT_TRUE(over);
  EXPECT_EQ(*over, (RecordPlace{start->series, 2}));
  EXPECT_EQ(text(), save_record_text(start->series, 0, {d(1), d(2), d(4)}));
  // Over a text it does not list (1 is too old): a new series.
  const auto fresh = note(d(1), d(5));
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh->series, start->series);
  EXPECT_EQ(text(), save_record_text(fresh->series, 0, {d(5)}));
}

// A record that cannot be written in place (a link in its place, a file system that refuses) is
// written anew, whole, in the same series.
TEST_F(SaveRecordFile, ARecordThatCannotBeWrittenInPlaceIsWrittenWhole) {
  struct NoInPlace : file_io::FileSystem {
    int open_write(const fs::path&) override {
      errno = EPERM;
      return -1;
    }
  } refusing;
  const auto start = note(std::nullopt, d(1));
  ASSERT_TRUE(note(d(1), d(2), refusing));
  EXPECT_EQ(text(), save_record_text(start->series, 0, {d(1), d(2)}));
  // A link at the record's name is replaced, its target untouched.
  const fs::path target = tmp / "target";
  std::ofstream(target) << text();
  fs::remove(path);
  fs::create_symlink(target, path);
  const auto linked = note(d(2), d(3));
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->index, 2u);
  EXPECT_FALSE(fs::is_symlink(path));
  EXPECT_EQ(text(), save_record_text(start->series, 0, {d(1), d(2), d(3)}));
  std::ifstream in(target, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), save_record_text(start->series, 0, {d(1), d(2)}));
}

// Past SAVE_RECORD_MAX entries the record keeps the written entry and the SAVE_RECORD_KEPT before
// it, numbered on: a base that 2,048 saves of the others followed is still listed, one that 2,049
// followed is not.
TEST_F(SaveRecordFile, AFullRecordKeepsItsLastEntries) {
  std::vector<Digest> full;
  for (std::uint64_t i = 0; i < SAVE_RECORD_MAX; ++i) full.push_back(digest_of("e" + std::to_string(i)));
  put(save_record_text(series(4), 100, full));
  const auto next = note(full.back(), d(1));
  ASSERT_TRUE(next);
  EXPECT_EQ(*next, (RecordPlace{series(4), 100 + SAVE_RECORD_MAX}));
  std::vector<Digest> kept(full.end() - std::ptrdiff_t(SAVE_RECORD_KEPT), full.end());
  kept.push_back(d(1));
  EXPECT_EQ(text(), save_record_text(series(4), 100 + SAVE_RECORD_MAX - SAVE_RECORD_KEPT, kept));
  const std::pair<std::uint64_t, bool> cases[] = {{1, true}, {2048, true}, {2049, false}, {SAVE_RECORD_MAX, false}};
  for (const auto& [saves_after, listed] : cases) {
    const RecordPlace base{series(4), next->index - saves_after};
    EXPECT_EQ(read(base).lists(base, full[base.index - 100]), listed) << saves_after << " saves after the base";
  }
}
