/*
 * Builds the synthetic menu that tests place in a game folder: a program made from FormSpec
 * descriptions of every screen and dialog, its ini files, help file and helper character,
 * generated sounds, films made by ffmpeg, and pictures painted in code. The form list, the
 * pictures, the films and the font are made once per process in function statics and reused. Tests
 * find where to click through synthetic_top_left, synthetic_centre and synthetic_box. These place
 * a component on the 800x600 canvas the way make_forms laid it out, including a dialog's centring
 * and the buttons it takes from its base form.
 */
#include "support/demo_menu.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <tuple>

#include "media/avi.h"
#include "media/mpeg_audio.h"
#include "media/mpeg_system.h"
#include "media/mpeg_video.h"
#include "support/acs_writer.h"
#include "support/bytes.h"
#include "support/media_writers.h"
#include "support/mpeg_fixtures.h"
#include "support/temp_dir.h"
#include "support/winhelp_writer.h"

namespace torvane::test {

namespace {

// Read by font_bytes, which throws when the file is missing or empty.
constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  // Each channel is clamped to 255 before packing with red lowest, so rgb(300, 0, 0) gives red
  // 255. Alpha is always FF.
  return 0xFF000000u | std::min(b, 255u) << 16 | std::min(g, 255u) << 8 | std::min(r, 255u);
}
// A shift of 0 gives red, 8 gives green and 16 gives blue.
std::uint32_t channel(std::uint32_t c, int shift) { return (c >> shift) & 0xFFu; }
// The colour with each channel moved by d (clamped).
std::uint32_t shade(std::uint32_t c, int d) {
  // Each channel moves by d and is clamped to 0..255, so shade(rgb(250, 10, 100), 20) gives (255,
  // 30, 120).
  auto f = [&](int shift) {
    return static_cast<std::uint32_t>(std::clamp(static_cast<int>(channel(c, shift)) + d, 0, 255));
  };
  return rgb(f(0), f(8), f(16));
}

// ---- Pictures ---------------------------------------------------------------

using Pixels = std::vector<std::uint32_t>;

// An 8-bit BMP with the picture's colours (at most 256) as its palette, rows
// stored bottom-up, each padded to 4 bytes.
std::vector<std::uint8_t> bmp_bytes(std::int32_t w, std::int32_t h, const Pixels& pixels) {
  // Neighbouring pixels mostly share their colour: the palette is searched
  // only when it changes.
  std::map<std::uint32_t, std::uint8_t> palette;
  std::vector<std::uint8_t> indices(pixels.size());
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // A run of equal pixels reuses the previous index without a map lookup.
    if (i > 0 && pixels[i] == pixels[i - 1]) {
      indices[i] = indices[i - 1];
      continue;
    }
    auto it = palette.find(pixels[i]);
    if (it == palette.end()) {
      // Throws on the 257th distinct colour, since an 8-bit index cannot name it.
      if (palette.size() == 256) throw std::invalid_argument("more than 256 colours");
      // The new index is the palette size before insertion, so colours are numbered in the order
      // they first appear.
      it = palette.emplace(pixels[i], static_cast<std::uint8_t>(palette.size())).first;
    }
    indices[i] = it->second;
  }
  // Rows are padded to a multiple of four bytes: a width of 13 takes 16.
  const auto row = (static_cast<std::uint32_t>(w) + 3) / 4 * 4;
  // Pixel data starts after the 14-byte file header, the 40-byte info header and 4 bytes per
  // palette colour. Three colours give an offset of 54 + 12 = 66.
  const auto data = 54 + 4 * static_cast<std::uint32_t>(palette.size());
  ByteWriter b;
  // File header: the "BM" tag, the total file size, a reserved zero and the pixel data offset.
  b.raw("BM").u32(data + row * static_cast<std::uint32_t>(h)).u32(0).u32(data);
  // Info header: its own size, the width, a positive height (rows bottom-up), one plane, 8 bits
  // per pixel, no compression, the image size and the two resolution fields.
  b.u32(40).i32(w).i32(h).u16(1).u16(8).u32(0).u32(row * static_cast<std::uint32_t>(h)).u32(2835).u32(2835);
  // Colours used, then 0 for the count of important colours.
  b.u32(static_cast<std::uint32_t>(palette.size())).u32(0);
  std::vector<std::uint32_t> colours(palette.size());
  // The map iterates by colour value, not by index, so the colours are put back in index order
  // here.
  for (const auto& [colour, index] : palette) colours[index] = colour;
  for (std::uint32_t c : colours) {
    // Palette entries are stored blue, green, red, then a zero byte.
    b.u8(static_cast<std::uint8_t>(channel(c, 16))).u8(static_cast<std::uint8_t>(channel(c, 8)));
    b.u8(static_cast<std::uint8_t>(channel(c, 0))).u8(0);
  }
  // The bottom row is written first, which matches the positive height.
  for (std::int32_t y = h - 1; y >= 0; --y) {
    for (std::int32_t x = 0; x < w; ++x) b.u8(indices[static_cast<std::size_t>(y * w + x)]);
    b.zeros(row - static_cast<std::uint32_t>(w));
  }
  return b.bytes();
}

template <typename Paint>
Pixels paint(std::int32_t w, std::int32_t h, Paint p) {
  // Pixels are row-major: pixel (x, y) sits at y * w + x.
  Pixels out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) out[static_cast<std::size_t>(y * w + x)] = p(x, y);
  }
  return out;
}

// A screen background: a vertical gradient in 60 steps with faint bands
// and a lighter stripe behind the heading; `top` at the top left.
std::vector<std::uint8_t> screen_background(std::uint32_t top, std::uint32_t bottom) {
  return bmp_bytes(800, 600, paint(800, 600, [&](std::int32_t, std::int32_t y) {
                     // step runs from 0 to 59, ten rows each. mix blends top into bottom: step 0
                     // is pure top, step 59 pure bottom, and y 300 (step 30) gives (top × 29 +
                     // bottom × 30) / 59.
                     const auto step = static_cast<std::uint32_t>(y / 10);
                     auto mix = [&](int shift) {
                       return (channel(top, shift) * (59 - step) + channel(bottom, shift) * step) / 59;
                     };
                     std::uint32_t c = rgb(mix(0), mix(8), mix(16));
                     // The heading stripe covers y 20 to 79.
                     if (y >= 20 && y < 80) c = shade(c, 18);
                     // Faint bands four rows tall every 64 rows (y 64 to 67, 128 to 131, and so
                     // on); y >= 4 leaves out the first one.
                     if ((y / 4) % 16 == 0 && y >= 4) c = shade(c, 6);
                     return c;
                   }));
}

enum class Look { kButton, kRadio, kCheck, kLeft, kRight, kRound };

// definition is what forms name in their Definition; prefix names the four state files; w and h
// size both the pictures and the component.
struct ButtonPicture {
  const char* definition;
  const char* prefix;
  std::int32_t w, h;
  std::uint32_t colour;
  Look look;
};

// The button pictures the forms use, by Definition.
const std::vector<ButtonPicture>& button_pictures() {
  // Built once. Entries with an empty definition are reached only through their prefix when
  // menu_pictures writes the files.
  static const std::vector<ButtonPicture> table{
      {"gdfBtnQR", "quick", 220, 44, rgb(200, 120, 30), Look::kRadio},
      {"gdfBtnTour", "tour", 220, 44, rgb(200, 120, 30), Look::kRadio},
      {"gdfBtnPlayer", "playe", 220, 44, rgb(40, 120, 150), Look::kButton},
      {"gdfBtnOptions", "optio", 220, 44, rgb(40, 120, 150), Look::kButton},
      {"gdfBtnInternet", "inter", 220, 44, rgb(40, 120, 150), Look::kButton},
      {"gdfBtnEasy", "easy", 220, 44, rgb(60, 150, 70), Look::kRadio},
      {"gdfBtnMedium", "norma", 220, 44, rgb(190, 150, 40), Look::kRadio},
      {"gdfBtnHard", "hard", 220, 44, rgb(180, 50, 40), Look::kRadio},
      {"gdfBigRadioBtnMain", "radhm", 160, 40, rgb(40, 120, 150), Look::kRadio},
      {"gdfRadioBtnExit", "radex", 160, 40, rgb(170, 60, 50), Look::kRadio},
      {"gdfBtnNext", "nextm", 150, 40, rgb(60, 150, 70), Look::kButton},
      {"gdfBtnPrevious", "backm", 150, 40, rgb(90, 90, 110), Look::kButton},
      {"gdfBtnClose", "end", 150, 40, rgb(150, 50, 45), Look::kButton},
      {"gdfBtnHelp", "helpm", 30, 30, rgb(210, 180, 40), Look::kRound},
      {"gdfBtnOkDlg", "okay", 110, 36, rgb(60, 150, 70), Look::kButton},
      {"gdfBtnCancelDlg", "cance", 110, 36, rgb(150, 50, 45), Look::kButton},
      {"gdfBtnCloseDlg", "cross", 24, 24, rgb(150, 50, 45), Look::kCheck},
      {"gdfBtnPreviousItem", "back2", 32, 32, rgb(200, 120, 30), Look::kLeft},
      {"gdfBtnNextItem", "next2", 32, 32, rgb(200, 120, 30), Look::kRight},
      {"gdfCheckBox", "check", 24, 24, rgb(230, 230, 230), Look::kCheck},
      {"gdfBtnDeletePlayer", "delet", 150, 40, rgb(150, 50, 45), Look::kButton},
      // The player buttons: the new-player picture and the tour characters'
      // portraits, by character number.
      {"defEmpty", "butp1", 96, 96, rgb(70, 70, 90), Look::kButton},
      {"", "PCH00", 96, 96, rgb(200, 60, 60), Look::kButton},
      {"", "PCH01", 96, 96, rgb(60, 160, 60), Look::kButton},
      {"", "PCH02", 96, 96, rgb(60, 90, 200), Look::kButton},
      {"gdfRadioBtn", "radio", 24, 24, rgb(230, 230, 230), Look::kRadio},
      {"gdfBtnChoose", "newch", 180, 40, rgb(200, 120, 30), Look::kButton},
      {"gdfBtnBuyTU", "buy", 150, 40, rgb(60, 150, 70), Look::kButton},
      {"gdfBtnPrevious3", "back3", 32, 32, rgb(60, 150, 70), Look::kLeft},
      {"gdfBtnNext3", "next3", 32, 32, rgb(60, 150, 70), Look::kRight},
      {"gdfBtnAdvVideo", "advan", 100, 30, rgb(90, 90, 110), Look::kButton},
      {"gdfBtnCtrlSettings", "setti", 100, 30, rgb(40, 120, 150), Look::kButton},
      {"gdfBtnKey", "key", 140, 30, rgb(220, 220, 210), Look::kButton},
      {"gdfBtnDefault", "defau", 120, 30, rgb(90, 90, 110), Look::kButton},
  };
  return table;
}

const ButtonPicture& button_picture(std::string_view definition) {
  // Linear search over the table; throws for an unknown definition.
  for (const ButtonPicture& b : button_pictures()) {
    if (definition == b.definition) return b;
  }
  throw std::invalid_argument("no button picture for " + std::string(definition));
}

