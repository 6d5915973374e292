// The record of the player file's saves, kept beside it as arcade.saves: the SHA-256 of each text
// that the saves of the programs on the folder wrote, in order, each save having merged from the
// text before it. A program remembers where its base (the file as it last read or wrote it) stands
// in the record; a file whose text the record lists after the base is a later state of it, made
// by other programs' saves, and any other (missing, damaged, put back, edited, a record missing,
// damaged or begun anew) is not. Read and written under the folder's lock, with the save.
//
// The form: one header line "ZUVO SAVES 1 <series> <first>" (32 and 16 lower-case hexadecimal
// digits: the series' random id, the number of the first entry kept), then one line of 64
// hexadecimal digits per entry, so that an entry is read or written at its own offset. A save
// that writes over a file the record does not list begins a new series; a save writes its entry
// before it renames its text into place, so that a program ended between the two leaves an entry
// of a text that never landed, which the next save writes over.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_io.h"

// The SHA-256 of a text.
using Digest = std::array<std::uint8_t, 32>;
Digest digest_of(std::string_view text);

// The random id of a series of entries.
using SeriesId = std::array<std::uint8_t, 16>;

// Where a text stands in the record: its series and its entry's number in it.
struct RecordPlace {
  SeriesId series{};
  std::uint64_t index = 0;

  bool operator==(const RecordPlace&) const = default;
};

// The name of the record inside the data folder.
inline constexpr const char* SAVE_RECORD_FILE_NAME = "arcade.saves";

// The record beside arcade.json.
std::filesystem::path save_record_path(const std::filesystem::path& arcade_json);

// The most entries the record holds: a save that would pass it keeps its own entry and the
// SAVE_RECORD_KEPT before it, so that a base stays listed through that many saves of the others
// at least. A program whose base has left the record (it neither saved nor synced while the others
// saved more often than that) merges its next save as a union.
inline constexpr std::uint64_t SAVE_RECORD_MAX = 4096;
inline constexpr std::uint64_t SAVE_RECORD_KEPT = 2048;

// The lengths of the record's lines.
inline constexpr std::size_t SAVE_RECORD_HEADER_SIZE = 63;
inline constexpr std::size_t SAVE_RECORD_LINE_SIZE = 65;

// What a save found in the record: its series, its last two entries and the base's, read under the
// folder's lock. A record that is missing, damaged or of another form lists nothing.
class SaveRecord {
 public:
  // Reads the record at `path`, with the entry at `base` when it is of the record's series.
  static SaveRecord read(file_io::FileSystem& fs, const std::filesystem::path& path,
                         const std::optional<RecordPlace>& base);

  // True when the record could be read and lists at least one entry.
  bool usable() const { return usable_; }
  // Where the text of `digest` stands when it is the last entry, or the one before it (the last
  // entry's save then never renamed its text into place).
  std::optional<RecordPlace> place_of(const Digest& digest) const;
  // True when the record lists `digest` at `place` (read with the record: the base's place).
  bool lists(const RecordPlace& place, const Digest& digest) const;

 private:
  friend std::optional<RecordPlace> note_save(file_io::FileSystem&, const std::filesystem::path&, const SaveRecord&,
                                              const std::optional<RecordPlace>&, const Digest&);
  bool usable_ = false;
  SeriesId series_{};
  std::uint64_t first_ = 0;
  std::uint64_t last_ = 0;
  Digest last_digest_{};
  std::optional<Digest> before_last_;
  std::optional<RecordPlace> base_;
  std::optional<Digest> base_digest_;
};

// Notes `written` as the text that follows the one at `over` (a place that `found` gave: its last
// entry, or the one before it, whose successor is then written over), or, without `over`, as the
// first of a new series. Where the written text stands; nullopt when the record could not be
// written (the file then stands in no record, and the next save's merge is a union).
std::optional<RecordPlace> note_save(file_io::FileSystem& fs, const std::filesystem::path& path,
                                     const SaveRecord& found, const std::optional<RecordPlace>& over,
                                     const Digest& written);

// The record's text: the header and one line per entry (for the tests and the whole rewrites).
std::string save_record_text(const SeriesId& series, std::uint64_t first, const std::vector<Digest>& entries);
