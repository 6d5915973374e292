// The PNG writer: signature, IHDR, one IDAT holding a zlib stream of stored (uncompressed)
// deflate blocks, IEND. The framing is written here byte by byte (a large image in bands of rows on
// several threads); zlib only gives the checksums.
#include "engine/png.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "base/thread_group.h"

namespace {

constexpr std::uint8_t SIGNATURE[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint8_t IEND[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
// zlib header: deflate with a 32 KiB window, no preset dictionary, fastest level (check bits ok).
constexpr std::uint8_t ZLIB_HEADER[2] = {0x78, 0x01};
// Largest payload of one stored deflate block.
constexpr std::uint64_t STORED_BLOCK = 65535;
// Largest length a PNG chunk may declare.
constexpr std::uint64_t MAX_CHUNK = 0x7FFFFFFF;

// Appends v as four big-endian bytes.
void put_u32_be(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(std::uint8_t(v >> 24));
  out.push_back(std::uint8_t(v >> 16));
  out.push_back(std::uint8_t(v >> 8));
  out.push_back(std::uint8_t(v));
}

// Writes bytes forward from a position in a buffer already long enough.
struct Writer {
  std::uint8_t* at;
  void bytes(const std::uint8_t* p, std::uint64_t n) {
    std::memcpy(at, p, std::size_t(n));
    at += n;
  }
  void u32_be(std::uint32_t v) {
    const std::uint8_t b[4] = {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
    bytes(b, 4);
  }
  void u16_le(std::uint16_t v) {
    const std::uint8_t b[2] = {std::uint8_t(v), std::uint8_t(v >> 8)};
    bytes(b, 2);
  }
};

// zlib's checksums take lengths as uInt: longer ranges go in pieces.
constexpr std::uint64_t CHECKSUM_PIECE = 0x40000000u;

// The Adler-32 of a byte range continued from a.
uLong adler_of(uLong a, const std::uint8_t* p, std::uint64_t n) {
  while (n > 0) {
    const uInt piece = uInt(std::min(n, CHECKSUM_PIECE));
    a = adler32(a, p, piece);
    p += piece;
    n -= piece;
  }
  return a;
}

// The CRC-32 of a byte range.
std::uint32_t crc_of(const std::uint8_t* p, std::uint64_t n) {
  uLong c = crc32(0L, Z_NULL, 0);
  while (n > 0) {
    const uInt piece = uInt(std::min(n, CHECKSUM_PIECE));
    c = crc32(c, p, piece);
    p += piece;
    n -= piece;
  }
  return std::uint32_t(c);
}

// Raw stream bytes per band of an image encoded on several threads, and the most bands: below
// a band's worth, a thread costs more than it saves.
constexpr std::uint64_t BAND_BYTES = 1u << 19;
constexpr std::uint64_t MAX_BANDS = 8;

// Where the stored blocks put raw byte r, counted from the first block header: r plus the
// headers of the blocks begun before it, and that of its own block when it begins one (the
// header goes with the byte that follows it).
std::uint64_t stored_offset(std::uint64_t r) { return r + 5 * ((r + STORED_BLOCK - 1) / STORED_BLOCK); }

// The image being written: its pixels, width, raw stream length and the first block header.
struct StoredImage {
  const Colour* pixels;
  std::uint64_t width;
  std::uint64_t raw_len;
  std::uint8_t* blocks;
  std::uint64_t line_len() const { return 1 + 3 * width; }
};

// Rows y0..y1-1, written into their place among the stored blocks, with the checksums of
// their part: the Adler-32 of their raw bytes and the CRC-32 of what they wrote (block headers
// included).
struct Band {
  std::uint64_t y0 = 0, y1 = 0;
  std::vector<std::uint8_t> line;  // one raw scanline, made before any thread starts
  uLong adler = 1;
  uLong crc = 0;
};

// Writes one band: every scanline (filter byte 0, then R, G, B of every pixel) cut into the
// stored blocks, each block opened by its header (BFINAL on the last only, the length and its
// complement). Allocates nothing.
void encode_band(Band& band, const StoredImage& image) {
  const std::uint64_t line_len = image.line_len();
  std::uint64_t r = band.y0 * line_len;
  std::uint8_t* const start = image.blocks + stored_offset(r);
  Writer put{start};
  uLong adler = adler32(0L, Z_NULL, 0);
  for (std::uint64_t y = band.y0; y < band.y1; ++y) {
    std::uint8_t* p = band.line.data();
    *p++ = 0;
    const Colour* row = image.pixels + y * image.width;
    for (std::uint64_t x = 0; x < image.width; ++x) {
      *p++ = std::uint8_t(row[x] >> 16);
      *p++ = std::uint8_t(row[x] >> 8);
      *p++ = std::uint8_t(row[x]);
    }
    adler = adler_of(adler, band.line.data(), line_len);
    const std::uint8_t* from = band.line.data();
    for (std::uint64_t left = line_len; left > 0;) {
      const std::uint64_t in_block = r % STORED_BLOCK;
      if (in_block == 0) {
        const std::uint64_t len = std::min(STORED_BLOCK, image.raw_len - r);
        *put.at++ = r + len == image.raw_len ? 0x01 : 0x00;
        put.u16_le(std::uint16_t(len));
        put.u16_le(std::uint16_t(~len));
      }
      const std::uint64_t take = std::min(left, STORED_BLOCK - in_block);
      put.bytes(from, take);
      from += take, left -= take, r += take;
    }
  }
  band.adler = adler;
  band.crc = crc_of(start, std::uint64_t(put.at - start));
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
  if (type.size() != 4 || data.size() > MAX_CHUNK) return false;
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

std::optional<PngError> encode_png_into(std::vector<std::uint8_t>& out, std::span<const Colour> pixels,
                                        std::int32_t width, std::int32_t height) {
  if (width < 1 || height < 1) return PngError::bad_size;
  const std::uint64_t w = std::uint64_t(width), h = std::uint64_t(height);
  const std::uint64_t raw_len = (1 + 3 * w) * h;
  const std::uint64_t blocks = (raw_len + STORED_BLOCK - 1) / STORED_BLOCK;
  const std::uint64_t stream_len = 2 + 5 * blocks + raw_len + 4;
  if (stream_len > MAX_CHUNK) return PngError::too_large;
  if (pixels.size() < w * h) return PngError::bad_size;
  try {
    // Signature and IHDR chunk.
    std::vector<std::uint8_t> head(SIGNATURE, SIGNATURE + 8);
    std::uint8_t ihdr[13] = {};
    for (int k = 0; k < 4; ++k) {
      ihdr[k] = std::uint8_t(std::uint32_t(width) >> (24 - 8 * k));
      ihdr[4 + k] = std::uint8_t(std::uint32_t(height) >> (24 - 8 * k));
    }
    // Bit depth 8, truecolour RGB, deflate, filter method 0, no interlace.
    constexpr std::uint8_t IHDR_TAIL[5] = {8, 2, 0, 0, 0};
    std::copy(IHDR_TAIL, IHDR_TAIL + 5, ihdr + 8);
    write_png_chunk(head, "IHDR", ihdr);

    // Bands of whole rows, one per BAND_BYTES of raw data (at most MAX_BANDS), each with its
    // scanline buffer.
    const std::uint64_t band_count = std::clamp<std::uint64_t>(raw_len / BAND_BYTES, 1, std::min(MAX_BANDS, h));
    std::vector<Band> bands(static_cast<std::size_t>(band_count));
    for (std::uint64_t k = 0; k < band_count; ++k) {
      bands[k].y0 = h * k / band_count;
      bands[k].y1 = h * (k + 1) / band_count;
      bands[k].line.resize(static_cast<std::size_t>(1 + 3 * w));
    }

    // Every allocation comes before out is touched: the file's buffer, when out's own is too
    // small (a buffer kept from an image of the same size is neither allocated nor cleared again,
    // and one too small is replaced without copying it over), and the band threads.
    const std::uint64_t file_len = head.size() + 8 + stream_len + 4 + sizeof IEND;
    std::vector<std::uint8_t> room;
    const bool replace = out.capacity() < file_len;
    if (replace) room.resize(static_cast<std::size_t>(file_len));
    // The bands but the first each on a thread of its own, waiting until the image's place in the
    // file is set; those that get no thread are written on this one, with the first.
    StoredImage image{pixels.data(), w, raw_len, nullptr};
    ThreadGroup helpers;
    const std::size_t started =
        helpers.start(bands.size() - 1, [&bands, &image](std::size_t k) { encode_band(bands[k + 1], image); });

    if (replace) out.swap(room);
    out.resize(std::size_t(file_len));  // within its capacity: nothing allocates from here on
    Writer put{out.data()};
    put.bytes(head.data(), head.size());
    // IDAT: the zlib stream of header, stored blocks and Adler-32, written straight into the file.
    put.u32_be(std::uint32_t(stream_len));
    std::uint8_t* const idat_type = put.at;
    put.bytes(reinterpret_cast<const std::uint8_t*>("IDAT"), 4);
    put.bytes(ZLIB_HEADER, 2);
    image.blocks = put.at;
    helpers.run([&] {
      encode_band(bands[0], image);
      for (std::size_t k = started + 1; k < bands.size(); ++k) encode_band(bands[k], image);
    });
    put.at += stored_offset(raw_len);

    // The bands' checksums joined in order, then the Adler-32 and the chunk's CRC-32.
    uLong adler = adler32(0L, Z_NULL, 0);
    uLong crc = crc32(crc32(0L, Z_NULL, 0), idat_type, 6);
    for (const Band& b : bands) {
      const std::uint64_t raw0 = b.y0 * image.line_len(), raw1 = b.y1 * image.line_len();
      adler = adler32_combine(adler, b.adler, z_off_t(raw1 - raw0));
      crc = crc32_combine(crc, b.crc, z_off_t(stored_offset(raw1) - stored_offset(raw0)));
    }
    put.u32_be(std::uint32_t(adler));
    crc = crc32(crc, put.at - 4, 4);
    put.u32_be(std::uint32_t(crc));
    put.bytes(IEND, sizeof IEND);
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return PngError::out_of_memory;
  }
}

std::variant<std::vector<std::uint8_t>, PngError> encode_png(std::span<const Colour> pixels,
                                                             std::int32_t width,
                                                             std::int32_t height) {
  std::vector<std::uint8_t> out;
  if (const auto error = encode_png_into(out, pixels, width, height)) return *error;
  return out;
}
