#include "support/demo_menu.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "support/acs_writer.h"
#include "support/bytes.h"
#include "support/media_writers.h"
#include "support/mpeg_fixtures.h"
#include "support/temp_dir.h"
#include "support/winhelp_writer.h"

namespace torvane::test {

namespace {

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return 0xFF000000u | std::min(b, 255u) << 16 | std::min(g, 255u) << 8 | std::min(r, 255u);
}
std::uint32_t channel(std::uint32_t c, int shift) { return (c >> shift) & 0xFFu; }
// The colour with each channel moved by d (clamped).
std::uint32_t shade(std::uint32_t c, int d) {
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
    if (i > 0 && pixels[i] == pixels[i - 1]) {
      indices[i] = indices[i - 1];
      continue;
    }
    auto it = palette.find(pixels[i]);
    if (it == palette.end()) {
      if (palette.size() == 256) throw std::invalid_argument("more than 256 colours");
      it = palette.emplace(pixels[i], static_cast<std::uint8_t>(palette.size())).first;
    }
    indices[i] = it->second;
  }
  const auto row = (static_cast<std::uint32_t>(w) + 3) / 4 * 4;
  const auto data = 54 + 4 * static_cast<std::uint32_t>(palette.size());
  ByteWriter b;
  b.raw("BM").u32(data + row * static_cast<std::uint32_t>(h)).u32(0).u32(data);
  b.u32(40).i32(w).i32(h).u16(1).u16(8).u32(0).u32(row * static_cast<std::uint32_t>(h)).u32(2835).u32(2835);
  b.u32(static_cast<std::uint32_t>(palette.size())).u32(0);
  std::vector<std::uint32_t> colours(palette.size());
  for (const auto& [colour, index] : palette) colours[index] = colour;
  for (std::uint32_t c : colours) {
    b.u8(static_cast<std::uint8_t>(channel(c, 16))).u8(static_cast<std::uint8_t>(channel(c, 8)));
    b.u8(static_cast<std::uint8_t>(channel(c, 0))).u8(0);
  }
  for (std::int32_t y = h - 1; y >= 0; --y) {
    for (std::int32_t x = 0; x < w; ++x) b.u8(indices[static_cast<std::size_t>(y * w + x)]);
    b.zeros(row - static_cast<std::uint32_t>(w));
  }
  return b.bytes();
}

template <typename Paint>
Pixels paint(std::int32_t w, std::int32_t h, Paint p) {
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
                     const auto step = static_cast<std::uint32_t>(y / 10);
                     auto mix = [&](int shift) {
                       return (channel(top, shift) * (59 - step) + channel(bottom, shift) * step) / 59;
                     };
                     std::uint32_t c = rgb(mix(0), mix(8), mix(16));
                     if (y >= 20 && y < 80) c = shade(c, 18);
                     if ((y / 4) % 16 == 0 && y >= 4) c = shade(c, 6);
                     return c;
                   }));
}

enum class Look { kButton, kRadio, kCheck, kLeft, kRight, kRound };

struct ButtonPicture {
  const char* definition;
  const char* prefix;
  std::int32_t w, h;
  std::uint32_t colour;
  Look look;
};

// The button pictures the forms use, by Definition.
const std::vector<ButtonPicture>& button_pictures() {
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
  };
  return table;
}

const ButtonPicture& button_picture(std::string_view definition) {
  for (const ButtonPicture& b : button_pictures()) {
    if (definition == b.definition) return b;
  }
  throw std::invalid_argument("no button picture for " + std::string(definition));
}

