/*
 * Paints one menu frame bottom to top and presents it. The layers are the screen's form, the open
 * dialogs, the helper character, the help balloon and the help panel. The flags passed to
 * draw_menu_frame choose which layers are painted. All coordinates go through a clamping add, so
 * large positions saturate instead of overflowing. The balloon and panel layouts use fixed pixel
 * offsets and truncated float line steps.
 */
#include "menu/menu_draw.h"

#include <algorithm>

#include "menu/help_balloon.h"
#include "menu/menu_app.h"
#include "res/numbers.h"

namespace torvane {

namespace {

constexpr float kBalloonPx = 13.0f;
constexpr float kLineStep = 14.95f;

// Sums in 64 bits and clamps to the 32-bit range, so coordinates near the limits saturate.
std::int32_t add(std::int32_t a, std::int64_t b) { return clamp_to_i32(static_cast<std::int64_t>(a) + b); }

void fill(Canvas& canvas, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint32_t colour) {
  blend_rect(canvas, x, y, w, h, colour, 1.0f);
}

void draw_helper(const AgentPlayer& agent, Canvas& canvas) {
  if (SharedImage picture = agent.current_image()) blit(canvas, *picture, agent.x, agent.y, 1.0f);
}

void draw_balloon(const HelpBalloon& balloon, const AgentPlayer& agent, const MenuFont& font, Canvas& canvas) {
  const std::int32_t x = balloon.balloon_x, y = balloon.balloon_y, w = balloon.balloon_width,
                     h = balloon.balloon_height;
  // The tail points down from the balloon towards the helper character.
  const std::int64_t frame_width = agent.character ? agent.character->width : 0;
  const std::int64_t c = frame_width / 2 + agent.x;
  const std::int64_t left = static_cast<std::int64_t>(x) + 8;
  // The tail follows the helper's centre, kept between x + 8 and x + w - 20. With x = 100 and w =
  // 170, a centre of 40 gives 108 and a centre of 300 gives 250.
  const std::int32_t tail = add(0, c < left ? left : std::min(c, static_cast<std::int64_t>(x) + w - 20));
  // Six one-pixel rows below the balloon, each 2 px narrower and 1 px further right, form a tail
  // with widths 12, 10, 8, 6, 4 and 2.
  for (std::int32_t i = 0; i < 6; ++i) fill(canvas, add(tail, i), add(add(y, h), i), 12 - 2 * i, 1, kHelpWhite);
  // Black goes first, one pixel larger on each side; the white body painted over it leaves a
  // one-pixel border.
  fill(canvas, add(x, -1), add(y, -1), add(w, 2), add(h, 2), kHelpBlack);
  fill(canvas, x, y, w, h, kHelpWhite);

  for (std::size_t i = 0; i < balloon.balloon_title_lines.size(); ++i) {
    const auto dy = static_cast<std::int32_t>(static_cast<float>(i) * kLineStep);
    draw_text(canvas, font, add(x, 6), add(y, 6 + static_cast<std::int64_t>(dy)), balloon.balloon_title_lines[i],
              kBalloonPx, kHelpBlack);
  }
  draw_text(canvas, font, add(x, static_cast<std::int64_t>(w) - 14), add(y, 4), "x", kBalloonPx, kHelpBlack);

  const std::vector<BalloonItemBox> boxes = balloon_item_boxes(balloon);
  for (std::size_t item = 0; item < boxes.size(); ++item) {
    // Only the hovered item is bright red. Each box's index also selects that item's lines in
    // balloon_item_lines.
    const std::uint32_t colour = static_cast<std::int64_t>(item) == balloon.balloon_hover ? kHelpRed : kHelpDarkRed;
    const auto& lines = balloon.balloon_item_lines[item];
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const std::int32_t line_y = add(boxes[item].top, static_cast<std::int32_t>(static_cast<float>(k) * kLineStep));
      draw_text(canvas, font, add(x, 8), line_y, lines[k], kBalloonPx, colour);
      const auto underline = static_cast<std::int32_t>(font.text_width(lines[k], kBalloonPx));
      // Each line is underlined 14 px below its top, as wide as its text.
      fill(canvas, add(x, 8), add(line_y, 14), underline, 1, colour);
    }
  }
}

void draw_help_panel(const HelpPanel& panel, const MenuFont& font, Canvas& canvas) {
  fill(canvas, 98, 78, 604, 444, kHelpBlack);
  fill(canvas, 100, 80, 600, 440, kHelpPanelYellow);
  draw_text(canvas, font, 120, 94, panel.title, 21.0f, kHelpDarkRed);
  const auto count = static_cast<std::int64_t>(panel.lines.size());
  // At most kHelpPanelRows rows are drawn, starting at `scroll`. A negative scroll leaves the
  // first rows blank, because row positions count from i and not from the line index.
  for (std::int64_t i = 0; i < kHelpPanelRows && panel.scroll + i < count; ++i) {
    if (panel.scroll + i < 0) continue;
    const auto dy = static_cast<std::int32_t>(static_cast<float>(i) * 18.75f);
    draw_text(canvas, font, 120, 132 + dy, panel.lines[static_cast<std::size_t>(panel.scroll + i)], 15.0f, kHelpBlack);
  }
  draw_text(canvas, font, 682, 88, "x", 15.0f, kHelpBlack);
}

}  // namespace

MenuFrameParts menu_frame_parts(MenuApp& app) {
  return MenuFrameParts{*app.canvas, app.view, app.data, app.media.agent, app.balloon};
}

void draw_menu_frame(const MenuFrameParts& fp, std::int32_t slot, bool overlays, bool character_only) {
  Canvas& canvas = fp.canvas;
  if (slot >= 0 && static_cast<std::size_t>(slot) < kFormSlotCount) {
    // An out-of-range slot draws no form, but the rest of the frame still follows.
    fp.view.forms[static_cast<std::size_t>(slot)].draw(canvas, fp.data.res);
  }
  // Dialogs are skipped only when character_only is set without overlays.
  if (overlays || !character_only) {
    for (const DialogEntry& d : fp.view.dialogs) fp.view.forms[d.slot].draw(canvas, fp.data.res);
  }
  if (overlays) {
    draw_helper(fp.agent, canvas);
    if (fp.balloon.balloon_visible) draw_balloon(fp.balloon, fp.agent, fp.data.font, canvas);
    if (fp.balloon.help_panel.visible) draw_help_panel(fp.balloon.help_panel, fp.data.font, canvas);
  }
  if (character_only) draw_helper(fp.agent, canvas);
  // Presenting comes last, so every paint above must happen before it.
  Platform::present_canvas(canvas.pixels.data());
}

}  // namespace torvane
