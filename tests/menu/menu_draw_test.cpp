// One menu frame: the screen, the dialogs, the help balloon and the help
// panel at their pixel positions.
#include "menu/menu_draw.h"

#include <gtest/gtest.h>

#include "menu/help_balloon.h"
#include "menu/menu_app.h"
#include "support/font_oracle.h"
#include "support/menu_fixtures.h"
#include "support/menu_game.h"
#include "support/platform_session.h"

namespace torvane {
namespace {

// The screen's background colour: a pixel that neither the balloon, the panel, a dialog nor the
// helper covers keeps it, so the tests use it to mean "nothing drawn here".
constexpr std::uint32_t kGrey = 0xFF808080u;

// A headless app whose slot 0 is an 800 by 600 grey picture, so each draw_menu_frame call with
// screen 0 repaints the whole canvas grey first.
struct Frame {
  test::PlatformSession platform{{.headless = true}};
  test::MenuGame game{{.pictures = false}};
  std::unique_ptr<MenuApp> app = game.make_app();

  // A grey screen in slot 0.
  Frame() { app->view.forms[0].background = test::solid_picture(800, 600, kGrey); }
  std::uint32_t at(std::int32_t x, std::int32_t y) const {
    // Row-major on the 800-wide canvas: (3, 99) is index 99 * 800 + 3 = 79203.
    return app->canvas->pixels[static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x)];
  }
  // Sets the balloon's place and size directly, without show_help_balloon's placement.
  void balloon(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    app->balloon.balloon_x = x;
    app->balloon.balloon_y = y;
    app->balloon.balloon_width = w;
    app->balloon.balloon_height = h;
    app->balloon.balloon_visible = 1;
  }
};

TEST(DrawMenuFrame, TheBalloonsTailPointsTowardsTheHelper) {
  struct Case {
    std::int32_t helper_x;  // the helper's centre: no character, so its x
    std::int32_t tail;
  };
  // The tail sits at the helper's centre, kept between the balloon's left edge plus 8 and its
  // right edge minus 20: x 2 becomes 12, x 80 stays, and x 500 becomes 154.
  const Case cases[] = {{2, 4 + 8}, {80, 80}, {500, 4 + 170 - 20}};
  for (const Case& c : cases) {
    Frame f;
    f.balloon(4, 100, 170, 60);
    f.app->media.agent.x = c.helper_x;
    draw_menu_frame(menu_frame_parts(*f.app), 0, true, false);
    // Border and body.
    EXPECT_EQ(f.at(3, 99), kHelpBlack);
    // The body covers x 4 to 173 and y 100 to 159, and the one-pixel border lies just outside it,
    // so (174, 160) is border and (175, 161) is grey.
    EXPECT_EQ(f.at(174, 160), kHelpBlack);
    EXPECT_EQ(f.at(175, 161), kGrey);
    EXPECT_EQ(f.at(4, 100 + 59), kHelpWhite);
    EXPECT_EQ(f.at(173, 159), kHelpWhite);
    // The tail's first strip lies on the border's bottom row; the others
    // narrow by two pixels a row.
    EXPECT_EQ(f.at(c.tail, 160), kHelpBlack);
    for (std::int32_t i = 1; i < 6; ++i) {
      // Row i starts i pixels right of the tail and is 12 - 2i wide: row 1 covers tail+1 to
      // tail+10, and row 5 covers tail+5 to tail+6.
      const std::int32_t y = 160 + i, left = c.tail + i, right = left + 12 - 2 * i;
      EXPECT_EQ(f.at(left - 1, y), kGrey) << c.helper_x << " row " << i;
      EXPECT_EQ(f.at(left, y), kHelpWhite) << c.helper_x << " row " << i;
      EXPECT_EQ(f.at(right - 1, y), kHelpWhite) << c.helper_x << " row " << i;
      EXPECT_EQ(f.at(right, y), kGrey) << c.helper_x << " row " << i;
    }
    // By row 6 the tail has narrowed to nothing.
    EXPECT_EQ(f.at(c.tail + 6, 166), kGrey);
  }
}

TEST(DrawMenuFrame, TheHoveredItemIsRedAndUnderlined) {
  Frame f;
  MenuApp& app = *f.app;
  f.balloon(300, 100, 170, 120);
  app.balloon.balloon_title_lines = {"Help"};
  app.balloon.balloon_items = {{"First", 1}, {"Second", 2}};
  app.balloon.balloon_item_lines = {{"First"}, {"Second"}};
  app.balloon.balloon_hover = 1;
  draw_menu_frame(menu_frame_parts(app), 0, true, false);
  const std::vector<BalloonItemBox> boxes = balloon_item_boxes(app.balloon);
  ASSERT_EQ(boxes.size(), 2u);
  // The first box's top is the balloon's y plus 14 for the one title line plus an 18-pixel gap;
  // the second box is 14 (one line) plus 4 below the first.
  EXPECT_EQ(boxes[0].top, 100 + 14 + 18);
  EXPECT_EQ(boxes[1].top, boxes[0].top + 14 + 4);
  const auto width = [&](const char* text) { return static_cast<std::int32_t>(app.data.font.text_width(text, 13.0f)); };
  // The underline lies 14 below a box's top, starts at the balloon's x plus 8, and spans the
  // text's width at size 13. With hover 1 the second item is kHelpRed and the first is
  // kHelpDarkRed.
  EXPECT_EQ(f.at(308, boxes[0].top + 14), kHelpDarkRed);
  EXPECT_EQ(f.at(308 + width("First") - 1, boxes[0].top + 14), kHelpDarkRed);
  EXPECT_EQ(f.at(308 + width("First"), boxes[0].top + 14), kHelpWhite);
  EXPECT_EQ(f.at(308, boxes[1].top + 14), kHelpRed);
  EXPECT_EQ(f.at(308 + width("Second") - 1, boxes[1].top + 14), kHelpRed);
}

TEST(DrawMenuFrame, ThePanelShowsNineteenLinesFromItsScroll) {
  Frame f;
  MenuApp& app = *f.app;
  app.balloon.help_panel.title = "Starting a race";
  for (int i = 0; i < 30; ++i) app.balloon.help_panel.lines.push_back(i % 2 ? "" : "Line " + std::to_string(i));
  app.balloon.help_panel.scroll = 11;
  app.balloon.help_panel.visible = 1;
  draw_menu_frame(menu_frame_parts(app), 0, true, false);
  // The border runs from (98, 78) to (701, 521), and the yellow body from (100, 80) to (699, 519).
  EXPECT_EQ(f.at(98, 78), kHelpBlack);
  EXPECT_EQ(f.at(701, 521), kHelpBlack);
  EXPECT_EQ(f.at(97, 77), kGrey);
  EXPECT_EQ(f.at(702, 522), kGrey);
  EXPECT_EQ(f.at(100, 80), kHelpPanelYellow);
  EXPECT_EQ(f.at(699, 519), kHelpPanelYellow);
  // Lines 11 to 29 in rows 0 to 18: text in the rows of even lines.
  auto row_has_text = [&](std::int32_t top) {
    for (std::int32_t y = top; y < top + 16; ++y) {
      for (std::int32_t x = 120; x < 400; ++x) {
        if (f.at(x, y) != kHelpPanelYellow) return true;
      }
    }
    return false;
  };
  for (std::int32_t i = 0; i < 19; ++i) {
    const auto top = 132 + static_cast<std::int32_t>(static_cast<float>(i) * 18.75f);
    EXPECT_EQ(row_has_text(top), (11 + i) % 2 == 0) << "row " << i;
  }
  // A twentieth row would lie past the 19 shown lines, so it holds no text.
  EXPECT_FALSE(row_has_text(132 + static_cast<std::int32_t>(19 * 18.75f)));
  // An empty result means the canvas matches the stored picture.
  EXPECT_EQ(test::check_golden("menu_help_panel.png", app.canvas->pixels, 800, 600), "");
}

TEST(DrawMenuFrame, LayersFollowTheFlags) {
  Frame f;
  MenuApp& app = *f.app;
  auto dialog_picture = test::solid_picture(100, 50, 0xFF00FF00u);
  app.view.forms[26].is_dialog = true;
  app.view.forms[26].background = dialog_picture;
  app.view.forms[26].x = 350;
  app.view.forms[26].y = 275;
  app.view.dialogs.push_back({0, 26});
  auto helper = std::make_shared<AgentCharacter>();
  helper->images = {test::solid_picture(20, 20, 0xFFFF0000u)};
  helper->animations["IDLE"] = {AgentFrame{{0}, 1000, {}}};
  helper->width = helper->height = 20;
  app.media.agent.character = helper;
  app.media.agent.state = AgentState::kIdle;
  app.media.agent.play("IDLE");
  app.media.agent.x = 10;
  app.media.agent.y = 10;
  struct Case {
    bool overlays, character_only, dialog, helper;
  };
  // Overlays draw the dialog and the helper; character_only draws the helper alone; with neither
  // flag only the screen is drawn. Each call repaints grey, so nothing is carried over from the
  // case before.
  const Case cases[] = {{true, false, true, true}, {false, true, false, true}, {false, false, true, false}};
  for (const Case& c : cases) {
    draw_menu_frame(menu_frame_parts(app), 0, c.overlays, c.character_only);
    // The dialog spans (350, 275) to (449, 324), and the helper spans (10, 10) to (29, 29).
    EXPECT_EQ(f.at(400, 300), c.dialog ? 0xFF00FF00u : kGrey);
    EXPECT_EQ(f.at(15, 15), c.helper ? 0xFFFF0000u : kGrey);
  }
}

}  // namespace
}  // namespace torvane
