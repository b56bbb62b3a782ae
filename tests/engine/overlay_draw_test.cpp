// Overlay drawing checked through the recording OpenGL table.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/overlay.h"
#include "support/gl_recorder.h"

namespace torvane {
namespace {

using test::GlRecorder;

// One glyph quad as drawn: bound texture, corners and texture coordinates.
struct Quad {
  // x0, y0 is the top-left corner and x1, y1 the bottom-right, in screen units; u0, v0 and u1, v1
  // are their texture coordinates.
  std::uint32_t texture = 0;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

// The quads of the recorded calls; checks each has the corner order
// top left, top right, bottom right, bottom left.
std::vector<Quad> quads_of(const GlRecorder& recorder) {
  // A glyph must appear as glBindTexture, glBegin(GL_QUADS), four texture-coordinate and vertex
  // pairs, then glEnd, so calls i - 1 to i + 9 form one quad.
  std::vector<Quad> quads;
  const auto& calls = recorder.calls();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].name != "glBegin") continue;
    EXPECT_EQ(calls[i].args[0], GL_QUADS);
    EXPECT_EQ(calls[i - 1].name, "glBindTexture");
    EXPECT_EQ(calls[i + 9].name, "glEnd");
    // arg(k, a) reads argument a of the k-th call after glBegin: even k are texture coordinates,
    // odd k vertices, so k = 1 and 5 are the top-left and bottom-right corners.
    auto arg = [&](std::size_t k, std::size_t a) { return static_cast<float>(calls[i + 1 + k].args[a]); };
    Quad q{static_cast<std::uint32_t>(calls[i - 1].args[1]), arg(1, 0), arg(1, 1), arg(5, 0), arg(5, 1),
           arg(0, 0), arg(0, 1), arg(4, 0), arg(4, 1)};
    // The other corners must reuse these numbers: top right is x1, y0 and bottom left x0, y1.
    EXPECT_EQ(arg(3, 0), q.x1);
    EXPECT_EQ(arg(3, 1), q.y0);
    EXPECT_EQ(arg(7, 0), q.x0);
    EXPECT_EQ(arg(7, 1), q.y1);
    EXPECT_EQ(arg(2, 0), q.u1);
    EXPECT_EQ(arg(6, 1), q.v1);
    quads.push_back(q);
  }
  return quads;
}

// Texture coordinates are texel positions over 256 while w and h stay in pixels; glyph(3, 8, 0,
// 12, 9) spans u 8/256 to 20/256.
OverlayGlyph glyph(std::uint32_t texture, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  return {texture, x / 256.0f, y / 256.0f, (x + w) / 256.0f, (y + h) / 256.0f, w, h};
}

// Capitals A (8 wide) and B (12 wide), digits 0 (10 wide) and 1 (6 wide),
// and a "#" whose texture could not be loaded.
Overlay font_overlay() {
  Overlay o;
  o.glyphs['A'] = glyph(3, 0, 0, 8, 9);
  o.glyphs['B'] = glyph(3, 8, 0, 12, 9);
  o.glyphs['0'] = glyph(4, 0, 16, 10, 12);
  o.glyphs['1'] = glyph(4, 10, 16, 6, 12);
  o.glyphs['#'] = glyph(0, 0, 0, 7, 7);
  o.digit_width = 10;
  return o;
}

constexpr OverlayColour kWhite{1, 1, 1, 1};

// The enums are GL_PROJECTION, GL_MODELVIEW, GL_DEPTH_TEST and GL_FOG: a 640 by 480 projection
// with y growing downward, without depth test or fog.
TEST(OverlayDraw, Begin2d) {
  GlRecorder recorder;
  Overlay::begin_2d();
  const std::vector<std::string> expected = {
      "glMatrixMode(5889)", "glLoadIdentity()", "glOrtho(0, 640, 480, 0, -100, 100)", "glMatrixMode(5888)",
      "glLoadIdentity()",   "glDisable(2929)",  "glDisable(2912)",
  };
  EXPECT_EQ(recorder.texts(), expected);
}