// One state of a button: 0 up, 1 hover, 2 down (also checked), 3 disabled.
Pixels button_state(const ButtonPicture& b, int state) {
  // Hover is lighter by 35, down is darker by 35, and disabled is a flat grey whatever the colour.
  const std::uint32_t body = state == 3 ? rgb(110, 110, 110) : shade(b.colour, state == 1 ? 35 : state == 2 ? -35 : 0);
  const float cx = static_cast<float>(b.w) / 2.0f, cy = static_cast<float>(b.h) / 2.0f;
  return paint(b.w, b.h, [&](std::int32_t x, std::int32_t y) -> std::uint32_t {
    // The pixel's centre relative to the picture's centre.
    const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
    // edge is the outer two pixels; corner is a 3x3 square at each corner.
    const bool edge = x < 2 || y < 2 || x >= b.w - 2 || y >= b.h - 2;
    const bool corner = (x < 3 || x >= b.w - 3) && (y < 3 || y >= b.h - 3);
    switch (b.look) {
      case Look::kRound: {
        const float r = std::sqrt(dx * dx + dy * dy);
        // Outside the circle the pixel is the zero word, which, unlike any rgb() result, has alpha
        // 0.
        if (r > cx) return 0;
        // A question mark: a hook, its stem and its dot.
        const float ry = dy + 3.0f, ring = std::sqrt(dx * dx + ry * ry);
        // The hook is a ring of radius 3.5 to 6 around a point 3 pixels above the centre, drawn
        // only on its right half and top half.
        const bool hook = ring > 3.5f && ring < 6.0f && (dx > 0.0f || ry < 0.0f);
        const bool stem = std::abs(dx) < 1.5f && dy >= 1.5f && dy < 5.0f;
        const bool dot = dx * dx + (dy - 8.5f) * (dy - 8.5f) < 3.0f;
        const bool mark = hook || stem || dot;
        // A two-pixel rim darker by 60 rings the disc.
        return mark ? rgb(40, 30, 10) : (r > cx - 2 ? shade(body, -60) : body);
      }
      case Look::kLeft:
      case Look::kRight: {
        // 0 at the arrow's base, the width at its tip.
        const float along = (b.look == Look::kRight ? dx : -dx) + cx;
        // A triangle: the full width at dy 0, narrowing to nothing at |dy| = cy.
        return along <= static_cast<float>(b.w) * (1.0f - std::abs(dy) / cy) ? body : 0;
      }
      case Look::kCheck: {
        if (edge) return shade(body, -80);
        // The cross shows only in state 2 (checked). It is made of both diagonals within 2 pixels,
        // stopping 4 pixels short of the sides.
        const bool cross =
            state == 2 && (std::abs(dx - dy) < 2.0f || std::abs(dx + dy) < 2.0f) && std::abs(dx) < cx - 4;
        return cross ? rgb(30, 30, 30) : body;
      }
      case Look::kRadio:
      case Look::kButton: {
        // The 3x3 corners are cut away to zero alpha.
        if (corner) return 0;
        const std::uint32_t c =
            shade(body, static_cast<int>(20.0f - 40.0f * static_cast<float>(y) / static_cast<float>(b.h)));
        // The rim is light (raised) except when pressed, when it is dark.
        if (edge) return shade(body, state == 2 ? -70 : 60);
        if (b.look == Look::kRadio) {
          // The radio mark is a circle centred at (cy, cy) with radius cy - 8. For a 44-pixel-tall
          // button that is centre (22, 22) and radius 14. It is filled white when checked.
          const float rx = static_cast<float>(x) + 0.5f - cy, r = std::sqrt(rx * rx + dy * dy);
          if (r < cy - 8) return state == 2 ? rgb(250, 250, 240) : shade(c, -50);
        }
        return c;
      }
    }
    // Reached by no Look, since the switch handles all of them.
    return 0;
  });
}

// A dialog picture: a body with a lighter frame and a title band.
std::vector<std::uint8_t> tga(std::int32_t w, std::int32_t h, const Pixels& pixels) {
  // Passes 32 and two true flags to tga_bytes, unlike the local tga in race_pictures, which takes
  // its defaults.
  return tga_bytes(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), pixels, 32, true, true);
}

std::vector<std::uint8_t> dialog_picture(PictureSize size, std::uint32_t body = kSyntheticDialogColour) {
  return tga(size.width, size.height, paint(size.width, size.height, [&](std::int32_t x, std::int32_t y) {
               // A three-pixel frame in one light colour.
               if (x < 3 || y < 3 || x >= size.width - 3 || y >= size.height - 3) return rgb(200, 170, 110);
               // The title band covers rows 3 to 41.
               if (y < 42) return shade(body, 25);
               return body;
             }));
}

// A flat card for the screens' numbered pictures: a body with a lighter
// frame and `marks` squares along its bottom that tell the numbers apart.
Pixels card(std::int32_t w, std::int32_t h, std::uint32_t body, std::int32_t marks) {
  return paint(w, h, [&](std::int32_t x, std::int32_t y) {
    // A two-pixel frame lighter by 60.
    if (x < 2 || y < 2 || x >= w - 2 || y >= h - 2) return shade(body, 60);
    // Marks are squares of at most 10 pixels: a 40-pixel card gets 10, a 20-pixel one gets 6.
    const std::int32_t size = std::min(10, h / 3);
    const std::int32_t bottom = h - 4 - size;
    // Squares start at x 6 with a 4-pixel gap. A 40-pixel-tall card's first two marks cover x 6 to
    // 15 and 20 to 29. With marks 0, none are drawn.
    if (y >= bottom && y < bottom + size && x >= 6 && (x - 6) % (size + 4) < size && (x - 6) / (size + 4) < marks)
      return rgb(240, 240, 230);
    return body;
  });
}

// A track preview: road, grass and sky in the track's colour, with a car
// that moves along with the frame.
Pixels preview(std::int32_t track, std::int32_t frame) {
  // The grass brightens by 12 per track: track 0 is shaded by -30 and track 2 by -6.
  const std::uint32_t grass = shade(rgb(50, 120, 50), 12 * track - 30);
  return paint(300, 200, [&](std::int32_t x, std::int32_t y) {
    // The sky's blue falls by one per row over the top 60 rows.
    if (y < 60) return rgb(120, 170, 230 - static_cast<std::uint32_t>(y));
    // The car moves 40 pixels per frame: frames 0 to 5 put it at x 40 to 240.
    const std::int32_t car_x = 40 + 40 * frame;
    if (y >= 120 && y < 140 && x >= car_x && x < car_x + 30) return rgb(210, 40, 40);
    // The road covers rows 100 to 159, with a dashed line on row 129 in 12-pixel steps.
    if (y >= 100 && y < 160) return (y == 129 && (x / 12) % 2 == 0) ? rgb(240, 240, 240) : rgb(80, 80, 85);
    return grass;
  });
}

std::vector<std::uint8_t> solid_tga(std::int32_t w, std::int32_t h, std::uint32_t colour) {
  return tga(w, h, Pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), colour));
}

std::vector<std::uint8_t> card_bmp(std::int32_t w, std::int32_t h, std::uint32_t body, std::int32_t marks) {
  return bmp_bytes(w, h, card(w, h, body, marks));
}

// A picture for the main screen's item: a road into the distance, or a map
// of the tour with its stops.
std::vector<std::uint8_t> item_picture(bool tour) {
  return tga_bytes(
      300, 200, paint(300, 200, [&](std::int32_t x, std::int32_t y) {
        // fx is measured from the picture's middle column.
        const float fx = static_cast<float>(x) - 150.0f, fy = static_cast<float>(y);
        if (tour) {
          // The tour path is a sine wave around row 100 with amplitude 50.
          const float path = 100.0f + 50.0f * std::sin(static_cast<float>(x) / 40.0f);
          if (std::abs(fy - path) < 4.0f) return rgb(230, 190, 60);
          for (int stop = 0; stop < 5; ++stop) {
            // Five stops on the path at x 30, 90, 150, 210 and 270, each a dot of radius 8 (64 is
            // 8 squared).
            const float sx = 30.0f + 60.0f * static_cast<float>(stop);
            const float sy = 100.0f + 50.0f * std::sin(sx / 40.0f);
            if ((static_cast<float>(x) - sx) * (static_cast<float>(x) - sx) + (fy - sy) * (fy - sy) < 64.0f)
              return rgb(220, 60, 40);
          }
          return rgb(60, 110 + static_cast<std::uint32_t>(y) / 4, 70);
        }
        if (y < 70) return rgb(120, 170, 230 - static_cast<std::uint32_t>(y));
        // The road widens with depth: at row 70 its half width is 10, at row 199 it is 151.9. That
        // is more than the 150 on either side, so the bottom rows are all road.
        const float half = 10.0f + (fy - 70.0f) * 1.1f;
        if (std::abs(fx) < half) {
          // The centre dashes alternate every 12 rows.
          if (std::abs(fx) < 3.0f && (y / 12) % 2 == 0) return rgb(240, 240, 240);
          return rgb(80, 80, 85);
        }
        return rgb(50, 120, 50);
      }));
}

// A character's face on a backdrop: a round head in the character's colour
// with two eyes; a lost race shows it on a dark backdrop.
Pixels portrait(std::int32_t w, std::int32_t h, std::uint32_t colour, std::uint32_t backdrop) {
  return paint(w, h, [&](std::int32_t x, std::int32_t y) {
    const float cx = static_cast<float>(w) / 2.0f, cy = static_cast<float>(h) / 2.0f;
    // The head's radius is 0.8 of the smaller half-size.
    const float r = std::min(cx, cy) * 0.8f;
    const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
    for (float side : {-0.35f, 0.35f}) {
      // Eyes 0.35 r to each side of the centre and 0.2 r above it.
      const float ex = dx - side * r, ey = dy + 0.2f * r;
      // The dark pupil is tested before the white, so the smaller circle draws over the larger.
      if (ex * ex + ey * ey < 0.02f * r * r) return rgb(20, 20, 20);
      if (ex * ex + ey * ey < 0.06f * r * r) return rgb(250, 250, 250);
    }
    if (dx * dx + dy * dy < r * r) return colour;
    // The backdrop lightens from the top, by nearly 40 at the bottom row; max(h, 1) keeps the
    // divisor nonzero.
    return shade(backdrop, (y * 40) / std::max(h, 1));
  });
}

// A name plate: a bar in the colour with a lighter rim.
Pixels name_plate(std::int32_t w, std::int32_t h, std::uint32_t colour) {
  return paint(w, h, [&](std::int32_t x, std::int32_t y) {
    // A three-pixel rim lighter by 70.
    return x < 3 || y < 3 || x >= w - 3 || y >= h - 3 ? shade(colour, 70) : colour;
  });
}

// The tour characters' colours, and the tracks'.
// The tour's characters' colours, then those of the race's two further cars.
constexpr std::uint32_t kCharacterColours[] = {0xFF2080E0u, 0xFF40C060u, 0xFFC040B0u, 0xFF30C0C0u, 0xFF8050F0u};
// Used for the three track name plates in race_pictures.
constexpr std::uint32_t kTrackColours[] = {0xFF806040u, 0xFF406080u, 0xFF3030A0u};

std::string numbered(std::string_view prefix, int n, std::string_view suffix) {
  std::string digits = std::to_string(n);
  // Pads to at least two digits: 3 gives "03" and 12 gives "12".
  if (digits.size() < 2) digits.insert(0, "0");
  return std::string(prefix) + digits + std::string(suffix);
}

