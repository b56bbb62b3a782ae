/*
 * Tests reading and drawing road chunks. Each chunk comes from a pair of files: the .rmp holds
 * polygons in four texture slots, and the .pmp holds a centre, two type values and three index
 * lists. read_road_files checks both and fills the chunk vector, or returns a message starting
 * with the given name. load_road_files first finds the files in a folder. wrap_chunk_index keeps a
 * chunk index within the chunk count, and draw_road_chunk sends each slot's polygons with that
 * slot's texture.
 */
#include "engine/road.h"

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <filesystem>
#include <optional>

#include "engine/render.h"
#include "support/bytes.h"
#include "support/gl_recorder.h"
#include "support/stage_writer.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using test::ByteWriter;

RoadPolygon sample_polygon() {
  RoadPolygon poly;
  for (int i = 0; i < 4; ++i) {
    float f = static_cast<float>(i);
    // Every field differs from vertex to vertex, so a mixed-up vertex or field shows. The colours
    // have a zero top byte, which the reader turns opaque.
    poly.vertices[static_cast<std::size_t>(i)] = {f, f + 0.5f, -f, f / 4.0f, 1.0f - f / 4.0f,
                                                   0x00102030u + static_cast<std::uint32_t>(i)};
  }
  poly.corners = {0, 1, 6, 3, 2, 1};  // 6 keeps its low two bits: vertex 2
  return poly;
}

std::vector<RoadChunk> one_chunk() {
  std::vector<RoadChunk> chunks(1);
  chunks[0].polygons[0].push_back(sample_polygon());
  chunks[0].polygons[2].push_back(sample_polygon());
  chunks[0].centre = {1.0f, 2.0f, 3.0f};
  chunks[0].type1 = 13;
  chunks[0].type2 = 50;
  // Lists 0 and 2 hold values and list 1 is empty, so an empty list sits between two full ones.
  chunks[0].lists = {{{7, 8}, {}, {-1}}};
  return chunks;
}

TEST(RoadFiles, VersionsReadTheirPolygonLayouts) {
  struct Case {
    std::int32_t version;
    std::size_t polygon_bytes;
    bool colours;
  };
  // Only version -1 stores colours, 16 bytes more per polygon (4 vertices x 4 bytes): 120 bytes
  // against 104. Any other version, negative or not, gives white vertices.
  const Case cases[] = {{-1, 120, true}, {-2, 104, false}, {3, 104, false}, {0, 104, false}};
  auto pmp = test::pmp_bytes(one_chunk());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    auto rmp = test::rmp_bytes(one_chunk(), c.version);
    // A negative version has a 12-byte header (version, another word, count) against 8 (version,
    // count). Four 4-byte slot counts follow either header.
    std::size_t header = c.version < 0 ? 12 : 8;
    ASSERT_EQ(rmp.size(), header + 4 * 4 + 2 * c.polygon_bytes);
    std::vector<RoadChunk> chunks;
    ASSERT_EQ(read_road_files(rmp, pmp, "t", chunks), "");
    ASSERT_EQ(chunks.size(), 1u);
    const RoadChunk& chunk = chunks[0];
    EXPECT_EQ(chunk.polygons[0].size(), 1u);
    EXPECT_EQ(chunk.polygons[1].size(), 0u);
    EXPECT_EQ(chunk.polygons[2].size(), 1u);
    const RoadPolygon& poly = chunk.polygons[2][0];
    const RoadPolygon expected = sample_polygon();
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(poly.vertices[i].x, expected.vertices[i].x);
      EXPECT_EQ(poly.vertices[i].y, expected.vertices[i].y);
      EXPECT_EQ(poly.vertices[i].z, expected.vertices[i].z);
      EXPECT_EQ(poly.vertices[i].u, expected.vertices[i].u);
      EXPECT_EQ(poly.vertices[i].v, expected.vertices[i].v);
      // Colours read back with the top byte set to 0xFF.
      EXPECT_EQ(poly.vertices[i].colour, c.colours ? (expected.vertices[i].colour | 0xFF000000u) : 0xFFFFFFFFu);
    }
    EXPECT_EQ(poly.corners, (std::array<std::uint8_t, 6>{0, 1, 2, 3, 2, 1}));
    EXPECT_EQ(chunk.centre.z, 3.0f);
    EXPECT_EQ(chunk.type1, 13);
    EXPECT_EQ(chunk.type2, 50);
    EXPECT_EQ(chunk.lists[0], (std::vector<std::int32_t>{7, 8}));
    EXPECT_EQ(chunk.lists[2], (std::vector<std::int32_t>{-1}));
  }
}

