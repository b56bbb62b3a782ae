// The recording OpenGL table the drawing tests rely on.

#include "support/gl_recorder.h"

#include <gtest/gtest.h>

namespace torvane {
namespace {

// Expands the TORVANE_GL_FUNCTIONS list with one null check per entry, so an entry added to the
// list is covered without editing this test.
bool all_entries_set() {
  bool all = true;
#define TORVANE_GL_CHECK(ret, name, params) all = all && gl.name != nullptr;
  TORVANE_GL_FUNCTIONS(TORVANE_GL_CHECK)
#undef TORVANE_GL_CHECK
  return all;
}

TEST(GlRecorder, FillsEveryEntryAndRestoresTheTable) {
  // Copied before the recorder exists so that, once the recorder is destroyed at the closing
  // brace, glClear can be compared with the entry from before.
  const GlFunctions before = gl;
  {
    test::GlRecorder recorder;
    EXPECT_TRUE(all_entries_set());
    gl.glClearColor(0.5f, 0, 1, 1);
    gl.glOrtho(0, 640, 480, 0, -1, 1);
    EXPECT_EQ(gl.glGetError(), 0u);
    EXPECT_EQ(recorder.texts(), (std::vector<std::string>{"glClearColor(0.5, 0, 1, 1)", "glOrtho(0, 640, 480, 0, -1, 1)",
                                                          "glGetError()"}));
  }
  EXPECT_EQ(gl.glClear, before.glClear);
}

TEST(GlRecorder, CopiesTheDataBehindPointers) {
  test::GlRecorder recorder;
  GLuint ids[2] = {};
  // Names from glGenTextures count up from 1, and the recorder keeps the names written back to the
  // caller.
  gl.glGenTextures(2, ids);
  EXPECT_EQ(ids[0], 1u);
  EXPECT_EQ(ids[1], 2u);
  EXPECT_EQ(recorder.calls().back().data_u32(), (std::vector<std::uint32_t>{1, 2}));

  // RGB rows of 9 bytes start every 12 bytes with the default alignment.
  std::vector<std::uint8_t> pixels(21);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i);
  gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 3, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  EXPECT_EQ(recorder.calls().back().data, pixels);
  // With unpack alignment 1 the two 9-byte rows are packed, so the recorder copies 18 bytes
  // instead of the 21 it copied above.
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 3, 2, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  EXPECT_EQ(recorder.calls().back().data.size(), 18u);

  const GLfloat m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  gl.glMultMatrixf(m);
  EXPECT_EQ(recorder.calls().back().data_f32(), std::vector<float>(m, m + 16));
}

}  // namespace
}  // namespace torvane
