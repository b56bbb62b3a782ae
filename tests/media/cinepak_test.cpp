#include "media/cinepak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "support/bytes.h"
#include "support/film_writer.h"

namespace torvane {
namespace {

using test::CinepakEntrySpec;
using test::CinepakStripSpec;
using test::VectorWriter;

constexpr std::uint32_t kBlack = 0xFF000000u;

std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | g << 8 | b << 16 | kBlack; }

struct Decoded {
  std::vector<std::uint32_t> pixels;
  std::vector<CinepakCodebooks> books;
};

Decoded decode(const std::vector<std::uint8_t>& frame, std::int32_t w, std::int32_t h) {
  Decoded d;
  d.pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), kBlack);
  decode_cinepak(frame, d.books, d.pixels, w, h);
  return d;
}

TEST(Cinepak, ColoursFollowTheChromaRulesAndClamp) {
  struct Case {
    std::uint8_t y;
    std::int8_t u, v;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {100, 0, 0, rgb(100, 100, 100)},
      {100, 10, -20, rgb(60, 115, 120)},
      {100, -3, 0, rgb(100, 101, 94)},  // -3 / 2 rounds towards zero
      {250, 100, 100, rgb(255, 100, 255)},
      {5, -100, -100, rgb(0, 155, 0)},
  };
  for (const auto& c : cases) {
    const auto frame = test::cinepak_frame(
        1, 4, 4, {{4, {{0x22, test::codebook_data({{c.y, c.y, c.y, c.y, c.u, c.v}})}, {0x32, {0}}}}});
    const Decoded d = decode(frame, 4, 4);
    EXPECT_EQ(d.pixels[5], c.expected) << int(c.y) << " " << int(c.u) << " " << int(c.v);
  }
}

TEST(Cinepak, V4AndV1BlocksPaintTheirQuarters) {
  // V4 entries 1..4 each of four distinct lumas; V1 entry 7 of four lumas.
  std::vector<CinepakEntrySpec> v4(5), v1(8);
  for (std::uint8_t i = 1; i <= 4; ++i) v4[i] = {std::uint8_t(i * 10), std::uint8_t(i * 10 + 1), std::uint8_t(i * 10 + 2), std::uint8_t(i * 10 + 3)};
  v1[7] = {70, 71, 72, 73};
  VectorWriter v;
  v.v4(1, 2, 3, 4).v1(7);
  const Decoded d = decode(
      test::cinepak_frame(1, 8, 4, {{4, {{0x20, test::codebook_data(v4)}, {0x22, test::codebook_data(v1)}, {0x30, v.bytes()}}}}),
      8, 4);
  const std::uint8_t expected[4][8] = {{10, 11, 20, 21, 70, 70, 71, 71},
                                       {12, 13, 22, 23, 70, 70, 71, 71},
                                       {30, 31, 40, 41, 72, 72, 73, 73},
                                       {32, 33, 42, 43, 72, 72, 73, 73}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      const std::uint8_t l = expected[y][x];
      EXPECT_EQ(d.pixels[static_cast<std::size_t>(y * 8 + x)], rgb(l, l, l)) << x << "," << y;
    }
}

TEST(Cinepak, GreyCodebookEntriesHaveNoChroma) {
  // A 6-byte entry with chroma first, then a 0x24 update of the same slot.
  const auto frame = test::cinepak_frame(
      1, 4, 4,
      {{4,
        {{0x20, test::codebook_data({{1, 1, 1, 1, 50, 50}})},
         {0x24, test::codebook_data({{90, 90, 90, 90}}, true)},
         {0x30, VectorWriter().v4(0, 0, 0, 0).bytes()}}}});
  const Decoded d = decode(frame, 4, 4);
  EXPECT_EQ(d.pixels[0], rgb(90, 90, 90));
  EXPECT_EQ(d.books[0].v4[0].pixels[3], rgb(90, 90, 90));
}

TEST(Cinepak, StripsInheritTheCodebooksOfTheStripBeforeUnlessFlagged) {
  // Three strips of 4 rows. Strip 0 sets V1 entry 0 to 10; strip 1 sets it
  // to 20 and draws; strip 2 only draws. Without flag bit 0, strip 2 draws
  // 20 (strip 1's books after its update); with it, strip 2's own zero set.
  auto strips = [](std::uint8_t luma_first, std::uint8_t luma_second) {
    return std::vector<CinepakStripSpec>{
        {4, {{0x22, test::codebook_data({{luma_first, luma_first, luma_first, luma_first}})}, {0x32, {0}}}},
        {4, {{0x22, test::codebook_data({{luma_second, luma_second, luma_second, luma_second}})}, {0x32, {0}}}},
        {4, {{0x32, {0}}}},
    };
  };
  const Decoded inherit = decode(test::cinepak_frame(0, 4, 12, strips(10, 20)), 4, 12);
  EXPECT_EQ(inherit.pixels[0], rgb(10, 10, 10));
  EXPECT_EQ(inherit.pixels[4 * 4], rgb(20, 20, 20));
  EXPECT_EQ(inherit.pixels[8 * 4], rgb(20, 20, 20));
  const Decoded own = decode(test::cinepak_frame(1, 4, 12, strips(10, 20)), 4, 12);
  EXPECT_EQ(own.pixels[8 * 4], rgb(0, 0, 0));
  EXPECT_EQ(own.books.size(), 3u);
}

