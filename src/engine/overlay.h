#pragma once
// The race's dashboard: "overlay{}.ini" of the game folder names composites
// (named origins), elements (3-D anim meshes on a 640x480 virtual screen),
// strings (text slots with position, scale, colour, alignment and default
// text) and a bitmap font cut out of textures. Read once per race; the HUD
// finds elements and strings by name (byte for byte) and draws them.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/mesh.h"
#include "engine/texture.h"
#include "res/files.h"

namespace torvane {

struct Ini;

using OverlayColour = std::array<float, 4>;  // red, green, blue, alpha in 0..1

struct OverlayGlyph {
  std::uint32_t texture = 0;  // 0: nothing is drawn, the glyph still takes room
  // The glyph's rectangle in a font texture taken to be 256 texels square.
  float tex_left = 0.0f, tex_top = 0.0f, tex_right = 0.0f, tex_bottom = 0.0f;
  std::int32_t width = 0;  // virtual-screen units at scale 1
  std::int32_t height = 0;
};

struct OverlayFrame {
  SharedMesh mesh;  // null when it could not be read
  std::uint32_t texture = 0;
};

struct OverlayElement {
  float x = 0.0f, y = 0.0f;  // parent composite included
  OverlayColour colour{1.0f, 1.0f, 1.0f, 1.0f};
  bool has_colour = false;  // else the mesh's own vertex colours
  std::vector<OverlayFrame> frames;
  // The first frame's; an element without a mesh draws nothing.
  SharedMesh mesh;
  std::uint32_t texture = 0;
};

struct OverlayString {
  std::string text;
  OverlayColour colour{1.0f, 1.0f, 1.0f, 1.0f};
  float x = 0.0f, y = 0.0f;
  float scale = 1.0f;  // above 0
  bool centred = false;
  bool fixed = false;  // digits in cells of digit_width
};

// One frame of a stage's 3-D anim, by the names of its mesh and texture.
struct OverlayAnimFrame {
  std::string mesh;
  std::string texture;
};
// The frames of the stage's 3-D anim of that name; none when the stage has
// no such anim.
using OverlayAnimLookup = std::function<std::vector<OverlayAnimFrame>(std::string_view name)>;

// Composite name (exact) to its origin; exists only while a file is read.
using OverlayComposites = std::map<std::string, std::pair<float, float>, std::less<>>;

struct Overlay {
  std::map<std::int32_t, OverlayGlyph> glyphs;
  std::map<std::string, OverlayElement, std::less<>> elements;
  std::map<std::string, OverlayString, std::less<>> strings;
  std::int32_t digit_width = 0;  // widest glyph of "0" to "9"

  // Reads "overlay{car}.ini" (car clamped to 0..7; "overlay0.ini" when that
  // file is missing) from the game folder. True when a glyph was defined;
  // false with nothing read when neither file can be read.
  bool load(const GameFiles& game, std::int32_t car, const OverlayAnimLookup& anims, MeshCache& meshes,
            TextureCache& textures);
  // The same on a document already read.
  bool read(const Ini& ini, const OverlayAnimLookup& anims, MeshCache& meshes, TextureCache& textures);

  // Projection for a 640x480 screen with y pointing down; depth test and
  // fog off.
  static void begin_2d();
  // Draws a text with the bitmap font; (x, y) is its top left, or the middle
  // of its top edge when centred. Leaves texturing on, the alpha test off and
  // the colour white.
  void draw_text(float x, float y, std::string_view text, float scale, const OverlayColour& colour, bool centred,
                 bool fixed) const;
  // Draws the string of that name with its own text when `text` is empty.
  void draw_string(std::string_view name, std::string_view text) const;
  // Draws the element of that name turned clockwise by `angle` degrees,
  // scaled by `scale` (and x_scale across), showing frame `frame` when it
  // has one.
  void draw_element(const TextureCache& textures, std::string_view name, float angle, float scale, float x_scale,
                    std::int32_t frame) const;
  // The position of the element of that name, else of the string, else none.
  std::optional<std::pair<float, float>> position_of(std::string_view name) const;
};

// Position of an element or string section, its parent composite's origin
// added.
std::pair<float, float> overlay_element_position(const Ini& ini, const OverlayComposites& composites,
                                                 std::string_view section);
// Parses one glyph definition "texture, x, y, w, h" and stores it under the
// code; fewer than five fields store nothing.
void overlay_parse_glyph(TextureCache& textures, Overlay& overlay, std::int32_t code, std::string_view definition);
// The text split at "," with every piece read as a number (0 when none).
std::vector<float> parse_float_list(std::string_view text);

}  // namespace torvane
