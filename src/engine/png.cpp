// The PNG writer: signature, IHDR, one IDAT holding a zlib stream of stored (uncompressed)
// deflate blocks, IEND. The framing is written here byte by byte; zlib only gives the checksums.
#include "engine/png.h"

#include <zlib.h>

#include <new>

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint8_t kIend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
// zlib header: deflate with a 32 KiB window, no preset dictionary, fastest level (check bits ok).
constexpr std::uint8_t kZlibHeader[2] = {0x78, 0x01};
// Largest payload of one stored deflate block.
constexpr std::uint64_t kStoredBlock = 65535;
// Largest length a PNG chunk may declare.
constexpr std::uint64_t kMaxChunk = 0x7FFFFFFF;

// Appends v as four big-endian bytes.
void put_u32_be(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(std::uint8_t(v >> 24));
  out.push_back(std::uint8_t(v >> 16));
  out.push_back(std::uint8_t(v >> 8));
  out.push_back(std::uint8_t(v));
}

// Appends v as two little-endian bytes.
void put_u16_le(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(std::uint8_t(v));
  out.push_back(std::uint8_t(v >> 8));
}

// The Adler-32 of a byte range, fed to zlib in pieces its uInt length can hold.
std::uint32_t adler_of(const std::uint8_t* p, std::uint64_t n) {
  uLong a = adler32(0L, Z_NULL, 0);
  while (n > 0) {
    const uInt piece = uInt(n > 0x40000000u ? 0x40000000u : n);
    a = adler32(a, p, piece);
    p += piece;
    n -= piece;
  }
  return std::uint32_t(a);
}

}  // namespace

std::string_view png_error_text(PngError e) {
  switch (e) {
    case PngError::bad_size: return "taille d'image invalide";
    case PngError::too_large: return "image trop grande";
    case PngError::out_of_memory: return "mémoire insuffisante";
  }
  return "image";
}

bool write_png_chunk(std::vector<std::uint8_t>& out, std::string_view type,
                     std::span<const std::uint8_t> data) {
  if (type.size() != 4 || data.size() > kMaxChunk) return false;
  const auto* type_bytes = reinterpret_cast<const std::uint8_t*>(type.data());
  put_u32_be(out, std::uint32_t(data.size()));
  out.insert(out.end(), type_bytes, type_bytes + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, type_bytes, 4);
  // zlib restarts the checksum when handed a null pointer, which an empty span may hold.
  // data.size() fits a chunk, hence zlib's uInt.
  if (!data.empty()) crc = crc32(crc, data.data(), uInt(data.size()));
  put_u32_be(out, std::uint32_t(crc));
  return true;
}

std::variant<std::vector<std::uint8_t>, PngError> encode_png(std::span<const Colour> pixels,
                                                             std::int32_t width,
                                                             std::int32_t height) {
  if (width < 1 || height < 1) return PngError::bad_size;
  const std::uint64_t w = std::uint64_t(width), h = std::uint64_t(height);
  const std::uint64_t raw_len = (1 + 3 * w) * h;
  const std::uint64_t blocks = (raw_len + kStoredBlock - 1) / kStoredBlock;
  const std::uint64_t stream_len = 2 + 5 * blocks + raw_len + 4;
  if (stream_len > kMaxChunk) return PngError::too_large;
  if (pixels.size() < w * h) return PngError::bad_size;
  try {
    // The raw scanlines: filter byte 0, then R, G, B of every pixel.
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(raw_len));
    std::uint8_t* p = raw.data();
    for (std::uint64_t y = 0; y < h; ++y) {
      *p++ = 0;
      const Colour* row = pixels.data() + y * w;
      for (std::uint64_t x = 0; x < w; ++x) {
        *p++ = std::uint8_t(row[x] >> 16);
        *p++ = std::uint8_t(row[x] >> 8);
        *p++ = std::uint8_t(row[x]);
      }
    }
    // The zlib stream: header, stored blocks (BFINAL on the last only), Adler-32.
    std::vector<std::uint8_t> stream;
    stream.reserve(std::size_t(stream_len));
    stream.insert(stream.end(), kZlibHeader, kZlibHeader + 2);
    for (std::uint64_t b = 0; b < blocks; ++b) {
      const std::uint64_t start = b * kStoredBlock;
      const std::uint64_t len = std::min(kStoredBlock, raw_len - start);
      stream.push_back(b + 1 == blocks ? 0x01 : 0x00);
      put_u16_le(stream, std::uint16_t(len));
      put_u16_le(stream, std::uint16_t(~len));
      stream.insert(stream.end(), raw.begin() + std::ptrdiff_t(start),
                    raw.begin() + std::ptrdiff_t(start + len));
    }
    put_u32_be(stream, adler_of(raw.data(), raw_len));
    raw = {};

    std::vector<std::uint8_t> ihdr;
    put_u32_be(ihdr, std::uint32_t(width));
    put_u32_be(ihdr, std::uint32_t(height));
    // Bit depth 8, truecolour RGB, deflate, filter method 0, no interlace.
    constexpr std::uint8_t kIhdrTail[5] = {8, 2, 0, 0, 0};
    ihdr.insert(ihdr.end(), kIhdrTail, kIhdrTail + 5);

    std::vector<std::uint8_t> out;
    out.reserve(std::size_t(8 + 25 + 12 + stream_len + 12));
    out.insert(out.end(), kSignature, kSignature + 8);
    write_png_chunk(out, "IHDR", ihdr);
    write_png_chunk(out, "IDAT", stream);
    out.insert(out.end(), kIend, kIend + 12);
    return out;
  } catch (const std::bad_alloc&) {
    return PngError::out_of_memory;
  }
}
