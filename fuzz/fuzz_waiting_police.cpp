// The waiting police cars of a stage: the [traffic] cars of arbitrary
// "CAR_CFG.INI" and "VDYNS.DAT" contents matched against the names of the
// placed objects of an arbitrary ".omp" file. The input is "CAR_CFG.INI", a
// zero byte, the ".omp" file (its count word and the whole records read),
// then "VDYNS.DAT"; the two files of the game folder are written into a
// folder made once per run.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/collision.h"
#include "engine/mesh.h"
#include "engine/texture.h"
#include "game/track.h"
#include "race/police_cars.h"
#include "res/text.h"
#include "run_folder.h"

namespace {

bool same_place(const torvane::Point3& a, const torvane::Point3& b) {
  return std::memcmp(&a.x, &b.x, sizeof a.x) == 0 && std::memcmp(&a.z, &b.z, sizeof a.z) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* end = data + size;
  const std::string& folder = torvane::fuzz::run_folder("fuzz_waiting_police");
  const std::uint8_t* zero = std::find(data, end, std::uint8_t{0});
  torvane::fuzz::write_in(folder, "CAR_CFG.INI", data, zero);
  const std::uint8_t* omp = zero == end ? end : zero + 1;
  torvane::Stage stage;
  stage.objects = torvane::read_track_objects(torvane::Bytes(omp, static_cast<std::size_t>(end - omp)));
  const std::size_t omp_size =
      end - omp < 4 ? static_cast<std::size_t>(end - omp) : 4 + stage.objects.size() * torvane::kTrackObjectBytes;
  torvane::fuzz::write_in(folder, "VDYNS.DAT", omp + omp_size, end);
  const torvane::GameFiles game = folder;
  const torvane::CollisionWorld world;
  torvane::MeshCache meshes(nullptr);
  torvane::TextureCache textures(nullptr);
  const torvane::PoliceSources sources{&game, &stage, &world, &meshes, &textures};

  torvane::RacePolice police;
  std::vector<torvane::CarState> cars;
  police.on = false;
  torvane::add_waiting_police(police, cars, sources);
  if (!cars.empty()) __builtin_trap();

  police.on = true;
  torvane::add_waiting_police(police, cars, sources);
  // Each car stands at its own placed object of kind 9 or 28 (supercop), in
  // the objects' order, and has the model set the object names.
  std::size_t o = 0;
  for (const torvane::CarState& car : cars) {
    for (;; ++o) {
      if (o == stage.objects.size()) __builtin_trap();
      const torvane::TrackObject& object = stage.objects[o];
      if ((object.kind == 9 || object.kind == 28) && car.supercop == (object.kind == 28) &&
          torvane::equals_ignore_ascii_case(car.config.model_set, object.name) &&
          same_place(car.position, object.position)) {
        break;
      }
    }
    ++o;
    if (car.control_kind != torvane::kControlPoliceHolding) __builtin_trap();
  }
  return 0;
}