// One state of a button: 0 up, 1 hover, 2 down (also checked), 3 disabled.
Pixels button_state(const ButtonPicture& b, int state) {
  const std::uint32_t body = state == 3 ? rgb(110, 110, 110) : shade(b.colour, state == 1 ? 35 : state == 2 ? -35 : 0);
  const float cx = static_cast<float>(b.w) / 2.0f, cy = static_cast<float>(b.h) / 2.0f;
  return paint(b.w, b.h, [&](std::int32_t x, std::int32_t y) -> std::uint32_t {
    const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
    const bool edge = x < 2 || y < 2 || x >= b.w - 2 || y >= b.h - 2;
    const bool corner = (x < 3 || x >= b.w - 3) && (y < 3 || y >= b.h - 3);
    switch (b.look) {
      case Look::kRound: {
        const float r = std::sqrt(dx * dx + dy * dy);
        if (r > cx) return 0;
        // A question mark: a hook, its stem and its dot.
        const float ry = dy + 3.0f, ring = std::sqrt(dx * dx + ry * ry);
        const bool hook = ring > 3.5f && ring < 6.0f && (dx > 0.0f || ry < 0.0f);
        const bool stem = std::abs(dx) < 1.5f && dy >= 1.5f && dy < 5.0f;
        const bool dot = dx * dx + (dy - 8.5f) * (dy - 8.5f) < 3.0f;
        const bool mark = hook || stem || dot;
        return mark ? rgb(40, 30, 10) : (r > cx - 2 ? shade(body, -60) : body);
      }
      case Look::kLeft:
      case Look::kRight: {
        // 0 at the arrow's base, the width at its tip.
        const float along = (b.look == Look::kRight ? dx : -dx) + cx;
        return along <= static_cast<float>(b.w) * (1.0f - std::abs(dy) / cy) ? body : 0;
      }
      case Look::kCheck: {
        if (edge) return shade(body, -80);
        const bool cross =
            state == 2 && (std::abs(dx - dy) < 2.0f || std::abs(dx + dy) < 2.0f) && std::abs(dx) < cx - 4;
        return cross ? rgb(30, 30, 30) : body;
      }
      case Look::kRadio:
      case Look::kButton: {
        if (corner) return 0;
        const std::uint32_t c =
            shade(body, static_cast<int>(20.0f - 40.0f * static_cast<float>(y) / static_cast<float>(b.h)));
        if (edge) return shade(body, state == 2 ? -70 : 60);
        if (b.look == Look::kRadio) {
          const float rx = static_cast<float>(x) + 0.5f - cy, r = std::sqrt(rx * rx + dy * dy);
          if (r < cy - 8) return state == 2 ? rgb(250, 250, 240) : shade(c, -50);
        }
        return c;
      }
    }
    return 0;
  });
}

// A dialog picture: a body with a lighter frame and a title band.
std::vector<std::uint8_t> dialog_picture(PictureSize size) {
  return tga_bytes(static_cast<std::uint32_t>(size.width), static_cast<std::uint32_t>(size.height),
                   paint(size.width, size.height, [&](std::int32_t x, std::int32_t y) {
                     if (x < 3 || y < 3 || x >= size.width - 3 || y >= size.height - 3) return rgb(200, 170, 110);
                     if (y < 42) return shade(kSyntheticDialogColour, 25);
                     return kSyntheticDialogColour;
                   }));
}

