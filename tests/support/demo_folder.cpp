/*
 * Builds a demo stage in a GameFolder: the synthetic ring with rocks added, a sky animation, and
 * textures and meshes painted in code. Every texture goes through picture(), which fills a square
 * pixel grid and encodes it with tga_bytes. Every mesh goes through MeshParts, which collects
 * coloured vertices and 16-bit triangle indices and encodes them with mesh_bytes. add_demo_stage
 * places the rocks before writing the stage files, then registers the sky, adds the archive
 * entries and counts chunks, quads and objects for the stage line.
 */
#include "support/demo_folder.h"

#include <fmt/core.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "support/media_writers.h"

namespace torvane::test {

namespace {

constexpr std::uint32_t kKeyColour = 0xFF7F00FFu;  // transparent after loading

using Pixels = std::vector<std::uint32_t>;

// A size x size picture whose pixel (x, y) is paint(x, y).
template <typename Paint>
std::vector<std::uint8_t> picture(std::uint32_t size, Paint paint) {
  // Row-major pixels; the size_t cast keeps size * size from being computed in 32 bits.
  Pixels pixels(std::size_t{size} * size);
  for (std::uint32_t y = 0; y < size; ++y) {
    for (std::uint32_t x = 0; x < size; ++x) pixels[std::size_t{y} * size + x] = paint(x, y);
  }
  return tga_bytes(size, size, pixels);
}

// Red goes in the lowest byte and alpha is always FF, so rgb(1, 2, 3) is 0xFF030201.
std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return 0xFF000000u | b << 16 | g << 8 | r; }

// Asphalt with white edge lines and a dashed yellow centre line.
std::vector<std::uint8_t> road_texture() {
  return picture(64, [](std::uint32_t x, std::uint32_t y) {
    // Edge lines three pixels wide on each side of the 64-pixel tile.
    if (x < 3 || x >= 61) return rgb(235, 235, 235);
    // The centre line covers x 30 to 33 in the upper half only, which gives one dash per repeat of
    // the tile.
    if (x >= 30 && x < 34 && y < 32) return rgb(230, 190, 40);
    return kDemoAsphalt;
  });
}

std::vector<std::uint8_t> wall_texture() {
  return picture(64, [](std::uint32_t x, std::uint32_t y) {
    std::uint32_t row = y / 8;
    // Bricks eight pixels tall, with vertical joints every 16 pixels, shifted by 8 on odd rows.
    bool mortar = y % 8 == 0 || (x + (row % 2) * 8) % 16 == 0;
    // The red varies from row to row between 150 and 189.
    return mortar ? rgb(170, 165, 150) : rgb(150 + (row * 37) % 40, 50, 35);
  });
}

std::vector<std::uint8_t> grass_texture() {
  // The green varies between 110 and 149 in a diagonal pattern.
  return picture(32, [](std::uint32_t x, std::uint32_t y) { return rgb(40, 110 + (x * 7 + y * 13) % 40, 30); });
}

std::vector<std::uint8_t> kerb_texture() {
  return picture(32, [](std::uint32_t, std::uint32_t y) {
    // Red and white bands, eight pixels each.
    return (y / 8) % 2 ? rgb(220, 30, 30) : rgb(240, 240, 240);
  });
}

// Leaves with a few holes of the key colour (drawn with the alpha test).
std::vector<std::uint8_t> tree_texture() {
  return picture(32, [](std::uint32_t x, std::uint32_t y) {
    // Pixels where (5x + 3y) is a multiple of 17 become holes.
    if ((x * 5 + y * 3) % 17 == 0) return kKeyColour;
    // The bottom six rows are the brown trunk.
    return y >= 26 ? rgb(110, 75, 40) : rgb(30, 120 + (x * y) % 60, 40);
  });
}

std::vector<std::uint8_t> rock_texture() {
  return picture(32, [](std::uint32_t x, std::uint32_t y) {
    // v lies between 110 and 159, so v - 10 cannot wrap below zero.
    std::uint32_t v = 110 + (x * 11 + y * 29) % 50;
    return rgb(v, v, v - 10);
  });
}

// Soft clouds; the sky's vertex colours give it its blue.
std::vector<std::uint8_t> sky_texture() {
  return picture(64, [](std::uint32_t x, std::uint32_t y) {
    double c = std::sin(x * 0.2) * std::cos(y * 0.15);
    // Negative values of c clamp to 0, so grey levels range from 215 to 255.
    auto v = static_cast<std::uint32_t>(215 + 40 * std::max(0.0, c));
    return rgb(v, v, v);
  });
}

MeshVertexSpec vert(float x, float y, float z, float u, float v, float r, float g, float b) {
  MeshVertexSpec s;
  s.x = x;
  s.y = y;
  s.z = z;
  s.u = u;
  s.v = v;
  s.r = r;
  s.g = g;
  s.b = b;
  return s;
}

// A trunk and a cone of leaves, about 12 metres high.
std::vector<std::uint8_t> tree_mesh() {
  MeshParts m;
  m.box(-5, 0, -5, 5, 40, 5, 0.55f, 0.4f, 0.25f);
  constexpr int kSides = 8;
  // The tip's index is taken before the push, so the fan below can refer to it.
  auto tip = m.vertices.size();
  m.vertices.push_back(vert(0, 130, 0, 0.5f, 0.0f, 0.6f, 1.0f, 0.6f));
  auto ring = m.vertices.size();
  for (int k = 0; k < kSides; ++k) {
    double a = 2.0 * std::numbers::pi * k / kSides;
    // Eight ring vertices of radius 40 at height 30, with u spread from 0 to 7/8 around the ring.
    m.vertices.push_back(vert(static_cast<float>(40 * std::sin(a)), 30, static_cast<float>(40 * std::cos(a)),
                              static_cast<float>(k) / kSides, 0.8f, 0.8f, 0.9f, 0.8f));
  }
  // The modulo closes the fan: for k 7 the last triangle joins ring + 7 back to ring + 0.
  for (int k = 0; k < kSides; ++k) m.triangle(tip, ring + k, ring + (k + 1) % kSides);
  return m.bytes();
}

// A lumpy octahedron.
std::vector<std::uint8_t> rock_mesh() {
  MeshParts m;
  const float p[6][3] = {{0, 45, 0}, {0, -5, 0}, {35, 15, 0}, {-28, 18, 0}, {0, 12, 30}, {0, 20, -38}};
  // Maps x and z from the range -40..40 to texture coordinates 0..1.
  for (const auto& v : p) m.vertices.push_back(vert(v[0], v[1], v[2], (v[0] + 40) / 80, (v[2] + 40) / 80, 1, 1, 1));
  // Vertex 0 is the top apex and 1 the bottom apex; each apex has four faces over the four side
  // vertices.
  static constexpr int kFaces[8][3] = {{0, 2, 4}, {0, 4, 3}, {0, 3, 5}, {0, 5, 2},
                                       {1, 4, 2}, {1, 3, 4}, {1, 5, 3}, {1, 2, 5}};
  for (const auto& f : kFaces) m.triangle(f[0], f[1], f[2]);
  return m.bytes();
}

// A box around the eye: blue above, dark green below, so the horizon lies at
// the eye's height.
std::vector<std::uint8_t> sky_mesh() {
  MeshParts m;
  // One box around the origin, 12000 units on a side, coloured per vertex below.
  m.box(-6000, -6000, -6000, 6000, 6000, 6000, 0, 0, 0);
  for (auto& v : m.vertices) {
    // The four upper corners take the sky colour and the four lower ones the ground colour.
    bool top = v.y > 0;
    v.r = top ? 0.45f : 0.12f;
    v.g = top ? 0.65f : 0.3f;
    v.b = top ? 1.0f : 0.12f;
  }
  return m.bytes();
}

}  // namespace

