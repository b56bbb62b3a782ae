#pragma once
// The dashboard overlay's look-up of 3-D anims in a loaded stage.

#include "engine/overlay.h"

namespace torvane {

struct Stage;

// The frames of the stage's anim of a name; the stage must outlive the
// look-up.
OverlayAnimLookup overlay_anims_of(const Stage& stage);

}  // namespace torvane
