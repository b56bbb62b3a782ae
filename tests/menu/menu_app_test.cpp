// The menu's start-up: the menu state built from the game's menu files.
#include "menu/menu_app.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "gfx/screenshot.h"
#include "menu/menu.h"
#include "support/bytes.h"
#include "support/menu_game.h"
#include "support/pe_builder.h"
#include "support/platform_session.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;

TEST(MakeMenuApp, BuildsTheStateFromTheMenuFiles) {
  test::MenuGame game;
  auto archive = std::make_shared<Archive>();
  std::string error;
  // The archive passed in is the race archive; on success the error text stays empty.
  std::unique_ptr<MenuApp> app = make_menu_app(game.game_dir(), archive, game.save_dir, error);
  ASSERT_TRUE(app) << error;
  EXPECT_EQ(error, "");
  // The app keeps one extra reference to the archive, handed on as handover.race_archive and
  // released on reset.
  EXPECT_EQ(archive.use_count(), 2);

  EXPECT_EQ(app->files.game_dir, game.game_dir());
  EXPECT_EQ(app->files.save_dir, game.save_dir);
  // The menu archive and the MenuData folder the pictures and voices are
  // read from.
  EXPECT_EQ(app->data.res.source.dir, game.game_dir() + "/MenuData");
  ASSERT_TRUE(app->data.res.source.archive);
  // The menu's own pictures and voices come from an archive opened separately, not from the one
  // passed in.
  EXPECT_NE(app->data.res.source.archive, archive);
  EXPECT_EQ(app->handover.race_archive, archive);
  // The font comes from the menu program and is shared.
  ASSERT_FALSE(app->data.font.empty());
  // The text font and the resource set share the same TTF data.
  EXPECT_EQ(app->data.font.ttf, app->data.res.font.ttf);
  EXPECT_GT(app->data.font.text_width("Menu", 20.0f), 0.0f);
  // The three INI files and the tables and player made from static.ini.
  EXPECT_EQ(app->data.res.caps->get_string("DEFAULT", "FontSize", ""), "15");
  EXPECT_EQ(app->data.menu_ini.get_string("FORMAT", "TIME", ""), "%d:%.2d:%.2d");
  EXPECT_EQ(app->data.tables.tour_chars, (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_EQ(app->data.tables.quick_default_char, 1);
  // The player's progress has one entry per tour character of the synthetic game.
  EXPECT_EQ(app->selection.player.progress.size(), static_cast<std::size_t>(test::kSyntheticTourChars));
  EXPECT_EQ(app->options.options_copy, SaveGame{});
  // The canvas, all 0, and the queue.
  ASSERT_TRUE(app->canvas);
  // An 800 by 600 canvas, all 0 pixels.
  EXPECT_EQ(app->canvas->pixels, std::vector<std::uint32_t>(800u * 600u, 0u));
  ASSERT_TRUE(app->actions);
  EXPECT_EQ(app->actions->size(), 0u);
  // A few of the starting values the screens rely on.
  EXPECT_EQ(app->view.screen, kMainScreen);
  EXPECT_EQ(app->view.pending_screen, kNoPendingScreen);
  EXPECT_EQ(app->selection.difficulty, 1);
  EXPECT_EQ(app->selection.quick_race, 1);
  EXPECT_EQ(app->selection.current_player, -1);
  EXPECT_EQ(app->timers.final_step, 3);
  EXPECT_EQ(app->balloon.balloon_width, 170);
  EXPECT_EQ(app->media.film.fps, 15.0f);
  EXPECT_EQ(app->media.agent.seed, 12345u);
  // No form is loaded yet: each slot has no class and no widgets, only its 800 width.
  for (const Form& form : app->view.forms) {
    EXPECT_TRUE(form.class_name.empty());
    EXPECT_TRUE(form.widgets.empty());
    EXPECT_EQ(form.width, 800);
  }

  app.reset();
  EXPECT_EQ(archive.use_count(), 1);
}

TEST(MakeMenuApp, MissingIniFilesGiveTheDefaults) {
  test::MenuGame game({.menu_caps_ini = false, .menu_ini = false, .static_ini = false});
  auto app = game.make_app();
  ASSERT_TRUE(app);
  // Each missing INI file becomes an empty Ini instead of an error.
  EXPECT_TRUE(app->data.menu_ini.lines.empty());
  EXPECT_TRUE(app->data.static_ini.lines.empty());
  EXPECT_TRUE(app->data.res.caps->lines.empty());
  // The tables fall back to the empty-file defaults: ten tracks and nine characters.
  EXPECT_EQ(app->data.tables.tracks.size(), 10u);
  EXPECT_EQ(app->data.tables.characters.size(), 9u);
  SaveGame defaults;
  defaults.reset_defaults(Ini{}, 0);
  // The player equals a SaveGame reset from an empty Ini with 0.
  EXPECT_EQ(app->selection.player, defaults);
}

TEST(MakeMenuApp, AProgramWithoutTheDataFormHasNoFont) {
  test::MenuGame game({.font = false});
  auto app = game.make_app();
  ASSERT_TRUE(app);
  // Start-up still succeeds; only the font stays empty.
  EXPECT_TRUE(app->data.font.empty());
}

// What cannot be read ends the start-up with one message line, before the
// canvas is stored for the screenshot writer.
TEST(MakeMenuApp, UnreadableMenuFilesAreReported) {
  test::PeBuilder no_rcdata;
  // Its only resource has type 24, not RCDATA, so the menu program counts as damaged.
  no_rcdata.resources = {{"TFRMMAINSCREEN", 0, 24, 0x409, {1, 2, 3}}};  // not RCDATA
  no_rcdata.classes = {{"TForm", ""}};
  struct Case {
    const char* what;
    void (*damage)(const std::string& menu_dir, const std::vector<std::uint8_t>& no_rcdata);
    const char* message;
  };
  const Case cases[] = {
      {"no MenuData", [](const std::string& d, const auto&) { fs::remove_all(d); },
       "menu: cannot read MenuData/Menu.exe: No such file or directory"},
      {"no Menu.exe", [](const std::string& d, const auto&) { fs::remove(d + "/Menu.exe"); },
       "menu: cannot read MenuData/Menu.exe: No such file or directory"},
      {"Menu.exe a folder", [](const std::string& d, const auto&) {
         fs::remove(d + "/Menu.exe");
         fs::create_directory(d + "/Menu.exe");
       },
       "menu: cannot read MenuData/Menu.exe: Is a directory"},
      {"Menu.exe larger than the game's CD", [](const std::string& d, const auto&) {
         // One byte past kMaxGameFileBytes; the message gives the size in bytes.
         fs::resize_file(d + "/Menu.exe", kMaxGameFileBytes + 1);
       },
       "menu: cannot read MenuData/Menu.exe: too large: 1073741825 bytes"},
      {"Menu.exe not a program", [](const std::string& d, const auto&) { test::write_text(d + "/Menu.exe", "MZ"); },
       "menu: MenuData/Menu.exe is damaged"},
      {"Menu.exe without RCDATA", [](const std::string& d, const auto& pe) { test::write_file(d + "/Menu.exe", pe); },
       "menu: MenuData/Menu.exe is damaged"},
      {"no MenuRcs", [](const std::string& d, const auto&) { fs::remove(d + "/MenuRcs.IND"); },
       "menu: cannot read MenuData/MenuRcs: MenuRcs.IND: No such file or directory"},
  };
  test::PlatformSession platform({.headless = true});
  for (const Case& c : cases) {
    // Each case damages a fresh game folder.
    test::MenuGame game({.pictures = false});
    c.damage(game.game_dir() + "/MenuData", no_rcdata.build().bytes);
    // Clearing the screenshot canvas first means the check below sees only what a failed start-up
    // stored.
    set_screenshot_canvas(nullptr);
    std::string error;
    // No race archive is needed; each case fails before it is used.
    EXPECT_FALSE(make_menu_app(game.game_dir(), nullptr, game.save_dir, error)) << c.what;
    EXPECT_EQ(error, c.message) << c.what;
    // Nothing stored for the screenshot writer: a "shot" writes nothing.
    write_canvas_screenshot(game.tmp.sub("shot.png"));
    EXPECT_FALSE(fs::exists(game.tmp.sub("shot.png"))) << c.what;
  }
}

TEST(FormSlotOfScreen, FollowsTheScreenTable) {
  // Unmapped screen numbers give slot 0, and screen 9 maps to slot 16.
  const std::int32_t expected[] = {0, 1, 2, 0, 4, 5, 6, 7, 8, 16, 0, 10, 11, 12, 13, 14, 15, 0, 0};
  for (std::uint8_t s = 0; s < std::size(expected); ++s) EXPECT_EQ(form_slot_of_screen(s), expected[s]) << int{s};
  // A screen number past the table also gives slot 0.
  EXPECT_EQ(form_slot_of_screen(255), 0);
}

}  // namespace
}  // namespace torvane
