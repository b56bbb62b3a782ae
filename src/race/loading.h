#pragma once
// The race's loading screen while the stage's models load, and the drawing
// settings of "game.ini" [GFX OPTIONS].

#include <cstdint>
#include <functional>
#include <string>

#include "res/files.h"

namespace torvane {

struct Ini;
struct Overlay;
struct Stage;
struct MeshCache;
struct TextureCache;

struct GfxOptions {
  bool alpha_blending = true;  // off: no car glass and no shadows
  bool finish_flag = true;
  bool disable_overlay = false;
  std::int32_t overlay_detail = 3;

  // Each key read as an integer; a switch is off only when it reads as 0.
  static GfxOptions read(const Ini& game_ini);
};

// The progress bar's last step.
inline constexpr std::int32_t kLoadingSteps = 10;

// One loading screen frame: the picture over the 640x480 virtual screen
// (none for id 0) and the dashboard's progress bar at `step` (0..10). Polls
// the input to keep the window responsive; draws nothing without OpenGL.
void draw_loading_screen(const Overlay* overlay, std::uint32_t picture, const TextureCache& textures,
                         std::int32_t step);

// The name of the stage's loading picture from "Vlugo.ini" [wait_hi]; empty
// when the file, the section or the stage's line is missing.
std::string loading_picture_name(const GameFiles& game, std::int32_t stage);

// Loads the meshes and textures of every placed object's anim into the
// caches, calling `show` with step 0, then each new step
// floor(9 (i + 1) / N) + 1 as object i is done, then 10.
void preload_stage_models(const Stage& stage, MeshCache& meshes, TextureCache& textures,
                          const std::function<void(std::int32_t)>& show);

}  // namespace torvane