// A picture for the main screen's item: a road into the distance, or a map
// of the tour with its stops.
std::vector<std::uint8_t> item_picture(bool tour) {
  return tga_bytes(
      300, 200, paint(300, 200, [&](std::int32_t x, std::int32_t y) {
        const float fx = static_cast<float>(x) - 150.0f, fy = static_cast<float>(y);
        if (tour) {
          const float path = 100.0f + 50.0f * std::sin(static_cast<float>(x) / 40.0f);
          if (std::abs(fy - path) < 4.0f) return rgb(230, 190, 60);
          for (int stop = 0; stop < 5; ++stop) {
            const float sx = 30.0f + 60.0f * static_cast<float>(stop);
            const float sy = 100.0f + 50.0f * std::sin(sx / 40.0f);
            if ((static_cast<float>(x) - sx) * (static_cast<float>(x) - sx) + (fy - sy) * (fy - sy) < 64.0f)
              return rgb(220, 60, 40);
          }
          return rgb(60, 110 + static_cast<std::uint32_t>(y) / 4, 70);
        }
        if (y < 70) return rgb(120, 170, 230 - static_cast<std::uint32_t>(y));
        const float half = 10.0f + (fy - 70.0f) * 1.1f;
        if (std::abs(fx) < half) {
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
    const float r = std::min(cx, cy) * 0.8f;
    const float dx = static_cast<float>(x) + 0.5f - cx, dy = static_cast<float>(y) + 0.5f - cy;
    for (float side : {-0.35f, 0.35f}) {
      const float ex = dx - side * r, ey = dy + 0.2f * r;
      if (ex * ex + ey * ey < 0.02f * r * r) return rgb(20, 20, 20);
      if (ex * ex + ey * ey < 0.06f * r * r) return rgb(250, 250, 250);
    }
    if (dx * dx + dy * dy < r * r) return colour;
    return shade(backdrop, (y * 40) / std::max(h, 1));
  });
}

// A name plate: a bar in the colour with a lighter rim.
Pixels name_plate(std::int32_t w, std::int32_t h, std::uint32_t colour) {
  return paint(w, h, [&](std::int32_t x, std::int32_t y) {
    return x < 3 || y < 3 || x >= w - 3 || y >= h - 3 ? shade(colour, 70) : colour;
  });
}

// The tour characters' colours, and the tracks'.
constexpr std::uint32_t kCharacterColours[] = {0xFF2080E0u, 0xFF40C060u, 0xFFC040B0u};
constexpr std::uint32_t kTrackColours[] = {0xFF806040u, 0xFF406080u, 0xFF3030A0u};

std::string numbered(std::string_view prefix, int n, std::string_view suffix) {
  std::string digits = std::to_string(n);
  if (digits.size() < 2) digits.insert(0, "0");
  return std::string(prefix) + digits + std::string(suffix);
}

// The pictures of the results and the tour: each character's portraits and
// name, each track's name, the police after a chase and the mark on the
// player's row.
std::vector<ArchiveItem> race_pictures() {
  std::vector<ArchiveItem> out;
  auto tga = [](std::int32_t w, std::int32_t h, const Pixels& pixels) {
    return tga_bytes(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), pixels);
  };
  for (int c = 0; c < kSyntheticTourChars; ++c) {
    const std::uint32_t colour = kCharacterColours[c];
    out.push_back({numbered("res_ch", c, ".tga"), tga(50, 50, portrait(50, 50, colour, rgb(220, 220, 200)))});
    out.push_back({numbered("win_ch", c, ".tga"), tga(300, 200, portrait(300, 200, colour, rgb(240, 200, 60)))});
    out.push_back({numbered("los_ch", c, ".tga"), tga(300, 200, portrait(300, 200, colour, rgb(40, 40, 60)))});
    out.push_back({numbered("chara_", c, ".tga"), tga(300, 40, name_plate(300, 40, colour))});
  }
  for (int t = 0; t < 3; ++t) out.push_back({numbered("trname", t, ".tga"), tga(300, 40, name_plate(300, 40, kTrackColours[t]))});
  out.push_back({"copangry.tga", tga(300, 200, portrait(300, 200, rgb(30, 40, 160), rgb(200, 40, 40)))});
  out.push_back({"cophappy.tga", tga(300, 200, portrait(300, 200, rgb(30, 40, 160), rgb(60, 180, 60)))});
  // An arrow pointing right, at the player's row.
  out.push_back({"focus.tga", tga(20, 20, paint(20, 20, [](std::int32_t x, std::int32_t y) -> std::uint32_t {
                                  return x >= 2 && 2 * std::abs(y - 10) <= 18 - x ? rgb(250, 210, 40) : 0;
                                }))});
  return out;
}

// ---- Forms ------------------------------------------------------------------

const std::string kDefinitionUnit = "dmMenu.";

ComponentSpec label(std::string name, std::int32_t x, std::int32_t y, std::int32_t w, std::string caption,
                    bool centred = false) {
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
  ComponentSpec c{.cls = cls, .name = name, .x = x, .y = y, .w = b.w, .h = b.h};
  c.definition = kDefinitionUnit + definition;
  c.on_click = std::move(on_click);
  std::vector<ComponentSpec> out{c};
  // A radio button's caption leaves room for its round mark.
  const std::int32_t mark = b.look == Look::kRadio ? b.h * 3 / 4 : 0;
  if (!text.empty()) {
    out.push_back(label("lbl" + name.substr(3), x + mark, y + (b.h - 20) / 2, b.w - mark, std::move(text), true));
  }
  return out;
}

ComponentSpec image(std::string name, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
  return {.cls = "TImage", .name = std::move(name), .x = x, .y = y, .w = w, .h = h};
}

ComponentSpec anchor(std::string name, std::int32_t x, std::int32_t y) {
  return {.cls = "TLabel", .name = std::move(name), .x = x, .y = y, .w = 8, .h = 8};
}

ComponentSpec edit(std::string name, std::int32_t x, std::int32_t y, std::int32_t w) {
  ComponentSpec c{.cls = "TEdit", .name = std::move(name), .x = x, .y = y, .w = w, .h = 30};
  c.font_height = -20;
  return c;
}

struct FormBuilder {
  FormSpec form;
  FormBuilder(std::string cls, std::string ancestor, std::int32_t w = 800, std::int32_t h = 600) {
    form.cls = std::move(cls);
    form.ancestor = std::move(ancestor);
    form.client_width = w;
    form.client_height = h;
  }
  FormBuilder& add(ComponentSpec c) {
    form.components.push_back(std::move(c));
    return *this;
  }
  FormBuilder& add(std::vector<ComponentSpec> cs) {
    for (ComponentSpec& c : cs) form.components.push_back(std::move(c));
    return *this;
  }
  // The buttons along the bottom of a screen and its help button.
  FormBuilder& screen_buttons(bool previous, const char* next_text) {
    if (previous) add(button("TGDIButton", "btnPrevious", "gdfBtnPrevious", 40, 530, "btnPreviousClick", "Back"));
    add(button("TGDIButton", "btnClose", "gdfBtnClose", previous ? 325 : 40, 530, "btnCloseClick", "Leave"));
    if (next_text) add(button("TGDIButton", "btnNext", "gdfBtnNext", 610, 530, "btnNextClick", next_text));
    return add(button("TGDIButton", "btnHelp", "gdfBtnHelp", 750, 20, "btnHelpClick"));
  }
  // OK (and Cancel) along a dialog's bottom; a dialog's OK needs no
  // Definition: the menu gives it the dialog OK pictures.
  FormBuilder& dialog_buttons(std::int32_t y, const char* ok_click, const char* cancel_name) {
    const ButtonPicture& ok = button_picture("gdfBtnOkDlg");
    ComponentSpec c{.cls = "TGDIButton", .name = "btnOk1", .x = cancel_name ? 70 : 145, .y = y, .w = ok.w, .h = ok.h};
    c.on_click = ok_click;
    add(c);
    add(label("lblOk", c.x, y + 8, ok.w, "OK", true));
    if (cancel_name) add(button("TGDIButton", cancel_name, "gdfBtnCancelDlg", 220, y, "", "Cancel"));
    return *this;
  }
};

std::vector<FormSpec> make_forms() {
  std::vector<FormSpec> forms;

  // Slot 0: the main screen.
  FormBuilder main("TfrmMainScreen", "TForm");
  main.add(label("lblTitle", 40, 24, 720, "TORVANE", true));
  main.add(button("TGDIRadioButton", "optQuickRace", "gdfBtnQR", 60, 140, "optQuickRaceClick", "Quick race"));
  main.add(button("TGDIRadioButton", "optTour", "gdfBtnTour", 60, 200, "optTourClick", "Tour"));
  main.add(button("TGDIButton", "btnPlayer", "gdfBtnPlayer", 60, 280, "btnPlayerClick", "Players"));
  main.add(button("TGDIButton", "btnOptions", "gdfBtnOptions", 60, 340, "btnOptionsClick", "Options"));
  main.add(button("TGDIButton", "btnInternet", "gdfBtnInternet", 60, 400, "btnInternetClick", "Download"));
  main.add(image("imgItem", 420, 140, 300, 200));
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
  quick.add(image("imgTrack2", 60, 150, 300, 200));
  quick.add(button("TGDIButton", "btnPrevTrack1", "gdfBtnPreviousItem", 60, 360, "btnPrevTrack1Click"));
  quick.add(button("TGDIButton", "btnNextTrack1", "gdfBtnNextItem", 328, 360, "btnNextTrack1Click"));
  quick.add(label("lblType", 100, 366, 220, "", true));
  quick.add(label("lblTime", 60, 400, 150, "")).add(label("lblRecName", 220, 400, 140, ""));
  ComponentSpec locked = label("lblLocked", 60, 430, 300, "");
  locked.visible = false;
  quick.add(locked);
  quick.add(image("imgCharName", 440, 100, 300, 40)).add(image("imgItem", 440, 150, 300, 200));
  quick.add(button("TGDIButton", "btnPrevChar", "gdfBtnPreviousItem", 440, 360, "btnPrevCharClick"));
  quick.add(button("TGDIButton", "btnNextChar", "gdfBtnNextItem", 708, 360, "btnNextCharClick"));
  ComponentSpec char_locked = label("lblCharLocked", 440, 430, 300, "");
  char_locked.visible = false;
  quick.add(char_locked);
  quick.add(anchor("lblAncInd00", 480, 400)).add(anchor("lblAncInd01", 500, 400)).add(anchor("lblAncInd10", 480, 414));
  quick.screen_buttons(true, "Race");
  forms.push_back(quick.form);

  // Slot 4: quick-race results.
  FormBuilder results("TfrmResults", "TForm");
  results.add(label("lblTitle", 40, 24, 720, "Results", true));
  results.add(anchor("lblTopImage", 60, 120)).add(anchor("lbl2ndImage", 60, 180)).add(anchor("lblFocus", 40, 130));
  results.add(label("lblTime", 200, 135, 150, ""));
  results.add(image("imgItem", 450, 120, 300, 200)).add(image("imgFocus", 40, 130, 20, 20));
  results.screen_buttons(false, "Next");
  forms.push_back(results.form);

  // Slots 10 to 14: a tour race's result, and slot 15: the tour won, with
  // the two anchors its film is centred between.
  struct TourScreen {
    const char* cls;
    const char* title;
  };
  for (const TourScreen& t : {TourScreen{"TfrmQualify", "Qualified"}, TourScreen{"TfrmWinNormal", "You won"},
                              TourScreen{"TfrmLoseNormal", "Not this time"}, TourScreen{"TfrmWinChase", "Escaped"},
                              TourScreen{"TfrmLoseChase", "Caught"}, TourScreen{"TfrmWinFinal", "The tour is yours"}}) {
    const bool final_screen = std::string_view(t.cls) == "TfrmWinFinal";
    FormBuilder tour(t.cls, "TForm");
    tour.add(label("lblTitle", 40, 24, 720, t.title, true));
    ComponentSpec text = label("lblTextBlock", 60, final_screen ? 420 : 160, final_screen ? 680 : 340, "");
    text.h = 90;
    tour.add(text);
    if (final_screen) {
      tour.add(anchor("lblAncTopLeft", 100, 80)).add(anchor("lblAncBottomRight", 500, 380));
    } else {
      tour.add(image("imgTrackName", 60, 100, 300, 40)).add(image("imgItem", 440, 120, 300, 200));
    }
    if (std::string_view(t.cls) == "TfrmQualify") tour.add(image("imgWinnerName", 440, 330, 300, 40));
    if (std::string_view(t.cls) == "TfrmWinNormal") tour.add(label("lblBonus", 440, 330, 300, "First place bonus!"));
    tour.screen_buttons(false, "Next");
    forms.push_back(tour.form);
  }

  // Slot 16: the next track's intro; a click anywhere ends it.
  FormBuilder intro("TfrmTrackIntro", "TForm");
  ComponentSpec whole = image("imgBackGround", 0, 0, 800, 600);
  whole.on_click = "imgBackGroundClick";
  intro.add(whole).add(label("lblTitle", 40, 240, 720, "Next track", true));
  forms.push_back(intro.form);

  // The dialogs' base form: its close and help buttons.
  FormBuilder cool("TfrmCoolDialog", "TForm", 400, 200);
  cool.add(button("TGDIButton", "btnClose", "gdfBtnCloseDlg", 368, 8, ""));
  cool.add(button("TGDIButton", "btnHelp", "gdfBtnHelp", 332, 5, "btnHelpClick"));
  forms.push_back(cool.form);

  // Slot 3: a character unlocked.
  FormBuilder unlock("TfrmUnlock", "TfrmCoolDialog", 400, 200);
  unlock.add(label("lblTitle", 20, 12, 300, "Unlocked!"));
  ComponentSpec unlocked = label("lblText", 30, 58, 340, "A new driver waits for you in the quick race.");
  unlocked.word_wrap = true;
  unlocked.h = 60;
  unlock.add(unlocked).dialog_buttons(145, "", nullptr);
  forms.push_back(unlock.form);

  // Slot 17: the new player's name.
  FormBuilder newplayer("TfrmNewPlayer", "TfrmCoolDialog", 400, 200);
  newplayer.add(label("lblTitle", 20, 12, 300, "New player"));
  newplayer.add(label("lblName", 30, 58, 340, "Type your name:"));
  newplayer.add(edit("edtName", 30, 90, 340));
  newplayer.dialog_buttons(145, "", "btnCancel");
  forms.push_back(newplayer.form);

  // Slots 24 and 25: before a race.
  for (bool keyboard : {false, true}) {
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
        info.add(label(std::string("lblName") + kKeys[k][0], 40, 80 + 21 * k, 150, kKeys[k][1]));
        info.add(label(std::string("lblSet") + kKeys[k][0], 200, 80 + 21 * k, 160, ""));
      }
    }
    info.add(button("TGDICheckBox", "chkStartInfo", "gdfCheckBox", 30, 232, ""));
    info.add(label("lblClickArea", 60, 232, 300, "Show this before every race"));
    info.form.components.back().on_click = "lblClickAreaClick";
    info.dialog_buttons(258, "btnOkClick", "btnCancel");
    forms.push_back(info.form);
  }

  // Slot 26: leave the menu.
  FormBuilder close("TfrmCloseDlg", "TfrmCoolDialog", 400, 240);
  close.add(label("lblTitle", 20, 12, 300, "Leave"));
  close.add(button("TGDIRadioButton", "optMainScreen", "gdfBigRadioBtnMain", 30, 80, "", "Main screen"));
  close.add(button("TGDIRadioButton", "optQuit", "gdfRadioBtnExit", 210, 80, "", "Quit"));
  close.dialog_buttons(180, "btnOk1Click", "btnExit");
  forms.push_back(close.form);

  // Slot 28: the name for a best time.
  FormBuilder record("TfrmHighScoreDlg", "TfrmCoolDialog", 400, 200);
  record.add(label("lblTitle", 20, 12, 300, "New best time!"));
  record.add(label("lblName", 30, 58, 340, "Your name:"));
  record.add(edit("edtName", 30, 90, 340));
  record.dialog_buttons(145, "", nullptr);
  forms.push_back(record.form);
  return forms;
}

