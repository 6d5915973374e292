// A small PNG writer of our own: 8-bit RGB, no filter, the pixels kept uncompressed in zlib
// stored blocks inside one IDAT chunk, so a screenshot costs one pass over its pixels.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/gfx.h"

// Why an image could not be encoded.
enum class PngError : std::uint8_t {
  bad_size,       // width or height below 1, or fewer pixels than width * height
  too_large,      // the image data does not fit one PNG chunk (2^31 - 1 bytes)
  out_of_memory,  // the file's bytes could not be allocated
};

// A short text naming the error, for messages.
std::string_view png_error_text(PngError e);

// Appends one chunk: the data length (u32 big-endian), the four-letter type, the data and the
// CRC-32 of type and data. Returns false, appending nothing, when the type is not four bytes or
// the data is longer than a chunk may be.
bool write_png_chunk(std::vector<std::uint8_t>& out, std::string_view type,
                     std::span<const std::uint8_t> data);

// Makes out the bytes of a PNG file of the width x height pixels (0x00RRGGBB, row-major; the top
// byte is ignored), written once into it: a buffer kept from one image to the next of the same
// size is not allocated again. On an error, out is left as it was.
std::optional<PngError> encode_png_into(std::vector<std::uint8_t>& out, std::span<const Colour> pixels,
                                        std::int32_t width, std::int32_t height);
// The same in a fresh array.
std::variant<std::vector<std::uint8_t>, PngError> encode_png(std::span<const Colour> pixels,
                                                             std::int32_t width,
                                                             std::int32_t height);
