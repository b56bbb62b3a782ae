#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "menu/forms.h"

// Forms built from arbitrary object trees: the input is one object (read
// from its first byte), then 10-byte frames of input: mouse x and y (i32),
// a flags byte (pressed, held, released, backspace) and one typed byte; the
// form is drawn at the end.
namespace {

torvane::SharedImage solid(std::uint32_t w, std::uint32_t h, std::uint32_t colour) {
  auto img = std::make_shared<torvane::Image>();
  img->width = w;
  img->height = h;
  img->pixels.assign(static_cast<std::size_t>(w) * h, colour);
  return img;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torvane::Bytes bytes(data, size);
  torvane::DfmReader reader(bytes, 0);
  auto root = torvane::DfmObject::read(reader);
  if (!root) return 0;

  static const torvane::DelphiProgram prog;
  torvane::ImageCache images;
  images.images["slider.bmp"] = solid(9, 4, 0xFF00FF00u);
  images.images["slidesho.bmp"] = solid(150, 4, 0xFF0000FFu);
  images.images["b_up.tga"] = solid(40, 20, 0xFFFFFFFFu);
  images.images["b_re.bmp"] = solid(30, 30, 0xFF000000u);
  torvane::Ini caps;
  const std::string caps_text = "[DEFAULT]\nFontSize=9\n[" + root->class_name + "]\nButton1.Left=0x7fffffff\n";
  caps.parse(std::vector<std::uint8_t>(caps_text.begin(), caps_text.end()));
  torvane::Form form;
  form.class_name = root->class_name;
  form.build_from_tree(*root, prog, &caps, images, {{"b", "b"}, {"gdfBtnOkDlg", "b"}});
  for (const auto& w : form.widgets) form.handlers[w.name] = [] {};

  std::size_t pos = static_cast<std::size_t>(reader.cursor.pos());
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
    pos += 10;
  }
  // One small canvas keeps the runs fast; clipping is the same at any size.
  static torvane::Canvas canvas = [] {
    torvane::Canvas c;
    c.width = 160;
    c.height = 120;
    c.pixels.assign(160 * 120, 0);
    return c;
  }();
  form.draw(canvas, torvane::MenuFont{}, 500);
  return 0;
}
