// UUIDs: version-4 ids from the system's random bytes, the lower-case hyphenated text form, and a
// parser for the standard text forms (simple, hyphenated, braced, urn:uuid:).
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};

  bool operator==(const Uuid&) const = default;

  // A random version-4 UUID from the system's random source; nullopt when that source fails.
  static std::optional<Uuid> new_v4();

  // Reads a UUID from any standard text form; hexadecimal digits in either case.
  static std::optional<Uuid> parse(std::string_view text);

  // The 36-character hyphenated lower-case form (8-4-4-4-12).
  std::string to_string() const;
};
