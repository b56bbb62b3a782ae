#pragma once
// The race's 3-D frame: the drawing resources loaded at set-up and the
// passes that draw the world through the race camera.

#include <cstdint>

namespace torvane {

struct RaceState;
struct Overlay;

// Road, placed objects, shadows and cars are drawn within this many chunks
// of the player's chunk, light flares within kFlareWindow.
inline constexpr std::int32_t kDrawWindow = 25;
inline constexpr std::int32_t kFlareWindow = 12;

// The loading screens while every placed object's models load: the stage's
// loading picture and the dashboard's progress bar (none without overlay).
void run_loading_screens(RaceState& race, const Overlay* overlay);

// "game.ini" [GFX OPTIONS], the reflection texture, the road textures, the
// sky and every car's model set.
void load_drawing_settings(RaceState& race);

// The shadow texture, the player's body radius and the police beacon.
void load_shadow_and_lights(RaceState& race);

// The frame of a placed object's anim of m frames (m > 0): the traffic-light
// phase picks the frame of a kind-4 object (phase 0 frame 2, 1 frame 0, 2
// frame 1, at most m - 1), any other kind shows frame 0.
std::int32_t placed_object_frame(std::int32_t kind, std::int32_t frames, std::int32_t light_phase);

// Every pass of the 3-D frame in a viewport of width x height, with the
// camera's eye and target of this frame.
void draw_world_passes(RaceState& race, std::int32_t width, std::int32_t height);

}  // namespace torvane
