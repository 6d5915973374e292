// The 5x7 font's glyphs, accent marks and character map (first cut).
#include "gfx.h"
namespace font {
namespace {
constexpr Glyph kQuestion = {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04};
constexpr AccentMark kNone = {0, 0, {0, 0}};
}  // namespace
CharEntry lookup(char32_t) { return {&kQuestion, Accent::none}; }
bool in_map(char32_t) { return false; }
const AccentMark& accent_mark(Accent) { return kNone; }
std::vector<char32_t> mapped_characters() { return {}; }
int upper(char32_t c, char32_t out[3]) { out[0] = c; return 1; }
char32_t decode_utf8(std::string_view text, std::size_t& pos) { return char32_t(std::uint8_t(text[pos++])); }
}  // namespace font
