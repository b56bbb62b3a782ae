/*
 * Checks parse_mesh, which reads mesh bytes into vertices, 16-bit indices and an x, y, z bounding
 * box, and MeshCache, which loads meshes from an archive by name. Test bytes come from
 * test::mesh_bytes in three forms that differ in header and vertex record size, and from
 * ByteWriter for hand-built headers. The cases pin the rules: trailing bytes are accepted, short
 * data and counts the length cannot hold are rejected, out-of-range face indices become 0, and
 * colour floats are clamped to bytes.
 */
#include "engine/mesh.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/bytes.h"
#include "support/game_folder.h"
#include "support/media_writers.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using test::MeshForm;
using test::MeshVertexSpec;

// Spec fields are x, y, z, normal, u, v, then r, g, b, a, which only the coloured form stores:
// 0.5, 0, 1, 0.2 become bytes 128, 0, 255, 51. Together the vertices bound x -4..2, y -1..5, z
// 0..9.
const std::vector<MeshVertexSpec> kTriangle = {
    {1, 2, 3, 0.1f, 0.2f, 0.3f, 0.5f, 0.25f, 0.5f, 0, 1, 0.2f},
    {-4, 5, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1},
    {2, -1, 9, 0, 0, 1, 0, 1, 0, 0, 0, 0},
};

TEST(ParseMesh, BothFormsAndTheirVertexRecords) {
  struct Case {
    MeshForm form;
    std::size_t size;
    std::array<std::uint8_t, 4> first_colour;
  };
  // Size is header, vertex records and one 9-byte face: an 8-byte header for the plain form, 12
  // for the others, 33 bytes a vertex, 49 with colour. Uncoloured forms give opaque white.
  const Case cases[] = {
      {MeshForm::kPlain, 8 + 3 * 33 + 9, {255, 255, 255, 255}},
      {MeshForm::kMarked, 12 + 3 * 33 + 9, {255, 255, 255, 255}},
      {MeshForm::kColoured, 12 + 3 * 49 + 9, {128, 0, 255, 51}},
  };
  for (const auto& c : cases) {
    const auto bytes = test::mesh_bytes(kTriangle, {2, 0, 1}, c.form);
    ASSERT_EQ(bytes.size(), c.size);
    auto mesh = parse_mesh(bytes);
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->vertices.size(), 3u);
    const MeshVertex& v = mesh->vertices[0];
    EXPECT_EQ((std::array<float, 8>{v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v}),
              (std::array<float, 8>{1, 2, 3, 0.1f, 0.2f, 0.3f, 0.5f, 0.25f}));
    EXPECT_EQ((std::array<std::uint8_t, 4>{v.r, v.g, v.b, v.a}), c.first_colour);
    EXPECT_EQ(mesh->indices, (std::vector<std::uint16_t>{2, 0, 1}));
    EXPECT_EQ(mesh->bounds, (std::array<float, 6>{-4, -1, 0, 2, 5, 9}));
  }
}

TEST(ParseMesh, LengthAndCountChecks) {
  const auto exact = test::mesh_bytes(kTriangle, {0, 1, 2});
  auto shorter = exact;
  shorter.pop_back();
  auto longer = test::ByteWriter().raw(exact).u8(0).bytes();
  // Hand-built headers are vertex count, face count, then payload; a header starting with -1 needs
  // a third word, so 8 bytes of it fail.
  auto faces_no_vertices = test::ByteWriter().u32(0).u32(1).zeros(9).bytes();
  auto huge_counts = test::ByteWriter().u32(0x7FFFFFFF).u32(0x7FFFFFFF).zeros(100).bytes();
  auto wrapping = test::ByteWriter().i32(-1).u32(0x80000000u).u32(0).zeros(100).bytes();
  auto overflow32 = test::ByteWriter().u32(0x04E5E5E5).u32(0x1C71C71C).zeros(100).bytes();  // wraps in 32 bits
  auto form_b_short = test::ByteWriter().i32(-1).u32(0).bytes();
  auto empty = test::ByteWriter().u32(0).u32(0).bytes();
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool loads;
  };
  const Case cases[] = {
      {"exact length", exact, true},
      {"one byte longer", longer, true},
      {"one byte shorter", shorter, false},
      {"faces without vertices", faces_no_vertices, false},
      {"counts far beyond the file", huge_counts, false},
      {"count of 2^31", wrapping, false},
      {"size that wraps 32 bits", overflow32, false},
      {"form B header of 8 bytes", form_b_short, false},
      {"7 bytes", std::vector<std::uint8_t>(7, 0), false},
      {"no vertices, no faces", empty, true},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_mesh(c.bytes).has_value(), c.loads) << c.what;
  // A mesh with no vertices loads, and its bounds stay all zero.
  auto mesh = parse_mesh(empty);
  EXPECT_TRUE(mesh->vertices.empty());
  EXPECT_EQ(mesh->bounds, (std::array<float, 6>{}));
}

