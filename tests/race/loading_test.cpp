// The loading screens' progress steps, the loading picture's name and the
// drawing settings of "game.ini".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/mesh.h"
#include "engine/texture.h"
#include "game/track.h"
#include "plix/inifile.h"
#include "race/loading.h"
#include "support/game_folder.h"
#include "support/stage_writer.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

// Each case adds that many objects to a stage whose one anim has two frames, and records every
// progress value the preload reports. Every case starts at 0 and ends with an extra 10, even with
// no objects. With 20 objects each value from 1 to 10 appears once, so not every object produces a
// report.
TEST(Loading, ProgressStepsAsTheObjectsLoad) {
  struct Case {
    std::size_t objects;
    std::vector<std::int32_t> steps;
  } cases[] = {
      {0, {0, 10}},
      {1, {0, 10, 10}},
      {3, {0, 4, 7, 10, 10}},
      {20, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10}},
  };
  for (const Case& c : cases) {
    Stage stage;
    stage.anims["tree"] = StageAnim{{{"tree.msh", "tree.tga"}, {"leaf.msh", ""}}};
    // Even indexes are "None" and odd ones "Tree", so only stages with two or more objects hold a
    // "Tree". That is why the mesh count below is 2 for 3 and 20 objects and 0 for 0 and 1, even
    // though the anim is keyed in lower case.
    for (std::size_t i = 0; i < c.objects; ++i) stage.objects.push_back(TrackObject{.name = i % 2 ? "Tree" : "None"});
    MeshCache meshes(nullptr);
    TextureCache textures(nullptr);
    std::vector<std::int32_t> steps;
    preload_stage_models(stage, meshes, textures, [&](std::int32_t s) { steps.push_back(s); });
    EXPECT_EQ(steps, c.steps) << c.objects;
    // Every frame of an object's anim was asked for once.
    EXPECT_EQ(meshes.meshes.size(), c.objects > 1 ? 2u : 0u) << c.objects;
  }
}

// Empty text gives the defaults. The third case, with a lowercase section, "off" and 2, expects
// those same defaults. In the last case " 0x" is read as 0.
TEST(Loading, GfxOptionsAreIntegers) {
  struct Case {
    const char* text;
    bool alpha, flag, no_overlay;
    std::int32_t detail;
  } cases[] = {
      {"", true, true, false, 3},
      {"[GFX OPTIONS]\nalpha_blending=0\nfinish_flag=0\ndisable_overlay=1\noverlay_detail=1\n", false, false, true, 1},
      {"[gfx options]\nALPHA_BLENDING=off\nfinish_flag=2\n", true, true, false, 3},
      {"[GFX OPTIONS]\nalpha_blending= 0x\n", false, true, false, 3},
  };
  for (const Case& c : cases) {
    Ini ini;
    const std::string text = c.text;
    ini.parse(std::vector<std::uint8_t>(text.begin(), text.end()));
    const GfxOptions o = GfxOptions::read(ini);
    EXPECT_EQ(o.alpha_blending, c.alpha) << c.text;
    EXPECT_EQ(o.finish_flag, c.flag) << c.text;
    EXPECT_EQ(o.disable_overlay, c.no_overlay) << c.text;
    EXPECT_EQ(o.overlay_detail, c.detail) << c.text;
  }
}

// The name is the value stored under the number's key in the wait_hi section, returned as written,
// with or without an extension. A missing key or a missing folder gives an empty name.
TEST(Loading, PictureNameFromWaitHi) {
  test::TempDir dir;
  test::GameFolder folder(dir.sub("game"));
  folder.set_ini_value(test::kVlugoIniFile, "wait_hi", "3", "load03");
  folder.set_ini_value(test::kVlugoIniFile, "WAIT_HI", "4", "load04.pcx");
  folder.write();
  EXPECT_EQ(loading_picture_name(folder.game_dir(), 3), "load03");
  EXPECT_EQ(loading_picture_name(folder.game_dir(), 4), "load04.pcx");
  EXPECT_EQ(loading_picture_name(folder.game_dir(), 5), "");
  EXPECT_EQ(loading_picture_name(dir.sub("nowhere"), 3), "");
}

}  // namespace
}  // namespace torvane
