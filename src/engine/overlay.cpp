/*
 * Reads an overlay ini into composites, elements, strings and font glyphs, and draws text and
 * elements with immediate-mode OpenGL on a 640x480 virtual screen. Composites are read first
 * because the positions of elements and strings add their parent's origin. Glyphs come last, and
 * digit_width is then taken from the digit glyphs. Callers set up the screen with begin_2d before
 * draw_text, draw_string or draw_element.
 */
#include "engine/overlay.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "engine/render.h"
#include "platform/gl.h"
#include "plix/inifile.h"
#include "res/text.h"

namespace torvane {

namespace {

// Numbers of a list into the leading fields, the others left as they are.
template <std::size_t N>
void read_numbers_into(std::string_view text, std::array<float, N>& fields, float divisor = 1.0f) {
  const std::vector<float> numbers = parse_float_list(text);
  // Missing numbers leave trailing fields as they were, and extra numbers are ignored: "255,128"
  // read as a colour gives red 1, green about 0.502, and blue and alpha still 1.
  for (std::size_t i = 0; i < N && i < numbers.size(); ++i) fields[i] = numbers[i] / divisor;
}

OverlayColour read_colour(std::string_view text) {
  OverlayColour colour{1.0f, 1.0f, 1.0f, 1.0f};
  read_numbers_into(text, colour, 255.0f);
  return colour;
}

std::pair<float, float> read_position(const Ini& ini, std::string_view section) {
  std::array<float, 2> xy{};
  // A missing Position key reads as "0,0".
  read_numbers_into(ini.get_string(section, "Position", "0,0"), xy);
  return {xy[0], xy[1]};
}

// The named sections listed as the values of a section's keys, in file order.
std::vector<std::string> listed_sections(const Ini& ini, std::string_view section) {
  std::vector<std::string> names;
  // Key names are ignored; only their values, which are section names, are collected.
  for (const std::string& key : ini.section_keys(section)) names.push_back(ini.get_string(section, key, ""));
  return names;
}

// The one byte of a key of exactly one character, 63 for one above 255.
std::optional<std::int32_t> single_character_code(std::string_view key) {
  // These words are matched before the key's own bytes: key "A" gives 65, and "AB" gives none.
  static constexpr std::pair<std::string_view, std::int32_t> kWords[] = {
      {"SPACE", 32}, {"MINUS", 45}, {"SLASH", 47}, {"DIV", 58}};
  for (const auto& [word, code] : kWords) {
    if (key == word) return code;
  }
  const std::vector<std::uint8_t> bytes = string_to_latin1(key);
  if (bytes.size() != 1) return std::nullopt;
  return bytes[0];
}

constexpr float kVirtualWidth = 640.0f;
constexpr float kVirtualHeight = 480.0f;

}  // namespace

std::vector<float> parse_float_list(std::string_view text) {
  std::vector<float> numbers;
  for (const std::string& piece : split_list(text, ',')) numbers.push_back(static_cast<float>(parse_float(piece)));
  return numbers;
}

std::pair<float, float> overlay_element_position(const Ini& ini, const OverlayComposites& composites,
                                                 std::string_view section) {
  auto [x, y] = read_position(ini, section);
  const std::string parent = ini.get_string(section, "Parent", "");
  // A missing or unknown parent leaves the position as read: a composite at (100, 20) and Position
  // "5,5" give (105, 25).
  if (auto it = composites.find(parent); it != composites.end()) {
    x += it->second.first;
    y += it->second.second;
  }
  return {x, y};
}

void overlay_parse_glyph(TextureCache& textures, Overlay& overlay, std::int32_t code, std::string_view definition) {
  const std::vector<std::string> fields = split_list(definition, ',');
  // A short definition stores nothing and keeps any earlier glyph for that code.
  if (fields.size() < 5) return;
  OverlayGlyph g;
  g.texture = textures.get(fields[0]);
  // Fields that do not parse read as 0.
  const std::int32_t x = parse_int(fields[1]).value_or(0);
  const std::int32_t y = parse_int(fields[2]).value_or(0);
  g.width = parse_int(fields[3]).value_or(0);
  g.height = parse_int(fields[4]).value_or(0);
  // Pixel rectangles become texture coordinates: x 32 and width 16 give left 0.125 and right
  // 0.1875. The right and bottom sums are done in 64 bits so that large values cannot overflow.
  g.tex_left = static_cast<float>(x) / 256.0f;
  g.tex_top = static_cast<float>(y) / 256.0f;
  g.tex_right = static_cast<float>(static_cast<std::int64_t>(x) + g.width) / 256.0f;
  g.tex_bottom = static_cast<float>(static_cast<std::int64_t>(y) + g.height) / 256.0f;
  // A later definition of the same code replaces the earlier one.
  overlay.glyphs[code] = g;
}

bool Overlay::load(const GameFiles& game, std::int32_t car, const OverlayAnimLookup& anims, MeshCache& meshes,
                   TextureCache& textures) {
  // A car of 9 reads "overlay7.ini"; if that file is not found, "overlay0.ini" is used.
  std::string path = resolve_path_nocase(game, fmt::format("overlay{}.ini", std::clamp(car, 0, 7)));
  if (path.empty()) path = resolve_path_nocase(game, "overlay0.ini");
  Ini ini;
  if (path.empty() || !ini.load(path)) return false;
  return read(ini, anims, meshes, textures);
}

bool Overlay::read(const Ini& ini, const OverlayAnimLookup& anims, MeshCache& meshes, TextureCache& textures) {
  OverlayComposites composites;
  for (const std::string& name : listed_sections(ini, "COMPOSITES")) composites[name] = read_position(ini, name);

  for (const std::string& name : listed_sections(ini, "ELEMENTS")) {
    OverlayElement e;
    std::tie(e.x, e.y) = overlay_element_position(ini, composites, name);
    // Without an RGBA key, the mesh's own vertex colours are used.
    if (const IniLine* rgba = ini.find(name, "RGBA")) {
      e.has_colour = true;
      e.colour = read_colour(rgba->value);
    }
    // An empty lookup function gives the element no frames.
    if (anims) {
      for (const OverlayAnimFrame& frame : anims(ini.get_string(name, "Anim", ""))) {
        e.frames.push_back({meshes.get(frame.mesh), textures.get(frame.texture)});
      }
    }
    // An element without frames keeps a null mesh, and draw_element skips it.
    if (!e.frames.empty()) {
      e.mesh = e.frames[0].mesh;
      e.texture = e.frames[0].texture;
    }
    // An element or string listed twice is replaced by the one read last.
    elements[name] = std::move(e);
  }

  for (const std::string& name : listed_sections(ini, "STRINGS")) {
    OverlayString s;
    std::tie(s.x, s.y) = overlay_element_position(ini, composites, name);
    const std::vector<float> scale = parse_float_list(ini.get_string(name, "Scale", "1"));
    // A missing, zero or negative Scale gives 1.
    s.scale = !scale.empty() && scale[0] > 0.0f ? scale[0] : 1.0f;
    s.colour = read_colour(ini.get_string(name, "RGBA", "255,255,255,255"));
    s.centred = equals_ignore_ascii_case(ini.get_string(name, "Alignment", ""), "center");
    s.fixed = equals_ignore_ascii_case(ini.get_string(name, "Type", ""), "FIXED");
    s.text = ini.get_string(name, "Text", "");
    strings[name] = std::move(s);
  }

  // FONT1 keys are characters and FONT1_ASCII keys are numeric codes. FONT1_ASCII is read second,
  // so it wins for a code defined in both; a key that does not parse becomes code 0.
  for (const std::string& key : ini.section_keys("FONT1")) {
    if (auto code = single_character_code(key)) {
      overlay_parse_glyph(textures, *this, *code, ini.get_string("FONT1", key, ""));
    }
  }
  for (const std::string& key : ini.section_keys("FONT1_ASCII")) {
    overlay_parse_glyph(textures, *this, parse_int(key).value_or(0), ini.get_string("FONT1_ASCII", key, ""));
  }
  // digit_width only grows from its current value, and it stays 0 when no digit glyph exists.
  for (std::int32_t code = '0'; code <= '9'; ++code) {
    if (auto it = glyphs.find(code); it != glyphs.end()) digit_width = std::max(digit_width, it->second.width);
  }
  return !glyphs.empty();
}

std::optional<std::pair<float, float>> Overlay::position_of(std::string_view name) const {
  // Elements are searched before strings, so an element shadows a string of the same name.
  if (auto it = elements.find(name); it != elements.end()) return std::pair{it->second.x, it->second.y};
  if (auto it = strings.find(name); it != strings.end()) return std::pair{it->second.x, it->second.y};
  return std::nullopt;
}

void Overlay::begin_2d() {
  gl.glMatrixMode(GL_PROJECTION);
  gl.glLoadIdentity();
  // Top 0 and bottom 480 make y point down; depth -100..100 keeps element meshes of that depth
  // from being clipped.
  gl.glOrtho(0.0, kVirtualWidth, kVirtualHeight, 0.0, -100.0, 100.0);
  gl.glMatrixMode(GL_MODELVIEW);
  gl.glLoadIdentity();
  gl.glDisable(GL_DEPTH_TEST);
  gl.glDisable(GL_FOG);
}

void Overlay::draw_text(float x, float y, std::string_view text, float scale, const OverlayColour& colour,
                        bool centred, bool fixed) const {
  // Each Latin-1 byte is used as a glyph code.
  const std::vector<std::uint8_t> bytes = string_to_latin1(text);
  auto is_digit = [](std::uint8_t c) { return c >= '0' && c <= '9'; };
  // The advance is the glyph's width (half of digit_width when there is no glyph, the full
  // digit_width for digits in fixed mode), plus one, times scale. With digit_width 10 and scale 2,
  // a fixed digit advances 22, a width-6 glyph 14, and a missing glyph 12.
  auto advance = [&](std::uint8_t c) {
    std::int32_t width = digit_width / 2;
    if (auto it = glyphs.find(c); it != glyphs.end()) width = it->second.width;
    if (fixed && is_digit(c)) width = digit_width;
    return static_cast<float>(static_cast<std::int64_t>(width) + 1) * scale;
  };
  // Centring moves the start back by half the summed advances.
  if (centred) {
    float total = 0.0f;
    for (std::uint8_t c : bytes) total += advance(c);
    x -= 0.5f * total;
  }

  gl.glEnable(GL_TEXTURE_2D);
  // The alpha test drops texels at or below 0.5 alpha, so no blending is needed.
  gl.glEnable(GL_ALPHA_TEST);
  gl.glAlphaFunc(GL_GREATER, 0.5f);
  // Modulate lets glColor4f tint the font texture.
  gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  gl.glColor4f(colour[0], colour[1], colour[2], colour[3]);
  for (std::uint8_t c : bytes) {
    const OverlayGlyph* glyph = nullptr;
    if (!glyphs.empty()) {
      auto it = glyphs.find(c);
      // A lower-case letter without its own glyph uses the upper-case one.
      if (it == glyphs.end() && c >= 'a' && c <= 'z') it = glyphs.find(c - 32);
      if (it != glyphs.end()) glyph = &it->second;
    }
    // A missing glyph or texture 0 draws nothing, but the pen still advances below.
    if (glyph && glyph->texture != 0) {
      float offset = 0.0f;
      // Centres a fixed digit in its cell: digit_width 10, glyph width 6 and scale 2 give an
      // offset of 4.
      if (fixed && is_digit(c)) offset = static_cast<float>(digit_width - glyph->width) * scale * 0.5f;
      const float x0 = x + offset;
      const float x1 = x0 + static_cast<float>(glyph->width) * scale;
      const float y1 = y + static_cast<float>(glyph->height) * scale;
      gl.glBindTexture(GL_TEXTURE_2D, glyph->texture);
      gl.glBegin(GL_QUADS);
      gl.glTexCoord2f(glyph->tex_left, glyph->tex_top);
      gl.glVertex2f(x0, y);
      gl.glTexCoord2f(glyph->tex_right, glyph->tex_top);
      gl.glVertex2f(x1, y);
      gl.glTexCoord2f(glyph->tex_right, glyph->tex_bottom);
      gl.glVertex2f(x1, y1);
      gl.glTexCoord2f(glyph->tex_left, glyph->tex_bottom);
      gl.glVertex2f(x0, y1);
      gl.glEnd();
    }
    x += advance(c);
  }
  gl.glDisable(GL_ALPHA_TEST);
  // Only the colour and the alpha test are reset; texturing stays on.
  gl.glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

void Overlay::draw_string(std::string_view name, std::string_view text) const {
  auto it = strings.find(name);
  if (it == strings.end()) return;
  const OverlayString& s = it->second;
  // An empty text shows the string's default text from the file.
  draw_text(s.x, s.y, text.empty() ? std::string_view(s.text) : text, s.scale, s.colour, s.centred, s.fixed);
}

void Overlay::draw_element(const TextureCache& textures, std::string_view name, float angle, float scale,
                           float x_scale, std::int32_t frame) const {
  auto it = elements.find(name);
  if (it == elements.end() || !it->second.mesh) return;
  const OverlayElement& e = it->second;
  const Mesh* mesh = e.mesh.get();
  std::uint32_t texture = e.texture;
  // Frame 0, an out-of-range frame or a frame with a null mesh falls back to the first frame's
  // mesh and texture.
  if (frame > 0 && static_cast<std::size_t>(frame) < e.frames.size() &&
      e.frames[static_cast<std::size_t>(frame)].mesh) {
    mesh = e.frames[static_cast<std::size_t>(frame)].mesh.get();
    texture = e.frames[static_cast<std::size_t>(frame)].texture;
  }

  gl.glMatrixMode(GL_MODELVIEW);
  gl.glPushMatrix();
  gl.glTranslatef(e.x, e.y, 0.0f);
  // The negative y scale flips the mesh's up-pointing y into the screen's down-pointing y.
  gl.glScalef(x_scale * scale, -scale, scale);
  if (angle != 0.0f) {
    // The angle is negated so that, with y flipped, a positive angle turns clockwise on screen.
    const float a = -angle * std::numbers::pi_v<float> / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    // A column-major turn about z.
    const GLfloat turn[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    gl.glMultMatrixf(turn);
  }
  // The name test is byte for byte, as in the maps.
  if (name.starts_with("OVL_DIRECTION_") || name == "OVL_TURNAROUND_FRAME") {
    // These meshes are modelled lying flat: (x, y, z) becomes (x, -z, y).
    static constexpr GLfloat kStandUp[16] = {0.99999994f, 0, 0, 0, 0, -4.371139e-8f, 1, 0,
                                             0,           -1, -4.371139e-8f, 0, 0, 0, 0, 1};
    gl.glMultMatrixf(kStandUp);
  }
  gl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  gl.glEnable(GL_BLEND);
  // Names ending in "_GLOW" blend additively and brighten what lies beneath; the length test keeps
  // a bare "_GLOW" name on alpha blending.
  if (name.size() > 5 && name.ends_with("_GLOW")) {
    gl.glBlendFunc(GL_ONE, GL_ONE);
  } else {
    gl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  // The element colour is passed only when the file gave an RGBA key.
  draw_mesh(textures, *mesh, texture, e.has_colour ? std::optional(e.colour) : std::nullopt);
  gl.glDisable(GL_BLEND);
  // Restores the modelview matrix pushed above, so element transforms do not build up.
  gl.glPopMatrix();
}

}  // namespace torvane