// The state is GL_TEXTURE_2D and GL_ALPHA_TEST on, alpha kept above 0.5, texels modulated by the
// colour, and afterwards alpha test off and white restored; at scale 2 the 8 by 9 A covers 100, 50
// to 116, 68.
TEST(OverlayDraw, TextStateAndQuads) {
  GlRecorder recorder;
  const Overlay o = font_overlay();
  o.draw_text(100, 50, "AB", 2.0f, {0.5f, 0.25f, 1, 0.75f}, false, false);
  const auto texts = recorder.texts();
  ASSERT_GE(texts.size(), 7u);
  const std::vector<std::string> start(texts.begin(), texts.begin() + 5);
  EXPECT_EQ(start, (std::vector<std::string>{"glEnable(3553)", "glEnable(3008)", "glAlphaFunc(516, 0.5)",
                                             "glTexEnvi(8960, 8704, 8448)", "glColor4f(0.5, 0.25, 1, 0.75)"}));
  EXPECT_EQ(texts[texts.size() - 2], "glDisable(3008)");
  EXPECT_EQ(texts.back(), "glColor4f(1, 1, 1, 1)");
  const auto quads = quads_of(recorder);
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_EQ(quads[0].texture, 3u);
  EXPECT_EQ(quads[0].x0, 100.0f);
  EXPECT_EQ(quads[0].y0, 50.0f);
  EXPECT_EQ(quads[0].x1, 116.0f);
  EXPECT_EQ(quads[0].y1, 68.0f);
  EXPECT_EQ(quads[0].u1, 8.0f / 256.0f);
  EXPECT_EQ(quads[0].v1, 9.0f / 256.0f);
  EXPECT_EQ(quads[1].x0, 118.0f);  // A advances (8 + 1) x 2
  EXPECT_EQ(quads[1].u0, 8.0f / 256.0f);
  EXPECT_EQ(quads[1].x1, 142.0f);
}

// Lower-case letters draw the capital glyph at full width but advance 10 / 2 + 1 = 6, so b starts
// at 6, over the right edge of A.
TEST(OverlayDraw, LowerCaseLettersUseCapitalsButAdvanceByHalfADigit) {
  GlRecorder recorder;
  const Overlay o = font_overlay();
  o.draw_text(0, 0, "ab", 1.0f, kWhite, false, false);
  const auto quads = quads_of(recorder);
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_EQ(quads[0].x1, 8.0f);
  EXPECT_EQ(quads[1].x0, 6.0f);  // 10 / 2 + 1
  EXPECT_EQ(quads[1].x1, 18.0f);
  EXPECT_EQ(quads[1].u0, 8.0f / 256.0f);
}

TEST(OverlayDraw, AdvancesAndCentring) {
  struct Case {
    const char* text;
    float scale;
    bool centred, fixed;
    std::vector<float> x0s;  // of the quads drawn
  };
  // A glyph advances (width + 1) times scale; in fixed mode a digit advances digit_width + 1 and
  // is centred in its digit_width cell, so 1 starts at (10 - 6) / 2 = 2.
  const Case cases[] = {
      // A glyph without a texture takes room without a quad.
      {"#A", 1, false, false, {8}},
      // Fixed digits: "1" centred in its 10-wide cell, every digit advancing 11.
      {"101", 1, false, true, {2, 11, 24}},
      {"1", 3, false, true, {6}},
      {"101", 1, false, false, {0, 7, 18}},
      // Centred: half the advances to the left. "A1" advances 9 + 7.
      {"A1", 1, true, false, {-8, 1}},
      {"A1", 2, true, true, {-20, -2 + 4}},
      // Characters without glyphs (and codes above 255 as "?") advance by 6.
      {"x\xE2\x82\xAC" "A", 1, false, false, {12}},
  };
  // In A1 at scale 2, fixed, A advances 18 and 1 advances 22, so the text starts at -20 and 1 at
  // -2 plus its centring of 4.
  for (const Case& c : cases) {
    GlRecorder recorder;
    font_overlay().draw_text(0, 0, c.text, c.scale, kWhite, c.centred, c.fixed);
    std::vector<float> x0s;
    for (const Quad& q : quads_of(recorder)) x0s.push_back(q.x0);
    EXPECT_EQ(x0s, c.x0s) << c.text << " " << c.scale;
  }
}

