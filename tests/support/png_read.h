// Reads back a PNG file with libpng, not with the program's own writer, for the tests that look at
// the pictures the real program writes.
#pragma once
#include <libpng16/png.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace test_support {

// Decodes a PNG file into 0x00RRGGBB pixels, row by row; false when it cannot be read.
inline bool decode_png(const std::filesystem::path& file, std::uint32_t& w, std::uint32_t& h,
                       std::vector<std::uint32_t>& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
  w = image.width;
  h = image.height;
  out.resize(std::size_t(w) * h);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = (std::uint32_t(rgb[3 * i]) << 16) | (std::uint32_t(rgb[3 * i + 1]) << 8) | rgb[3 * i + 2];
  return true;
}

}  // namespace test_support
