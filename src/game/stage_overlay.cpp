/*
 * Wraps a stage's anim map as a name look-up returning copies of each frame's mesh and texture;
 * unknown names give no frames.
 */
#include "game/stage_overlay.h"

#include "game/track.h"

namespace torvane {

OverlayAnimLookup overlay_anims_of(const Stage& stage) {
  return [&stage](std::string_view name) {
    std::vector<OverlayAnimFrame> frames;
    if (const StageAnim* anim = stage.find_anim(name)) {
      for (const StageAnimFrame& f : anim->frames) frames.push_back({f.mesh, f.texture});
    }
    return frames;
  };
}

}  // namespace torvane