// The pictures of the results and the tour: each character's portraits and
// name, each track's name, the police after a chase and the mark on the
// player's row.
std::vector<ArchiveItem> race_pictures() {
  std::vector<ArchiveItem> out;
  // This local tga hides the file's tga and calls tga_bytes with its default settings.
  auto tga = [](std::int32_t w, std::int32_t h, const Pixels& pixels) {
    return tga_bytes(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), pixels);
  };
  // kCharacterColours must hold an entry for each of the kSyntheticRaceCars cars.
  for (int c = 0; c < kSyntheticRaceCars; ++c) {
    const std::uint32_t colour = kCharacterColours[c];
    out.push_back({numbered("res_ch", c, ".tga"), tga(50, 50, portrait(50, 50, colour, rgb(220, 220, 200)))});
    out.push_back({numbered("win_ch", c, ".tga"), tga(300, 200, portrait(300, 200, colour, rgb(240, 200, 60)))});
    // Only the tour's characters get a lost-race portrait and a name plate; the further race cars
    // stop here.
    if (c >= kSyntheticTourChars) continue;
    out.push_back({numbered("los_ch", c, ".tga"), tga(300, 200, portrait(300, 200, colour, rgb(40, 40, 60)))});
    out.push_back({numbered("chara_", c, ".tga"), tga(300, 40, name_plate(300, 40, colour))});
  }
  for (int t = 0; t < 3; ++t) out.push_back({numbered("trname", t, ".tga"), tga(300, 40, name_plate(300, 40, kTrackColours[t]))});
  // Both police pictures share the blue face and differ only in backdrop.
  out.push_back({"copangry.tga", tga(300, 200, portrait(300, 200, rgb(30, 40, 160), rgb(200, 40, 40)))});
  out.push_back({"cophappy.tga", tga(300, 200, portrait(300, 200, rgb(30, 40, 160), rgb(60, 180, 60)))});
  // An arrow pointing right, at the player's row.
  out.push_back({"focus.tga", tga(20, 20, paint(20, 20, [](std::int32_t x, std::int32_t y) -> std::uint32_t {
                                  // An arrow with its point at the right: at x 2 it spans rows 2
                                  // to 18 and at x 18 only row 10.
                                  return x >= 2 && 2 * std::abs(y - 10) <= 18 - x ? rgb(250, 210, 40) : 0;
                                }))});
  return out;
}

// ---- Forms ------------------------------------------------------------------

const std::string kDefinitionUnit = "dmMenu.";

ComponentSpec label(std::string name, std::int32_t x, std::int32_t y, std::int32_t w, std::string caption,
                    bool centred = false) {
  // Labels are 24 pixels tall unless changed afterwards.
  ComponentSpec c{.cls = "TLabel", .name = std::move(name), .x = x, .y = y, .w = w, .h = 24};
  c.caption = std::move(caption);
  c.centred = centred;
  return c;
}

// A button or radio button showing the pictures of `definition` (its size
// is theirs), with a centred caption label over it when `text` is given.
std::vector<ComponentSpec> button(const char* cls, std::string name, const char* definition, std::int32_t x,
                                  std::int32_t y, std::string on_click, std::string text = {}) {
  const ButtonPicture& b = button_picture(definition);
  // The component's size comes from its picture, so a component and its pictures always match.
  ComponentSpec c{.cls = cls, .name = name, .x = x, .y = y, .w = b.w, .h = b.h};
  c.definition = kDefinitionUnit + definition;
  c.on_click = std::move(on_click);
  std::vector<ComponentSpec> out{c};
  // A radio button's caption leaves room for its round mark.
  const std::int32_t mark = b.look == Look::kRadio ? b.h * 3 / 4 : 0;
  if (!text.empty()) {
    // The caption label's name swaps the first three letters for "lbl", so optQuickRace gets
    // lblQuickRace. Its y centres a 20-pixel line: 12 down on a 44-pixel button.
    out.push_back(label("lbl" + name.substr(3), x + mark, y + (b.h - 20) / 2, b.w - mark, std::move(text), true));
  }
  return out;
}

ComponentSpec image(std::string name, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  return {.cls = "TImage", .name = std::move(name), .x = x, .y = y, .w = w, .h = h};
}

ComponentSpec anchor(std::string name, std::int32_t x, std::int32_t y) {
  // An 8x8 label used only as a position marker.
  return {.cls = "TLabel", .name = std::move(name), .x = x, .y = y, .w = 8, .h = 8};
}

ComponentSpec edit(std::string name, std::int32_t x, std::int32_t y, std::int32_t w) {
  ComponentSpec c{.cls = "TEdit", .name = std::move(name), .x = x, .y = y, .w = w, .h = 30};
  c.font_height = -20;
  return c;
}

// A name field: it takes as many characters as a player's name keeps, which
// is also as many as the screens showing the name leave room for.
constexpr std::int32_t kNameLength = 12;
ComponentSpec name_edit(std::int32_t x, std::int32_t y, std::int32_t w) {
  ComponentSpec c = edit("edtName", x, y, w);
  // Limited to kNameLength characters.
  c.max_length = kNameLength;
  return c;
}

// The track screens' record: its time (up to 999 minutes) in a label 90 px
// wide, and right of it, ending under the track's picture, its holder's name
// in a label as wide as kNameLength of the font's widest character ("@",
// 17.2 px of DejaVu Sans at the labels' 20 px; "W" takes 17.0): 206 px.
constexpr std::int32_t kRecordNameWidth = 210;

// The dialogs' base form is as wide as the smallest dialog. Its close and
// help buttons sit at the right end of the title band.
constexpr std::int32_t kCoolDialogWidth = 400;
std::vector<ComponentSpec> title_bar_buttons(std::int32_t width, bool inherited) {
  // Close sits 32 and help 68 from the right edge, so a 400-wide dialog gets close at x 368 and
  // help at 332.
  std::vector<ComponentSpec> out{button("TGDIButton", "btnClose", "gdfBtnCloseDlg", width - 32, 8, "")[0],
                                 button("TGDIButton", "btnHelp", "gdfBtnHelp", width - 68, 5, "btnHelpClick")[0]};
  // inherited marks them as the base form's buttons repeated in a descendant.
  for (ComponentSpec& c : out) c.inherited = inherited;
  return out;
}

struct FormBuilder {
  FormSpec form;
  // Screens default to the full 800x600 canvas.
  FormBuilder(std::string cls, std::string ancestor, std::int32_t w = 800, std::int32_t h = 600) {
    form.cls = std::move(cls);
    form.ancestor = std::move(ancestor);
    form.client_width = w;
    form.client_height = h;
    // A wider dialog has them moved along with the band's right end, as
    // the form designer keeps them there.
    if (form.ancestor == "TfrmCoolDialog" && w != kCoolDialogWidth) add(title_bar_buttons(w, true));
  }
  FormBuilder& add(ComponentSpec c) {
    form.components.push_back(std::move(c));
    return *this;
  }
  FormBuilder& add(std::vector<ComponentSpec> cs) {
    for (ComponentSpec& c : cs) form.components.push_back(std::move(c));
    return *this;
  }
  // The buttons along the bottom of a screen and, with `help`, its help
  // button.
  FormBuilder& screen_buttons(bool previous, const char* next_text, bool help = true) {
    // With a Back button, Leave moves to the middle (x 325). Without one it takes Back's place at
    // x 40.
    if (previous) add(button("TGDIButton", "btnPrevious", "gdfBtnPrevious", 40, 530, "btnPreviousClick", "Back"));
    add(button("TGDIButton", "btnClose", "gdfBtnClose", previous ? 325 : 40, 530, "btnCloseClick", "Leave"));
    if (next_text) add(button("TGDIButton", "btnNext", "gdfBtnNext", 610, 530, "btnNextClick", next_text));
    if (help) add(button("TGDIButton", "btnHelp", "gdfBtnHelp", 750, 20, "btnHelpClick"));
    return *this;
  }
  // OK (and Cancel) along a dialog's bottom; a dialog's OK needs no
  // Definition: the menu gives it the dialog OK pictures.
  FormBuilder& dialog_buttons(std::int32_t y, const char* ok_click, const char* cancel_name,
                              const char* cancel_click = "") {
    // Only the picture's size is used; the component gets no Definition.
    const ButtonPicture& ok = button_picture("gdfBtnOkDlg");
    // Alone, OK sits at 145, so its 110 pixels centre on 200. With Cancel, OK covers 70 to 180 and
    // Cancel 220 to 330, symmetric about 200.
    ComponentSpec c{.cls = "TGDIButton", .name = "btnOk1", .x = cancel_name ? 70 : 145, .y = y, .w = ok.w, .h = ok.h};
    c.on_click = ok_click;
    add(c);
    // The OK caption is a separate centred label 8 pixels below the button's top.
    add(label("lblOk", c.x, y + 8, ok.w, "OK", true));
    if (cancel_name) add(button("TGDIButton", cancel_name, "gdfBtnCancelDlg", 220, y, cancel_click, "Cancel"));
    return *this;
  }
};