// Any face index at or above the vertex count, up to 65535, is replaced by 0, and no vertex is
// added for it.
TEST(ParseMesh, AFaceIndexPastTheVerticesStandsForTheFirstVertex) {
  struct Case {
    MeshForm form;
    std::vector<std::uint16_t> faces, indices;
  };
  const Case cases[] = {
      {MeshForm::kPlain, {0, 1, 3}, {0, 1, 0}},  // equal to the vertex count
      {MeshForm::kColoured, {3, 2, 1, 2, 65535, 1}, {0, 2, 1, 2, 0, 1}},
      {MeshForm::kMarked, {2, 4, 1}, {2, 0, 1}},
  };
  for (const auto& c : cases) {
    auto mesh = parse_mesh(test::mesh_bytes(kTriangle, c.faces, c.form));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->indices, c.indices);
    EXPECT_EQ(mesh->vertices.size(), 3u);
  }
}

// Colour floats become bytes by scaling with 255, rounding and clamping: NaN and -inf give 0, +inf
// and 2.0 give 255; below, 0.998 gives 254.49, so 254, and 0.001 gives 0.
TEST(ParseMesh, ColourBytesFromAnyFloat) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<MeshVertexSpec> v(1);
  v[0].r = nan;
  v[0].g = inf;
  v[0].b = -inf;
  v[0].a = 2.0f;
  auto mesh = parse_mesh(test::mesh_bytes(v, {}, MeshForm::kColoured));
  ASSERT_TRUE(mesh);
  const MeshVertex& m = mesh->vertices[0];
  EXPECT_EQ((std::array<int, 4>{m.r, m.g, m.b, m.a}), (std::array<int, 4>{0, 255, 0, 255}));
  v[0] = {0, 0, 0, 0, 0, 0, 0, 0, 0.001f, 0.998f, -0.5f, 1.0f};
  mesh = parse_mesh(test::mesh_bytes(v, {}, MeshForm::kColoured));
  const MeshVertex& n = mesh->vertices[0];
  EXPECT_EQ((std::array<int, 4>{n.r, n.g, n.b, n.a}), (std::array<int, 4>{0, 254, 0, 255}));
}

// Names are lower-cased before lookup, extensions included, and every lookup result is kept,
// failures too, so car and bad.msh stay in meshes beside car.msh.
TEST(MeshCache, LoadsOnceByLowerCasedName) {
  test::TempDir tmp;
  test::GameFolder folder(tmp.path());
  folder.add_rcs_entry("car.msh", test::mesh_bytes(kTriangle, {0, 1, 2}));
  folder.add_rcs_entry("bad.msh", {1, 2, 3});
  folder.write();
  auto archive = std::make_shared<Archive>();
  ASSERT_TRUE(archive->open(folder.game_dir(), "rcs"));
  MeshCache cache(archive);
  auto mesh = cache.get("CAR.MSH");
  ASSERT_TRUE(mesh);
  EXPECT_EQ(cache.get("car.msh"), mesh);
  EXPECT_FALSE(cache.get("car"));  // the extension belongs to the name
  EXPECT_FALSE(cache.get("bad.msh"));
  EXPECT_EQ(cache.meshes.size(), 3u);
  EXPECT_EQ(cache.meshes.count("bad.msh"), 1u);
}

}  // namespace
}  // namespace torvane