TEST(Cinepak, PartialCodebookUpdatesKeepUnflaggedEntries) {
  // Full update: entries 0..2 = 10, 20, 30. Partial update: flags 0, 1, 1
  // replace entries 1 and 2 with 40 and 50; the data end before entry 3.
  test::ByteWriter partial;
  partial.u32(0x60);
  for (std::uint8_t l : {40, 50}) partial.u8(l).u8(l).u8(l).u8(l).u16(0);
  const auto frame = test::cinepak_frame(
      1, 12, 4,
      {{4,
        {{0x22, test::codebook_data({{10, 10, 10, 10}, {20, 20, 20, 20}, {30, 30, 30, 30}})},
         {0x23, partial.bytes()},
         {0x32, {0, 1, 2}}}}});
  const Decoded d = decode(frame, 12, 4);
  EXPECT_EQ(d.pixels[0], rgb(10, 10, 10));
  EXPECT_EQ(d.pixels[4], rgb(40, 40, 40));
  EXPECT_EQ(d.pixels[8], rgb(50, 50, 50));
}

TEST(Cinepak, DataEndingEarlyKeepWhatWasPaintedAndClipAtTheEdges) {
  // A 6x6 film with 8x8 blocks' worth of strip: pixels beyond the edges are
  // not written. Then a vector chunk cut after its first block.
  const auto book = test::codebook_data({{10, 10, 10, 10}, {20, 20, 20, 20}});
  Decoded d = decode(test::cinepak_frame(1, 6, 6, {{8, {{0x22, book}, {0x32, {1, 1, 1, 1}}}}}), 6, 6);
  for (std::uint32_t p : d.pixels) EXPECT_EQ(p, rgb(20, 20, 20));

  auto cut = test::cinepak_frame(1, 8, 4, {{4, {{0x22, book}, {0x30, VectorWriter().v1(0).v1(0).bytes()}}}});
  cut.pop_back();
  d = decode(cut, 8, 4);
  EXPECT_EQ(d.pixels[0], rgb(10, 10, 10));
  EXPECT_EQ(d.pixels[4], kBlack);
}

TEST(Cinepak, VectorDataCutAnywherePaintTheWholeBlocksOnly) {
  // 40 blocks in a row, past the first flag word: every other one V4 where
  // flags choose, every third one unchanged in the inter chunk. Cut at every
  // length, each chunk paints what the blocks wholly before the cut paint.
  std::vector<CinepakEntrySpec> v4(256), v1(256);
  for (std::size_t i = 0; i < 256; ++i) {
    const auto l = static_cast<std::uint8_t>(i);
    v4[i] = {l, static_cast<std::uint8_t>(l + 1), static_cast<std::uint8_t>(l + 2), static_cast<std::uint8_t>(l + 3)};
    v1[i] = {static_cast<std::uint8_t>(255 - l), l, static_cast<std::uint8_t>(l / 2),
             static_cast<std::uint8_t>(l ^ 0x5A)};
  }
  constexpr int kBlocks = 40;
  for (const std::uint8_t id : {0x30, 0x31, 0x32}) {
    // The chunk of the first n blocks, and where each block's data end.
    auto vectors = [id](int n, std::vector<std::size_t>& ends) {
      VectorWriter v;
      for (int b = 0; b < n; ++b) {
        const auto i = static_cast<std::uint8_t>(b * 5);
        const bool unchanged = id == 0x31 && b % 3 == 1;
        if (id == 0x31) v.flag(!unchanged);
        if (!unchanged && id != 0x32 && b % 2 == 0) {
          v.v4(i, static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(i + 2), static_cast<std::uint8_t>(i + 3));
        } else if (!unchanged) {
          if (id != 0x32) v.flag(false);
          v.index(i);
        }
        ends.push_back(v.bytes().size());
      }
      return v.bytes();
    };
    auto film = [&](std::vector<std::uint8_t> data) {
      return decode(test::cinepak_frame(1, 4 * kBlocks, 4,
                                        {{4,
                                          {{0x20, test::codebook_data(v4)},
                                           {0x22, test::codebook_data(v1)},
                                           {id, std::move(data)}}}}),
                    4 * kBlocks, 4)
          .pixels;
    };
    std::vector<std::size_t> ends;
    const std::vector<std::uint8_t> whole = vectors(kBlocks, ends);
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
      const auto blocks =
          static_cast<int>(std::count_if(ends.begin(), ends.end(), [cut](std::size_t e) { return e <= cut; }));
      std::vector<std::size_t> unused;
      ASSERT_EQ(film({whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)}), film(vectors(blocks, unused)))
          << "chunk " << int(id) << " cut at " << cut;
    }
  }
}

TEST(Cinepak, StripCountsBeyondTheDataAddNoCodebooks) {
  auto frame = test::cinepak_frame(1, 4, 4, {{4, {{0x32, {0}}}}});
  frame[8] = 0xFF;
  frame[9] = 0xFF;
  const Decoded d = decode(frame, 4, 4);
  EXPECT_EQ(d.books.size(), 1u);
  EXPECT_EQ(d.pixels[0], rgb(0, 0, 0));
}

TEST(Cinepak, VectorEntriesMatchThePlainOnes) {
  // Every U and V, each with lumas that run through 0..255, in colour and
  // grey.
  for (int u = -128; u < 128; ++u) {
    for (int v = -128; v < 128; ++v) {
      const auto k = static_cast<std::uint8_t>(u + v * 7);
      const std::uint8_t data[6] = {k, static_cast<std::uint8_t>(255 - k), static_cast<std::uint8_t>(k * 37 + 5),
                                    static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(u),
                                    static_cast<std::uint8_t>(v)};
      for (const bool grey : {false, true}) {
        ASSERT_EQ(cinepak_entry(data, grey).pixels, cinepak_entry_plain(data, grey).pixels)
            << u << " " << v << " " << grey;
      }
    }
  }
}

}  // namespace
}  // namespace torvane
