// UUID creation, text form and parser.
#include "base/uuid.h"

#include <sys/random.h>

#include <cerrno>

namespace {

// The value of one hexadecimal digit, or -1.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads 32 hex digits, with hyphens exactly at the 8-4-4-4-12 places when `hyphens` is set.
std::optional<Uuid> parse_digits(std::string_view s, bool hyphens) {
  // After this length check, nibble reaches exactly 32, so bytes[nibble / 2] never goes past index
  // 15.
  if (s.size() != (hyphens ? 36u : 32u)) return std::nullopt;
  Uuid u;
  int nibble = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (hyphens && (i == 8 || i == 13 || i == 18 || i == 23)) {
      if (s[i] != '-') return std::nullopt;
      continue;
    }
    const int v = hex_value(s[i]);
    if (v < 0) return std::nullopt;
    std::uint8_t& b = u.bytes[std::size_t(nibble / 2)];
    // An even nibble writes the high half and overwrites the byte; an odd nibble ORs in the low
    // half. For example, "a5" gives 0xa0 and then 0xa5.
    b = std::uint8_t(nibble % 2 == 0 ? v << 4 : b | v);
    ++nibble;
  }
  return u;
}

// True when `s` starts with `prefix`, ASCII letters compared without case.
bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    // Only s is folded, so prefix must be given in lower case.
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<Uuid> Uuid::new_v4() {
  Uuid u;
  std::size_t got = 0;
  while (got < u.bytes.size()) {
    // getrandom may return fewer bytes than asked for; the loop carries on from got. An
    // interrupted call is retried, and any other error gives nullopt.
    const ssize_t n = getrandom(u.bytes.data() + got, u.bytes.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    got += std::size_t(n);
  }
  // The masks keep the low random bits of each byte and set only the marker bits.
  u.bytes[6] = std::uint8_t((u.bytes[6] & 0x0F) | 0x40);  // version 4
  u.bytes[8] = std::uint8_t((u.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  return u;
}

std::optional<Uuid> Uuid::parse(std::string_view s) {
  constexpr std::string_view urn = "urn:uuid:";
  // The length alone picks the form: 32 simple, 36 hyphenated, 38 braced, or 9 + 36 for the urn
  // prefix.
  if (s.size() == 32) return parse_digits(s, false);
  if (s.size() == 36) return parse_digits(s, true);
  if (s.size() == 38 && s.front() == '{' && s.back() == '}') return parse_digits(s.substr(1, 36), true);
  if (s.size() == urn.size() + 36 && starts_with_nocase(s, urn)) return parse_digits(s.substr(urn.size()), true);
  return std::nullopt;
}

std::string Uuid::to_string() const {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    // The high nibble is written first, matching parse_digits.
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0x0F];
  }
  return out;
}