// Missing glyphs still advance 6 times scale and centring still runs, but no quad or bind is
// issued and white is restored.
TEST(OverlayDraw, TextWithoutAnyGlyph) {
  GlRecorder recorder;
  Overlay empty;
  empty.digit_width = 10;
  empty.draw_text(100, 0, "abcd", 2.0f, kWhite, true, false);
  EXPECT_TRUE(recorder.named("glBegin").empty());
  EXPECT_TRUE(recorder.named("glBindTexture").empty());
  EXPECT_EQ(recorder.texts().back(), "glColor4f(1, 1, 1, 1)");
  // The same text on a font with one glyph starting where the centring
  // put it: 100 - 0.5 x 4 x 6 x 2.
  Overlay one;
  one.digit_width = 10;
  one.glyphs['A'] = glyph(5, 0, 0, 5, 5);
  // Each of the four characters advances 12 here, glyph or not, so the first a starts at 76.
  recorder.clear();
  one.draw_text(100, 0, "abca", 2.0f, kWhite, true, false);
  auto quads = quads_of(recorder);
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_EQ(quads[0].x0, 100.0f - 24.0f);
}

// draw_string finds a stored string by exact name and draws the given text, or its own text when
// the given one is empty, with its position, scale, colour and centring: B is 26 wide at scale 2,
// A 18. Unknown or differently cased names make no GL call.
TEST(OverlayDraw, Strings) {
  Overlay o = font_overlay();
  OverlayString s;
  s.text = "B";
  s.x = 40;
  s.y = 30;
  s.scale = 2;
  s.colour = {0, 1, 0, 1};
  s.centred = true;
  o.strings["STR_LAP"] = s;
  for (auto [text, width] : {std::pair{"", 26.0f}, std::pair{"A", 18.0f}}) {
    GlRecorder recorder;
    o.draw_string("STR_LAP", text);
    const auto quads = quads_of(recorder);
    ASSERT_EQ(quads.size(), 1u) << text;
    EXPECT_EQ(quads[0].x0, 40.0f - width / 2) << text;
    EXPECT_EQ(quads[0].y0, 30.0f);
    EXPECT_EQ(recorder.texts()[4], "glColor4f(0, 1, 0, 1)");
  }
  GlRecorder recorder;
  o.draw_string("str_lap", "A");
  o.draw_string("STR_NONE", "A");
  EXPECT_TRUE(recorder.calls().empty());
}

// Three default vertices, one triangle; the tests tell meshes apart by the address of their index
// array.
std::shared_ptr<const Mesh> tiny_mesh() {
  auto m = std::make_shared<Mesh>();
  m->vertices.resize(3);
  m->indices = {0, 1, 2};
  return m;
}

struct ElementCase {
  std::string name;
  float angle = 0;
  std::int32_t frame = 0;
};

