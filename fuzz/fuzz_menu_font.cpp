// The menu font taken out of an arbitrary menu program: the "Data" of
// "MenuFont1" in the form "TData", measured and drawn when it loads.
#include <cstdint>
#include <vector>

#include "menu/canvas.h"
#include "menu/delphi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torvane::DelphiProgram prog;
  if (!prog.load_bytes(std::vector<std::uint8_t>(data, data + size))) return 0;
  const torvane::MenuFont font = torvane::load_menu_font(prog);
  if (font.empty()) return 0;
  (void)font.text_width("Menu", 13.0f);
  torvane::Canvas canvas;
  canvas.width = 64;
  canvas.height = 24;
  canvas.pixels.assign(64 * 24, 0);
  torvane::draw_text(canvas, font, 2, 2, "Ag\xe9", 13.0f, 0xFFFFFFu);
  return 0;
}
