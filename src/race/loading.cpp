/*
 * Reads the drawing switches of game.ini [GFX OPTIONS] and draws the race's loading screen while
 * the stage's objects load. preload_stage_models reports its progress only through the caller's
 * `show` callback, with steps 0 to 10. A `show` can pass each step to draw_loading_screen, which
 * polls the input, draws the picture over the whole virtual screen and then the progress bar.
 * loading_picture_name finds a stage's picture name by its stage number in Vlugo.ini.
 */
#include "race/loading.h"

#include <algorithm>

#include "engine/mesh.h"
#include "engine/overlay.h"
#include "engine/texture.h"
#include "game/track.h"
#include "platform/gl.h"
#include "platform/sys.h"
#include "plix/inifile.h"

namespace torvane {

namespace {

constexpr std::string_view kGfx = "GFX OPTIONS";

// Any nonzero integer counts as on, and a missing key takes the default as 1 or 0.
bool read_switch(const Ini& ini, std::string_view key, bool def) { return ini.get_int(kGfx, key, def ? 1 : 0) != 0; }

}  // namespace

GfxOptions GfxOptions::read(const Ini& game_ini) {
  GfxOptions o;
  o.alpha_blending = read_switch(game_ini, "alpha_blending", o.alpha_blending);
  o.finish_flag = read_switch(game_ini, "finish_flag", o.finish_flag);
  o.disable_overlay = read_switch(game_ini, "disable_overlay", o.disable_overlay);
  // The level is stored as read, with no clamping; DashboardSettings::shown treats levels below 1
  // as off.
  o.overlay_detail = game_ini.get_int(kGfx, "overlay_detail", o.overlay_detail);
  return o;
}

void draw_loading_screen(const Overlay* overlay, std::uint32_t picture, const TextureCache& textures,
                         std::int32_t step) {
  InputEvent event;
  Platform::poll(event);
  // Without a GL frame nothing is drawn and end_gl_frame is not called, but the input has already
  // been polled.
  if (!Platform::begin_gl_frame().ok) return;
  Overlay::begin_2d();
  if (picture != 0) {
    textures.bind(picture);
    // With alpha testing off, no texel is discarded for its alpha, so the whole picture covers the
    // screen.
    gl.glDisable(GL_ALPHA_TEST);
    gl.glColor4f(1, 1, 1, 1);
    gl.glBegin(GL_QUADS);
    gl.glTexCoord2f(0, 0);
    gl.glVertex2f(0, 0);
    gl.glTexCoord2f(1, 0);
    gl.glVertex2f(640, 0);
    gl.glTexCoord2f(1, 1);
    gl.glVertex2f(640, 480);
    gl.glTexCoord2f(0, 1);
    gl.glVertex2f(0, 480);
    gl.glEnd();
  }
  // The clamp keeps any out-of-range step inside the bar's 0..10.
  if (overlay) overlay->draw_element(textures, "OVL_PROGRESS_BAR", 0.0f, 1.0f, 1.0f, std::clamp(step, 0, kLoadingSteps));
  Platform::end_gl_frame();
}

std::string loading_picture_name(const GameFiles& game, std::int32_t stage) {
  const std::string path = resolve_path_nocase(game, "Vlugo.ini");
  if (path.empty()) return {};
  Ini ini;
  if (!ini.load(path)) return {};
  return ini.get_string("wait_hi", std::to_string(stage), "");
}

void preload_stage_models(const Stage& stage, MeshCache& meshes, TextureCache& textures,
                          const std::function<void(std::int32_t)>& show) {
  show(0);
  std::int32_t last = 0;
  const std::size_t n = stage.objects.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (const StageAnim* anim = stage.find_anim(stage.objects[i].name)) {
      for (const StageAnimFrame& frame : anim->frames) {
        meshes.get(frame.mesh);
        textures.get(frame.texture);
      }
    }
    // Integer division: with 3 objects this gives 4, 7, 10; with 20 objects both i = 0 and i = 1
    // give 1, so the second is not shown. With no objects the loop never runs, so n is never 0
    // here.
    const auto step = static_cast<std::int32_t>(9 * (i + 1) / n) + 1;
    if (step != last) {
      show(step);
      last = step;
    }
  }
  // Sent even when the last object already gave 10, so `show` can get 10 twice.
  show(kLoadingSteps);
}

}  // namespace torvane
