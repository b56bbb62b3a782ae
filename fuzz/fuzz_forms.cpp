#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "menu_runtime/forms.h"
#include "menu_text_checks.h"

// Forms built from arbitrary object trees: the input is one object (read
// from its first byte), then the "MenuCaps.ini" text up to the next zero
// byte, then 10-byte frames of input: mouse x and y (i32), a flags byte
// (pressed, held, released, backspace) and one typed byte; the form is drawn
// at the end with a small font.
namespace {

torvane::SharedImage solid(std::uint32_t w, std::uint32_t h, std::uint32_t colour) {
  auto img = std::make_shared<torvane::Image>();
  img->width = w;
  img->height = h;
  img->pixels.assign(static_cast<std::size_t>(w) * h, colour);
  return img;
}

// The runtime's promises after every frame: the hovered, pressed and dragged
// widgets exist (or are -1) and every slider stands within 0..100.
void check_state(const torvane::Form& form) {
  const auto count = static_cast<std::int32_t>(form.widgets.size());
  for (std::int32_t index : {form.hover, form.pressed, form.dragged}) {
    if (index < -1 || index >= count) __builtin_trap();
  }
  for (const auto& w : form.widgets) {
    if (w.kind == torvane::WidgetKind::Slider && (w.value < 0 || w.value > 100)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torvane::Bytes bytes(data, size);
  torvane::DfmReader reader(bytes, 0);
  auto root = torvane::DfmObject::read(reader);
  if (!root) return 0;
  const std::uint8_t* caps_start = data + static_cast<std::size_t>(reader.cursor.pos());
  const std::uint8_t* caps_end = std::find(caps_start, data + size, std::uint8_t{0});
  torvane::Ini caps;
  caps.parse(std::vector<std::uint8_t>(caps_start, caps_end));

  static const torvane::DelphiProgram prog;
  torvane::ImageCache images;
  images.images["slider.bmp"] = solid(9, 4, 0xFF00FF00u);
  images.images["slidesho.bmp"] = solid(150, 4, 0xFF0000FFu);
  images.images["b_up.tga"] = solid(40, 20, 0xFFFFFFFFu);
  images.images["b_re.bmp"] = solid(30, 30, 0xFF000000u);
  torvane::Form form;
  form.class_name = root->class_name;
  form.build_from_tree(*root, prog, &caps, images, {}, {{"b", "b"}, {"gdfBtnOkDlg", "b"}});
  for (const auto& w : form.widgets) form.handlers[w.name] = [] {};
  check_state(form);

  std::size_t pos = caps_end == data + size ? size : static_cast<std::size_t>(caps_end - data) + 1;
  while (pos + 10 <= size) {
    torvane::InputEvent in;
    std::int32_t mx = 0, my = 0;
    std::memcpy(&mx, data + pos, 4);
    std::memcpy(&my, data + pos + 4, 4);
    const std::uint8_t flags = data[pos + 8];
    in.mouse_x = mx;
    in.mouse_y = my;
    in.button_pressed = flags & 1;
    in.button_held = flags & 2;
    in.button_released = flags & 4;
    in.backspaces = (flags >> 3) & 3;
    in.text = std::string(1, static_cast<char>(data[pos + 9]));
    form.handle_input(in);
    check_state(form);
    pos += 10;
  }
  // One small canvas keeps the runs fast; clipping is the same at any size.
  // A screen paints every pixel, a dialog only what it covers.
  torvane::Canvas& canvas = torvane::fuzz::cleared_canvas(160, 120);
  form.draw(canvas, torvane::fuzz::small_menu_font(), 500);
  torvane::fuzz::check_alpha(canvas);
  if (!form.is_dialog && std::any_of(canvas.pixels.begin(), canvas.pixels.end(), [](std::uint32_t p) {
        return (p >> 24) != 0xFF;
      })) {
    __builtin_trap();
  }
  for (const auto& w : form.widgets) {
    if (w.kind == torvane::WidgetKind::Label && w.word_wrap && w.width > 0) {
      (void)torvane::fuzz::checked_wrap(torvane::fuzz::small_menu_font(), w.caption, w.font_px, static_cast<float>(w.width));
    }
  }
  return 0;
}
