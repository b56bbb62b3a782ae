// Showing frames: the 3-D frame in the letterbox, the menus' canvas, and the
// read-back of a 3-D frame for the test script's "glshot".
#include <vector>

#include "gfx/canvas.h"
#include "gfx/png.h"
#include "platform/gl.h"
#include "platform/platform_state.h"
#include "platform/script.h"

namespace torvane {

namespace {

Letterbox drawable_letterbox(SDL_Window* window, int& w, int& h) {
  SDL_GL_GetDrawableSize(window, &w, &h);
  return letterbox(w, h);
}

// The letterbox's pixels, top row first, alpha 255.
std::vector<std::uint32_t> read_letterbox_pixels(const Letterbox& box) {
  auto w = static_cast<std::size_t>(std::max(box.width, 0));
  auto h = static_cast<std::size_t>(std::max(box.height, 0));
  std::vector<std::uint32_t> gl_rows(w * h, 0u);
  if (gl_rows.empty()) return gl_rows;
  gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
  gl.glReadPixels(box.x, box.y, box.width, box.height, GL_RGBA, GL_UNSIGNED_BYTE, gl_rows.data());
  // OpenGL's bottom row comes first; a picture's top row does.
  std::vector<std::uint32_t> picture(w * h);
  for (std::size_t row = 0; row < h; ++row) {
    const std::uint32_t* from = gl_rows.data() + (h - 1 - row) * w;
    std::uint32_t* to = picture.data() + row * w;
    for (std::size_t x = 0; x < w; ++x) to[x] = from[x] | 0xFF000000u;
  }
  return picture;
}

// Waits until the driver has drawn everything sent so far, by reading one
// pixel back. A swap does not wait on every surface (an offscreen surface
// swaps nothing), and a driver that is never made to wait queues frame after
// frame while the race and the race view draw without pause, its memory
// growing with every frame.
void wait_for_frame() {
  std::uint32_t pixel = 0;
  gl.glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
}

}  // namespace

Platform::GlFrame Platform::begin_gl_frame() {
  PlatformAccess p;
  if (p->headless || !p->gl_context) return {};
  int w = 0, h = 0;
  Letterbox box = drawable_letterbox(p->window, w, h);
  gl.glViewport(0, 0, w, h);
  gl.glDisable(GL_SCISSOR_TEST);
  gl.glClearColor(0, 0, 0, 1);
  gl.glDepthMask(GL_TRUE);
  gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  gl.glViewport(box.x, box.y, box.width, box.height);
  gl.glScissor(box.x, box.y, box.width, box.height);
  gl.glEnable(GL_SCISSOR_TEST);
  return {true, box.width, box.height};
}

void Platform::end_gl_frame() {
  PlatformAccess p;
  if (p->headless || !p->gl_context) return;
  gl.glDisable(GL_SCISSOR_TEST);
  if (!p->pending_glshot.empty()) {
    int w = 0, h = 0;
    Letterbox box = drawable_letterbox(p->window, w, h);
    std::vector<std::uint32_t> picture = read_letterbox_pixels(box);
    if (const WriteResult written = write_png(p->pending_glshot, picture, box.width, box.height); !written)
      screenshot_not_written(*p, p->pending_glshot, written.error);
    p->pending_glshot.clear();
  } else {
    wait_for_frame();
  }
  SDL_GL_SwapWindow(p->window);
}

void Platform::present_canvas(const std::uint32_t* pixels) {
  PlatformAccess p;
  if (p->headless || !pixels) return;
  if (p->gl_context) {
    int w = 0, h = 0;
    Letterbox box = drawable_letterbox(p->window, w, h);
    gl.glViewport(0, 0, w, h);
    gl.glClearColor(0, 0, 0, 1);
    gl.glClear(GL_COLOR_BUFFER_BIT);
    gl.glViewport(box.x, box.y, box.width, box.height);
    gl.glDisable(GL_DEPTH_TEST);
    gl.glDisable(GL_CULL_FACE);
    gl.glMatrixMode(GL_PROJECTION);
    gl.glLoadIdentity();
    gl.glOrtho(0, kCanvasWidth, kCanvasHeight, 0, -1, 1);
    gl.glMatrixMode(GL_MODELVIEW);
    gl.glLoadIdentity();
    gl.glEnable(GL_TEXTURE_2D);
    gl.glBindTexture(GL_TEXTURE_2D, p->canvas_texture);
    gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kCanvasWidth, kCanvasHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    gl.glBegin(GL_QUADS);
    gl.glTexCoord2f(0, 0);
    gl.glVertex2f(0, 0);
    gl.glTexCoord2f(1, 0);
    gl.glVertex2f(kCanvasWidth, 0);
    gl.glTexCoord2f(1, 1);
    gl.glVertex2f(kCanvasWidth, kCanvasHeight);
    gl.glTexCoord2f(0, 1);
    gl.glVertex2f(0, kCanvasHeight);
    gl.glEnd();
    gl.glDisable(GL_TEXTURE_2D);
    SDL_GL_SwapWindow(p->window);
    return;
  }
  if (!p->renderer || !p->stream_texture) return;
  SDL_UpdateTexture(p->stream_texture, nullptr, pixels, kCanvasWidth * 4);
  SDL_RenderClear(p->renderer);
  SDL_RenderCopy(p->renderer, p->stream_texture, nullptr, nullptr);
  SDL_RenderPresent(p->renderer);
}

}  // namespace torvane