void MeshParts::triangle(std::size_t a, std::size_t b, std::size_t c) {
  // Indices are 16-bit, so a mesh must keep its vertex count at or below 65536.
  indices.push_back(static_cast<std::uint16_t>(a));
  indices.push_back(static_cast<std::uint16_t>(b));
  indices.push_back(static_cast<std::uint16_t>(c));
}

void MeshParts::box(float x0, float y0, float z0, float x1, float y1, float z1, float r, float g, float b) {
  auto first = vertices.size();
  for (int k = 0; k < 8; ++k) {
    // Bit 0 of k chooses x, bit 1 chooses y and bit 2 chooses z, so k 5 is (x1, y0, z1).
    float x = k & 1 ? x1 : x0, y = k & 2 ? y1 : y0, z = k & 4 ? z1 : z0;
    vertices.push_back(vert(x, y, z, k & 1 ? 1.0f : 0.0f, k & 2 ? 1.0f : 0.0f, r, g, b));
  }
  static constexpr int kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                       {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  for (const auto& f : kFaces) {
    // Each face's quad splits into two triangles that share its first corner.
    triangle(first + f[0], first + f[1], first + f[2]);
    triangle(first + f[0], first + f[2], first + f[3]);
  }
}

void MeshParts::quad(const Point3& a, const Point3& b, const Point3& c, const Point3& d, float r, float g, float bl) {
  auto first = vertices.size();
  const Point3 corners[] = {a, b, c, d};
  for (int k = 0; k < 4; ++k) {
    // The corners get texture coordinates a (0,0), b (1,0), c (1,1) and d (0,1).
    vertices.push_back(vert(corners[k].x, corners[k].y, corners[k].z, k == 1 || k == 2 ? 1.0f : 0.0f,
                            k >= 2 ? 1.0f : 0.0f, r, g, bl));
  }
  triangle(first, first + 1, first + 2);
  triangle(first, first + 2, first + 3);
}

std::vector<std::uint8_t> MeshParts::bytes() const { return mesh_bytes(vertices, indices, MeshForm::kColoured); }

DemoStage add_demo_stage(GameFolder& folder, const DemoOptions& options) {
  RingOptions ring;
  ring.chunks = options.chunks;
  ring.wall_height = 12.0f;  // low enough to see the trees and rocks beyond
  DemoStage out;
  // add_ring_stage builds the ring; the rocks are added to its stage below.
  out.synthetic = add_ring_stage(folder, options.stage, ring);
  Stage& stage = out.synthetic.stage;

  // Rocks on the inner side, turned about all three axes.
  const float r = ring.radius - ring.width / 2.0f - 30.0f;
  // One rock every tenth chunk, so 48 chunks give rocks at chunks 0, 10, 20, 30 and 40.
  for (std::int32_t i = 0; i < ring.chunks; i += 10) {
    // The angle of the middle of chunk i around the ring.
    double a = 2.0 * std::numbers::pi * (i + 0.5) / ring.chunks;
    TrackObject rock;
    rock.name = "Rock";
    rock.chunk = i;
    rock.position = {static_cast<float>(r * std::sin(a)), 0.0f, static_cast<float>(r * std::cos(a))};
    // Each rock gets a different turn about y (37 degrees per chunk index) and the same tilt on
    // the other two axes.
    rock.angles = {20.0f, 37.0f * static_cast<float>(i), 45.0f};
    stage.objects.push_back(rock);
  }
  // Written after the rocks are placed, so the stage files include them.
  add_stage_files(folder, options.stage, stage);

  const std::string sky_list = "DemoSky.ini";
  // Registers the sky list file for this stage number.
  folder.set_ini_value(kVlugoIniFile, "3D Anims", std::to_string(options.stage), sky_list);
  folder.add_text(flip_case(sky_list), anim_list_text({{"Sky", StageAnim{{{"Sky.msh", "Sky.tga"}}}}}));
  // Set after add_stage_files has run, so it changes only the returned stage, not the files
  // already written.
  stage.anims["sky"] = StageAnim{{{"Sky.msh", "Sky.tga"}}};

  // Skipped when road_textures is off, so the road and wall draw in their vertex colours.
  if (options.road_textures) {
    folder.add_rcs_entry("ROAD.TGA", road_texture());
    folder.add_rcs_entry("wall.tga", wall_texture());
  }
  folder.add_rcs_entry("Grass.tga", grass_texture());
  folder.add_rcs_entry("Kerb.tga", kerb_texture());
  folder.add_rcs_entry("tree.msh", tree_mesh());
  folder.add_rcs_entry("Tree.tga", tree_texture());
  folder.add_rcs_entry("rock.msh", rock_mesh());
  folder.add_rcs_entry("rock.tga", rock_texture());
  folder.add_rcs_entry("sky.msh", sky_mesh());
  folder.add_rcs_entry("SKY.TGA", sky_texture());

  // The quad count sums every polygon slot of every road chunk.
  out.chunks = static_cast<std::int32_t>(stage.road_chunks.size());
  for (const auto& chunk : stage.road_chunks) {
    for (const auto& slot : chunk.polygons) out.quads += static_cast<std::int32_t>(slot.size());
  }
  count_demo_objects(out);
  return out;
}

void count_demo_objects(DemoStage& demo) {
  const Stage& stage = demo.synthetic.stage;
  demo.objects = static_cast<std::int32_t>(stage.objects.size());
  demo.stage_line = fmt::format("race view: stage {} ({}, {}): {} chunks, {} quads, {} objects\n",
                                demo.synthetic.number, stage.file_name, stage.title, demo.chunks, demo.quads,
                                demo.objects);
}

}  // namespace torvane::test
