/*
 * Builds a vehicle's model set from the frames of a stage anim, getting each frame's mesh and
 * texture from the caches.
 */
#include "game/model_set.h"

#include "engine/texture.h"
#include "game/track.h"

namespace torvane {

ModelSet load_model_set(const Stage& stage, MeshCache& meshes, TextureCache& textures, std::string_view name) {
  ModelSet set;
  const StageAnim* anim = stage.find_anim(name);
  if (!anim) return set;
  set.frames.reserve(anim->frames.size());
  for (const StageAnimFrame& frame : anim->frames) {
    set.frames.push_back({meshes.get(frame.mesh), textures.get(frame.texture)});
  }
  // The slots copy at most the first three frames; slots without a frame keep their defaults.
  for (std::size_t k = 0; k < set.slots.size() && k < set.frames.size(); ++k) set.slots[k] = set.frames[k];
  return set;
}

}  // namespace torvane