// Forms are pushed in a fixed order, with the dialogs' base form TfrmCoolDialog before the dialogs
// built on it. locate relies on finding it with synthetic_form.
std::vector<FormSpec> make_forms() {
  std::vector<FormSpec> forms;

  // The four rating rows of a character (speed, acceleration, handling,
  // brakes) and the garage's turbo oil: names and the dots' anchors.
  auto rating_rows = [](FormBuilder& f, std::int32_t x, std::int32_t y, bool turbo_oil) {
    static const char* const kNames[] = {"Speed", "Acceleration", "Handling", "Brakes", "Turbo oil"};
    // Four rating rows, or five with turbo oil, 24 pixels apart and raised 6 to line up with the
    // dots.
    for (int row = 0; row < (turbo_oil ? 5 : 4); ++row) {
      f.add(label(std::string("lblRating") + std::to_string(row), x, y + 24 * row - 6, 130, kNames[row]));
    }
    // Three anchors give the menu the dots' origin and their step: 18 pixels across and 24 down.
    f.add(anchor("lblAncInd00", x + 140, y)).add(anchor("lblAncInd01", x + 158, y)).add(anchor("lblAncInd10", x + 140, y + 24));
  };

  // Slot 0: the main screen.
  FormBuilder main("TfrmMainScreen", "TForm");
  // A centred title across 720 of the 800 pixels.
  main.add(label("lblTitle", 40, 24, 720, "TORVANE", true));
  main.add(button("TGDIRadioButton", "optQuickRace", "gdfBtnQR", 60, 140, "optQuickRaceClick", "Quick race"));
  main.add(button("TGDIRadioButton", "optTour", "gdfBtnTour", 60, 200, "optTourClick", "Tour"));
  main.add(button("TGDIButton", "btnPlayer", "gdfBtnPlayer", 60, 280, "btnPlayerClick", "Players"));
  main.add(button("TGDIButton", "btnOptions", "gdfBtnOptions", 60, 340, "btnOptionsClick", "Options"));
  main.add(button("TGDIButton", "btnInternet", "gdfBtnInternet", 60, 400, "btnInternetClick", "Download"));
  main.add(image("imgItem", 420, 140, 300, 200));
  // No Back button here, so Leave sits at x 40.
  main.screen_buttons(false, "Next");
  forms.push_back(main.form);

  // Slot 1: difficulty.
  FormBuilder diff("TfrmDifficulty", "TForm");
  diff.add(label("lblTitle", 40, 24, 720, "Difficulty", true));
  diff.add(button("TGDIRadioButton", "optEasy", "gdfBtnEasy", 60, 140, "optEasyClick", "Easy"));
  diff.add(button("TGDIRadioButton", "optMedium", "gdfBtnMedium", 60, 200, "optMediumClick", "Medium"));
  diff.add(button("TGDIRadioButton", "optHard", "gdfBtnHard", 60, 260, "optHardClick", "Hard"));
  diff.add(image("imgItem", 420, 140, 300, 200)).add(image("imgItemName", 420, 360, 300, 40));
  diff.screen_buttons(true, "Next");
  forms.push_back(diff.form);

  // Slot 2: quick race, track on the left, character on the right.
  FormBuilder quick("TfrmQuickRace", "TForm");
  quick.add(label("lblTitle", 40, 24, 720, "Quick race", true));
  quick.add(image("imgTrackName", 60, 100, 300, 40)).add(image("imgTrack1", 60, 150, 300, 200));
  // Both track pictures share one place.
  quick.add(image("imgTrack2", 60, 150, 300, 200));
  quick.add(button("TGDIButton", "btnPrevTrack1", "gdfBtnPreviousItem", 60, 360, "btnPrevTrack1Click"));
  quick.add(button("TGDIButton", "btnNextTrack1", "gdfBtnNextItem", 328, 360, "btnNextTrack1Click"));
  quick.add(label("lblType", 100, 366, 220, "", true));
  // The record's time label is 90 wide, and its holder's name follows directly at x 150.
  quick.add(label("lblTime", 60, 400, 90, "")).add(label("lblRecName", 150, 400, kRecordNameWidth, ""));
  // Locked messages start hidden.
  ComponentSpec locked = label("lblLocked", 60, 430, 300, "");
  locked.visible = false;
  quick.add(locked);
  quick.add(image("imgCharName", 440, 100, 300, 40)).add(image("imgItem", 440, 150, 300, 200));
  quick.add(button("TGDIButton", "btnPrevChar", "gdfBtnPreviousItem", 440, 360, "btnPrevCharClick"));
  quick.add(button("TGDIButton", "btnNextChar", "gdfBtnNextItem", 708, 360, "btnNextCharClick"));
  ComponentSpec char_locked = label("lblCharLocked", 440, 500, 300, "");
  char_locked.visible = false;
  quick.add(char_locked);
  // Four rating rows under the character picture, from y 406.
  rating_rows(quick, 440, 406, false);
  quick.screen_buttons(true, "Race");
  forms.push_back(quick.form);

  // Slot 4: quick-race results.
  FormBuilder results("TfrmResults", "TForm");
  results.add(label("lblTitle", 40, 24, 720, "Results", true));
  // Anchors mark where the menu draws the first two result rows and the focus arrow.
  results.add(anchor("lblTopImage", 60, 120)).add(anchor("lbl2ndImage", 60, 180)).add(anchor("lblFocus", 40, 130));
  results.add(label("lblTime", 200, 135, 150, ""));
  results.add(image("imgItem", 450, 120, 300, 200)).add(image("imgFocus", 40, 130, 20, 20));
  results.screen_buttons(false, "Next");
  forms.push_back(results.form);

  // Slot 5: the tour's character choice.
  FormBuilder character("TfrmCharacter", "TForm");
  character.add(label("lblTitle", 40, 24, 720, "Choose your driver", true));
  character.add(image("imgItemName", 60, 100, 300, 40)).add(image("imgItem", 60, 150, 300, 200));
  character.add(button("TGDIButton", "btnPrevChar", "gdfBtnPreviousItem", 60, 360, "btnPrevCharClick"));
  character.add(button("TGDIButton", "btnNextChar", "gdfBtnNextItem", 328, 360, "btnNextCharClick"));
  // The story label is made 200 tall to hold several lines.
  ComponentSpec story = label("lblTextBlock", 420, 100, 340, "");
  story.h = 200;
  character.add(story);
  rating_rows(character, 420, 330, false);
  character.screen_buttons(true, "Choose");
  forms.push_back(character.form);

  // Slot 6: the tour's current character.
  FormBuilder current("TfrmCurrentChar", "TForm");
  current.add(label("lblTitle", 40, 24, 720, "Your driver", true));
  current.add(image("imgItemName", 60, 100, 300, 40)).add(image("imgItem", 60, 150, 300, 200));
  current.add(label("lblMoney", 420, 110, 100, "Money:")).add(label("lblPoints", 530, 110, 200, ""));
  current.add(label("lblTracksDone", 420, 160, 300, "Tracks done:"));
  current.add(anchor("lblAncTrackInd00", 420, 194)).add(anchor("lblAncTrackInd01", 444, 194));
  // A button that opens the choice of another driver.
  current.add(button("TGDIButton", "btnChoose", "gdfBtnChoose", 420, 300, "btnChooseCharClick", "Other driver"));
  // The menu gives this screen no help balloon: it shows no help button.
  current.screen_buttons(true, "Tour", false);
  forms.push_back(current.form);

  // Slot 7: the tour track.
  FormBuilder track("TfrmTrack", "TForm");
  track.add(label("lblTitle", 40, 24, 720, "Tour", true));
  track.add(image("imgTrackName", 60, 100, 300, 40)).add(image("imgTrack1", 60, 150, 300, 200));
  track.add(image("imgTrack2", 60, 150, 300, 200));
  track.add(button("TGDIButton", "btnPrevTrack", "gdfBtnPreviousItem", 60, 360, "btnPrevTrackClick"));
  track.add(button("TGDIButton", "btnNextTrack", "gdfBtnNextItem", 328, 360, "btnNextTrackClick"));
  track.add(label("lblType", 100, 366, 220, "", true));
  track.add(label("lblTime", 60, 400, 90, "")).add(label("lblRecName", 150, 400, kRecordNameWidth, ""));
  track.add(anchor("lblAncTrackInd00", 60, 440)).add(anchor("lblAncTrackInd01", 84, 440));
  track.add(image("imgItem", 440, 100, 120, 120)).add(image("imgShadow", 440, 100, 120, 120));
  ComponentSpec track_story = label("lblTextBlock", 440, 240, 320, "");
  track_story.h = 150;
  track.add(track_story).add(label("lblQualify", 440, 400, 320, ""));
  track.add(image("imgFocus", 40, 130, 20, 20));
  track.screen_buttons(true, "Garage");
  forms.push_back(track.form);

  // Slot 8: the garage.
  FormBuilder garage("TfrmGarage", "TForm");
  garage.add(label("lblTitle", 40, 24, 720, "Garage", true));
  garage.add(image("imgItemName", 60, 100, 300, 40)).add(image("imgItem", 60, 150, 300, 200));
  garage.add(button("TGDIButton", "btnPrevTU", "gdfBtnPrevious3", 60, 360, "btnPrevTUClick"));
  garage.add(button("TGDIButton", "btnNextTU", "gdfBtnNext3", 328, 360, "btnNextTUClick"));
  ComponentSpec item_text = label("lblTextBlock", 60, 400, 300, "");
  item_text.h = 80;
  garage.add(item_text);
  garage.add(label("lblMoney", 440, 100, 100, "Money:")).add(label("lblPoints", 550, 100, 200, ""));
  garage.add(label("lblPrice", 440, 130, 300, ""));
  rating_rows(garage, 440, 180, true);
  garage.add(button("TGDIButton", "btnBuyTuneUp", "gdfBtnBuyTU", 440, 320, "btnBuyTuneUpClick", "Buy"));
  garage.screen_buttons(true, "Race");
  forms.push_back(garage.form);

  // Slots 10 to 14: a tour race's result, and slot 15: the tour won, with
  // the two anchors its film is centred between.
  struct TourScreen {
    const char* cls;
    const char* title;
  };
  // One form per tour outcome, all built the same way apart from the final screen's layout and the
  // per-class extras below.
  for (const TourScreen& t : {TourScreen{"TfrmQualify", "Qualified"}, TourScreen{"TfrmWinNormal", "You won"},
                              TourScreen{"TfrmLoseNormal", "Not this time"}, TourScreen{"TfrmWinChase", "Escaped"},
                              TourScreen{"TfrmLoseChase", "Caught"}, TourScreen{"TfrmWinFinal", "The tour is yours"}}) {
    const bool final_screen = std::string_view(t.cls) == "TfrmWinFinal";
    FormBuilder tour(t.cls, "TForm");
    tour.add(label("lblTitle", 40, 24, 720, t.title, true));
    // The final screen has no track picture, so its text runs wide and low at y 420.
    ComponentSpec text = label("lblTextBlock", 60, final_screen ? 420 : 160, final_screen ? 680 : 340, "");
    text.h = 90;
    tour.add(text);
    if (final_screen) {
      // The final screen places two anchors instead of the track pictures.
      tour.add(anchor("lblAncTopLeft", 100, 80)).add(anchor("lblAncBottomRight", 500, 380));
    } else {
      tour.add(image("imgTrackName", 60, 100, 300, 40)).add(image("imgItem", 440, 120, 300, 200));
    }
    if (std::string_view(t.cls) == "TfrmQualify") tour.add(image("imgWinnerName", 440, 330, 300, 40));
    if (std::string_view(t.cls) == "TfrmWinNormal") tour.add(label("lblBonus", 440, 330, 300, "First place bonus!"));
    // The final screen's Next sits in the middle, away from the Next of
    // every screen before it: a script that keeps clicking there goes
    // through a whole tour and stays on the final screen.
    tour.screen_buttons(false, final_screen ? nullptr : "Next");
    // Added after screen_buttons, which was given no Next text.
    if (final_screen) tour.add(button("TGDIButton", "btnNext", "gdfBtnNext", 325, 530, "btnNextClick", "Next"));
    forms.push_back(tour.form);
  }

  // Slot 16: the next track's intro; a click anywhere ends it.
  FormBuilder intro("TfrmTrackIntro", "TForm");
  // The background is a picture button: a click on a plain picture does nothing.
  intro.add({.cls = "TGDIButton", .name = "imgBackGround", .x = 0, .y = 0, .w = 800, .h = 600});
  // Sets the handler on the button just added.
  intro.form.components.back().on_click = "imgBackGroundClick";
  intro.add(label("lblTitle", 40, 240, 720, "Next track", true));
  forms.push_back(intro.form);

  // The dialogs' base form: its close and help buttons.
  FormBuilder cool("TfrmCoolDialog", "TForm", kCoolDialogWidth, 200);
  // Not inherited, since these are the base form's own buttons.
  cool.add(title_bar_buttons(kCoolDialogWidth, false));
  forms.push_back(cool.form);

  // Slot 3: a character unlocked.
  FormBuilder unlock("TfrmUnlock", "TfrmCoolDialog", 400, 200);
  unlock.add(label("lblTitle", 20, 12, 300, "Unlocked!"));
  ComponentSpec unlocked = label("lblText", 30, 58, 340, "A new driver waits for you in the quick race.");
  unlocked.word_wrap = true;
  unlocked.h = 60;
  // With no Cancel, OK alone sits at x 145.
  unlock.add(unlocked).dialog_buttons(145, "", nullptr);
  // The menu gives this dialog no help balloon: its help button is hidden.
  ComponentSpec no_help = button("TGDIButton", "btnHelp", "gdfBtnHelp", 332, 5, "")[0];
  no_help.visible = false;
  no_help.inherited = true;
  unlock.add(no_help);
  forms.push_back(unlock.form);

  // Slot 17: the new player's name.
  FormBuilder newplayer("TfrmNewPlayer", "TfrmCoolDialog", 400, 200);
  newplayer.add(label("lblTitle", 20, 12, 300, "New player"));
  newplayer.add(label("lblName", 30, 58, 340, "Type your name:"));
  newplayer.add(name_edit(30, 90, 340));
  newplayer.dialog_buttons(145, "", "btnCancel");
  forms.push_back(newplayer.form);

  // Slot 9: not enough money for a tune-up.
  FormBuilder no_money("TfrmNoMoney", "TfrmCoolDialog", 400, 200);
  no_money.add(label("lblTitle", 20, 12, 300, "Garage"));
  no_money.add(label("lblText", 30, 70, 340, "You do not have enough money."));
  no_money.dialog_buttons(145, "", nullptr);
  forms.push_back(no_money.form);

  // Slot 20: the options. The picture and control choices sit in panels of
  // their own, so each is one group of radio buttons.
  FormBuilder options("TfrmOptions", "TfrmCoolDialog", 520, 440);
  options.add(label("lblTitle", 20, 12, 300, "Options"));
  options.add(image("imgSound", 20, 52, 40, 40));
  // Each row gives the slider's name, its caption and its OnChange handler; Music has none.
  static const char* const kSliders[][3] = {
      {"sldrSound", "Effects", "sldrSoundChange"}, {"sldrMusic", "Music", ""}, {"sldrVoice", "Voices", "sldrVoiceChange"}};
  for (int i = 0; i < 3; ++i) {
    options.add(label(std::string("lblSlider") + std::to_string(i), 70, 50 + 30 * i, 100, kSliders[i][1]));
    // Each slider sits 2 pixels below its label, in rows 30 apart.
    ComponentSpec slider{.cls = "TKelvGraphicSlider", .name = kSliders[i][0], .x = 170, .y = 52 + 30 * i, .w = 200, .h = 20};
    slider.on_change = kSliders[i][2];
    options.add(slider);
  }
  // The check box has no handler; the caption next to it takes the clicks.
  options.add(button("TGDICheckBox", "chkStartInfoOn", "gdfCheckBox", 20, 146, ""));
  ComponentSpec click_area = label("lblClickArea", 50, 146, 300, "Show the keys before a race");
  click_area.on_click = "lblClickAreaClick";
  options.add(click_area);
  // A choice: a small radio button (or check box) and its caption, which
  // forwards its clicks.
  auto choice = [](const char* cls, const char* definition, std::string name, std::string caption, std::int32_t y,
                   std::vector<ComponentSpec>& into) {
    // The button is placed at x 0 and its caption at x 30, both relative to the panel that
    // receives them. The caption's handler is named after itself, so lblVideoLow gets
    // lblVideoLowClick.
    std::vector<ComponentSpec> b = button(cls, name, definition, 0, y, name + "Click");
    ComponentSpec text = label("lbl" + name.substr(3), 30, y, 100, std::move(caption));
    text.on_click = text.name + "Click";
    into.push_back(b[0]);
    into.push_back(text);
  };
  // Child coordinates are relative to the panel; find_component adds the panel's position when
  // locating them.
  ComponentSpec video{.cls = "TPanel", .name = "pnlVideo", .x = 20, .y = 186, .w = 230, .h = 190};
  video.children.push_back(label("lblPicture", 0, 0, 200, "Picture"));
  choice("TGDIRadioButton", "gdfRadioBtn", "optVideoLow", "Low", 30, video.children);
  choice("TGDIRadioButton", "gdfRadioBtn", "optVideoMedium", "Medium", 58, video.children);
  choice("TGDIRadioButton", "gdfRadioBtn", "optVideoHigh", "High", 86, video.children);
  choice("TGDICheckBox", "gdfCheckBox", "chkVideo3d", "3D card", 120, video.children);
  video.children.push_back(image("imgVideo", 120, 30, 80, 60));
  video.children.push_back(image("imgVideo3d", 120, 100, 60, 30));
  for (ComponentSpec& c :
       button("TGDIButton", "btnVideoAdvanced", "gdfBtnAdvVideo", 0, 155, "btnVideoAdvancedClick", "Advanced")) {
    video.children.push_back(c);
  }
  options.add(video);
  ComponentSpec control{.cls = "TPanel", .name = "pnlControl", .x = 270, .y = 186, .w = 230, .h = 190};
  control.children.push_back(label("lblControl", 0, 0, 200, "Controls"));
  choice("TGDIRadioButton", "gdfRadioBtn", "optKeyboard", "Keyboard", 30, control.children);
  choice("TGDIRadioButton", "gdfRadioBtn", "optJoystick", "Joystick", 58, control.children);
  choice("TGDIRadioButton", "gdfRadioBtn", "optJoyPad", "Joypad", 86, control.children);
  // choice names this caption lblJoyPad, from "optJoyPad"; it is renamed lblJoypad, and its
  // handler follows.
  control.children.back().name = "lblJoypad";
  control.children.back().on_click = "lblJoypadClick";
  choice("TGDIRadioButton", "gdfRadioBtn", "optWheel", "Wheel", 114, control.children);
  control.children.push_back(image("imgControl", 130, 30, 80, 60));
  for (ComponentSpec& c : button("TGDIButton", "btnControls", "gdfBtnCtrlSettings", 0, 150, "btnControlsClick", "Settings")) {
    control.children.push_back(c);
  }
  options.add(control);
  // Options gives both OK and Cancel their own handlers.
  options.dialog_buttons(392, "btnOkClick", "btnCancel", "btnCancelClick");
  forms.push_back(options.form);

  // Slot 21: the keys.
  FormBuilder keys("TfrmKeySettings", "TfrmCoolDialog", 440, 400);
  keys.add(label("lblTitle", 20, 12, 300, "Keys"));
  // Each row is the button's name and its caption.
  static const char* const kKeyRows[][2] = {{"btnGas", "Throttle"}, {"btnBreak", "Brake"},
                                            {"btnLeft", "Left"},     {"btnRight", "Right"},
                                            {"btnTurbo", "Turbo"},   {"btnParkingBrake", "Handbrake"},
                                            {"btnHorn", "Horn"}};
  for (int i = 0; i < 7; ++i) {
    keys.add(label(std::string("lblKey") + std::to_string(i), 40, 60 + 36 * i, 150, kKeyRows[i][1]));
    // Key buttons sit 36 apart from y 56, and all share the handler btnClick.
    keys.add(button("TGDIButton", kKeyRows[i][0], "gdfBtnKey", 220, 56 + 36 * i, "btnClick"));
  }
  keys.add(edit("txtKey", 220, 20, 140));
  keys.add(button("TGDIButton", "btnDefaults", "gdfBtnDefault", 40, 312, "btnDefaultsClick", "Defaults"));
  keys.dialog_buttons(352, "btnOkClick", "btnCancel");
  forms.push_back(keys.form);

  // Slots 22 and 23: the joystick's and the wheel's sensitivity.
  for (const char* cls : {"TfrmJoyStickSettings", "TfrmWheelSettings"}) {
    FormBuilder sensitivity(cls, "TfrmCoolDialog", 400, 200);
    sensitivity.add(label("lblTitle", 20, 12, 300, "Sensitivity"));
    sensitivity.add({.cls = "TKelvGraphicSlider", .name = "sldrSensitivity", .x = 100, .y = 90, .w = 200, .h = 20});
    sensitivity.dialog_buttons(145, "", "btnCancel");
    forms.push_back(sensitivity.form);
  }

  // Slots 24 and 25: before a race.
  for (bool keyboard : {false, true}) {
    // The keyboard variant lists the keys; both are 400x300.
    FormBuilder info(keyboard ? "TfrmStartInfoKeyBoard" : "TfrmStartInfo", "TfrmCoolDialog", 400, 300);
    info.add(label("lblTitle", 20, 12, 300, "Before the race"));
    ComponentSpec text = label("lblText", 30, 50, 340, keyboard ? "Your keys:" : "Ready with your controller?");
    text.word_wrap = true;
    info.add(text);
    if (keyboard) {
      static const char* const kKeys[7][2] = {{"Gas", "Throttle"}, {"Brake", "Brake"}, {"Left", "Left"},
                                              {"Right", "Right"},  {"Turbo", "Turbo"}, {"ParkingBrake", "Handbrake"},
                                              {"Horn", "Horn"}};
      for (int k = 0; k < 7; ++k) {
        // Label names join a prefix and the key: lblNameGas and lblSetGas sit at y 80, then every
        // 21 pixels down.
        info.add(label(std::string("lblName") + kKeys[k][0], 40, 80 + 21 * k, 150, kKeys[k][1]));
        info.add(label(std::string("lblSet") + kKeys[k][0], 200, 80 + 21 * k, 160, ""));
      }
    }
    info.add(button("TGDICheckBox", "chkStartInfo", "gdfCheckBox", 30, 232, ""));
    info.add(label("lblClickArea", 60, 232, 300, "Show this before every race"));
    // Sets the handler on the click area just added.
    info.form.components.back().on_click = "lblClickAreaClick";
    info.dialog_buttons(258, "btnOkClick", "btnCancel");
    forms.push_back(info.form);
  }

  // Slot 18: the players, one button each, the current one first. All
  // five share one OnClick in the form.
  FormBuilder players("TfrmPlayer", "TfrmCoolDialog", 600, 300);
  players.add(label("lblTitle", 20, 12, 300, "Players"));
  for (int i = 0; i < 5; ++i) {
    // Named btn0 to btn4 at x 20, 134, 248, 362 and 476, all 96x96 defEmpty pictures sharing
    // btn1Click.
    players.add(button("TGDIButton", "btn" + std::to_string(i), "defEmpty", 20 + 114 * i, 60, "btn1Click"));
  }
  players.add(button("TGDIButton", "btnDeletePlayer", "gdfBtnDeletePlayer", 20, 180, "btnDeletePlayerClick",
                     "Delete"));
  players.dialog_buttons(245, "", "btnCancel");
  forms.push_back(players.form);

  // Slot 19: is the current player to go?
  FormBuilder del("TfrmDeletePlayer", "TfrmCoolDialog", 400, 200);
  del.add(label("lblTitle", 20, 12, 300, "Delete player"));
  del.add(label("lblSure", 30, 58, 340, ""));
  del.dialog_buttons(145, "", "btnCancel");
  forms.push_back(del.form);

  // Slot 26: leave the menu.
  FormBuilder close("TfrmCloseDlg", "TfrmCoolDialog", 400, 240);
  close.add(label("lblTitle", 20, 12, 300, "Leave"));
  close.add(button("TGDIRadioButton", "optMainScreen", "gdfBigRadioBtnMain", 30, 80, "", "Main screen"));
  close.add(button("TGDIRadioButton", "optQuit", "gdfRadioBtnExit", 210, 80, "", "Quit"));
  // OK takes btnOk1Click and Cancel is named btnExit.
  close.dialog_buttons(180, "btnOk1Click", "btnExit");
  forms.push_back(close.form);

  // Slot 27: a key chosen twice.
  FormBuilder doubled("TfrmDoubleKeys", "TfrmCoolDialog", 400, 200);
  doubled.add(label("lblTitle", 20, 12, 300, "Keys"));
  ComponentSpec double_text = label("lblDouble", 30, 60, 340, "");
  double_text.h = 70;
  doubled.add(double_text);
  doubled.dialog_buttons(145, "", nullptr);
  forms.push_back(doubled.form);

  // Slot 28: the name for a best time.
  FormBuilder record("TfrmHighScoreDlg", "TfrmCoolDialog", 400, 200);
  record.add(label("lblTitle", 20, 12, 300, "New best time!"));
  record.add(label("lblName", 30, 58, 340, "Your name:"));
  record.add(name_edit(30, 90, 340));
  record.dialog_buttons(145, "", nullptr);
  forms.push_back(record.form);

  // Slot 29: the download page.
  FormBuilder internet("TfrmInternetDlg", "TfrmCoolDialog", 400, 200);
  internet.add(label("lblTitle", 20, 12, 300, "Download"));
  internet.add(label("lblText", 30, 70, 340, "Open the download page in your browser?"));
  internet.dialog_buttons(145, "", "btnCancel");
  forms.push_back(internet.form);
  return forms;
}

