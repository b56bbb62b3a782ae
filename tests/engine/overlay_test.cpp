/*
 * Tests how overlays are read: the float-list parser, choosing an overlay file by car number,
 * positions offset by parent composites, elements built from anim frames, string fields and font
 * glyphs. Most tests build an overlay INI with the test writers. They then either load it from a
 * game folder through `Overlay::load` or hand parsed text straight to `Overlay::read`. Tests that
 * need no meshes or textures pass caches built over a null archive. The fixture's archive holds
 * the meshes and textures that anim frames and glyph definitions name, and it must be opened
 * before its caches exist.
 */
#include "engine/overlay.h"

#include <gtest/gtest.h>

#include <memory>

#include "plix/inifile.h"
#include "support/game_folder.h"
#include "support/gl_recorder.h"
#include "support/media_writers.h"
#include "support/overlay_writer.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using test::OverlayFile;
using test::OverlaySection;

// Turns text into bytes, so a test can give Overlay::read an Ini without writing a file.
Ini ini_of(std::string_view text) {
  Ini ini;
  ini.parse(std::vector<std::uint8_t>(text.begin(), text.end()));
  return ini;
}

std::vector<std::uint8_t> triangle_mesh() {
  // Three corners and one triangle, so "a.msh" and "b.msh" decode as real meshes, while
  // "broken.msh" holds three bytes that do not.
  return test::mesh_bytes({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {0, 1, 2});
}

// A race archive with meshes "a.msh", "b.msh" and textures "font" and "dial"
// (an unreadable "broken.msh" too), and the caches over it. Textures need
// an OpenGL table: the recorder's.
struct OverlayFixture {
  test::TempDir dir;
  test::GameFolder folder{dir.path()};
  test::GlRecorder recorder;
  std::shared_ptr<Archive> archive = std::make_shared<Archive>();
  std::unique_ptr<MeshCache> meshes;
  std::unique_ptr<TextureCache> textures;

  OverlayFixture() {
    folder.add_rcs_entry("a.msh", triangle_mesh());
    folder.add_rcs_entry("b.msh", triangle_mesh());
    folder.add_rcs_entry("broken.msh", {1, 2, 3});
    // Sixteen pixels for the 4 by 4 textures; the tests do not depend on their colour.
    const std::vector<std::uint32_t> pixels(16, 0xFFFFFFFFu);
    folder.add_rcs_entry("font.tga", test::tga_bytes(4, 4, pixels));
    folder.add_rcs_entry("dial.tga", test::tga_bytes(4, 4, pixels));
  }
  // Writes the folder and opens the caches.
  void open() {
    folder.write();
    // A failed open returns from open() before the caches are made, which leaves both pointers
    // null.
    ASSERT_TRUE(archive->open(folder.game_dir(), "rcs"));
    meshes = std::make_unique<MeshCache>(archive);
    textures = std::make_unique<TextureCache>(archive);
  }
};

// Anims "needle" (frames a+font, b+dial), "hole" (broken first frame, then
// a) and "empty" (no frames).
std::vector<OverlayAnimFrame> anims(std::string_view name) {
  // Serves as the anim table passed to load and read; any other name, "empty" included, gives no
  // frames.
  if (name == "needle") return {{"a.msh", "font"}, {"b.msh", "dial"}};
  if (name == "hole") return {{"broken.msh", "font"}, {"a.msh", "font"}};
  return {};
}

TEST(ParseFloatList, PiecesAndDefaults) {
  struct Case {
    const char* text;
    std::vector<float> numbers;
  };
  // Pieces split at commas and are trimmed, and an empty or unreadable piece reads as 0. So "
  // 1.5,,x,-2e1 " gives four numbers, and "" still gives a single 0.
  const Case cases[] = {
      {"12, 34", {12, 34}}, {" 1.5,,x,-2e1 ", {1.5f, 0, 0, -20}}, {"", {0}}, {"7", {7}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_float_list(c.text), c.numbers) << c.text;
}

TEST(OverlayFile, FileByCarNumber) {
  struct Case {
    std::int32_t car;
    const char* text;  // of the string "which"
  };
  // By these cases a car with its own file reads it, car 9 reads the seven file, and cars -1 and
  // 3, which have none, read the zero file.
  const Case cases[] = {{9, "seven"}, {7, "seven"}, {-1, "zero"}, {3, "zero"}, {2, "two"}};
  OverlayFixture f;
  // The three file names differ in case, so the lookup has to match them without regard to case.
  for (auto [file, text] : {std::pair{"OVERLAY0.INI", "zero"}, {"Overlay7.ini", "seven"}, {"overlay2.INI", "two"}}) {
    OverlayFile o;
    o.strings = {{"which", {{"Text", text}}}};
    // Every file has a glyph, so load finds a font and returns true.
    o.font1 = {{"A", test::glyph_definition("font", 0, 0, 8, 8)}};
    f.folder.add_text(file, test::overlay_ini_text(o));
  }
  f.open();
  for (const Case& c : cases) {
    Overlay overlay;
    EXPECT_TRUE(overlay.load(f.folder.game_dir(), c.car, anims, *f.meshes, *f.textures)) << c.car;
    EXPECT_EQ(overlay.strings["which"].text, c.text) << c.car;
  }
}

TEST(OverlayFile, MissingFilesLeaveTheOverlayEmpty) {
  OverlayFixture f;
  f.folder.add_text("overlay3.ini", "[STRINGS]\n1=s\n");
  f.open();
  Overlay overlay;
  // load returns false without a font, even though the strings were read.
  EXPECT_FALSE(overlay.load(f.folder.game_dir(), 3, anims, *f.meshes, *f.textures));
  EXPECT_EQ(overlay.strings.size(), 1u);  // read, but no font

  Overlay none;
  // Car 5 has no file and this folder has no overlay0 either, so nothing at all is read.
  EXPECT_FALSE(none.load(f.folder.game_dir(), 5, anims, *f.meshes, *f.textures));
  EXPECT_TRUE(none.strings.empty());
}

TEST(OverlayFile, PositionsWithParentComposites) {
  OverlayFile o;
  // A composite listed twice reads the first "Dash" section both times.
  o.composites = {{"Dash", {{"Position", "100, 400"}}}, {"Top", {}}, {"Dash", {{"Position", "200,300,9"}}}};
  // A position adds its parent composite's position: OVL_SPEED at 10,20 under Dash at 100,400
  // gives 110,420. Parent names match case-sensitively, so "dash" leaves OVL_CASE at its own
  // 10,20. An unknown parent adds nothing, and the single piece "5" gives 5,0.
  o.elements = {{"OVL_SPEED", {{"Position", "10,20"}, {"Parent", "Dash"}}},
                {"OVL_CASE", {{"Position", "10,20"}, {"Parent", "dash"}}},
                {"OVL_NONE", {{"Position", "5"}, {"Parent", "Nowhere"}}},
                {"OVL_TOP", {{"Parent", "Top"}}}};
  o.strings = {{"STR_TIME", {{"Position", "1,2"}, {"Parent", "Dash"}}}, {"STR_BARE", {}}};
  Overlay overlay;
  // read returns false because the file has no font; positions are filled in all the same.
  EXPECT_FALSE(overlay.read(ini_of(test::overlay_ini_text(o)), anims, *std::make_unique<MeshCache>(nullptr),
                            *std::make_unique<TextureCache>(nullptr)));
  const std::pair<const char*, std::pair<float, float>> cases[] = {
      {"OVL_SPEED", {110, 420}}, {"OVL_CASE", {10, 20}}, {"OVL_NONE", {5, 0}},
      {"OVL_TOP", {0, 0}},       {"STR_TIME", {101, 402}}, {"STR_BARE", {0, 0}},
  };
  for (const auto& [name, xy] : cases) {
    auto got = overlay.position_of(name);
    ASSERT_TRUE(got) << name;
    EXPECT_EQ(*got, xy) << name;
  }
  // The lookup is case-sensitive and covers elements and strings, not composites.
  EXPECT_FALSE(overlay.position_of("ovl_speed"));
  EXPECT_FALSE(overlay.position_of("Dash"));
}

TEST(OverlayFile, ElementsTakeTheirAnimFrames) {
  OverlayFixture f;
  f.open();
  OverlayFile o;
  // "255, 0" gives red 255 / 255 = 1 and green 0; the missing blue and alpha stay 1.
  o.elements = {{"needle", {{"Anim", "needle"}, {"RGBA", "255, 0"}}},
                {"hole", {{"Anim", "hole"}}},
                {"empty", {{"Anim", "empty"}}},
                {"unknown", {{"Anim", "nothing"}, {"RGBA", ""}}}};
  Overlay overlay;
  overlay.read(ini_of(test::overlay_ini_text(o)), anims, *f.meshes, *f.textures);
  const OverlayElement& needle = overlay.elements["needle"];
  ASSERT_TRUE(needle.mesh);
  // The mesh cache ignores case: "A.MSH" finds the mesh that frame 0 loaded as "a.msh".
  EXPECT_EQ(needle.mesh, f.meshes->get("A.MSH"));
  EXPECT_EQ(needle.texture, f.textures->get("font"));
  ASSERT_EQ(needle.frames.size(), 2u);
  EXPECT_EQ(needle.frames[1].mesh, f.meshes->get("b.msh"));
  EXPECT_EQ(needle.frames[1].texture, f.textures->get("dial"));
  EXPECT_NE(needle.frames[1].texture, needle.texture);
  EXPECT_TRUE(needle.has_colour);
  EXPECT_EQ(needle.colour, (OverlayColour{1, 0, 1, 1}));

  const OverlayElement& hole = overlay.elements["hole"];
  // The element takes its mesh and texture from frame 0. That mesh does not decode, so the element
  // has no mesh, yet its texture still loads and both frames are kept.
  EXPECT_FALSE(hole.mesh);
  EXPECT_NE(hole.texture, 0u);
  EXPECT_EQ(hole.frames.size(), 2u);
  EXPECT_FALSE(hole.has_colour);
  EXPECT_EQ(hole.colour, (OverlayColour{1, 1, 1, 1}));

  // "empty" gives no frames, and so does "nothing", a name the anim table does not know.
  EXPECT_FALSE(overlay.elements["empty"].mesh);
  EXPECT_TRUE(overlay.elements["empty"].frames.empty());
  // An "RGBA" key without numbers still counts: its empty piece reads as 0.
  EXPECT_TRUE(overlay.elements["unknown"].has_colour);
  EXPECT_EQ(overlay.elements["unknown"].colour, (OverlayColour{0, 1, 1, 1}));
}

TEST(OverlayFile, StringFields) {
  OverlayFile o;
  // A scale of 0 or below falls back to 1, and "2.5, 9" takes its first piece. Alignment and Type
  // values are compared without regard to case.
  o.strings = {{"zero", {{"Scale", "0"}, {"RGBA", "255,0"}}},
               {"minus", {{"Scale", "-2"}, {"Alignment", "CENTER"}, {"Type", "fixed"}}},
               {"big", {{"Scale", "2.5, 9"}, {"Alignment", "left"}, {"Type", "FIXED "}, {"Text", "LAP 1/3"}}},
               {"plain", {}}};
  Overlay overlay;
  overlay.read(ini_of(test::overlay_ini_text(o)), anims, *std::make_unique<MeshCache>(nullptr),
               *std::make_unique<TextureCache>(nullptr));
  EXPECT_EQ(overlay.strings["zero"].scale, 1.0f);
  EXPECT_EQ(overlay.strings["zero"].colour, (OverlayColour{1, 0, 1, 1}));
  EXPECT_EQ(overlay.strings["minus"].scale, 1.0f);
  EXPECT_TRUE(overlay.strings["minus"].centred);
  EXPECT_TRUE(overlay.strings["minus"].fixed);
  EXPECT_EQ(overlay.strings["big"].scale, 2.5f);
  EXPECT_FALSE(overlay.strings["big"].centred);
  EXPECT_TRUE(overlay.strings["big"].fixed);  // values are trimmed
  EXPECT_EQ(overlay.strings["big"].text, "LAP 1/3");
  const OverlayString& plain = overlay.strings["plain"];
  EXPECT_EQ(plain.scale, 1.0f);
  EXPECT_EQ(plain.colour, (OverlayColour{1, 1, 1, 1}));
  EXPECT_FALSE(plain.centred || plain.fixed);
  EXPECT_EQ(plain.text, "");
}

TEST(OverlayFile, FontGlyphs) {
  OverlayFixture f;
  f.open();
  OverlayFile o;
  // SPACE, MINUS, SLASH and DIV name codes 32, 45, 47 and 58. When a name repeats, or a letter is
  // given in both cases, the first definition wins, so lowercase "space" leaves SPACE's width at
  // 4.
  o.font1 = {
      {"SPACE", test::glyph_definition("font", 0, 0, 4, 10)},
      {"MINUS", test::glyph_definition("font", 4, 0, 5, 10)},
      {"SLASH", test::glyph_definition("font", 8, 0, 6, 10)},
      {"DIV", test::glyph_definition("font", 12, 0, 3, 10)},
      {"space", test::glyph_definition("font", 0, 0, 99, 99)},
      {"b", test::glyph_definition("font", 16, 32, 7, 9)},
      {"B", test::glyph_definition("font", 64, 64, 1, 1)},
      {"A", test::glyph_definition("font", 0, 16, 8, 9)},
      {"\xE9", test::glyph_definition("dial", 1, 2, 3, 4)},  // Latin-1 e acute
      {"0", test::glyph_definition("font", 0, 128, 10, 12)},
      {"1", test::glyph_definition("font", 10, 128, 6, 12)},
      {"2", "font,20,128,7"},  // too few fields
      {"XY", test::glyph_definition("font", 0, 0, 1, 1)},
  };
  // The ASCII section names codes by number: "65" replaces the first section's "A" with a glyph on
  // "dial".
  o.font1_ascii = {{"65", test::glyph_definition("dial", 128, 0, 16, 20)},
                   {"x", test::glyph_definition("font", 1, 1, 2, 2)}};
  Overlay overlay;
  EXPECT_TRUE(overlay.read(ini_of(test::overlay_ini_text(o)), anims, *f.meshes, *f.textures));
  std::vector<std::int32_t> codes;
  for (const auto& [code, glyph] : overlay.glyphs) codes.push_back(code);
  // "2" has too few fields, so code 50 is missing. "\xE9" reads as the unsigned byte 233, not as a
  // negative char.
  EXPECT_EQ(codes, (std::vector<std::int32_t>{0, 32, 45, 47, 48, 49, 58, 65, 66, 98, 233}));
  EXPECT_EQ(overlay.glyphs[32].width, 4);
  EXPECT_EQ(overlay.glyphs[58].width, 3);
  // "b" comes first, so both "b" and "B" take its definition.
  EXPECT_EQ(overlay.glyphs[98].width, 7);
  EXPECT_EQ(overlay.glyphs[66].width, 7);
  const OverlayGlyph& a = overlay.glyphs[65];
  EXPECT_EQ(a.texture, f.textures->get("dial"));
  // Texture coordinates are pixel positions over 256, whatever the texture's size. Here left is
  // 128 / 256 = 0.5, right (128 + 16) / 256 and bottom 20 / 256, on a 4 by 4 picture.
  EXPECT_EQ(a.tex_left, 0.5f);
  EXPECT_EQ(a.tex_top, 0.0f);
  EXPECT_EQ(a.tex_right, 144.0f / 256.0f);
  EXPECT_EQ(a.tex_bottom, 20.0f / 256.0f);
  EXPECT_EQ(a.width, 16);
  EXPECT_EQ(a.height, 20);
  EXPECT_EQ(overlay.glyphs[233].height, 4);
  // In this font "0" is 10 wide and "1" is 6 wide.
  EXPECT_EQ(overlay.digit_width, 10);

  Overlay no_digits;
  // Keeping the first four entries leaves only SPACE, MINUS, SLASH and DIV. The font has no
  // digits, so read still succeeds but digit_width is 0.
  o.font1.resize(4);
  o.font1_ascii.clear();
  EXPECT_TRUE(no_digits.read(ini_of(test::overlay_ini_text(o)), anims, *f.meshes, *f.textures));
  EXPECT_EQ(no_digits.digit_width, 0);
}

TEST(OverlayFile, GlyphFieldsAndMissingTextures) {
  OverlayFixture f;
  f.open();
  Overlay overlay;
  // Each piece is read as a number as far as it goes, so "1x" gives 1 and "y" gives 0. The sixth
  // field is ignored. An unknown texture name leaves texture 0, and the glyph is still stored.
  overlay_parse_glyph(*f.textures, overlay, 7, "nofont, 1x, y, 8, 9, extra");
  ASSERT_EQ(overlay.glyphs.count(7), 1u);
  EXPECT_EQ(overlay.glyphs[7].texture, 0u);
  EXPECT_EQ(overlay.glyphs[7].tex_left, 1.0f / 256.0f);
  EXPECT_EQ(overlay.glyphs[7].tex_top, 0.0f);
  EXPECT_EQ(overlay.glyphs[7].width, 8);
  // A second call for the same code replaces the stored glyph.
  overlay_parse_glyph(*f.textures, overlay, 7, "font,0,0,1,1");
  EXPECT_EQ(overlay.glyphs[7].width, 1);
  EXPECT_NE(overlay.glyphs[7].texture, 0u);
  // Four fields are too few, so nothing is stored for code 8.
  overlay_parse_glyph(*f.textures, overlay, 8, "font,0,0,1");
  EXPECT_EQ(overlay.glyphs.count(8), 0u);
  // Extreme numbers stay finite.
  overlay_parse_glyph(*f.textures, overlay, 9, "font,2147483647,-2147483648,2147483647,-2147483648");
  EXPECT_EQ(overlay.glyphs[9].tex_right, 4294967294.0f / 256.0f);
}

}  // namespace
}  // namespace torvane
