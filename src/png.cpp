// PNG writer (first cut).
#include "png.h"
std::string_view png_error_text(PngError) { return "png"; }
bool write_png_chunk(std::vector<std::uint8_t>&, std::string_view, std::span<const std::uint8_t>) { return false; }
std::variant<std::vector<std::uint8_t>, PngError> encode_png(std::span<const Colour>, std::int32_t, std::int32_t) { return PngError::bad_size; }