// Dialog pictures by the menu's picture name of each dialog class.
const std::map<std::string, PictureSize>& dialog_pictures() {
  // The sizes match those given to each dialog's FormBuilder; synthetic_dialog_size reads them
  // from here.
  static const std::map<std::string, PictureSize> table{
      {"newplaye.tga", {400, 200}}, {"closedlg.tga", {400, 240}}, {"startinf.tga", {400, 300}},
      {"highscor.tga", {400, 200}}, {"popempty.tga", {400, 200}}, {"nomoney.tga", {400, 200}},
      {"options.tga", {520, 440}},  {"keysetti.tga", {440, 400}}, {"joystick.tga", {400, 200}},
      {"wheelset.tga", {400, 200}}, {"player.tga", {600, 300}}, {"unlock.tga", {400, 200}}};
  return table;
}

// The dialog picture name the menu looks for: the class without its first
// four characters, lower-case, at most eight characters, ".tga"; three
// dialogs share "popempty.tga".
std::string dialog_picture_name(std::string_view cls) {
  // These three classes share the picture named popempty.tga.
  if (cls == "TfrmDoubleKeys" || cls == "TfrmInternetDlg" || cls == "TfrmDeletePlayer") return "popempty.tga";
  // Drops the first four characters, so TfrmStartInfoKeyBoard becomes StartInfoKeyBoard.
  std::string base(cls.substr(std::min<std::size_t>(4, cls.size())));
  // ASCII upper case only, so startinfokeyboard.
  for (char& c : base) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  // Cut to eight characters, giving startinf.tga; TfrmKeySettings gives keysetti.tga in the same
  // way.
  return base.substr(0, 8) + ".tga";
}

