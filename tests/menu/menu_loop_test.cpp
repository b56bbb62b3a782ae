// The menu loop's frames, driven in the test process: dialogs and their
// keys, the help balloon and panel, timers, the race states and the film.
#include "menu/menu_loop.h"

#include <SDL.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "menu/form_slots.h"
#include "menu/help_balloon.h"
#include "menu/menu_app.h"
#include "support/film_writer.h"
#include "support/ini_text.h"
#include "support/menu_frames.h"
#include "support/platform_session.h"

namespace torvane {
namespace {

// The menu after its set-up in a headless run; the test gives each frame
// its input.
using Menu = test::MenuFrames;

TEST(ReadControlKeys, TakesTheEntriesUpToCount) {
  struct Case {
    const char* what;
    const char* ini;
    std::vector<ControlKey> keys;
  };
  const Case cases[] = {
      {"no count: entry 0 only", "[CONTROLKEYS]\n0=38,Up\n1=40,Down\n", {{38, "Up"}}},
      {"count 1", "[controlkeys]\nCOUNT=1\n0=38,Up\n1=40,Down\n2=37,Left\n", {{38, "Up"}, {40, "Down"}}},
      {"one piece, no digits", "[CONTROLKEYS]\ncount=2\n0=38\n1=x,Odd\n2=37,Left,extra\n", {{0, "Odd"}, {37, "Left"}}},
      {"count without digits", "[CONTROLKEYS]\ncount=many\n0=38,Up\n1=40,Down\n", {{38, "Up"}}},
      {"negative count", "[CONTROLKEYS]\ncount=-5\n0=38,Up\n", {}},
      // A huge count is capped at the section's lines: no hang, no overflow.
      {"huge count", "[CONTROLKEYS]\ncount=2147483647\n0=38,Up\n1=40,Down\n", {{38, "Up"}, {40, "Down"}}},
      {"count 2000000000", "[CONTROLKEYS]\ncount=2000000000\n0=38,Up\n", {{38, "Up"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(read_control_keys(test::ini_of(c.ini)), c.keys) << c.what;
}

TEST(MenuLoop, TheSetUpReadsTheUsersMenuIniFromTheSaveFolder) {
  Menu m;
  EXPECT_EQ(m.app->files.user_ini_path, m.game.save_dir + "/menu.ini");
  EXPECT_EQ(m.app->data.control_keys.size(), 10u);
  // An empty save folder is the current folder, never the file-system root.
  test::PlatformSession platform({.headless = true});
  auto app = m.game.make_app();
  app->files.save_dir = "";
  ASSERT_TRUE(set_up_menu_loop(*app, true));
  EXPECT_EQ(app->files.user_ini_path, "menu.ini");
}

TEST(MenuLoop, EscOpensTheCloseDialogAndEnterInItGoesBack) {
  Menu m;
  m.app->view.screen = 1;
  m.frame(27);
  EXPECT_EQ(m.app->view.dialogs, (std::vector<DialogEntry>{{0, 26}}));
  EXPECT_EQ(m.app->view.screen, 1);
  m.frame(13);  // OK with "main screen" chosen
  EXPECT_TRUE(m.app->view.dialogs.empty());
  EXPECT_EQ(m.app->view.screen, kMainScreen);
  // Esc in the close dialog: it has no cancel button, so its close button.
  m.frame(27);
  ASSERT_EQ(m.app->view.dialogs.size(), 1u);
  m.frame(27);
  EXPECT_TRUE(m.app->view.dialogs.empty());
  EXPECT_EQ(m.app->view.screen, kMainScreen);
}

TEST(MenuLoop, EnterClicksNothingWhenOkIsHidden) {
  Menu m;
  m.frame(27);
  m.app->view.forms[26].widget("btnOk1")->visible = false;
  m.app->actions->push(Action{ActionKind::Goto, 4});  // the queue still runs
  m.frame(13);
  EXPECT_EQ(m.app->view.dialogs.size(), 1u);
  EXPECT_EQ(m.app->view.screen, 4);
}

TEST(MenuLoop, AClickChangesTheScreenFromTheNextFrame) {
  Menu m;
  m.click("TfrmMainScreen", "btnNext");
  EXPECT_EQ(m.app->view.screen, kDifficultyScreen);
  // The old screen was drawn once more: the main screen's background.
  EXPECT_EQ(m.app->canvas->pixels[0], test::kSyntheticScreenColour);
  m.click("TfrmDifficulty", "btnPrevious");
  EXPECT_EQ(m.app->view.screen, kMainScreen);
  EXPECT_NE(m.app->canvas->pixels[0], test::kSyntheticScreenColour);
}

TEST(MenuLoop, TheFrameTimeIsCappedAndDialogsHoldTheTimers) {
  Menu m;
  m.app->view.screen = kTrackIntroScreen;
  m.app->timers.intro_timer = 3.5f;
  m.last_tick = SDL_GetTicks() - 3000;  // a frame that took 3 s
  m.frame();
  EXPECT_FLOAT_EQ(m.app->timers.intro_timer, 3.4f);
  m.app->timers.char_chosen_timer = 2.0f;
  open_dialog(m.app->view, 3, false);
  m.last_tick = SDL_GetTicks() - 3000;
  m.frame();
  EXPECT_FLOAT_EQ(m.app->timers.intro_timer, 3.4f);
  EXPECT_FLOAT_EQ(m.app->timers.char_chosen_timer, 2.0f);
  // The intro ends on the tour track screen.
  close_dialog(m.app->view);
  m.app->timers.intro_timer = 0.05f;
  m.last_tick = SDL_GetTicks() - 100;
  m.frame();
  EXPECT_EQ(m.app->timers.intro_timer, -1.0f);
  EXPECT_EQ(m.app->view.screen, kTourTrackScreen);
}

TEST(MenuLoop, TheTrackPreviewsShowTheirSixPicturesInTurn) {
  struct Case {
    std::uint8_t screen;
    std::size_t slot;
    const char* pictures;
  } cases[] = {{kQuickRaceScreen, 2, "qtc00_{:02}.tga"}, {kTourTrackScreen, 7, "ttc00_{:02}.tga"}};
  for (const Case& c : cases) {
    Menu m;
    MenuApp& app = *m.app;
    std::vector<SharedImage> pictures;
    for (std::int32_t k = 0; k < 6; ++k)
      pictures.push_back(app.data.res.picture(fmt::format(fmt::runtime(c.pictures), k)));
    for (const SharedImage& p : pictures) ASSERT_TRUE(p) << c.pictures;
    // The picture of the track preview, by its number; -1 for another.
    auto shown = [&] {
      const SharedImage& p = app.view.forms[c.slot].widget("imgTrack1")->picture;
      const auto it = std::find(pictures.begin(), pictures.end(), p);
      return it == pictures.end() ? -1 : static_cast<std::int32_t>(it - pictures.begin());
    };
    app.view.screen = c.screen;
    std::vector<std::int32_t> seen;
    std::uint32_t before = 0;
    for (int k = 0; k < 7; ++k) {
      app.timers.preview_next_tick = 0;  // the next picture is due
      before = SDL_GetTicks();
      m.frame();
      seen.push_back(shown());
    }
    EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 0, 1})) << c.pictures;
    // The next one is due 2 s after the frame, and not shown before.
    EXPECT_GE(app.timers.preview_next_tick, before + 2000);
    app.timers.preview_next_tick = SDL_GetTicks() + 60000;
    m.frame();
    EXPECT_EQ(shown(), 1) << c.pictures;
  }
}

TEST(MenuLoop, TheHelpBalloonSitsUnderTheHelpButton) {
  Menu m;
  MenuApp& app = *m.app;
  m.click("TfrmMainScreen", "btnHelp");
  ASSERT_TRUE(app.balloon.balloon_visible);
  EXPECT_EQ(app.balloon.balloon_title, "The main screen");
  ASSERT_EQ(app.balloon.balloon_items.size(), 2u);
  EXPECT_EQ(app.balloon.balloon_items[0], (std::pair<std::string, std::int32_t>{test::kSyntheticHelpItem, 101}));
  EXPECT_EQ(app.balloon.balloon_x, 796 - 170);  // under btnHelp at x 750, kept on the canvas
  std::int32_t content = balloon_block_height(app.balloon.balloon_title_lines.size()) + 18;
  for (const auto& lines : app.balloon.balloon_item_lines) content += balloon_block_height(lines.size()) + 4;
  EXPECT_EQ(app.balloon.balloon_height, content + 6);
  EXPECT_EQ(app.balloon.balloon_y, std::min(590 - content, 20 + 30 + 14));
  EXPECT_EQ(app.balloon.balloon_hover, -1);
  // The helper shows itself beside the balloon, kept on the canvas by its
  // width (60).
  EXPECT_EQ(app.media.agent.state, AgentState::kShowing);
  EXPECT_EQ(app.media.agent.animation, "SHOWING");
  EXPECT_EQ(app.media.agent.x, 800 - 60);
  EXPECT_EQ(app.media.agent.y, app.balloon.balloon_y + content + 12);

  // A form without balloon items shows nothing.
  show_help_balloon(app.balloon, app.media.agent, app.audio.sounds, app.view, app.data, 16);
  EXPECT_TRUE(app.balloon.balloon_items.empty());

  // Without a character file the helper is idle at once, right of the help
  // button.
  Menu bare({.helper = false});
  bare.click("TfrmMainScreen", "btnHelp");
  EXPECT_EQ(bare.app->media.agent.state, AgentState::kIdle);
  EXPECT_EQ(bare.app->media.agent.x, 760);
}

TEST(MenuLoop, EveryHelpButtonShownOpensTheBalloonOnTopics) {
  Menu m;
  MenuApp& app = *m.app;
  // The screen state that shows each screen's slot (states that start a
  // race left out).
  std::map<std::int32_t, std::uint8_t> screens;
  for (std::uint8_t state = 0; state <= 16; ++state)
    if (state != 3 && state != 10) screens.emplace(form_slot_of_screen(state), state);
  std::size_t balloons = 0;
  for (std::int32_t slot = 0; slot < static_cast<std::int32_t>(app.view.forms.size()); ++slot) {
    // The start information's dialogs hide their help button when a race
    // opens them.
    if (slot == 24 || slot == 25) continue;
    const Form& form = app.view.forms[static_cast<std::size_t>(slot)];
    const Widget* help = form.widget("btnHelp");
    if (!help || !help->visible) continue;
    SCOPED_TRACE(form.class_name);
    const bool dialog = !screens.contains(slot);
    if (dialog) {
      open_dialog(app.view, slot, false);
    } else {
      app.view.screen = screens[slot];
    }
    m.click(form.class_name.c_str(), "btnHelp");
    ASSERT_TRUE(app.balloon.balloon_visible);
    EXPECT_FALSE(app.balloon.balloon_items.empty());
    for (const auto& [text, context] : app.balloon.balloon_items)
      EXPECT_TRUE(app.data.help.topic_for_context(context).has_value()) << text;
    app.balloon.balloon_visible = false;
    if (dialog) close_dialog(app.view);
    ++balloons;
  }
  // Every screen but the current character's, and every dialog but the
  // unlock notice, the start information, the warning about a key used
  // twice and the name for a best time.
  EXPECT_EQ(balloons, 23u);
}

TEST(MenuLoop, TheBalloonOpensTheHelpPanelWhichScrollsAndCloses) {
  Menu m;
  MenuApp& app = *m.app;
  m.click("TfrmMainScreen", "btnHelp");
  const std::vector<BalloonItemBox> boxes = balloon_item_boxes(app.balloon);
  ASSERT_EQ(boxes.size(), 2u);
  // Hovering: the item under the mouse.
  m.input.mouse_x = app.balloon.balloon_x + 20;
  m.input.mouse_y = boxes[1].top + 1;
  m.frame();
  EXPECT_EQ(app.balloon.balloon_hover, 1);
  m.input.mouse_y = boxes[1].top - 2;  // in the gap between items
  m.frame();
  EXPECT_EQ(app.balloon.balloon_hover, -1);

  // The screen under the balloon gets no input.
  m.click("TfrmMainScreen", "btnNext");
  EXPECT_EQ(app.view.screen, kMainScreen);
  EXPECT_FALSE(app.balloon.balloon_visible);  // a click beside every item closes it
  m.frame();
  EXPECT_EQ(app.media.agent.state, AgentState::kHiding);  // the helper leaves
  EXPECT_EQ(app.media.agent.animation, "HIDING");
  for (int i = 0; i < 5; ++i) m.frame_after(100);  // its two frames of 0.2 s
  EXPECT_EQ(app.media.agent.state, AgentState::kHidden);

  m.click("TfrmMainScreen", "btnHelp");
  m.click(app.balloon.balloon_x + 20, balloon_item_boxes(app.balloon)[0].top + 1);
  ASSERT_TRUE(app.balloon.help_panel.visible);
  EXPECT_EQ(app.balloon.help_panel.title, "Starting a race");
  ASSERT_EQ(app.balloon.help_panel.lines.size(), 30u);
  EXPECT_EQ(app.balloon.help_panel.lines[0], "Step 1 of the way to the start.");
  EXPECT_EQ(app.balloon.help_panel.lines[1], "");
  EXPECT_TRUE(app.balloon.balloon_visible);
  for (int i = 0; i < 20; ++i) m.frame(257);
  EXPECT_EQ(app.balloon.help_panel.scroll, 11);
  m.frame(256);
  EXPECT_EQ(app.balloon.help_panel.scroll, 10);
  m.frame('a');
  EXPECT_FALSE(app.balloon.help_panel.visible);
  EXPECT_TRUE(app.balloon.balloon_visible);
  m.frame(27);
  EXPECT_FALSE(app.balloon.balloon_visible);
}

TEST(MenuLoop, ThePanelScrollsNoFurtherThanItsLastPage) {
  Menu m;
  for (std::size_t lines : {25u, 10u, 0u}) {
    m.app->balloon.help_panel = HelpPanel{.lines = std::vector<std::string>(lines, "x"), .visible = 1};
    for (int i = 0; i < 10; ++i) m.frame(257);
    EXPECT_EQ(m.app->balloon.help_panel.scroll, lines > 19 ? static_cast<std::int32_t>(lines) - 19 : 0) << lines;
    for (int i = 0; i < 10; ++i) m.frame(256);
    EXPECT_EQ(m.app->balloon.help_panel.scroll, 0);
    EXPECT_TRUE(m.app->balloon.help_panel.visible);
  }
}

// The race is the menu's race callable: a test hands back its own result.
TEST(MenuLoop, RaceStatesRunTheRaceThroughTheMenusCallable) {
  Menu m;
  MenuApp& app = *m.app;
  std::vector<RaceSettings> started;
  RaceResult canned;
  canned.rows = {{1, 83.5f, 1}, {2, 85.0f, 0}};
  canned.lap_times = {62.0f, 63.5f};  // slower than the record: no name dialog
  canned.place = 1;
  canned.finished = 1;
  app.handover.race = [&](const GameFiles& game, const SharedArchive& rcs, const RaceSettings& s, const RaceEnv&,
                          RaceResult* result, std::string*) {
    EXPECT_EQ(game, app.files.game_dir);
    EXPECT_EQ(rcs, app.handover.race_archive);
    started.push_back(s);
    if (result) *result = canned;
    return 0;
  };

  app.view.screen = kRunQuickRace;
  m.frame();
  ASSERT_EQ(started.size(), 1u);
  // Track 0 of the quick races, character 1 (the default character).
  EXPECT_EQ(started[0].stage, 0);
  EXPECT_EQ(started[0].car, 1);
  EXPECT_EQ(app.view.screen, kQuickResultsScreen);
  EXPECT_EQ(app.handover.race_result.rows.size(), 2u);
  EXPECT_EQ(app.handover.race_result.lap_times, canned.lap_times);

  canned = RaceResult{};
  canned.left = 1;
  app.view.screen = kRunQuickRace;
  m.frame();
  EXPECT_EQ(app.view.screen, kQuickRaceScreen);

  app.selection.tour_track = 2;
  app.view.screen = kRunTourRace;
  m.frame();
  ASSERT_EQ(started.size(), 3u);
  EXPECT_EQ(started[2].stage, 2);
  EXPECT_EQ(started[2].car, 0);
  EXPECT_EQ(app.view.screen, kTourTrackScreen);
}

TEST(MenuLoop, TheFilmShowsTheFrameOfItsTime) {
  for (std::size_t frames : {3u, 0u}) {
    Menu m;
    MenuApp& app = *m.app;
    // A film opens with at least one frame; the empty one loses it after.
    std::vector<std::vector<std::uint8_t>> chunks;
    for (std::uint32_t i = 0; i < std::max<std::size_t>(frames, 1); ++i) {
      chunks.push_back(test::synthetic_cinepak_frame(16, 16, i + 1));
    }
    const std::vector<std::uint8_t> avi = test::simple_avi(chunks);
    ASSERT_TRUE(app.media.film.open_bytes(avi));
    if (frames == 0) app.media.film.frames.clear();
    app.media.film_open = 1;
    app.view.forms[slot_number(FormSlot::WinFinal)].overlays.push_back({nullptr, 10, 10});
    app.media.film_overlay = 0;
    app.view.screen = kTourFinalScreen;
    // Started at the first tick: past the film's end (0.3 s at 10 frames a second).
    while (SDL_GetTicks() < 1000) SDL_Delay(10);
    app.media.film_start_tick = 0;
    m.frame();
    const SharedImage& shown = app.view.forms[slot_number(FormSlot::WinFinal)].overlays[0].image;
    if (frames == 0) {
      EXPECT_FALSE(shown);  // nothing decoded
      continue;
    }
    ASSERT_TRUE(shown);
    FilmPlayer again;
    ASSERT_TRUE(again.open_bytes(avi));
    EXPECT_EQ(shown->pixels, again.decode_frame(static_cast<std::uint32_t>(frames - 1))->pixels);
  }
}

}  // namespace
}  // namespace torvane