// Dialog pictures by the menu's picture name of each dialog class.
const std::map<std::string, PictureSize>& dialog_pictures() {
  static const std::map<std::string, PictureSize> table{{"newplaye.tga", {400, 200}},
                                                        {"closedlg.tga", {400, 240}},
                                                        {"startinf.tga", {400, 300}},
                                                        {"highscor.tga", {400, 200}},
                                                        {"unlock.tga", {400, 200}},
                                                        {"popempty.tga", {400, 200}}};
  return table;
}

// The dialog picture name the menu looks for: the class without its first
// four characters, lower-case, at most eight characters, ".tga".
std::string dialog_picture_name(std::string_view cls) {
  std::string base(cls.substr(std::min<std::size_t>(4, cls.size())));
  for (char& c : base) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return base.substr(0, 8) + ".tga";
}

bool is_dialog(const FormSpec& form) { return form.ancestor == "TfrmCoolDialog"; }

const ComponentSpec* find_component(const std::vector<ComponentSpec>& list, std::string_view name) {
  for (const ComponentSpec& c : list) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// ---- MenuData files -----------------------------------------------------------

const char* const kMenuCaps =
    "[DEFAULT]\r\nFontColor=0x00ffffff\r\nFontSize=15\r\n"
    "[TfrmMainScreen]\r\nlblTitle.FontSize=33\r\nlblTitle.FontColor=0x0040c8f0\r\nlblInternet.Caption=Download page\r\n"
    "[TfrmDifficulty]\r\nlblTitle.FontSize=27\r\n"
    "[TfrmQuickRace]\r\nlblTitle.FontSize=27\r\n"
    "[TfrmResults]\r\nlblTitle.FontSize=27\r\n"
    "[TfrmQualify]\r\nlblTitle.FontSize=27\r\n[TfrmWinNormal]\r\nlblTitle.FontSize=27\r\n"
    "[TfrmLoseNormal]\r\nlblTitle.FontSize=27\r\n[TfrmWinChase]\r\nlblTitle.FontSize=27\r\n"
    "[TfrmLoseChase]\r\nlblTitle.FontSize=27\r\n[TfrmWinFinal]\r\nlblTitle.FontSize=27\r\n"
    "[TfrmTrackIntro]\r\nlblTitle.FontSize=33\r\n";

const char* const kMenuIni =
    "[GENERAL]\r\nINTROAVI=DATA\\INTRO1.MPG\r\n"
    "[CONTROLKEYS]\r\ncount=8\r\n0=38,Up\r\n1=40,Down\r\n2=37,Left\r\n3=39,Right\r\n4=17,Ctrl\r\n5=18,Alt\r\n"
    "6=32,Space\r\n7=65,A\r\n8=90,Z\r\n"
    "[MENUSTRINGS]\r\n2=Not installed\r\n4=Delete %s?\r\n6=%s is used twice\r\n7=Reach this chase in the tour\r\n"
    "13=Price: %s\r\n14=Qualify: %s\r\n"
    "[FORMAT]\r\nTIME=%d:%.2d:%.2d\r\n"
    "[HIGHSCORES]\r\n0=61000\r\nname0=Ada\r\n"
    "[ordinalnumbers]\r\n1=1st\r\n2=2nd\r\n3=3rd\r\n4=4th\r\n";

const char* const kStaticIni =
    "[GENERAL]\r\nTRACKCOUNT=3\r\nCHARCOUNT=3\r\nDOWNLOADURL=http://example.invalid/torvane\r\n"
    "[TRACK0]\r\nNAME=Harbour Ring\r\nTYPE=Circuit\r\nINDEXINGAME=0\r\nNRLAPS=2\r\nSTORY=Round the harbour.\r\n"
    "WINTEXT=First round the harbour!\r\nQUALIFYTEXT=Good enough for the next track.\r\n"
    "LOSETEXT=Too slow round the harbour.\r\n"
    "[TRACK1]\r\nNAME=Old Town\r\nTYPE=Sprint\r\nINDEXINGAME=1\r\nWINTEXT=The old town is yours.\r\n"
    "QUALIFYTEXT=Through the old town.\r\nLOSETEXT=Lost in the old town.\r\n"
    "[TRACK2]\r\nNAME=The Chase\r\nTYPE=Chase\r\nINDEXINGAME=2\r\nCHASETIME=90,80,70\r\n"
    "WINTEXT=The police are left behind.\r\nLOSETEXT=The police caught you.\r\n"
    "[char0]\r\nname=Brelk\r\nindexingame=0\r\nspeed=5\r\naccell=4\r\nhandling=6\r\nbrakes=3\r\n"
    "winracetext=Brelk drove the whole tour.\r\n"
    "[char1]\r\nname=Sil\r\nindexingame=1\r\nwinracetext=Sil drove the whole tour.\r\n"
    "[char2]\r\nname=Moro\r\nindexingame=2\r\nwinracetext=Moro drove the whole tour.\r\n"
    "[GAMEVALUES]\r\nFirstPlaceBonus=3000\r\n"
    "[Difficulty2]\r\nCHECKPOINTTIME=95\r\n"
    "[QUICKRACE]\r\nTRACKIX=0,1\r\nCHARIX=0,1,2\r\nDEFAULTCHAR=1\r\n"
    "[TOURRACE]\r\nTRACKIX=0,1,2\r\nCHARIX=0,1,2\r\nDEFAULTCHAR=0\r\n"
    "[TUNEUPS]\r\nSPECS0=Engine,1000,2,0,0,0\r\nSPECS1=Tyres,800,0,0,0,2\r\nSPECS2=Bonus,500,0,0,0,0\r\n"
    "SPECS3=Gearbox,900,0,2,0,0\r\nSPECS4=Turbo oil,300,0,0,0,0\r\n";

const char* const kAgentIni =
    "[TfrmMainScreen]\r\nCaption=The main screen\r\n"
    "[TfrmMainScreenBalloonItems]\r\nHow do I start a race?=101\r\nWhat is a tour?=102\r\n";

std::vector<std::uint8_t> help_file() {
  HelpTopicSpec start{.title = "Starting a race", .context = kSyntheticHelpContext};
  for (int i = 1; i <= kSyntheticHelpParagraphs; ++i)
    start.paragraphs.push_back("Step " + std::to_string(i) + " of the way to the start.");
  HelpTopicSpec tour{.title = "The tour", .paragraphs = {"Drive the tracks one after another."}, .context = 102};
  return help_with_topics({start, tour}).build();
}

// The MenuRcs pictures, made once per process.
const std::vector<ArchiveItem>& menu_pictures() {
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
    static constexpr const char* kStates[] = {"_up", "_hi", "_do", "_di"};
    for (const ButtonPicture& b : button_pictures()) {
      for (int s = 0; s < 4; ++s) {
        out.push_back(
            {std::string(b.prefix) + kStates[s] + ".tga",
             tga_bytes(static_cast<std::uint32_t>(b.w), static_cast<std::uint32_t>(b.h), button_state(b, s))});
      }
    }
    return out;
  }();
  return pictures;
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
        const int top = which == 2 ? 40 : 0;
        const float dx = static_cast<float>(x) - 30.0f, hy = static_cast<float>(y - top) - 22.0f;
        const float by = static_cast<float>(y - top) - 58.0f;
        std::uint8_t i = 0;
        if (y >= top && dx * dx + by * by < 400.0f) i = 2;  // body
        if (y >= top && dx * dx + hy * hy < 256.0f) i = 3;  // head
        if (y >= top && ((dx + 6) * (dx + 6) + (hy + 3) * (hy + 3) < 9.0f || (dx - 6) * (dx - 6) + (hy + 3) * (hy + 3) < 9.0f))
          i = 1;  // eyes
        if (which == 1 && x >= 46 && x < 52 && y >= 20 && y < 50) i = 2;  // the raised arm
        p.indices[static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)] = i;
      }
    }
    p.compressed = which != 0;
    return p;
  };
  AcsCharacterSpec c{.width = kW, .height = kH, .transparent = 0};
  c.palette = {{255, 0, 255}, {20, 20, 20}, {60, 140, 60}, {230, 200, 150}};
  c.pictures = {pose(0), pose(1), pose(2)};
  auto frames = [](std::vector<std::uint32_t> images, std::uint16_t duration) {
    std::vector<AcsFrameSpec> out;
    for (std::uint32_t i : images) out.push_back({.images = {i}, .duration = duration});
    return out;
  };
  c.animations = {{"SHOWING", frames({2, 0}, 20)},    {"HIDING", frames({0, 2}, 20)},
                  {"IDLINGLEVEL1", frames({1, 0}, 50)}, {"IDLINGLEVEL2", frames({1, 0, 1, 0}, 30)},
                  {"IDLINGLEVEL3", frames({1, 0}, 100)}};
  return acs_bytes(c);
}