TEST(RoadFiles, NegativeCountsReadAsEmptyLists) {
  ByteWriter pmp;
  pmp.i32(1).f32(0).f32(0).f32(0).i32(0).i32(0);
  pmp.i32(-5).i32(2).i32(11).i32(12).i32(0);  // list 0: -5; list 1: 11, 12; list 2: empty
  ByteWriter rmp;
  // Version 3, one chunk, then four slot counts, the first of them -1: a negative slot count also
  // reads as empty.
  rmp.i32(3).i32(1).i32(-1).i32(0).i32(0).i32(0);
  std::vector<RoadChunk> chunks;
  ASSERT_EQ(read_road_files(rmp.bytes(), pmp.bytes(), "t", chunks), "");
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_TRUE(chunks[0].lists[0].empty());
  EXPECT_EQ(chunks[0].lists[1], (std::vector<std::int32_t>{11, 12}));
  EXPECT_TRUE(chunks[0].lists[2].empty());
  for (const auto& slot : chunks[0].polygons) EXPECT_TRUE(slot.empty());
}

TEST(RoadFiles, BrokenFilesGiveTheirMessages) {
  auto good_rmp = test::rmp_bytes(one_chunk());
  auto good_pmp = test::pmp_bytes(one_chunk());
  auto cut_rmp = good_rmp;
  cut_rmp.resize(cut_rmp.size() - 3);  // inside the last polygon's last corner word
  auto counts = [](std::int32_t rmp_count, std::int32_t pmp_count) {
    ByteWriter rmp, pmp;
    // A negative-version header with the given chunk count, padded with zero bytes so that only
    // the count decides the result.
    rmp.i32(-1).u32(0).i32(rmp_count).zeros(64);
    pmp.i32(pmp_count).zeros(64);
    return std::pair{rmp.bytes(), pmp.bytes()};
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> rmp, pmp;
    std::string expected;
    std::size_t chunks = 0;
  };
  // Messages begin with the name passed in, not with a file path.
  const std::string differ = "etappe3: the .rmp and .pmp chunk counts differ";
  const std::string early = "etappe3: the road files end early";
  // Equal negative counts are still refused as differing. Counts of two thousand million, and
  // empty files, run out of bytes and end early. Zero chunks are valid and leave the vector empty.
  // Bytes after the last polygon are ignored.
  const Case cases[] = {
      {"counts 10 and 11", counts(10, 11).first, counts(10, 11).second, differ},
      {"both -1", counts(-1, -1).first, counts(-1, -1).second, differ},
      {"cut in the last polygon", cut_rmp, good_pmp, early},
      {"pmp cut in its last list", good_rmp, std::vector<std::uint8_t>(good_pmp.begin(), good_pmp.end() - 2), early},
      {"huge counts", counts(2000000000, 2000000000).first, counts(2000000000, 2000000000).second, early},
      {"empty files", {}, {}, early},
      {"count 0", counts(0, 0).first, counts(0, 0).second, ""},
      {"longer than needed", [&] { auto b = good_rmp; b.resize(b.size() + 9, 0xEE); return b; }(), good_pmp, "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<RoadChunk> chunks;
    EXPECT_EQ(read_road_files(c.rmp, c.pmp, "etappe3", chunks), c.expected);
    if (c.expected.empty()) {
      EXPECT_EQ(chunks.size(), c.chunks);
    }
  }
}

TEST(RoadFiles, MissingFilesAreNamedWithTheBaseName) {
  test::TempDir dir;
  // The upper-case file is found for "Etappe3" because the lookup ignores case. The message uses
  // the given base name with a lower-case extension.
  test::write_file(dir.sub("ETAPPE3.RMP"), test::rmp_bytes(one_chunk()));
  std::vector<RoadChunk> chunks;
  EXPECT_EQ(load_road_files(dir.path(), "Etappe3", chunks), "cannot read Etappe3.pmp: No such file or directory");
  // With neither file present the .rmp is the one named, so it is read first.
  EXPECT_EQ(load_road_files(dir.path(), "other", chunks), "cannot read other.rmp: No such file or directory");
  // A file larger than a road file is refused unread (a sparse one here).
  test::write_file(dir.sub("etappe3.Pmp"), test::pmp_bytes(one_chunk()));
  // resize_file makes the file one byte over the limit without writing data, and the size is
  // checked before reading.
  std::filesystem::resize_file(dir.sub("etappe3.Pmp"), kMaxStageFileBytes + 1);
  EXPECT_EQ(load_road_files(dir.path(), "Etappe3", chunks),
            fmt::format("cannot read Etappe3.pmp: too large: {} bytes", kMaxStageFileBytes + 1));
  test::write_file(dir.sub("etappe3.Pmp"), test::pmp_bytes(one_chunk()));
  EXPECT_EQ(load_road_files(dir.path(), "Etappe3", chunks), "");
  EXPECT_EQ(chunks.size(), 1u);
}

TEST(RoadFiles, ChunkIndicesWrapInSixtyFourBits) {
  struct Case {
    std::int64_t index, n;
    std::int32_t expected;
  };
  // The result is the mathematical remainder in [0, n). -1 gives 9 and -21 gives 9. -2147483648
  // gives 16, since 2147483648 = 48 x 44739242 + 32. Sums past 32 bits, such as 2147483649, still
  // wrap exactly.
  const Case cases[] = {{-1, 10, 9}, {10, 10, 0}, {-21, 10, 9}, {2147483647, 10, 7}, {2147483647 + 2LL, 10, 9},
                        {-2147483648LL, 48, 16}, {-2147483648LL - 2, 48, 14}};
  for (const auto& c : cases) EXPECT_EQ(wrap_chunk_index(c.index, c.n), c.expected) << c.index;
}

TEST(DrawRoadChunk, EachFilledSlotBindsOnceAndSendsItsCorners) {
  test::GlRecorder recorder;
  TextureCache textures(nullptr);
  RoadChunk chunk = one_chunk()[0];  // slots 0 and 2 hold one polygon each
  // One texture per slot: slot 0 binds texture 5, slot 2 has texture 0, and the empty slots 1 and
  // 3 send nothing.
  draw_road_chunk(textures, chunk, {5, 6, 0, 8});
  std::vector<std::string> expected;
  auto corners = [&] {
    for (int vertex : {0, 1, 2, 3, 2, 1}) {
      float f = static_cast<float>(vertex);
      // Colour 0x00102030 + i is sent low byte first: red 48 + i, green 32, blue 16, with alpha
      // forced to 255.
      expected.push_back(fmt::format("glColor4ub({}, 32, 16, 255)", 48 + vertex));
      expected.push_back(fmt::format("glTexCoord2f({}, {})", f / 4.0f, 1.0f - f / 4.0f));
      expected.push_back(fmt::format("glVertex3f({}, {}, {})", f, f + 0.5f, -f));
    }
  };
  // An id this cache did not make binds without the alpha test.
  expected = {"glEnable(3553)", "glBindTexture(3553, 5)", "glDisable(3008)", "glBegin(4)"};
  corners();
  // Each slot gets its own glBegin and glEnd pair; texture 0 switches texturing off before it.
  for (const char* text : {"glEnd()", "glDisable(3553)", "glDisable(3008)", "glBegin(4)"}) expected.push_back(text);
  corners();
  expected.push_back("glEnd()");
  EXPECT_EQ(recorder.texts(), expected);
}

TEST(DrawRoadChunk, EmptyChunkDrawsNothing) {
  test::GlRecorder recorder;
  TextureCache textures(nullptr);
  draw_road_chunk(textures, RoadChunk{}, {1, 2, 3, 4});
  EXPECT_TRUE(recorder.calls().empty());
}

}  // namespace
}  // namespace torvane
