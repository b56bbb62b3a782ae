// Rasterising a line of menu text into the 800x600 canvas with the menu's
// TrueType font (DejaVu Sans from fonts-dejavu-core), and measuring it; and
// the glyphs of the printable ASCII and Latin-1 letters one by one, ours
// (outline from the font reader, our rasteriser) side by side with
// FreeType's own unhinted load and render at the same pixel size, on the
// DejaVu and Liberation faces.

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "gfx/canvas.h"
#include "glyphs/rasterizer.h"
#include "menu_runtime/canvas.h"
#include "support/glyph_raster.h"

namespace {

std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

const std::vector<std::uint8_t>& font_bytes() {
  static const std::vector<std::uint8_t> bytes = read_bytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  return bytes;
}

const torvane::MenuFont& font() {
  static const torvane::MenuFont f = [] {
    torvane::MenuFont loaded;
    if (!loaded.load(font_bytes())) {
      std::fputs("bench_glyphs: DejaVuSans.ttf (fonts-dejavu-core) is missing\n", stderr);
    }
    return loaded;
  }();
  return f;
}

constexpr const char* kLine = "Choose your car and press Next to start the race - AVATAR Wy 1234";

void BM_DrawTextLine(benchmark::State& state) {
  const float px = static_cast<float>(state.range(0));
  torvane::Canvas canvas;
  for (auto _ : state) {
    torvane::draw_text(canvas, font(), 20, 100, kLine, px, 0xFFFFFFu);
    benchmark::DoNotOptimize(canvas.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(std::char_traits<char>::length(kLine)));
}
BENCHMARK(BM_DrawTextLine)->Arg(13)->Arg(20)->Arg(40);

void BM_TextWidth(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(font().text_width(kLine, 20.0f));
}
BENCHMARK(BM_TextWidth);

// FreeType's face of a font at an em of `px` pixels; null when missing.
struct FreeTypeFace {
  std::vector<std::uint8_t> bytes;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  FreeTypeFace(const std::string& path, float px) : bytes(read_bytes(path)) {
    if (bytes.empty() || FT_Init_FreeType(&library) != 0) return;
    if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) != 0) face = nullptr;
    if (face != nullptr) FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px));
  }
  ~FreeTypeFace() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;
};

// Ours, as the canvas draws a glyph (test::draw_glyphs).
void glyphs_ours(benchmark::State& state, const std::string& path, float px) {
  const FreeTypeFace reference(path, px);
  auto ttf = torvane::TrueTypeFont::open(reference.bytes);
  if (reference.face == nullptr || !ttf) return state.SkipWithError("no font");
  const float scale = px / static_cast<float>(reference.face->units_per_EM);
  std::vector<std::uint32_t> glyphs;
  for (std::uint32_t cp : torvane::test::latin_code_points()) glyphs.push_back(ttf->glyph_index(cp));
  for (auto _ : state) {
    torvane::test::draw_glyphs(*ttf, glyphs, scale, [](const std::vector<std::uint8_t>& bitmap) {
      benchmark::DoNotOptimize(bitmap.data());
    });
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(glyphs.size()));
}

// FreeType's own: an unhinted load at the pixel size and its smooth render.
void glyphs_freetype(benchmark::State& state, const std::string& path, float px) {
  const FreeTypeFace reference(path, px);
  if (reference.face == nullptr) return state.SkipWithError("no font");
  std::vector<std::uint32_t> glyphs;
  for (std::uint32_t cp : torvane::test::latin_code_points()) glyphs.push_back(FT_Get_Char_Index(reference.face, cp));
  for (auto _ : state) {
    for (std::uint32_t glyph : glyphs) {
      if (FT_Load_Glyph(reference.face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) continue;
      FT_Render_Glyph(reference.face->glyph, FT_RENDER_MODE_NORMAL);
      benchmark::DoNotOptimize(reference.face->glyph->bitmap.buffer);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(glyphs.size()));
}

// "BM_Glyphs/<face>/<px>/ours" and ".../FreeType" side by side, for the
// DejaVu faces of fonts-dejavu-core (Sans, Serif, Mono and their bold and
// slanted forms) at 9 and 13 px, Sans also at 24 and 48 px, and the Sans and
// Serif faces of fonts-liberation (more points and curves to a glyph) at 8,
// 9, 11, 13 and 16 px.
const bool kGlyphsRegistered = [] {
  const std::vector<int> small{8, 9, 11, 13, 16};
  const std::vector<std::pair<std::string, std::vector<int>>> faces{
      {"dejavu/DejaVuSans", {9, 13, 24, 48}},
      {"dejavu/DejaVuSans-Bold", {9, 13}},
      {"dejavu/DejaVuSans-Oblique", {9, 13}},
      {"dejavu/DejaVuSans-BoldOblique", {9, 13}},
      {"dejavu/DejaVuSerif", {9, 13}},
      {"dejavu/DejaVuSerif-Bold", {9, 13}},
      {"dejavu/DejaVuSerif-Italic", {9, 13}},
      {"dejavu/DejaVuSerif-BoldItalic", {9, 13}},
      {"dejavu/DejaVuSansMono", {9, 13}},
      {"dejavu/DejaVuSansMono-Bold", {9, 13}},
      {"dejavu/DejaVuSansMono-Oblique", {9, 13}},
      {"dejavu/DejaVuSansMono-BoldOblique", {9, 13}},
      {"liberation/LiberationSans-Regular", small},
      {"liberation/LiberationSans-Bold", small},
      {"liberation/LiberationSans-Italic", small},
      {"liberation/LiberationSans-BoldItalic", small},
      {"liberation/LiberationSerif-Regular", small},
      {"liberation/LiberationSerif-Bold", small},
      {"liberation/LiberationSerif-Italic", small},
      {"liberation/LiberationSerif-BoldItalic", small},
  };
  for (const auto& [file, sizes] : faces) {
    const std::string path = "/usr/share/fonts/truetype/" + file + ".ttf";
    const std::string face = file.substr(file.find('/') + 1);
    for (int px : sizes) {
      const std::string name = "BM_Glyphs/" + face + "/" + std::to_string(px);
      benchmark::RegisterBenchmark((name + "/ours").c_str(), glyphs_ours, path, static_cast<float>(px));
      benchmark::RegisterBenchmark((name + "/FreeType").c_str(), glyphs_freetype, path, static_cast<float>(px));
    }
  }
  return true;
}();

}  // namespace
