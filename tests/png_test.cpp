// The PNG writer: the file's bytes as laid out (signature, IHDR, one IDAT of stored blocks,
// IEND), then a real decode with zlib and a comparison of every pixel.
#include "engine/png.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "base/rng.h"
#include "support/failures.h"

namespace {

std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
         std::uint32_t(b[at + 2]) << 8 | std::uint32_t(b[at + 3]);
}

std::uint32_t crc_of(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t len) {
  return std::uint32_t(crc32(crc32(0L, Z_NULL, 0), b.data() + at, uInt(len)));
}

std::vector<Colour> random_pixels(std::int32_t w, std::int32_t h) {
  std::vector<Colour> px(std::size_t(w) * std::size_t(h));
  // The top byte is set on purpose: the writer must ignore it.
  for (auto& p : px) p = Colour(rng::next_u64());
  return px;
}

std::vector<std::uint8_t> encode_ok(const std::vector<Colour>& px, std::int32_t w,
                                    std::int32_t h) {
  auto r = encode_png(px, w, h);
  if (auto* e = std::get_if<PngError>(&r)) {
    ADD_FAILURE() << "encode_png failed: " << png_error_text(*e);
    return {};
  }
  return std::get<std::vector<std::uint8_t>>(std::move(r));
}

}  // namespace

struct PngSize {
  std::int32_t w, h;
  std::size_t blocks;  // expected stored blocks
};

std::ostream& operator<<(std::ostream& os, const PngSize& k) { return os << k.w << "x" << k.h; }

class PngLayout : public ::testing::TestWithParam<PngSize> {};