// The films, made by ffmpeg once per process.
const std::vector<std::uint8_t>& intro_film() {
  static const std::vector<std::uint8_t> film = [] {
    TempDir dir;
    make_mpeg_film(dir.sub("intro.mpg"),
                   {.width = 320, .height = 240, .seconds = kSyntheticIntroSeconds, .frame_rate = "25"});
    return read_file(dir.sub("intro.mpg"));
  }();
  return film;
}

const std::vector<std::uint8_t>& character_film() {
  static const std::vector<std::uint8_t> film = [] {
    TempDir dir;
    make_cinepak_film(dir.sub("ch.avi"), kSyntheticFilmWidth, kSyntheticFilmHeight, kSyntheticFilmFrames);
    return read_file(dir.sub("ch.avi"));
  }();
  return film;
}

// DejaVu Sans, read once per process.
const std::vector<std::uint8_t>& font_bytes() {
  static const std::vector<std::uint8_t> font = [] {
    std::vector<std::uint8_t> bytes = read_file(kFontPath);
    if (bytes.empty())
      throw std::runtime_error(std::string("missing font ") + kFontPath + " (package fonts-dejavu-core)");
    return bytes;
  }();
  return font;
}

}  // namespace

const std::vector<FormSpec>& synthetic_menu_forms() {
  static const std::vector<FormSpec> forms = make_forms();
  return forms;
}

