/*
 * Checks that overlay_anims_of gives a lookup over a stage's anims that matches names in any case
 * and returns each frame's mesh and texture. An anim with no frames and an unknown name both give
 * an empty list.
 */
#include "game/stage_overlay.h"

#include <gtest/gtest.h>

#include "game/track.h"

namespace torvane {
namespace {

TEST(StageOverlay, AnimsByNameIgnoringCase) {
  Stage stage;
  stage.anims["ovl_needle"].frames = {{"needle.msh", "dash"}, {"needle2.msh", ""}};
  stage.anims["still"] = {};
  const OverlayAnimLookup lookup = overlay_anims_of(stage);
  const auto frames = lookup("OVL_Needle");
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].mesh, "needle.msh");
  EXPECT_EQ(frames[0].texture, "dash");
  EXPECT_EQ(frames[1].mesh, "needle2.msh");
  EXPECT_TRUE(lookup("still").empty());
  EXPECT_TRUE(lookup("missing").empty());
}

}  // namespace
}  // namespace torvane