TEST_P(PngLayout, BytesFollowTheLayoutAndDecodeToThePixels) {
  const auto [w, h, blocks] = GetParam();
  rng::seed(std::uint64_t(w) * 1000 + std::uint64_t(h));
  const std::vector<Colour> px = random_pixels(w, h);
  const std::vector<std::uint8_t> b = encode_ok(px, w, h);
  ASSERT_GT(b.size(), 57u);

  const std::uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  EXPECT_TRUE(std::equal(sig, sig + 8, b.begin()));
  EXPECT_EQ(be32(b, 8), 13u);
  EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 16), "IHDR");
  EXPECT_EQ(be32(b, 16), std::uint32_t(w));
  EXPECT_EQ(be32(b, 20), std::uint32_t(h));
  const std::uint8_t ihdr_tail[5] = {8, 2, 0, 0, 0};
  EXPECT_TRUE(std::equal(ihdr_tail, ihdr_tail + 5, b.begin() + 24));
  EXPECT_EQ(be32(b, 29), crc_of(b, 12, 17));

  // One IDAT, straight after IHDR, then IEND closes the file.
  const std::size_t len = be32(b, 33);
  EXPECT_EQ(std::string(b.begin() + 37, b.begin() + 41), "IDAT");
  ASSERT_EQ(b.size(), 45 + len + 12);
  EXPECT_EQ(be32(b, 41 + len), crc_of(b, 37, len + 4));
  const std::uint8_t iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  EXPECT_TRUE(std::equal(iend, iend + 12, b.begin() + std::ptrdiff_t(45 + len)));

  // The zlib stream: 78 01, stored blocks of 65535 bytes (a header every 65540 bytes), BFINAL
  // on the last one only, then the Adler-32.
  const std::size_t raw_len = (1 + 3 * std::size_t(w)) * std::size_t(h);
  const std::size_t z = 41;
  EXPECT_EQ(b[z], 0x78);
  EXPECT_EQ(b[z + 1], 0x01);
  EXPECT_EQ(len, 2 + 5 * blocks + raw_len + 4);
  std::size_t at = z + 2, total = 0;
  for (std::size_t k = 0; k < blocks; ++k) {
    ASSERT_EQ(at, z + 2 + k * 65540);
    const bool last = k + 1 == blocks;
    EXPECT_EQ(b[at], last ? 0x01 : 0x00) << "block " << k;
    const std::uint16_t blen = std::uint16_t(b[at + 1] | b[at + 2] << 8);
    const std::uint16_t nlen = std::uint16_t(b[at + 3] | b[at + 4] << 8);
    EXPECT_EQ(std::uint16_t(~blen), nlen);
    if (!last) {
      EXPECT_EQ(blen, 65535);
    }
    EXPECT_GT(blen, 0) << "no empty block";
    total += blen;
    at += 5 + blen;
  }
  EXPECT_EQ(total, raw_len);
  EXPECT_EQ(at + 4, z + len);

  // A real decoder gets back every pixel.
  std::vector<std::uint8_t> raw(raw_len + 16);
  uLongf raw_got = uLongf(raw.size());
  ASSERT_EQ(uncompress(raw.data(), &raw_got, b.data() + z, uLong(len)), Z_OK);
  ASSERT_EQ(raw_got, raw_len);
  std::size_t mismatches = 0;
  for (std::int32_t y = 0; y < h; ++y) {
    const std::uint8_t* row = raw.data() + std::size_t(y) * (1 + 3 * std::size_t(w));
    EXPECT_EQ(row[0], 0) << "filter byte of row " << y;
    for (std::int32_t x = 0; x < w; ++x) {
      const Colour c = px[std::size_t(y) * std::size_t(w) + std::size_t(x)];
      const std::uint8_t* p = row + 1 + 3 * std::size_t(x);
      if (p[0] != std::uint8_t(c >> 16) || p[1] != std::uint8_t(c >> 8) || p[2] != std::uint8_t(c))
        ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

// 1456 x 15 and 1456 x 30 give raw data of exactly one and two full blocks; a row of 30000
// pixels is longer than a block; 1456 x 1000 is written in bands on several threads.
INSTANTIATE_TEST_SUITE_P(Sizes, PngLayout,
                         ::testing::Values(PngSize{1, 1, 1}, PngSize{3, 2, 1},
                                           PngSize{1456, 15, 1}, PngSize{1456, 30, 2},
                                           PngSize{1456, 31, 3}, PngSize{480, 270, 6},
                                           PngSize{30000, 3, 5},  // blocks start inside rows
                                           PngSize{1456, 1000, 67}),  // written in bands
                         [](const auto& param_info) {
                           return std::to_string(param_info.param.w) + "x" +
                                  std::to_string(param_info.param.h);
                         });

TEST(Png, RefusesBadSizesAsValues) {
  const std::vector<Colour> four(4, 0);
  struct Case {
    std::int32_t w, h;
    std::size_t pixels;
    PngError want;
  };
  const Case cases[] = {
      {0, 1, 4, PngError::bad_size},       {1, 0, 4, PngError::bad_size},
      {-3, 2, 4, PngError::bad_size},      {3, 2, 4, PngError::bad_size},
      {50000, 50000, 0, PngError::too_large},
  };
  for (const auto& c : cases) {
    auto r = encode_png(std::span<const Colour>(four.data(), c.pixels), c.w, c.h);
    ASSERT_TRUE(std::holds_alternative<PngError>(r)) << c.w << "x" << c.h;
    EXPECT_EQ(std::get<PngError>(r), c.want) << c.w << "x" << c.h;
    EXPECT_FALSE(png_error_text(c.want).empty());
  }
}

TEST(Png, ChunkFraming) {
  std::vector<std::uint8_t> out = {0xAA};
  EXPECT_TRUE(write_png_chunk(out, "IEND", {}));
  const std::vector<std::uint8_t> iend = {0xAA, 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  EXPECT_EQ(out, iend);
  EXPECT_FALSE(write_png_chunk(out, "IDA", {}));
  EXPECT_FALSE(write_png_chunk(out, "IDATX", {}));
  EXPECT_EQ(out, iend);  // a refused chunk appends nothing
  const std::uint8_t data[3] = {1, 2, 3};
  out.clear();
  EXPECT_TRUE(write_png_chunk(out, "tEXt", data));
  ASSERT_EQ(out.size(), 4u + 4 + 3 + 4);
  EXPECT_EQ(be32(out, 0), 3u);
  EXPECT_EQ(be32(out, 11), crc_of(out, 4, 7));
}

// One buffer for a run of images: each time exactly the bytes of a fresh encode_png, the same
// storage again for an image no larger than one before, and untouched by a refused image.
TEST(Png, BufferReusedFromImageToImage) {
  rng::seed(11);
  struct Size {
    std::int32_t w, h;
  };
  std::vector<std::uint8_t> out;
  const std::uint8_t* storage = nullptr;
  std::size_t largest = 0;
  for (const Size& k : {Size{480, 270}, Size{480, 270}, Size{100, 30}, Size{1440, 810}, Size{1440, 810}, Size{7, 1}}) {
    const std::vector<Colour> px = random_pixels(k.w, k.h);
    ASSERT_EQ(encode_png_into(out, px, k.w, k.h), std::nullopt) << k.w << "x" << k.h;
    EXPECT_EQ(out, encode_ok(px, k.w, k.h)) << k.w << "x" << k.h;
    if (out.size() <= largest) {
      EXPECT_EQ(out.data(), storage) << k.w << "x" << k.h << ": allocated again";
    }
    largest = std::max(largest, out.size());
    storage = out.data();
  }
  const std::vector<std::uint8_t> kept = out;
  EXPECT_EQ(encode_png_into(out, std::vector<Colour>(4, 0), 3, 2), PngError::bad_size);
  EXPECT_EQ(encode_png_into(out, std::vector<Colour>(4, 0), 50000, 50000), PngError::too_large);
  EXPECT_EQ(out, kept);
}

// Each allocation of one encode failed in turn, until one encode needs no more: the answer is
// out_of_memory with `out` as it was (its bytes and its storage), or the image itself; never an
// abort. The image is written in bands, so the failures include those of the band threads'
// starts, before and after others have started. `out` starts empty, holding a smaller image
// (the file's buffer is made anew) and holding another image of the same size (reused).
TEST(Png, EveryAllocationFailureGivesTheErrorAndLeavesTheBufferAsItWas) {
  rng::seed(29);
  constexpr std::int32_t W = 1456, H = 1000;
  const std::vector<Colour> px = random_pixels(W, H);
  const std::vector<std::uint8_t> want = encode_ok(px, W, H);
  const std::vector<Colour> small = random_pixels(40, 30), other = random_pixels(W, H);
  struct Start {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const Start starts[] = {{"empty", {}}, {"smaller image", encode_ok(small, 40, 30)}, {"same size", encode_ok(other, W, H)}};
  for (const Start& start : starts) {
    bool done = false;
    for (std::int64_t n = 0; !done && n < 1000; ++n) {
      std::vector<std::uint8_t> out = start.bytes;
      const std::uint8_t* const storage = out.data();
      test_support::arm_allocation_failure(n);
      const std::optional<PngError> err = encode_png_into(out, px, W, H);
      const std::int64_t seen = test_support::disarm_allocation_failure();
      if (seen <= n) {  // no allocation failed: the whole encode took fewer
        done = true;
        EXPECT_EQ(err, std::nullopt) << start.name;
        EXPECT_TRUE(out == want) << start.name;
        EXPECT_GE(n, 8) << start.name << ": the seven band threads' starts are among the allocations";
        continue;
      }
      ASSERT_EQ(err, PngError::out_of_memory) << start.name << ", allocation " << n;
      EXPECT_EQ(out.size(), start.bytes.size()) << start.name << ", allocation " << n;
      EXPECT_TRUE(out == start.bytes) << start.name << ", allocation " << n;
      EXPECT_EQ(out.data(), storage) << start.name << ", allocation " << n;
    }
    EXPECT_TRUE(done) << start.name;
  }
}

// The band threads failing to start from the first, the second or the fourth of the seven on:
// the writer starts no more, writes the bands left without a thread on the calling one, and gives
// the very bytes of a normal encode; no std::system_error leaves it.
TEST(Png, BandThreadsThatCannotStartLeaveTheFileAsItIs) {
  rng::seed(31);
  constexpr std::int32_t W = 1456, H = 1000;
  const std::vector<Colour> px = random_pixels(W, H);
  const std::vector<std::uint8_t> want = encode_ok(px, W, H);
  for (const std::int64_t fail_from : {0, 1, 3}) {
    std::vector<std::uint8_t> out;
    std::optional<PngError> err = PngError::bad_size;
    test_support::arm_thread_start_failure(fail_from);
    EXPECT_NO_THROW(err = encode_png_into(out, px, W, H)) << "from start " << fail_from;
    const std::int64_t starts = test_support::disarm_thread_start_failure();
    EXPECT_EQ(starts, fail_from + 1) << "from start " << fail_from;
    EXPECT_EQ(err, std::nullopt) << "from start " << fail_from;
    EXPECT_TRUE(out == want) << "from start " << fail_from;
  }
}