const FormSpec& synthetic_form(std::string_view cls) {
  for (const FormSpec& f : synthetic_menu_forms()) {
    if (f.cls == cls) return f;
  }
  throw std::invalid_argument("no synthetic form " + std::string(cls));
}

PictureSize synthetic_dialog_size(std::string_view cls) {
  const auto& table = dialog_pictures();
  auto it = table.find(dialog_picture_name(cls));
  if (it == table.end()) throw std::invalid_argument("no dialog picture for " + std::string(cls));
  return it->second;
}

CanvasPoint synthetic_top_left(std::string_view cls, std::string_view name) {
  const FormSpec& form = synthetic_form(cls);
  CanvasPoint offset;
  const ComponentSpec* c = find_component(form.components, name);
  if (is_dialog(form)) {
    const PictureSize size = synthetic_dialog_size(cls);
    offset = {(800 - size.width) / 2, (600 - size.height) / 2};
    if (!c) c = find_component(synthetic_form(form.ancestor).components, name);
  }
  if (!c) throw std::invalid_argument("no component " + std::string(name) + " in " + std::string(cls));
  return {offset.x + c->x, offset.y + c->y};
}

CanvasPoint synthetic_centre(std::string_view cls, std::string_view name) {
  const FormSpec& form = synthetic_form(cls);
  const ComponentSpec* c = find_component(form.components, name);
  if (!c && is_dialog(form)) c = find_component(synthetic_form(form.ancestor).components, name);
  const CanvasPoint p = synthetic_top_left(cls, name);
  return {p.x + c->w / 2, p.y + c->h / 2};
}

