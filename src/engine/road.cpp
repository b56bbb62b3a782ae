#include "engine/road.h"

#include <fmt/core.h>

namespace torvane {

namespace {

// The fewest bytes one chunk can take in each file: four empty polygon
// lists in the .rmp; centre, type words and three empty lists in the .pmp.
constexpr std::uint64_t kMinRmpChunkBytes = 4 * 4;
constexpr std::uint64_t kMinPmpChunkBytes = 5 * 4 + 3 * 4;

RoadPolygon read_polygon(ByteCursor& rmp, bool colours) {
  RoadPolygon poly;
  for (auto& v : poly.vertices) {
    v.x = rmp.f32le();
    v.y = rmp.f32le();
    v.z = rmp.f32le();
    v.u = rmp.f32le();
    v.v = rmp.f32le();
    v.colour = colours ? (rmp.u32le() | 0xFF000000u) : 0xFFFFFFFFu;
  }
  for (auto& corner : poly.corners) corner = static_cast<std::uint8_t>(rmp.u32le() & 3u);
  return poly;
}

// A count word; 0 or less means an empty list.
std::int64_t read_count(ByteCursor& c) { return c.i32le(); }

void read_chunk(ByteCursor& rmp, ByteCursor& pmp, bool colours, RoadChunk& chunk) {
  chunk.centre.x = pmp.f32le();
  chunk.centre.y = pmp.f32le();
  chunk.centre.z = pmp.f32le();
  chunk.type1 = pmp.i32le();
  chunk.type2 = pmp.i32le();
  for (auto& list : chunk.lists) {
    std::int64_t count = read_count(pmp);
    for (std::int64_t k = 0; k < count; ++k) {
      list.push_back(pmp.i32le());
      if (!pmp.ok()) break;
    }
  }
  for (auto& slot : chunk.polygons) {
    std::int64_t count = read_count(rmp);
    for (std::int64_t k = 0; k < count; ++k) {
      slot.push_back(read_polygon(rmp, colours));
      if (!rmp.ok()) break;
    }
  }
}

}  // namespace

std::string read_road_files(Bytes rmp_bytes, Bytes pmp_bytes, std::string_view base, std::vector<RoadChunk>& chunks) {
  ByteCursor rmp(rmp_bytes);
  ByteCursor pmp(pmp_bytes);
  std::int32_t version = rmp.i32le();
  if (version < 0) rmp.skip(4);
  bool colours = version == -1;
  std::int32_t count = rmp.i32le();
  std::int32_t pmp_count = pmp.i32le();
  if (count < 0 || count != pmp_count) return fmt::format("{}: the .rmp and .pmp chunk counts differ", base);

  // A header cut short, or a count the files cannot hold, ends here before
  // anything is allocated for it.
  auto ends_early = [&] { return fmt::format("{}: the road files end early", base); };
  auto n = static_cast<std::uint64_t>(count);
  if (!rmp.ok() || !pmp.ok() || n * kMinRmpChunkBytes > rmp.remaining() || n * kMinPmpChunkBytes > pmp.remaining()) {
    chunks.clear();
    return ends_early();
  }

  chunks.assign(n, RoadChunk{});
  for (auto& chunk : chunks) {
    read_chunk(rmp, pmp, colours, chunk);
    if (!rmp.ok() || !pmp.ok()) return ends_early();
  }
  return {};
}

std::string load_road_files(const GameFiles& game, std::string_view base, std::vector<RoadChunk>& chunks) {
  const FileRead rmp = read_file_nocase(game, fmt::format("{}.rmp", base), kMaxStageFileBytes);
  if (!rmp) return fmt::format("cannot read {}.rmp: {}", base, rmp.error);
  const FileRead pmp = read_file_nocase(game, fmt::format("{}.pmp", base), kMaxStageFileBytes);
  if (!pmp) return fmt::format("cannot read {}.pmp: {}", base, pmp.error);
  return read_road_files(rmp.bytes, pmp.bytes, base, chunks);
}

}  // namespace torvane