bool is_dialog(const FormSpec& form) { return form.ancestor == "TfrmCoolDialog"; }

// A component by name, also inside panels; `offset` gains the positions of
// the panels around it.
const ComponentSpec* find_component(const std::vector<ComponentSpec>& list, std::string_view name,
                                    CanvasPoint& offset) {
  // Depth-first in list order: the first component with the name wins, whether at this level or
  // inside an earlier panel.
  for (const ComponentSpec& c : list) {
    if (c.name == name) return &c;
    CanvasPoint inner{offset.x + c.x, offset.y + c.y};
    if (const ComponentSpec* found = find_component(c.children, name, inner)) {
      // offset changes only when the name is found inside children. A direct match leaves it
      // unchanged, and the caller adds the match's own x and y.
      offset = inner;
      return found;
    }
  }
  return nullptr;
}

// A component of a form or, for a dialog, of its base form, and its top
// left on the canvas.
const ComponentSpec& locate(std::string_view cls, std::string_view name, CanvasPoint& top_left) {
  const FormSpec& form = synthetic_form(cls);
  CanvasPoint offset;
  if (is_dialog(form)) {
    const PictureSize size = synthetic_dialog_size(cls);
    // Dialogs are centred on the canvas, so a 400x200 dialog starts at (200, 200).
    offset = {(800 - size.width) / 2, (600 - size.height) / 2};
  }
  CanvasPoint at = offset;
  const ComponentSpec* c = find_component(form.components, name, at);
  // A name missing from the dialog is looked up in its base form, with the same offset, since both
  // share the dialog's top left.
  if (!c && is_dialog(form)) {
    at = offset;
    c = find_component(synthetic_form(form.ancestor).components, name, at);
  }
  if (!c) throw std::invalid_argument("no component " + std::string(name) + " in " + std::string(cls));
  // Adds the component's own position to the offset of the dialog and of any panels around it.
  top_left = {at.x + c->x, at.y + c->y};
  return *c;
}

// ---- MenuData files -----------------------------------------------------------

const char* const kMenuCaps =
    "[DEFAULT]\r\nFontColor=0x00ffffff\r\nFontSize=15\r\n"
    "[TfrmMainScreen]\r\nlblTitle.FontSize=33\r\nlblTitle.FontColor=0x0040c8f0\r\nlblInternet.Caption=Download page\r\n"
    "[TfrmDifficulty]\r\nlblTitle.FontSize=27\r\n"
    "[TfrmQuickRace]\r\nlblTitle.FontSize=27\r\n"
    "[TfrmResults]\r\nlblTitle.FontSize=27\r\n"
    "[TfrmCharacter]\r\nlblTitle.FontSize=27\r\n"
    "[TfrmCurrentChar]\r\nlblTitle.FontSize=27\r\n"
    "[TfrmTrack]\r\nlblTitle.FontSize=27\r\n"
    "[TfrmGarage]\r\nlblTitle.FontSize=27\r\n"
    "[TfrmQualify]\r\nlblTitle.FontSize=27\r\n[TfrmWinNormal]\r\nlblTitle.FontSize=27\r\n"
    "[TfrmLoseNormal]\r\nlblTitle.FontSize=27\r\n[TfrmWinChase]\r\nlblTitle.FontSize=27\r\n"
    "[TfrmLoseChase]\r\nlblTitle.FontSize=27\r\n[TfrmWinFinal]\r\nlblTitle.FontSize=27\r\n"
    "[TfrmTrackIntro]\r\nlblTitle.FontSize=33\r\n";

// The menu's settings: the intro film path, key codes with names, message strings with %s slots,
// the time format, one best time and ordinal names.
const char* const kMenuIni =
    "[GENERAL]\r\nINTROAVI=DATA\\INTRO1.MPG\r\n"
    "[CONTROLKEYS]\r\ncount=9\r\n0=38,Up\r\n1=40,Down\r\n2=37,Left\r\n3=39,Right\r\n4=17,Ctrl\r\n5=18,Alt\r\n"
    "6=32,Space\r\n7=65,A\r\n8=90,Z\r\n9=72,H\r\n"
    "[MENUSTRINGS]\r\n2=Not installed\r\n4=Delete %s?\r\n6=Key %s is used twice\r\n7=Reach this chase in the tour\r\n"
    "13=Price: %s\r\n14=Finish %s to qualify\r\n"
    "[FORMAT]\r\nTIME=%d:%.2d:%.2d\r\n"
    "[HIGHSCORES]\r\n0=61000\r\nname0=Ada\r\n"
    "[ordinalnumbers]\r\n1=1st\r\n2=2nd\r\n3=3rd\r\n4=4th\r\n5=5th\r\n6=6th\r\n";

// The game's content for the menu: tracks with their texts and qualifying places, characters, the
// quick race and tour track and character lists, tune-ups and game values.
const char* const kStaticIni =
    "[GENERAL]\r\nTRACKCOUNT=6\r\nCHARCOUNT=3\r\nDOWNLOADURL=http://example.invalid/torvane\r\n"
    "[DEFAULTSETTINGS]\r\nEXTRA3=72\r\n"
    "[TRACK0]\r\nNAME=Harbour Ring\r\nTYPE=Circuit\r\nINDEXINGAME=0\r\nNRLAPS=2\r\nSTORY=Round the harbour.\r\n"
    "QUALIFYPOSITION=3,2,1\r\n"
    "WINTEXT=First round the harbour!\r\nQUALIFYTEXT=Good enough for the next track.\r\n"
    "LOSETEXT=Too slow round the harbour.\r\n"
    "[TRACK1]\r\nNAME=Old Town\r\nTYPE=Sprint\r\nINDEXINGAME=1\r\nSTORY=Through the narrow streets.\r\n"
    "QUALIFYPOSITION=4,3,2\r\n"
    "WINTEXT=The old town is yours.\r\nQUALIFYTEXT=Through the old town.\r\nLOSETEXT=Lost in the old town.\r\n"
    "[TRACK2]\r\nNAME=The Chase\r\nTYPE=Chase\r\nINDEXINGAME=2\r\nCHASETIME=90,80,70\r\nSTORY=Catch him.\r\n"
    "WINTEXT=The police are left behind.\r\nLOSETEXT=The police caught you.\r\n"
    "[TRACK3]\r\nNAME=Dunes\r\nTYPE=Circuit\r\nINDEXINGAME=3\r\n"
    "[TRACK4]\r\nNAME=Pass\r\nTYPE=Sprint\r\nINDEXINGAME=4\r\n"
    "[TRACK5]\r\nNAME=Final\r\nTYPE=Circuit\r\nINDEXINGAME=5\r\nQUALIFYPOSITION=1,1,1\r\n"
    "[char0]\r\nname=Brelk\r\nindexingame=0\r\nspeed=5\r\naccell=4\r\nhandling=6\r\nbrakes=3\r\n"
    "story=Brelk drives for the money.\r\nwinracetext=Brelk drove the whole tour.\r\n"
    "[char1]\r\nname=Sil\r\nindexingame=1\r\nstory=Sil drives for fun.\r\nwinracetext=Sil drove the whole tour.\r\n"
    "[char2]\r\nname=Moro\r\nindexingame=2\r\nlockedtext=Download Moro first\r\n"
    "winracetext=Moro drove the whole tour.\r\n"
    "[QUICKRACE]\r\nTRACKIX=0,1,2\r\nCHARIX=0,1,2\r\nDEFAULTCHAR=1\r\nDOWNLOADCHARIX=2\r\n"
    "[TOURRACE]\r\nTRACKIX=0,1,2,3,4,5\r\nCHARIX=0,1,2\r\nDEFAULTCHAR=0\r\n"
    "[TUNEUPS]\r\nSPECS0=Engine,1000,2,0,0,0\r\nTEXT0=More power.\r\nSPECS1=Exhaust,800,3,1,0,0\r\n"
    "TEXT1=Even more power.\r\nSPECS2=Tyres,600,0,0,1,2\r\nSPECS3=Gearbox,900,0,2,0,0\r\n"
    "SPECS4=Turbo oil,300,0,0,0,0\r\nTEXT4=A can of turbo oil.\r\n"
    "[GAMEVALUES]\r\nTURBOOILAMOUNT=20\r\nFirstPlaceBonus=3000\r\n"
    "[Difficulty2]\r\nCHECKPOINTTIME=95\r\n";

// The help topics by context; the first is kSyntheticHelpContext.
enum HelpContext : std::int32_t {
  // Each topic's context is one more than the previous one, counting from kSyntheticHelpContext.
  kHelpStart = kSyntheticHelpContext,
  kHelpTour,
  kHelpDifficulty,
  kHelpQuickRace,
  kHelpResults,
  kHelpDrivers,
  kHelpGarage,
  kHelpDriving,
  kHelpPlayers,
  kHelpOptions,
  kHelpLeaving,
  kHelpDownload,
};

struct BalloonItem {
  const char* text;
  HelpContext context;
};

// The help balloon of every form that shows the help button: its caption
// and items.
struct FormHelp {
  const char* cls;
  const char* caption;
  std::vector<BalloonItem> items;
};

const std::vector<FormHelp>& form_help() {
  // Items shared by several forms.
  static const BalloonItem kTourItem{"What is a tour?", kHelpTour};
  static const BalloonItem kDrivingItem{"Which keys drive?", kHelpDriving};
  static const std::vector<FormHelp> table{
      {"TfrmMainScreen", "The main screen", {{kSyntheticHelpItem, kHelpStart}, kTourItem}},
      {"TfrmDifficulty", "Difficulty", {{"What do the levels change?", kHelpDifficulty}}},
      {"TfrmQuickRace", "Quick race", {{"How do I choose?", kHelpQuickRace}, kDrivingItem}},
      {"TfrmResults", "Results", {{"What do I see here?", kHelpResults}}},
      {"TfrmCharacter", "Choose your driver", {{"What are the red dots?", kHelpDrivers}, kTourItem}},
      {"TfrmTrack", "Tour", {kTourItem, kDrivingItem}},
      {"TfrmGarage", "Garage", {{"What do tune-ups do?", kHelpGarage}}},
      {"TfrmQualify", "Tour", {kTourItem}},
      {"TfrmWinNormal", "Tour", {kTourItem}},
      {"TfrmLoseNormal", "Tour", {kTourItem}},
      {"TfrmWinChase", "Tour", {kTourItem}},
      {"TfrmLoseChase", "Tour", {kTourItem}},
      {"TfrmWinFinal", "Tour", {kTourItem}},
      {"TfrmNoMoney", "Garage", {{"What do tune-ups do?", kHelpGarage}}},
      {"TfrmNewPlayer", "New player", {{"What is a player?", kHelpPlayers}}},
      {"TfrmPlayer", "Players", {{"What is a player?", kHelpPlayers}}},
      {"TfrmDeletePlayer", "Players", {{"What is a player?", kHelpPlayers}}},
      {"TfrmOptions", "Options", {{"What can I set?", kHelpOptions}, kDrivingItem}},
      {"TfrmKeySettings", "Keys", {kDrivingItem}},
      {"TfrmJoyStickSettings", "Joystick", {{"What can I set?", kHelpOptions}}},
      {"TfrmWheelSettings", "Wheel", {{"What can I set?", kHelpOptions}}},
      {"TfrmCloseDlg", "Leave", {{"Where does this lead?", kHelpLeaving}}},
      {"TfrmInternetDlg", "Download", {{"What happens now?", kHelpDownload}}},
  };
  return table;
}