// The same element sits under several names because the name alone selects the extra turns and the
// blend; frame entry 2 has no mesh.
TEST(OverlayDraw, ElementTransformsAndBlending) {
  Overlay o;
  OverlayElement e;
  e.x = 320;
  e.y = 400;
  auto first = tiny_mesh();
  auto second = tiny_mesh();
  e.frames = {{first, 7}, {second, 8}, {nullptr, 9}};
  e.mesh = first;
  e.texture = 7;
  for (const char* name : {"OVL_NEEDLE", "OVL_DIRECTION_GOLEFT", "ovl_direction_goleft", "OVL_TURNAROUND_FRAME",
                           "OVL_COMMUNICATOR_RED_GLOW", "_GLOW"}) {
    o.elements[name] = e;
  }
  TextureCache textures(nullptr);
  struct Case {
    const char* name;
    float angle;
    std::int32_t frame;
    std::size_t turns;  // glMultMatrixf calls
    bool stand_up;
    bool additive;
    const Mesh* mesh;
  };
  const Case cases[] = {
      {"OVL_NEEDLE", 0, 0, 0, false, false, first.get()},
      {"OVL_NEEDLE", 90, 1, 1, false, false, second.get()},
      {"OVL_NEEDLE", -30, 2, 1, false, false, first.get()},  // frame without a mesh
      {"OVL_NEEDLE", 0, 3, 0, false, false, first.get()},
      {"OVL_NEEDLE", 0, -1, 0, false, false, first.get()},
      {"OVL_DIRECTION_GOLEFT", 0, 0, 1, true, false, first.get()},
      {"ovl_direction_goleft", 0, 0, 0, false, false, first.get()},
      {"OVL_TURNAROUND_FRAME", 45, 0, 2, true, false, first.get()},
      {"OVL_COMMUNICATOR_RED_GLOW", 0, 0, 0, false, true, first.get()},
      {"_GLOW", 0, 0, 0, false, false, first.get()},
  };
  for (const Case& c : cases) {
    GlRecorder recorder;
    o.draw_element(textures, c.name, c.angle, 2.0f, 0.5f, c.frame);
    const auto texts = recorder.texts();
    ASSERT_GE(texts.size(), 4u) << c.name;
    EXPECT_EQ(texts[0], "glMatrixMode(5888)");
    EXPECT_EQ(texts[1], "glPushMatrix()");
    EXPECT_EQ(texts[2], "glTranslatef(320, 400, 0)");
    EXPECT_EQ(texts[3], "glScalef(1, -2, 2)");
    EXPECT_EQ(texts[texts.size() - 2], "glDisable(3042)");
    EXPECT_EQ(texts.back(), "glPopMatrix()");
    const auto turns = recorder.named("glMultMatrixf");
    ASSERT_EQ(turns.size(), c.turns) << c.name << " " << c.angle;
    // The angle turn is a rotation about z by the negated angle in radians, checked through the
    // column-major entries m[0], m[1] and m[4].
    if (c.angle != 0) {
      const float a = -c.angle * 3.14159265f / 180.0f;
      const auto m = turns[0].data_f32();
      EXPECT_NEAR(m[0], std::cos(a), 1e-6f);
      EXPECT_NEAR(m[1], std::sin(a), 1e-6f);
      EXPECT_NEAR(m[4], -std::sin(a), 1e-6f);
      EXPECT_EQ(m[10], 1.0f);
    }
    // Direction and turnaround names add a final 90 degree turn about x, computed in float so cos
    // 90 is -4.371139e-8, which must match exactly.
    if (c.stand_up) {
      EXPECT_EQ(turns.back().data_f32(), (std::vector<float>{0.99999994f, 0, 0, 0, 0, -4.371139e-8f, 1, 0, 0, -1,
                                                             -4.371139e-8f, 0, 0, 0, 0, 1}));
    }
    // 1, 1 is GL_ONE, GL_ONE for additive glow; 770, 771 is GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA;
    // a bare _GLOW name is not additive.
    EXPECT_EQ(recorder.named("glBlendFunc")[0].text(), c.additive ? "glBlendFunc(1, 1)" : "glBlendFunc(770, 771)");
    const auto draws = recorder.named("glDrawElements");
    ASSERT_EQ(draws.size(), 1u);
    // The index pointer tells which mesh was drawn: frame 1 picks the second mesh, while frame 2
    // without a mesh, frame 3 past the end and frame -1 use the element's own mesh.
    EXPECT_EQ(draws[0].args[3], static_cast<double>(reinterpret_cast<std::uintptr_t>(c.mesh->indices.data())))
        << c.name << " " << c.frame;
    // Own vertex colours: a colour array, no uniform colour.
    EXPECT_EQ(recorder.named("glColorPointer").size(), 1u);
  }
}

// With has_colour the element colour goes out through glColor4f in place of a vertex colour array;
// an element without a mesh of its own draws nothing even if the frame has one.
TEST(OverlayDraw, ElementColourAndMissingElements) {
  Overlay o;
  OverlayElement e;
  e.mesh = tiny_mesh();
  e.frames = {{e.mesh, 0}};
  e.has_colour = true;
  e.colour = {1, 0.5f, 0, 0.25f};
  o.elements["lit"] = e;
  e.mesh = nullptr;
  e.frames = {{nullptr, 0}, {tiny_mesh(), 0}};
  o.elements["bare"] = e;
  TextureCache textures(nullptr);
  GlRecorder recorder;
  o.draw_element(textures, "lit", 0, 1, 1, 0);
  EXPECT_TRUE(recorder.named("glColorPointer").empty());
  EXPECT_EQ(recorder.named("glColor4f")[0].text(), "glColor4f(1, 0.5, 0, 0.25)");
  recorder.clear();
  o.draw_element(textures, "bare", 0, 1, 1, 1);
  o.draw_element(textures, "LIT", 0, 1, 1, 0);
  EXPECT_TRUE(recorder.calls().empty());
}

}  // namespace
}  // namespace torvane