std::vector<std::uint8_t> synthetic_menu_program(const SyntheticMenuOptions& options) {
  MenuProgramSpec spec;
  auto replaced = [&](const std::string& cls) {
    return std::any_of(options.extra_forms.begin(), options.extra_forms.end(),
                       [&](const FormSpec& f) { return f.cls == cls; });
  };
  for (const FormSpec& f : synthetic_menu_forms()) {
    if ((options.main_screen || f.cls != "TfrmMainScreen") && !replaced(f.cls)) spec.forms.push_back(f);
  }
  spec.forms.insert(spec.forms.end(), options.extra_forms.begin(), options.extra_forms.end());
  if (options.font) spec.font = font_bytes();
  return menu_program_bytes(spec);
}

void add_synthetic_menu(GameFolder& folder, const SyntheticMenuOptions& options) {
  const std::string dir = options.menu_dir + "/";
  folder.add_file(dir + options.exe_name, synthetic_menu_program(options));
  if (options.menu_caps_ini) folder.add_text(dir + "MenuCaps.ini", kMenuCaps);
  if (options.menu_ini) folder.add_text(dir + "menu.ini", kMenuIni);
  if (options.static_ini) folder.add_text(dir + "static.ini", kStaticIni);
  if (options.help) {
    folder.add_text(dir + "Agent.ini", kAgentIni);
    folder.add_file(dir + "Menu.hlp", help_file());
  }
  if (options.helper) folder.add_file(dir + "Brelk.acs", helper_character());
  if (options.intro_film) folder.add_file("INTRO1.MPG", intro_film());
  if (options.character_film) folder.add_file(dir + "CH00.avi", character_film());

  if (!options.pictures) return;
  for (const ArchiveItem& item : menu_pictures()) folder.add_menu_entry(item.name, item.data);
}

}  // namespace torvane::test
