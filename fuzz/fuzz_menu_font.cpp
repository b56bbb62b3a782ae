// The menu font taken out of an arbitrary menu program: the "Data" of
// "MenuFont1" in the form "TData", measured, wrapped and drawn when it
// loads.
#include <cstdint>
#include <vector>

#include "menu_runtime/canvas.h"
#include "menu_text_checks.h"
#include "winfiles/delphi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torvane::DelphiProgram prog;
  if (!prog.load_bytes(std::vector<std::uint8_t>(data, data + size))) return 0;
  const torvane::MenuFont font = torvane::load_menu_font(prog);
  if (font.empty()) return 0;
  (void)font.text_width("Menu", 13.0f);
  torvane::Canvas& canvas = torvane::fuzz::cleared_canvas(64, 24);
  torvane::draw_text(canvas, font, 2, 2, "Ag\xe9", 13.0f, 0xFFFFFFu);
  torvane::fuzz::check_alpha(canvas);
  (void)torvane::fuzz::checked_wrap(font, "Menu Ag@gA  \xe9 MMM\nAA g", 13.0f, 30.0f);
  return 0;
}