std::string agent_ini() {
  std::string text;
  for (const FormHelp& f : form_help()) {
    // Each form gets a section with its Caption and a second section named after the class plus
    // BalloonItems.
    text += fmt::format("[{}]\r\nCaption={}\r\n[{}BalloonItems]\r\n", f.cls, f.caption, f.cls);
    // Each item is written as text=context number.
    for (const BalloonItem& item : f.items) text += fmt::format("{}={}\r\n", item.text, static_cast<int>(item.context));
  }
  return text;
}

std::vector<std::uint8_t> help_file() {
  // The first topic holds kSyntheticHelpParagraphs numbered steps.
  HelpTopicSpec start{.title = "Starting a race", .context = kHelpStart};
  for (int i = 1; i <= kSyntheticHelpParagraphs; ++i)
    start.paragraphs.push_back("Step " + std::to_string(i) + " of the way to the start.");
  const std::vector<HelpTopicSpec> topics{
      start,
      {"The tour", {"Drive the tracks one after another."}, kHelpTour},
      {"Difficulty", {"The rivals drive faster on a harder level, and the tour asks for better places."}, kHelpDifficulty},
      {"The quick race",
       {"Choose a track on the left and a driver on the right, then press Race.",
        "A locked track or driver says what it waits for."},
       kHelpQuickRace},
      {"Results", {"The places of the race and the best time on the track. A new best time asks for your name."},
       kHelpResults},
      {"Drivers", {"Each driver's car has its own speed, acceleration, handling and brakes: the red dots."},
       kHelpDrivers},
      {"The garage", {"Tune-ups make the car better; they cost the money won in the tour.", "Turbo oil fills the turbo."},
       kHelpGarage},
      {"Driving",
       {"The arrow keys steer, accelerate and brake; Ctrl is the turbo, Alt the handbrake and H the horn.",
        "C changes the camera, P pauses, Esc leaves the race."},
       kHelpDriving},
      {"Players", {"Each player keeps a tour of its own, with its money, tune-ups and options."}, kHelpPlayers},
      {"Options",
       {"The volumes of sound, music and voices, the picture and the controls.", "Settings changes the keys."},
       kHelpOptions},
      {"Leaving", {"Back to the main screen, or quit the game."}, kHelpLeaving},
      {"Download", {"The download page opens in your web browser."}, kHelpDownload},
  };
  return help_with_topics(topics).build();
}

// The pictures the screens fill in: numbered cards for difficulties,
// tracks, characters and tune-ups, the track previews, the rating dots, the
// start information's pictures and the options' pictures.
void add_screen_pictures(std::vector<ArchiveItem>& out) {
  auto add = [&](std::string name, std::vector<std::uint8_t> bytes) { out.push_back({std::move(name), std::move(bytes)}); };
  // Pads to two digits for n below 10, so 7 gives "07".
  auto num = [](const char* prefix, std::int32_t n, const char* suffix) {
    return prefix + std::string(n < 10 ? "0" : "") + std::to_string(n) + suffix;
  };
  for (const auto& [name, top, bottom] : {std::tuple{"characte.bmp", rgb(30, 20, 45), rgb(60, 30, 90)},
                                          std::tuple{"currentc.bmp", rgb(20, 30, 45), rgb(30, 60, 90)},
                                          std::tuple{"track.bmp", rgb(15, 35, 30), rgb(30, 80, 60)},
                                          std::tuple{"garage.bmp", rgb(40, 35, 20), rgb(90, 70, 30)},
                                          std::tuple{"trackint.bmp", rgb(10, 10, 30), rgb(40, 40, 90)}}) {
    // One gradient background for each of these screens.
    add(name, screen_background(top, bottom));
  }
  for (std::int32_t d = 0; d < 3; ++d) {
    // Difficulty cards lighten by 40 per level and carry 1 to 3 marks.
    add(num("diffic", d, ".tga"), tga(300, 200, card(300, 200, shade(rgb(60, 150, 70), 40 * d), d + 1)));
  }
  add("headquic.tga", tga(300, 40, card(300, 40, rgb(200, 120, 30), 1)));
  add("headtour.tga", tga(300, 40, card(300, 40, rgb(200, 120, 30), 2)));
  for (std::int32_t t = 0; t < kSyntheticTracks; ++t) {
    add(num("trname", t, ".tga"), tga(300, 40, card(300, 40, rgb(40, 90, 140), t + 1)));
    for (std::int32_t f = 0; f < 6; ++f) {
      // Track 1, frame 4 gives "01_04.tga". The qtc previews exist only for the first three
      // tracks; ttc ones exist for every track.
      const std::string frame = num("", t, "_") + num("", f, ".tga");
      if (t < 3) add("qtc" + frame, tga(300, 200, preview(t, f)));
      add("ttc" + frame, tga(300, 200, preview(t, f)));
    }
  }
  for (std::int32_t c = 0; c < kSyntheticTourChars; ++c) {
    // Each character's colour is 30 lighter than the one before.
    const std::uint32_t colour = shade(rgb(150, 60, 120), 30 * c);
    add(num("chara_", c, ".tga"), tga(300, 40, card(300, 40, colour, c + 1)));
    add(num("qr_CH", c, ".tga"), tga(300, 200, card(300, 200, colour, c + 1)));
    add(num("ch_", c, ".tga"), tga(300, 200, card(300, 200, shade(colour, -30), c + 1)));
  }
  for (std::int32_t i = 0; i < 5; ++i) {
    add(num("tune_", i, ".tga"), tga(300, 40, card(300, 40, rgb(120, 120, 60), i + 1)));
    add(num("tuneup", i, ".tga"), tga(300, 200, card(300, 200, rgb(140, 110, 60), i + 1)));
  }
  add("brelk.tga", tga(120, 120, card(120, 120, rgb(200, 150, 60), 0)));
  add("shadow.tga", tga(120, 120, card(120, 120, rgb(40, 40, 40), 0)));
  // Plain 14x14 squares in the colours tests look for.
  add("redin_up.tga", solid_tga(14, 14, kSyntheticRedDot));
  add("blind_up.tga", solid_tga(14, 14, kSyntheticBlindDot));
  add("klrondje.tga", solid_tga(14, 14, kSyntheticGainDot));
  add("butbigci.tga", solid_tga(14, 14, kSyntheticStageMarker));
  for (std::int32_t k = 0; k < 4; ++k) {
    // Four start-information pictures, popstrt0 to popstrt3, each 400x300 in the colour for its
    // number.
    add("popstrt" + std::to_string(k) + ".tga", dialog_picture({400, 300}, synthetic_start_info_colour(k)));
  }
  const char* const kOptionPictures[] = {"OPT_KEYB.bmp", "OPT_JOYS.bmp", "OPT_GPAD.bmp", "OPT_WHEE.bmp",
                                         "OPT_LOWR.bmp", "OPT_MIDR.bmp", "OPT_HIGR.bmp"};
  // The marks cycle through 1 to 4, so OPT_LOWR (i 4) has one mark.
  for (std::int32_t i = 0; i < 7; ++i) add(kOptionPictures[i], card_bmp(80, 60, rgb(70, 100, 160), i % 4 + 1));
  add("opt_soun.bmp", card_bmp(40, 40, rgb(160, 100, 70), 1));
  add("opt_3dfx.tga", tga(60, 30, card(60, 30, rgb(160, 70, 70), 1)));
  add("slidelon.bmp", card_bmp(200, 20, rgb(90, 90, 100), 0));
  add("slidesho.bmp", card_bmp(120, 20, rgb(90, 90, 100), 0));
  add("slider.bmp", card_bmp(12, 20, rgb(230, 230, 230), 0));
}

// The MenuRcs pictures, made once per process.
const std::vector<ArchiveItem>& menu_pictures() {
  // Built on the first call; later calls return the same vector.
  static const std::vector<ArchiveItem> pictures = [] {
    std::vector<ArchiveItem> out{
        {"mainscre.bmp", screen_background(kSyntheticScreenColour, rgb(10, 40, 70))},
        {"quickdif.bmp", screen_background(rgb(20, 40, 25), rgb(10, 70, 40))},
        {"quickrac.bmp", screen_background(rgb(45, 25, 15), rgb(80, 40, 20))},
        {"quickres.bmp", screen_background(rgb(35, 15, 40), rgb(70, 30, 80))},
        {"quick.tga", item_picture(false)},
        {"tour.tga", item_picture(true)},
    };
    // The tour's screens after a race share one backdrop (each background
    // costs a test process noticeable time to make).
    const std::vector<std::uint8_t> tour = screen_background(rgb(20, 50, 30), rgb(10, 30, 60));
    for (const char* name : {"qualify.bmp", "winnorma.bmp", "losenorm.bmp", "winchase.bmp", "losechas.bmp",
                             "winfinal.bmp", "trackint.bmp"}) {
      out.push_back({name, tour});
    }
    for (ArchiveItem& item : race_pictures()) out.push_back(std::move(item));
    for (const auto& [name, size] : dialog_pictures()) out.push_back({name, dialog_picture(size)});
    add_screen_pictures(out);
    // Suffix s matches button_state's state s, so prefix "quick" gives quick_up, quick_hi,
    // quick_do and quick_di.
    static constexpr const char* kStates[] = {"_up", "_hi", "_do", "_di"};
    for (const ButtonPicture& b : button_pictures()) {
      for (int s = 0; s < 4; ++s) {
        out.push_back(
            {std::string(b.prefix) + kStates[s] + ".tga",
             tga(b.w, b.h, button_state(b, s))});
      }
    }
    return out;
  }();
  return pictures;
}

// A mono 16-bit WAV at 22050 Hz: the sum of sines of the frequencies, each
// at the amplitude, faded in and out over 10 ms.
std::vector<std::uint8_t> tone_wav(std::size_t samples, const std::vector<double>& frequencies, double amplitude) {
  constexpr double kRate = 22050.0, kPi = 3.14159265358979323846;
  std::vector<std::int16_t> out(samples);
  for (std::size_t i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i) / kRate;
    // The fade rises from 0 over the first 220.5 samples (10 ms) and falls over the last ones;
    // sample 0 is silent.
    const double edge = std::min({1.0, t / 0.01, static_cast<double>(samples - i) / (kRate * 0.01)});
    double v = 0;
    // The sum can reach the number of frequencies, so amplitude times that count must stay at most
    // 1 to fit 16 bits. Two frequencies at 0.3 give 0.6, and three at 0.1 give 0.3.
    for (double f : frequencies) v += std::sin(2.0 * kPi * f * t);
    out[i] = static_cast<std::int16_t>(std::lround(32767.0 * amplitude * edge * v));
  }
  return wav_bytes({.rate = static_cast<std::int32_t>(kRate), .data = s16_bytes(out)});
}

// The menu's sounds in MenuRcs.
std::vector<ArchiveItem> menu_sounds() {
  // The two voices' lengths come from kSyntheticVoiceSamples; the peep is 2205 samples, a tenth of
  // a second.
  return {{"aud02_00.wav", tone_wav(kSyntheticVoiceSamples[0], {330.0, 495.0}, 0.3)},
          {"aud02_01.wav", tone_wav(kSyntheticVoiceSamples[1], {392.0, 588.0}, 0.3)},
          {"peep.wav", tone_wav(2205, {1760.0}, 0.4)}};
}

