#pragma once
// The demo folder's ring as a whole race: five cars of the league with their
// models, traffic with types, police waiting beside the road and on a path,
// a train, a helicopter and a car on a side road, a speed camera, road-chunk
// events and checkpoints, power-ups, loose cones and a pole, an animated
// flag, a traffic light with a stop line in each lane, sounds and WAVs mixed
// so that a race does not clip, radio texts, the race's texts
// ("language.ini"), a dashboard overlay with its font and damage levels with
// parts that come off. No test framework here, so the folder tool and the
// benchmarks can use it too.

#include <array>
#include <cstdint>
#include <string>

#include "support/demo_folder.h"
#include "support/game_folder.h"

namespace torvane::test {

struct DemoRaceOptions {
  DemoOptions demo;  // the ring, its stage number and textures
  // The player's engine and the other cars' engines sound (car_snd.ini and
  // the engine samples); without them the race's engines are silent.
  bool engine_sounds = true;
  bool traffic = true;
  bool police = true;
};

// Where the demo race puts things (chunk numbers on a ring of 48 chunks), for the tests that look for them.
struct DemoRace {
  DemoStage demo;
  std::int32_t chunks = 0;
  std::int32_t patrol_chunk = 0;       // the waiting police car beside the road
  std::int32_t camera_chunk = 0;       // the speed camera
  std::int32_t power_up_chunk = 0;     // the first power-up ("pw_5pts")
  std::string power_up_name;
  std::int32_t fast_forward_chunk = 0;  // "pw_fastf"
  std::int32_t checkpoint_chunk = 0;   // a chunk typed 45
  std::int32_t light_chunk = 0;        // the traffic light
  // The stop-line waypoints beside the light: the lane with the race, the
  // lane against it.
  std::array<std::int32_t, 2> stop_lines{};
};

// Distinct tones of the demo's samples, in Hz, for tests that listen: no
// other sample comes within 40 Hz of these (the siren warbles between 700
// and 910 Hz).
inline constexpr int kSirenHz = 700;
inline constexpr int kHornHz = 440;
inline constexpr int kTurboHz = 1500;
inline constexpr int kGoHz = 660;      // "GO", when the countdown ends
inline constexpr int kFinishHz = 523;  // "FINISH_JUICHEN"
inline constexpr int kPickupHz = 1320;  // a power-up taken, a speed camera's photo

DemoRace add_demo_race(GameFolder& folder, const DemoRaceOptions& options = {});

}  // namespace torvane::test
