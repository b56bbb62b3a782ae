/*
 * Tests the immediate drawing helpers draw_mesh and gl_look_at against a GL recorder that logs
 * each call with its arguments. Tests either compare the exact call texts or rebuild matrices from
 * the recorded data. draw_mesh binds its texture through the cache, points the client arrays into
 * the mesh's interleaved vertices and draws indexed triangles. gl_look_at builds the model-view
 * matrix from one load and two multiplications.
 */
#include "engine/render.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/gl_recorder.h"

namespace torvane {
namespace {

Mesh quad() {
  Mesh m;
  m.vertices.resize(4);
  m.indices = {0, 1, 2, 0, 2, 3};
  return m;
}

// Recorded pointer arguments appear as decimal addresses, so the expected texts write them the
// same way.
std::string addr(const void* p) { return std::to_string(reinterpret_cast<std::uintptr_t>(p)); }

TEST(DrawMesh, VertexColoursFromTheInterleavedArray) {
  test::GlRecorder recorder;
  TextureCache textures(nullptr);
  const Mesh mesh = quad();
  // Texture 0 unbinds: texturing and the alpha test are switched off before the arrays are set.
  draw_mesh(textures, mesh, 0);
  const MeshVertex& v = mesh.vertices[0];
  // All three arrays share one 36-byte stride and start at their own field of vertex 0; colours
  // are four unsigned bytes. After the draw, the colour array is switched off and the current
  // colour is reset to white before the other two arrays are switched off.
  const std::vector<std::string> expected = {
      "glDisable(3553)",
      "glDisable(3008)",
      "glEnableClientState(32884)",
      "glEnableClientState(32888)",
      "glEnableClientState(32886)",
      "glColorPointer(4, 5121, 36, " + addr(&v.r) + ")",
      "glVertexPointer(3, 5126, 36, " + addr(&v.x) + ")",
      "glTexCoordPointer(2, 5126, 36, " + addr(&v.u) + ")",
      "glDrawElements(4, 6, 5123, " + addr(mesh.indices.data()) + ")",
      "glDisableClientState(32886)",
      "glColor4f(1, 1, 1, 1)",
      "glDisableClientState(32888)",
      "glDisableClientState(32884)",
  };
  EXPECT_EQ(recorder.texts(), expected);
  // Six 16-bit indices make 12 bytes.
  EXPECT_EQ(recorder.named("glDrawElements")[0].data.size(), 12u);
}

TEST(DrawMesh, UniformColourAndEmptyMesh) {
  test::GlRecorder recorder;
  TextureCache textures(nullptr);
  // A uniform colour sends glColor4f in place of the colour array and its pointer: twelve calls
  // instead of thirteen.
  draw_mesh(textures, quad(), 0, std::array<float, 4>{0.5f, 0.25f, 1, 0.75f});
  const auto texts = recorder.texts();
  ASSERT_EQ(texts.size(), 12u);
  EXPECT_EQ(texts[4], "glColor4f(0.5, 0.25, 1, 0.75)");
  EXPECT_EQ(recorder.named("glColorPointer").size(), 0u);
  // The colour array is switched off at the end even though it was never switched on.
  EXPECT_EQ(texts[8], "glDisableClientState(32886)");

  recorder.clear();
  // An empty mesh returns before any call, the texture bind included.
  draw_mesh(textures, Mesh{}, 3);
  EXPECT_TRUE(recorder.calls().empty());
}

using Mat = std::array<float, 16>;

// Element (row, c) lives at c * 4 + row, the layout that glLoadMatrixf takes.
Mat multiply(const Mat& a, const Mat& b) {  // column-major a x b
  Mat r{};
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      for (int k = 0; k < 4; ++k) r[c * 4 + row] += a[k * 4 + row] * b[c * 4 + k];
    }
  }
  return r;
}

std::array<float, 3> apply(const Mat& m, float x, float y, float z) {
  return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
          m[2] * x + m[6] * y + m[10] * z + m[14]};
}

// The MODELVIEW matrix gl_look_at leaves: the loaded matrix times the two
// multiplied after it.
Mat look_at(float ex, float ey, float ez, float tx, float ty, float tz) {
  test::GlRecorder recorder;
  gl_look_at(ex, ey, ez, tx, ty, tz);
  EXPECT_EQ(recorder.calls().at(0).text(), "glMatrixMode(5888)");
  Mat m{};
  const auto loads = recorder.named("glLoadMatrixf");
  const auto mults = recorder.named("glMultMatrixf");
  EXPECT_EQ(loads.size(), 1u);
  EXPECT_EQ(mults.size(), 2u);
  auto to_mat = [](const test::GlCall& c) {
    Mat r{};
    const auto f = c.data_f32();
    std::copy(f.begin(), f.end(), r.begin());
    return r;
  };
  m = to_mat(loads[0]);
  // The matrices combine left to right in recorded order, because OpenGL multiplies each new
  // matrix on the right of the current one.
  for (const auto& c : mults) m = multiply(m, to_mat(c));
  return m;
}

TEST(GlLookAt, TargetLiesAheadOnTheViewAxis) {
  struct Case {
    float e[3], t[3];
  };
  const Case cases[] = {{{0, 0, 0}, {0, 0, 10}}, {{5, 2, -3}, {-7, 4, 20}}, {{1, 1, 1}, {1, 1, -9}}};
  for (const auto& c : cases) {
    const Mat m = look_at(c.e[0], c.e[1], c.e[2], c.t[0], c.t[1], c.t[2]);
    const float dist = std::hypot(c.t[0] - c.e[0], c.t[1] - c.e[1], c.t[2] - c.e[2]);
    const auto eye = apply(m, c.e[0], c.e[1], c.e[2]);
    const auto target = apply(m, c.t[0], c.t[1], c.t[2]);
    // The eye maps to the origin and the target onto the -z axis at its distance, which is the
    // direction an OpenGL camera looks.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(eye[k], 0, 1e-4);
    EXPECT_NEAR(target[0], 0, 1e-4);
    EXPECT_NEAR(target[1], 0, 1e-4);
    EXPECT_NEAR(target[2], -dist, 1e-4);
  }
  // Looking along +z, the world's +x lies to the right and +y up.
  const Mat m = look_at(0, 0, 0, 0, 0, 10);
  const auto right = apply(m, 1, 2, 10);
  EXPECT_NEAR(right[0], 1, 1e-6);
  EXPECT_NEAR(right[1], 2, 1e-6);
}

TEST(GlLookAt, DegenerateViewsStayFinite) {
  // Eye equal to target, and views straight along +y or -y, give no view direction or no side
  // vector, yet every matrix entry must stay finite.
  const Mat cases[] = {look_at(1, 2, 3, 1, 2, 3), look_at(0, 0, 0, 0, 10, 0), look_at(0, 0, 0, 0, -10, 0)};
  for (const auto& m : cases) {
    for (float v : m) EXPECT_TRUE(std::isfinite(v));
  }
}

}  // namespace
}  // namespace torvane