// The helper character: a small round figure, 60x80, that shows itself,
// waves while idle and hides again. Palette index 0 is transparent.
std::vector<std::uint8_t> helper_character() {
  constexpr std::uint16_t kW = 60, kH = 80;
  // Pose 0 stands, pose 1 waves its arm, pose 2 is half sunk (showing and
  // hiding).
  auto pose = [&](int which) {
    AcsPictureSpec p{.width = kW, .height = kH};
    p.indices.resize(std::size_t{kW} * kH);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        // Pose 2 draws everything 40 rows lower, so the lower part of the body falls outside the
        // picture.
        const int top = which == 2 ? 40 : 0;
        const float dx = static_cast<float>(x) - 30.0f, hy = static_cast<float>(y - top) - 22.0f;
        const float by = static_cast<float>(y - top) - 58.0f;
        std::uint8_t i = 0;
        // Later tests draw over earlier ones: the head over the body, the eyes over the head, and
        // the raised arm over everything.
        if (y >= top && dx * dx + by * by < 400.0f) i = 2;  // body
        if (y >= top && dx * dx + hy * hy < 256.0f) i = 3;  // head
        if (y >= top && ((dx + 6) * (dx + 6) + (hy + 3) * (hy + 3) < 9.0f || (dx - 6) * (dx - 6) + (hy + 3) * (hy + 3) < 9.0f))
          i = 1;  // eyes
        if (which == 1 && x >= 46 && x < 52 && y >= 20 && y < 50) i = 2;  // the raised arm
        p.indices[static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)] = i;
      }
    }
    // Pose 0 is stored uncompressed and the other two compressed.
    p.compressed = which != 0;
    return p;
  };
  AcsCharacterSpec c{.width = kW, .height = kH, .transparent = 0};
  c.palette = {{255, 0, 255}, {20, 20, 20}, {60, 140, 60}, {230, 200, 150}};
  c.pictures = {pose(0), pose(1), pose(2)};
  // Each image number becomes a frame of one image with the given duration.
  auto frames = [](std::vector<std::uint32_t> images, std::uint16_t duration) {
    std::vector<AcsFrameSpec> out;
    for (std::uint32_t i : images) out.push_back({.images = {i}, .duration = duration});
    return out;
  };
  // Showing goes from the sunk pose to standing and hiding reverses it; the idle animations
  // alternate waving and standing.
  c.animations = {{"SHOWING", frames({2, 0}, 20)},    {"HIDING", frames({0, 2}, 20)},
                  {"IDLINGLEVEL1", frames({1, 0}, 50)}, {"IDLINGLEVEL2", frames({1, 0, 1, 0}, 30)},
                  {"IDLINGLEVEL3", frames({1, 0}, 100)}};
  return acs_bytes(c);
}

// ffmpeg can stop early and still exit with code 0 (a key read from its
// standard input did it): a film is used only when the program's own readers
// find every picture and all the sound in it. Throws otherwise.
void check_intro_film(const std::vector<std::uint8_t>& film) {
  constexpr int kIntroRate = 25;
  // A 2-second film would need exactly 50 pictures at 25 per second and at least 88200 sound
  // samples.
  const auto pictures_wanted = static_cast<std::int64_t>(std::lround(kSyntheticIntroSeconds * kIntroRate));
  const auto pairs_wanted = static_cast<std::int64_t>(kSyntheticIntroSeconds * 44100);
  std::int64_t pictures = 0;
  MpegDecoder video = MpegDecoder::open_memory(film);
  video.demux->audio_packet_type = 0;
  while (auto frame = video.decode_video()) pictures += frame->width == 320 && frame->height == 240;
  std::int64_t pairs = 0;
  MpegDecoder sound = MpegDecoder::open_memory(film);
  sound.demux->video_packet_type = 0;
  while (const MpegSamples* samples = sound.decode_audio()) pairs += samples->count;
  if (pictures != pictures_wanted || pairs < pairs_wanted) {
    throw std::runtime_error(fmt::format(
        "the intro film that ffmpeg made is not whole: {} of {} pictures of 320x240, {} of {} sound samples",
        pictures, pictures_wanted, pairs, pairs_wanted));
  }
}

void check_character_film(const std::vector<std::uint8_t>& film) {
  std::vector<FilmChunk> chunks;
  float fps = 0;
  const bool avi = read_avi_frames(film, chunks, fps);
  const auto whole = std::count_if(chunks.begin(), chunks.end(), [&](const FilmChunk& c) {
    // Size is checked against the film size first, so film.size() - c.size cannot wrap below zero.
    return c.size > 0 && c.size <= film.size() && c.offset <= film.size() - c.size;
  });
  // Both the number of chunks and the number of in-bounds chunks must equal kSyntheticFilmFrames.
  if (!avi || chunks.size() != static_cast<std::size_t>(kSyntheticFilmFrames) ||
      whole != kSyntheticFilmFrames) {
    throw std::runtime_error(fmt::format("the character film that ffmpeg made is not whole: {} of {} pictures",
                                         whole, kSyntheticFilmFrames));
  }
}

// The films, made by ffmpeg once per process.
const std::vector<std::uint8_t>& intro_film() {
  static const std::vector<std::uint8_t> film = [] {
    // The film is made in a temporary folder and only its bytes are kept.
    TempDir dir;
    make_mpeg_film(dir.sub("intro.mpg"),
                   {.width = 320, .height = 240, .seconds = kSyntheticIntroSeconds, .frame_rate = "25"});
    std::vector<std::uint8_t> bytes = read_file(dir.sub("intro.mpg"));
    // A throw here leaves the static uninitialised, so the next call tries again.
    check_intro_film(bytes);
    return bytes;
  }();
  return film;
}

const std::vector<std::uint8_t>& character_film() {
  static const std::vector<std::uint8_t> film = [] {
    TempDir dir;
    make_cinepak_film(dir.sub("ch.avi"), kSyntheticFilmWidth, kSyntheticFilmHeight, kSyntheticFilmFrames);
    std::vector<std::uint8_t> bytes = read_file(dir.sub("ch.avi"));
    check_character_film(bytes);
    return bytes;
  }();
  return film;
}

// DejaVu Sans, read once per process.
const std::vector<std::uint8_t>& font_bytes() {
  static const std::vector<std::uint8_t> font = [] {
    std::vector<std::uint8_t> bytes = read_file(kFontPath);
    // read_file returns an empty vector for a missing file, which is turned into an error here.
    if (bytes.empty())
      throw std::runtime_error(std::string("missing font ") + kFontPath + " (package fonts-dejavu-core)");
    return bytes;
  }();
  return font;
}

}  // namespace

const std::vector<FormSpec>& synthetic_menu_forms() {
  // make_forms runs once, on the first call.
  static const std::vector<FormSpec> forms = make_forms();
  return forms;
}

const FormSpec& synthetic_form(std::string_view cls) {
  // Linear search by class name; throws for an unknown class.
  for (const FormSpec& f : synthetic_menu_forms()) {
    if (f.cls == cls) return f;
  }
  throw std::invalid_argument("no synthetic form " + std::string(cls));
}

PictureSize synthetic_dialog_size(std::string_view cls) {
  const auto& table = dialog_pictures();
  // Goes through the picture name, so the three popempty.tga dialogs share one size.
  auto it = table.find(dialog_picture_name(cls));
  if (it == table.end()) throw std::invalid_argument("no dialog picture for " + std::string(cls));
  return it->second;
}

CanvasPoint synthetic_top_left(std::string_view cls, std::string_view name) {
  CanvasPoint p;
  (void)locate(cls, name, p);
  return p;
}

CanvasPoint synthetic_centre(std::string_view cls, std::string_view name) {
  CanvasPoint p;
  const ComponentSpec& c = locate(cls, name, p);
  // Integer halves, so a 110-wide button's centre is 55 from its left.
  return {p.x + c.w / 2, p.y + c.h / 2};
}

CanvasBox synthetic_box(std::string_view cls, std::string_view name) {
  CanvasPoint p;
  const ComponentSpec& c = locate(cls, name, p);
  return {p.x, p.y, c.w, c.h};
}

std::vector<std::uint8_t> synthetic_menu_program(const SyntheticMenuOptions& options) {
  MenuProgramSpec spec;
  // True when an extra form has the same class, so the extra replaces the built-in one.
  auto replaced = [&](const std::string& cls) {
    return std::any_of(options.extra_forms.begin(), options.extra_forms.end(),
                       [&](const FormSpec& f) { return f.cls == cls; });
  };
  for (const FormSpec& f : synthetic_menu_forms()) {
    const bool left_out = std::find(options.left_out_forms.begin(), options.left_out_forms.end(), f.cls) !=
                          options.left_out_forms.end();
    // The main screen is kept only when main_screen is set; replaced and left-out forms are
    // dropped.
    if ((options.main_screen || f.cls != "TfrmMainScreen") && !replaced(f.cls) && !left_out) spec.forms.push_back(f);
  }
  // Extra forms come after all the kept built-in ones.
  spec.forms.insert(spec.forms.end(), options.extra_forms.begin(), options.extra_forms.end());
  spec.cut_forms = options.damaged_forms;
  if (options.font) spec.font = font_bytes();
  return menu_program_bytes(spec);
}

void add_synthetic_menu(GameFolder& folder, const SyntheticMenuOptions& options) {
  // Most menu files go under menu_dir; stage files, L0_anim.ini and INTRO1.MPG go at the folder's
  // root.
  const std::string dir = options.menu_dir + "/";
  folder.add_file(dir + options.exe_name, synthetic_menu_program(options));
  if (options.menu_caps_ini) folder.add_text(dir + "MenuCaps.ini", kMenuCaps);
  if (options.menu_ini) folder.add_text(dir + "menu.ini", kMenuIni);
  if (options.static_ini) folder.add_text(dir + "static.ini", kStaticIni);
  if (options.help) {
    folder.add_text(dir + "Agent.ini", agent_ini());
    folder.add_file(dir + "Menu.hlp", help_file());
  }
  // The quick races' stage files the menu looks for (only their names).
  for (std::int32_t stage : options.stage_files) {
    // Seven files per stage, holding placeholder text.
    for (const char* ext : {"cmp", "dmp", "ini", "omp", "pmp", "pth", "rmp"}) {
      folder.add_text(fmt::format("ETAPPE{}.{}", stage, ext), "synthetic\r\n");
    }
  }
  if (options.download_count) {
    // Written only when a download count is given.
    folder.add_text("L0_anim.ini", fmt::format("[DOWNLOADCAR]\r\nCount={}\r\n", *options.download_count));
  }
  if (options.helper) folder.add_file(dir + "Brelk.acs", helper_character());
  if (options.intro_film) folder.add_file("INTRO1.MPG", intro_film());
  if (options.character_film) folder.add_file(dir + "CH00.avi", character_film());

  if (options.sounds) {
    // The sounds are moved into menu entries, since menu_sounds builds a fresh vector on each
    // call.
    for (ArchiveItem& item : menu_sounds()) folder.add_menu_entry(item.name, std::move(item.data));
    // Two seconds of a quiet chord, looped.
    folder.add_file(dir + "menumsc.wav", tone_wav(44100, {220.0, 277.2, 329.6}, 0.1));
  }
  // Pictures come last; when they are turned off, the function returns here.
  if (!options.pictures) return;
  // Each entry's data is copied from the shared static vector.
  for (const ArchiveItem& item : menu_pictures()) folder.add_menu_entry(item.name, item.data);
}

}  // namespace torvane::test
