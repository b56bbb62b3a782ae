// The menu through the whole program on the synthetic game: start-up
// failures, the --screenshot pictures, the first run's new player, the
// close dialog, click traces, the help balloon and panel, and the intro.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include "menu/help_balloon.h"
#include "menu/menu_draw.h"
#include "menu/menu_loop.h"
#include "menu/savegame.h"
#include "menu_runtime/film.h"
#include "res/files.h"
#include "res/text.h"
#include "winfiles/acs.h"
#include "winfiles/winhelp.h"
#include "support/bytes.h"
#include "support/device_nodes.h"
#include "support/font_oracle.h"
#include "support/image_tools.h"
#include "support/media_writers.h"
#include "support/menu_game.h"
#include "support/menu_process.h"
#include "support/mpeg_fixtures.h"
#include "support/pe_builder.h"
#include "support/platform_session.h"
#include "support/process.h"
#include "support/script_pace.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::MenuProcess;

std::uint32_t at(const test::DecodedImage& image, std::int32_t x, std::int32_t y) { return test::pixel_at(image, x, y); }

std::string click(const char* cls, const char* widget) { return test::click_line(cls, widget); }

TEST(MenuProcess, StartUpFailuresEndWithOneLineAndWriteNothing) {
  test::PeBuilder no_rcdata;
  no_rcdata.resources = {{"TFRMMAINSCREEN", 0, 24, 0x409, {1, 2, 3}}};
  no_rcdata.classes = {{"TForm", ""}};
  struct Case {
    const char* what;
    test::SyntheticMenuOptions options;
    std::vector<std::uint8_t> exe;  // in place of the menu program when not empty
    bool no_exe;                    // the menu program removed
    std::string message;
  };
  const Case cases[] = {
      {"no program", {.pictures = false}, {}, true, "menu: cannot read MenuData/Menu.exe: No such file or directory"},
      {"not a program", {.pictures = false}, {'M', 'Z', 0, 0}, false, "menu: MenuData/Menu.exe is damaged"},
      {"no RCDATA", {.pictures = false}, no_rcdata.build().bytes, false, "menu: MenuData/Menu.exe is damaged"},
      {"no main screen", {.main_screen = false, .pictures = false}, {}, false, "menu: no main screen in Menu.exe"},
  };
  for (const Case& c : cases) {
    MenuProcess m(c.options);
    if (!c.exe.empty()) test::write_file(m.game.game_dir() + "/MenuData/Menu.exe", c.exe);
    if (c.no_exe) fs::remove(m.game.game_dir() + "/MenuData/Menu.exe");
    for (bool screenshot : {true, false}) {
      auto r = screenshot ? m.run({"--screenshot", m.file("shot.png")}) : m.run({}, "wait 100\nquit\n");
      EXPECT_EQ(r.exit_code, 1) << c.what;
      EXPECT_EQ(r.err, c.message + "\n") << c.what;
      // Shown to the player: a box, which an unattended run writes out.
      EXPECT_EQ(r.out, "message box: " + c.message + "\n") << c.what;
      EXPECT_FALSE(fs::exists(m.file("shot.png"))) << c.what;
      EXPECT_TRUE(m.saved_files().empty()) << c.what;
    }
  }
}

TEST(MenuProcess, TheMenuFolderAndProgramAreFoundInAnyCase) {
  MenuProcess m({.menu_dir = "menudata", .exe_name = "menu.EXE", .pictures = false}, {.menu_data = "menudata"});
  auto r = m.run({"--screenshot", m.file("main.png")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(fs::exists(m.file("main.png")));
}

TEST(MenuProcess, ScreenshotsDrawTheMainOrQuickRaceScreen) {
  MenuProcess m;
  // An intro film that never ends, a pipe that nothing writes: a screenshot
  // run that played it, or only opened it, would wait for ever.
  ASSERT_EQ(mkfifo((m.game.game_dir() + "/INTRO1.MPG").c_str(), 0600), 0);
  auto r = m.run({"--screenshot", "main.png"});
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const test::DecodedImage main = m.picture("main.png");
  EXPECT_EQ(at(main, 0, 0), test::kSyntheticScreenColour);
  // The checked radio button shows its "down" picture.
  MenuProcess plain;
  auto app = plain.game.make_app();
  ASSERT_TRUE(app);
  SharedImage down = app->data.res.picture("quick_do.tga");
  ASSERT_TRUE(down);
  const test::CanvasPoint quick = test::synthetic_top_left("TfrmMainScreen", "optQuickRace");
  EXPECT_EQ(at(main, quick.x + 3, quick.y + 3), down->pixels[3 * down->width + 3]);
  // No intro, no player, no user menu.ini.
  EXPECT_TRUE(m.saved_files().empty());

  // The text is drawn with the program's font: without it the title is gone.
  MenuProcess no_font({.font = false});
  ASSERT_EQ(no_font.run({"--screenshot", "main.png"}).exit_code, 0);
  const test::DecodedImage bare = no_font.picture("main.png");
  const test::CanvasPoint title = test::synthetic_top_left("TfrmMainScreen", "lblTitle");
  int differing = 0;
  for (std::int32_t y = title.y; y < title.y + 50; ++y) {
    for (std::int32_t x = title.x; x < title.x + 720; ++x) differing += at(main, x, y) != at(bare, x, y);
  }
  EXPECT_GT(differing, 500);
  EXPECT_EQ(at(bare, 0, 0), at(main, 0, 0));

  r = m.run({"--screenshot", "quick:q.png"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(fs::exists(m.file("quick:q.png")));
  EXPECT_EQ(at(m.picture("q.png"), 0, 0), 0xFF0F192Du);  // quickrac.bmp
}

TEST(MenuProcess, AScreenshotNeedsNoIniFile) {
  MenuProcess m({.menu_caps_ini = false, .menu_ini = false, .static_ini = false});
  auto r = m.run({"--screenshot", "main.png"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(at(m.picture("main.png"), 0, 0), test::kSyntheticScreenColour);
}

TEST(MenuProcess, AFirstRunAsksForTheNewPlayersName) {
  MenuProcess m;
  auto r = m.run({}, "wait 300\nshot first.png\ntext Ann\nkey enter\nwait 200\nshot after.png\nquit\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The dialog, centred on its picture, over the main screen.
  const test::DecodedImage first = m.picture("first.png");
  const test::PictureSize size = test::synthetic_dialog_size("TfrmNewPlayer");
  const std::int32_t left = (800 - size.width) / 2, top = (600 - size.height) / 2;
  EXPECT_EQ(at(first, left + 5, top + size.height - 10), test::kSyntheticDialogColour);
  EXPECT_NE(at(first, left - 1, top + size.height - 10), test::kSyntheticDialogColour);
  EXPECT_EQ(at(first, 0, 0), test::kSyntheticScreenColour);
  EXPECT_NE(at(m.picture("after.png"), left + 5, top + size.height - 10), test::kSyntheticDialogColour);

  EXPECT_EQ(m.saved_files(), (std::vector<std::string>{"SaveGame0.KVT", "menu.ini"}));
  const std::string save = save_game_path(m.game.save_dir, 0);
  EXPECT_EQ(fs::file_size(save), 142u + 17u * test::kSyntheticTourChars);
  auto name = SaveGame::read_name(save);
  ASSERT_TRUE(name);
  EXPECT_EQ(name->first, "Ann");
  Ini user;
  ASSERT_TRUE(user.load(m.game.save_dir + "/menu.ini"));
  EXPECT_EQ(user.get_string("GENERAL", "CURRENTPLAYER", ""), "0");
}

// The first run's new-player dialog over the main screen with `typed` typed
// into its name field, the caret shown or not, drawn in the test process.
Canvas new_player_dialog(const std::string& typed, bool caret, Widget* edit = nullptr) {
  test::PlatformSession platform({.headless = true});
  test::MenuGame game;
  std::unique_ptr<MenuApp> app = game.make_app();
  EXPECT_TRUE(app && set_up_menu_loop(*app, true));
  if (!app) return {};
  Form& dialog = app->view.forms[slot_number(FormSlot::NewPlayer)];
  InputEvent input;
  input.text = typed;
  dialog.handle_input(input);
  if (edit) *edit = *dialog.widget("edtName");
  Canvas canvas;
  const std::uint32_t ticks = caret ? 500 : 0;
  app->view.forms[0].draw(canvas, app->data.font, ticks);
  dialog.draw(canvas, app->data.font, ticks);
  return canvas;
}

TEST(MenuProcess, ALongNewNameStopsAtTwelveCharactersInTheEditTheFileAndThePlayerDialog) {
  const std::string name = "Alexander The Great of Macedon and Persia";
  const std::string kept = "Alexander Th";
  Widget edit;
  const Canvas shown = new_player_dialog(name, true, &edit);
  EXPECT_EQ(edit.caption, kept);
  EXPECT_EQ(test::check_golden("menu_new_player_long_name.png", shown.pixels, shown.width, shown.height), "");
  const Canvas hidden = new_player_dialog(name, false);

  // The program shows the same: around the edit nothing changes as the name
  // is typed, and the edit holds its first twelve characters with the
  // caret, blinking. Then the players dialog: as for a name of just those.
  auto run = [](const std::string& typed, MenuProcess& m) {
    // A script's "text" types at most 31 bytes at a time.
    std::string lines;
    for (std::size_t at = 0; at < typed.size(); at += 20) lines += "text " + typed.substr(at, 20) + "\n";
    auto r = m.run({}, "wait 300\nshot empty.png\n" + lines + "wait 200\nshot typed.png\nkey enter\nwait 300\n" +
                           click("TfrmMainScreen", "btnPlayer") + "wait 300\nshot players.png\nquit\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto saved = SaveGame::read_name(save_game_path(m.game.save_dir, 0));
    return saved ? saved->first : std::string("(none)");
  };
  MenuProcess m, just_kept;
  EXPECT_EQ(run(name, m), kept);
  EXPECT_EQ(run(kept, just_kept), kept);
  const test::DecodedImage empty = m.picture("empty.png");
  const test::DecodedImage typed = m.picture("typed.png");
  auto inside = [&](std::int32_t x, std::int32_t y) {
    return x >= edit.x && x < edit.x + edit.width && y >= edit.y && y < edit.y + edit.height;
  };
  std::int32_t outside_changed = 0, unlike_shown = 0, unlike_hidden = 0;
  for (std::int32_t y = 0; y < 600; ++y) {
    for (std::int32_t x = 0; x < 800; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * 800 + static_cast<std::size_t>(x);
      if (!inside(x, y)) {
        outside_changed += empty.pixels[i] != typed.pixels[i];
        continue;
      }
      unlike_shown += typed.pixels[i] != shown.pixels[i];
      unlike_hidden += typed.pixels[i] != hidden.pixels[i];
    }
  }
  EXPECT_EQ(outside_changed, 0);
  EXPECT_TRUE(unlike_shown == 0 || unlike_hidden == 0) << unlike_shown << " " << unlike_hidden;
  EXPECT_EQ(m.picture("players.png").pixels, just_kept.picture("players.png").pixels);
}

// Two players with the widest names a name field takes: each name stays on
// its own button, cut at its edges, and the dialog's frame and the screen
// around it are as they are with no names at all. The title bar's help and
// close boxes sit at the right end of the wider dialogs' bars.
TEST(MenuProcess, TheWidestNamesStayOnTheirButtonsAndTheTitleBoxesAtTheBarsEnd) {
  auto run = [](const std::string& name, MenuProcess& m) {
    m.game.add_player(0, name);
    m.game.add_player(1, name);
    auto r = m.run({}, "wait 300\n" + click("TfrmMainScreen", "btnPlayer") + "wait 300\nshot players.png\n" +
                           click("TfrmPlayer", "btnOk1") + click("TfrmMainScreen", "btnOptions") +
                           "wait 300\nshot options.png\nquit\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
  };
  MenuProcess widest, nameless;
  run("WWWWWWWWWWWW", widest);
  run("", nameless);
  const test::DecodedImage shown = widest.picture("players.png");
  const test::DecodedImage without = nameless.picture("players.png");
  EXPECT_EQ(test::check_golden("menu_players_widest_names.png", shown.pixels, shown.width, shown.height), "");
  std::vector<std::pair<test::CanvasPoint, test::CanvasPoint>> buttons;  // top left, bottom right
  for (const char* b : {"btn0", "btn1"}) {
    const test::CanvasPoint top_left = test::synthetic_top_left("TfrmPlayer", b);
    buttons.push_back({top_left, {top_left.x + 96, top_left.y + 96}});
  }
  auto on_a_button = [&](std::int32_t x, std::int32_t y) {
    return std::any_of(buttons.begin(), buttons.end(), [&](const auto& b) {
      return x >= b.first.x && x < b.second.x && y >= b.first.y && y < b.second.y;
    });
  };
  std::int32_t outside = 0, inside = 0;
  for (std::int32_t y = 0; y < 600; ++y) {
    for (std::int32_t x = 0; x < 800; ++x) {
      const bool differs = at(shown, x, y) != at(without, x, y);
      (on_a_button(x, y) ? inside : outside) += differs;
    }
  }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(inside, 200);

  for (const char* cls : {"TfrmPlayer", "TfrmOptions"}) {
    SCOPED_TRACE(cls);
    const test::PictureSize size = test::synthetic_dialog_size(cls);
    const test::DecodedImage dialog = widest.picture(std::string(cls) == "TfrmPlayer" ? "players.png" : "options.png");
    const std::int32_t right = (800 + size.width) / 2, top = (600 - size.height) / 2;
    // The close box ends 8 pixels before the bar's end, the help box 8
    // before the close box.
    EXPECT_EQ(at(dialog, right - 20, top + 20), test::picture_pixel(widest, "cross_up.tga", 12, 12));
    EXPECT_EQ(at(dialog, right - 53, top + 20), test::picture_pixel(widest, "helpm_up.tga", 15, 15));
  }
}

TEST(MenuProcess, CancellingTheFirstNewPlayerLeavesTheMenu) {
  MenuProcess m({.pictures = false});
  // The menu ends at the cancel: the script's later shot never comes.
  auto r = m.run({}, "wait 300\nkey escape\nwait 3000\nshot late.png\nquit\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(fs::exists(m.file("late.png")));
  EXPECT_TRUE(m.saved_files().empty());
}

// A player exists; its file's time is set back to see whether it is
// rewritten.
struct WithPlayer : MenuProcess {
  std::string save = save_game_path(game.save_dir, 0);
  explicit WithPlayer(const test::SyntheticMenuOptions& options = {}) : MenuProcess(options) {
    game.add_player(0, "Bob");
    fs::last_write_time(save, fs::file_time_type::clock::now() - 24h);
  }
  bool rewritten() const { return fs::last_write_time(save) > fs::file_time_type::clock::now() - 1h; }
};

// A change for the menu's end to save: the hard level (Bob's is medium).
std::string choose_hard() {
  return test::click_line("TfrmMainScreen", "btnNext") + test::click_line("TfrmDifficulty", "optHard");
}

TEST(MenuProcess, TheCloseDialogLiesCentredOverTheScreenAndEnterGoesBack) {
  WithPlayer m;
  ASSERT_EQ(m.run({"--screenshot", "main.png"}).exit_code, 0);
  EXPECT_FALSE(m.rewritten());
  auto r = m.run({}, "wait 300\nkey escape\nwait 200\nshot close.png\nkey enter\nwait 200\nshot back.png\nquit\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Nothing was changed, so nothing is written.
  EXPECT_FALSE(m.rewritten());
  const test::DecodedImage main = m.picture("main.png");
  const test::DecodedImage close = m.picture("close.png");
  const test::PictureSize size = test::synthetic_dialog_size("TfrmCloseDlg");
  const std::int32_t left = (800 - size.width) / 2, top = (600 - size.height) / 2;
  std::int32_t outside_differs = 0;
  for (std::int32_t y = 0; y < 600; ++y) {
    for (std::int32_t x = 0; x < 800; ++x) {
      const bool inside = x >= left && x < left + size.width && y >= top && y < top + size.height;
      if (!inside) outside_differs += at(close, x, y) != at(main, x, y);
    }
  }
  EXPECT_EQ(outside_differs, 0);
  EXPECT_EQ(at(close, left + 5, top + size.height - 10), test::kSyntheticDialogColour);
  EXPECT_EQ(at(close, left, top), 0xFF6EAAC8u);  // the picture's frame
  // Back on the main screen, just as the screenshot drew it.
  EXPECT_EQ(m.picture("back.png").pixels, main.pixels);
}

TEST(MenuProcess, QuitInTheCloseDialogEndsTheMenuAndSavesThePlayer) {
  WithPlayer m({.pictures = false});
  const std::string script = "wait 300\n" + choose_hard() + "key escape\nwait 200\n" +
                             click("TfrmCloseDlg", "optQuit") + click("TfrmCloseDlg", "btnOk1") +
                             "wait 3000\nshot late.png\nquit\n";
  auto r = m.run({}, script);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(fs::exists(m.file("late.png")));
  EXPECT_TRUE(m.rewritten());
  SaveGame bob;
  ASSERT_TRUE(bob.load(m.save, test::kSyntheticTourChars));
  EXPECT_EQ(bob.difficulty, 2);
}

TEST(MenuProcess, QuitSavesThePlayerWhenSheChangedSomething) {
  WithPlayer m({.pictures = false});
  const auto before = test::read_file(m.save);
  auto r = m.run({}, "wait 200\nquit\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(m.rewritten());
  EXPECT_EQ(test::read_file(m.save), before);

  r = m.run({}, "wait 200\n" + choose_hard() + "quit\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(m.rewritten());
  SaveGame bob;
  ASSERT_TRUE(bob.load(m.save, test::kSyntheticTourChars));
  EXPECT_EQ(bob.name, "Bob");
  EXPECT_EQ(bob.difficulty, 2);
}

// The game ended well and saved Bob with the level choose_hard chose.
void expect_ended_well_with_hard_saved(const WithPlayer& m, const test::ProcessResult& r) {
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(m.rewritten());
  SaveGame bob;
  ASSERT_TRUE(bob.load(m.save, test::kSyntheticTourChars));
  EXPECT_EQ(bob.difficulty, 2);
}

// A run of the game that was sent a signal once its script wrote a
// picture.
struct SignalledRun {
  bool pictured = false;  // the picture came and the signal was sent; else the game was killed
  test::ProcessResult result;
};

// Runs the game as `o` says and sends it `signal` once the picture `shot`
// is there; `sent`, when given, is called right after. A game whose picture
// does not come within two minutes is killed.
SignalledRun signal_once_pictured(const test::ProcessOptions& o, const std::string& shot, int signal,
                                  const std::function<void()>& sent = {}) {
  test::ProcessOptions started = o;
  std::atomic<int> pid{0};
  started.on_start = [&pid](int id) { pid = id; };
  SignalledRun run;
  std::thread game([&run, started] { run.result = test::run_process(started); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!fs::exists(shot) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
  run.pictured = fs::exists(shot);
  if (pid != 0) ::kill(run.pictured ? pid.load() : -pid.load(), run.pictured ? signal : SIGKILL);
  if (run.pictured && sent) sent();
  game.join();
  return run;
}

// Closing the terminal (SIGHUP) ends the game as SIGTERM and closing the
// window do: the menu saves what it holds, and the exit code is 0.
TEST(MenuProcess, ClosingTheTerminalEndsTheMenuAndSavesThePlayer) {
  WithPlayer m({.pictures = false});
  const SignalledRun run = signal_once_pictured(
      m.options({}, "wait 200\n" + choose_hard() + "shot chosen.png\nwait 600000\n"), m.file("chosen.png"), SIGHUP);
  const test::ProcessResult& r = run.result;
  ASSERT_TRUE(run.pictured) << r.err;
  expect_ended_well_with_hard_saved(m, r);
}

// A game started to outlive its terminal (nohup: SIGHUP ignored) goes on
// when the terminal closes, and ends as it would have otherwise: its script
// takes a picture seconds after the hang-up, then quits, and the menu saves
// the player.
TEST(MenuProcess, AGameStartedWithNohupOutlivesItsTerminal) {
  WithPlayer m({.pictures = false});
  test::ProcessOptions o =
      m.options({}, "wait 200\n" + choose_hard() + "shot chosen.png\nwait 3000\nshot later.png\nquit\n");
  o.ignored_signals = {SIGHUP};
  bool hung_up_before_later = false;
  const SignalledRun run = signal_once_pictured(o, m.file("chosen.png"), SIGHUP, [&] {
    hung_up_before_later = !fs::exists(m.file("later.png"));
  });
  const test::ProcessResult& r = run.result;
  ASSERT_TRUE(run.pictured) << r.err;
  // The hang-up came while the script still waited.
  ASSERT_TRUE(hung_up_before_later);
  EXPECT_TRUE(fs::exists(m.file("later.png"))) << "the game ended at the hang-up " << r.err;
  EXPECT_FALSE(r.timed_out);
  expect_ended_well_with_hard_saved(m, r);
}

TEST(MenuProcess, TheClickTraceNamesEveryClick) {
  WithPlayer m({.pictures = false});
  const std::string script = "wait 300\n" + click("TfrmMainScreen", "btnNext") +
                             click("TfrmDifficulty", "btnPrevious") + click("TfrmMainScreen", "optTour") + "quit\n";
  auto r = m.run({}, script, {{"QX_MENU_TRACE", "1"}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> clicks;
  std::istringstream out(r.out);
  for (std::string line; std::getline(out, line);) {
    if (line.find(" clicked ") != std::string::npos) clicks.push_back(line);
  }
  EXPECT_EQ(clicks, (std::vector<std::string>{"menu: TfrmMainScreen clicked btnNext (btnNextClick)",
                                              "menu: TfrmDifficulty clicked btnPrevious (btnPreviousClick)",
                                              "menu: TfrmMainScreen clicked optTour (optTourClick)"}));
  // Without the variable, no trace.
  r = m.run({}, script);
  EXPECT_EQ(r.out.find("clicked"), std::string::npos);
}

TEST(MenuProcess, TheHelpBalloonAndPanelInAShot) {
  WithPlayer m({.pictures = false});
  // Where the balloon and the helper lie: as the menu places them for the
  // main screen.
  std::int32_t bx = 0, by = 0, bw = 0, bh = 0, item_top = 0, helper_x = 0, helper_y = 0;
  SharedImage standing;  // the helper's picture once it has shown itself
  {
    test::PlatformSession platform({.headless = true});
    auto app = m.game.make_app();
    ASSERT_TRUE(app && set_up_menu_loop(*app, true));
    show_help_balloon(app->balloon, app->media.agent, app->audio.sounds, app->view, app->data, 0);
    ASSERT_TRUE(app->balloon.balloon_visible);
    bx = app->balloon.balloon_x;
    by = app->balloon.balloon_y;
    bw = app->balloon.balloon_width;
    bh = app->balloon.balloon_height;
    item_top = balloon_item_boxes(app->balloon).at(0).top;
    helper_x = app->media.agent.x;
    helper_y = app->media.agent.y;
    ASSERT_FALSE(app->media.agent.character->images.empty());
    standing = app->media.agent.character->images[0];
    ASSERT_TRUE(standing && !standing->pixels.empty());
  }
  // The helper's "SHOWING" takes 0.4 s of menu time (which runs slower than
  // the clock when frames are slow); then it stands.
  std::string script = "wait 300\n" + click("TfrmMainScreen", "btnHelp") + test::clock_wait(700) + "shot balloon.png\n";
  script += "click " + std::to_string(bx + 20) + " " + std::to_string(item_top + 2) + "\n";
  for (int i = 0; i < 11; ++i) script += "key down\n";
  script += "wait 200\nshot panel.png\nquit\n";
  auto r = m.run({}, script);
  EXPECT_EQ(r.exit_code, 0) << r.err;

  const test::DecodedImage balloon = m.picture("balloon.png");
  EXPECT_EQ(at(balloon, bx - 1, by - 1), kHelpBlack);
  EXPECT_EQ(at(balloon, bx + bw, by + bh), kHelpBlack);
  EXPECT_EQ(at(balloon, bx, by), kHelpWhite);
  EXPECT_EQ(at(balloon, bx + bw - 1, by + bh - 1), kHelpWhite);
  EXPECT_NE(at(balloon, bx + 2, by + bh + 1), kHelpWhite);  // below the border only the tail
  // The tail, towards the helper's centre, kept inside the balloon's
  // right part.
  const std::int32_t tail = std::min(helper_x + static_cast<std::int32_t>(standing->width) / 2, bx + bw - 20);
  EXPECT_EQ(at(balloon, tail + 1, by + bh + 1), kHelpWhite);
  EXPECT_NE(at(balloon, tail, by + bh + 1), kHelpWhite);
  EXPECT_EQ(at(balloon, tail + 6, by + bh + 5), kHelpWhite);
  EXPECT_NE(at(balloon, tail + 7, by + bh + 5), kHelpWhite);
  // The helper under it, drawn with its transparent parts left out.
  std::size_t opaque = 0, wrong = 0;
  for (std::uint32_t y = 0; y < standing->height; ++y) {
    for (std::uint32_t x = 0; x < standing->width; ++x) {
      const std::uint32_t p = standing->pixels[y * standing->width + x];
      if (p >> 24 != 0xFF) continue;
      ++opaque;
      wrong += at(balloon, helper_x + static_cast<std::int32_t>(x), helper_y + static_cast<std::int32_t>(y)) != p;
    }
  }
  EXPECT_GT(opaque, 500u);
  EXPECT_EQ(wrong, 0u);

  const test::DecodedImage panel = m.picture("panel.png");
  EXPECT_EQ(at(panel, 98, 78), kHelpBlack);
  EXPECT_EQ(at(panel, 701, 521), kHelpBlack);
  EXPECT_EQ(at(panel, 100, 80), kHelpPanelYellow);
  EXPECT_EQ(at(panel, 699, 519), kHelpPanelYellow);
  // 30 lines, scrolled by 11: rows 0 to 18 show lines 11 to 29, text on the
  // even lines ("Step 7 ..." first), the empty lines after each paragraph on
  // the odd ones.
  auto row_has_text = [&](std::int32_t row_top) {
    for (std::int32_t y = row_top; y < row_top + 16; ++y) {
      for (std::int32_t x = 120; x < 560; ++x) {
        if (at(panel, x, y) != kHelpPanelYellow) return true;
      }
    }
    return false;
  };
  for (std::int32_t i = 0; i < 19; ++i) {
    EXPECT_EQ(row_has_text(132 + static_cast<std::int32_t>(static_cast<float>(i) * 18.75f)), (11 + i) % 2 == 0)
        << "row " << i;
  }
  EXPECT_FALSE(row_has_text(132 + static_cast<std::int32_t>(19 * 18.75f)));
  EXPECT_EQ(at(panel, 750, 590), at(balloon, 750, 590));  // the screen around it
}

TEST(MenuProcess, TheIntroPlaysWithAScriptOnlyWhenAskedAndAKeySkipsIt) {
  MenuProcess m({.intro_film = true});
  std::vector<test::DecodedImage> during, after;
  for (bool intro : {false, true}) {
    std::map<std::string, std::optional<std::string>> env;
    if (intro) env["QX_INTRO"] = "1";
    auto r = m.run({}, "wait 1000\nshot during.png\nkey space\nwait 500\nshot after.png\nquit\n", env);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(r.timed_out);
    during.push_back(m.picture("during.png"));
    after.push_back(m.picture("after.png"));
  }
  // Without the intro the main screen with the new player's dialog and its
  // white edit box; with it the film (or its black bars) over the whole
  // canvas.
  const test::CanvasPoint edit = test::synthetic_top_left("TfrmNewPlayer", "edtName");
  EXPECT_EQ(at(during[0], edit.x + 2, edit.y + 2), 0xFFFFFFFFu);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < during[0].pixels.size(); ++i) differing += during[0].pixels[i] != during[1].pixels[i];
  EXPECT_GT(differing, during[0].pixels.size() / 2);
  // The key ended the film long before its end: half a second later the
  // menu is there.
  for (const test::DecodedImage& shot : after) {
    EXPECT_EQ(at(shot, edit.x + 2, edit.y + 2), 0xFFFFFFFFu);
    EXPECT_EQ(at(shot, 0, 0), test::kSyntheticScreenColour);
  }
}

// ---- Players, best times and music ----------------------------------------

// A player's file as the test writes it: the name, the stored tour
// character and the music switch.
void write_player(const test::MenuGame& game, std::int32_t slot, const std::string& name, std::int32_t tour_char = 0,
                  std::uint8_t music_on = 1) {
  SaveGame p;
  p.name = name;
  p.saved_tour_char = tour_char;
  p.music_on = music_on;
  p.progress.resize(test::kSyntheticTourChars);
  ASSERT_TRUE(p.write(save_game_path(game.save_dir, slot)));
}

void write_current_player(const test::MenuGame& game, std::int32_t slot) {
  test::write_text(game.save_dir + "/menu.ini", "[GENERAL]\r\nCURRENTPLAYER=" + std::to_string(slot) + "\r\n");
}

std::string user_ini_text(const test::MenuGame& game) { return test::read_text(game.save_dir + "/menu.ini"); }

TEST(MenuProcess, TheFirstPlayersNameIsCutToTwelveAndSavedAgainAtTheEnd) {
  struct Case {
    const char* typed;
    const char* stored;  // UTF-8; the file holds it in Latin-1
  };
  for (const Case& c : {Case{"Alexander The Great", "Alexander Th"}, Case{"  Zo\u00eb  ", "  Zo\u00eb"}}) {
    SCOPED_TRACE(c.typed);
    MenuProcess m({.pictures = false});
    const std::string save = save_game_path(m.game.save_dir, 0);
    // The file the new player's OK writes is taken away at once: the one
    // found afterwards was written when the menu ended.
    std::atomic<bool> done{false}, taken{false};
    std::thread watcher([&] {
      while (!done && !taken) {
        std::error_code ec;
        if (fs::remove(save, ec)) taken = true;
        std::this_thread::sleep_for(2ms);
      }
    });
    auto r = m.run({}, std::string("wait 300\ntext ") + c.typed + "\nkey enter\nwait 1500\nquit\n");
    done = true;
    watcher.join();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(taken);
    ASSERT_TRUE(fs::exists(save));

    // Byte for byte: the defaults of static.ini, the name, the default
    // selections (tour character 0, quick-race character 1 at position 1).
    Ini static_ini;
    ASSERT_TRUE(static_ini.load(m.game.game_dir() + "/MenuData/static.ini"));
    SaveGame expected;
    expected.reset_defaults(static_ini, test::kSyntheticTourChars);
    expected.name = c.stored;
    expected.saved_quick_char = 1;
    const std::vector<std::uint8_t> bytes = test::read_file(save);
    EXPECT_EQ(bytes.size(), 142u + 17u * test::kSyntheticTourChars);
    EXPECT_EQ(bytes, expected.encode());
    const std::vector<std::uint8_t> latin1 = string_to_latin1(c.stored);
    ASSERT_EQ(bytes.at(0), latin1.size());
    EXPECT_TRUE(std::equal(latin1.begin(), latin1.end(), bytes.begin() + 1));
    EXPECT_EQ(user_ini_text(m.game), "[GENERAL]\r\nCURRENTPLAYER=0\r\n");
  }
}

TEST(MenuProcess, ACurrentPlayerWithoutAFileGivesWayToTheFirstSlot) {
  MenuProcess m({.pictures = false});
  write_player(m.game, 2, "Two");
  write_player(m.game, 6, "Six");
  write_current_player(m.game, 4);
  const auto six = test::read_file(save_game_path(m.game.save_dir, 6));
  for (std::int32_t slot : {2, 6}) {
    fs::last_write_time(save_game_path(m.game.save_dir, slot), fs::file_time_type::clock::now() - 24h);
  }
  const auto two = test::read_file(save_game_path(m.game.save_dir, 2));
  auto r = m.run({}, "wait 200\nquit\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Slot 2 is current; neither file changed.
  EXPECT_EQ(user_ini_text(m.game), "[GENERAL]\r\nCURRENTPLAYER=2\r\n");
  for (std::int32_t slot : {2, 6}) {
    EXPECT_LT(fs::last_write_time(save_game_path(m.game.save_dir, slot)), fs::file_time_type::clock::now() - 1h);
  }
  EXPECT_EQ(test::read_file(save_game_path(m.game.save_dir, 2)), two);
  EXPECT_EQ(test::read_file(save_game_path(m.game.save_dir, 6)), six);
}

TEST(MenuProcess, ThePlayerDialogShowsTheCurrentPlayerFirst) {
  MenuProcess m;
  // Portraits by the stored tour character: 1, 2 and 0.
  write_player(m.game, 3, "Three", 1);
  write_player(m.game, 0, "Zero", 2);
  write_player(m.game, 7, "Seven", 0);
  write_current_player(m.game, 3);
  auto r = m.run({}, "wait 300\n" + click("TfrmMainScreen", "btnPlayer") + "wait 300\nshot players.png\nquit\n");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const test::DecodedImage shot = m.picture("players.png");

  auto app = m.game.make_app();
  ASSERT_TRUE(app);
  // The pixel 10, 10 into a button, away from its caption: that of the up
  // or (under the mouse) the hover picture of the prefix.
  auto shows = [&](const char* button, const std::string& prefix) {
    const test::CanvasPoint p = test::synthetic_top_left("TfrmPlayer", button);
    const std::uint32_t pixel = at(shot, p.x + 10, p.y + 10);
    for (const char* state : {"_up.tga", "_hi.tga"}) {
      const SharedImage picture = app->data.res.picture(prefix + state);
      if (picture && picture->pixels.at(10 * picture->width + 10) == pixel) return true;
    }
    return false;
  };
  EXPECT_TRUE(shows("btn0", "pch01"));
  EXPECT_TRUE(shows("btn1", "pch02"));
  EXPECT_TRUE(shows("btn2", "pch00"));
  EXPECT_TRUE(shows("btn3", "butp1"));
  const test::CanvasPoint hidden = test::synthetic_top_left("TfrmPlayer", "btn4");
  EXPECT_EQ(at(shot, hidden.x + 10, hidden.y + 10), test::kSyntheticDialogColour);
  EXPECT_TRUE(shows("btnDeletePlayer", "delet"));  // enabled: not its grey picture
}

TEST(MenuProcess, CancelInThePlayerDialogUndoesANewAndADeletedPlayer) {
  MenuProcess m({.pictures = false});
  write_player(m.game, 0, "Ann");
  write_player(m.game, 1, "Bob");
  write_current_player(m.game, 0);
  const auto bob = test::read_file(save_game_path(m.game.save_dir, 1));
  // New player "Cy" in slot 2 (the third button), then Bob (now the third)
  // made current and deleted, then Cancel.
  const std::string script = "wait 300\n" + click("TfrmMainScreen", "btnPlayer") + click("TfrmPlayer", "btn2") +
                             "text Cy\nkey enter\nwait 100\nshot made.png\n" + click("TfrmPlayer", "btn2") +
                             click("TfrmPlayer", "btnDeletePlayer") + "key enter\nwait 100\nshot deleted.png\n" +
                             click("TfrmPlayer", "btnCancel") + "wait 200\nquit\n";
  auto r = m.run({}, script);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(m.saved_files(), (std::vector<std::string>{"SaveGame0.KVT", "SaveGame1.KVT", "menu.ini"}));
  EXPECT_EQ(test::read_file(save_game_path(m.game.save_dir, 1)), bob);
  const auto ann = SaveGame::read_name(save_game_path(m.game.save_dir, 0));
  ASSERT_TRUE(ann);
  EXPECT_EQ(ann->first, "Ann");
  EXPECT_EQ(user_ini_text(m.game), "[GENERAL]\r\nCURRENTPLAYER=0\r\n");
  // The steps really happened: the shots show the dialog as they left it.
  EXPECT_TRUE(fs::exists(m.file("made.png")));
  EXPECT_TRUE(fs::exists(m.file("deleted.png")));
}

TEST(MenuProcess, TheQuickRaceScreenShowsTheGamesRecord) {
  MenuProcess with;
  MenuProcess without;
  without.game.folder.set_ini_value("MenuData/menu.ini", "HIGHSCORES", "0", "0");
  without.game.folder.write();
  for (MenuProcess* m : {&with, &without}) {
    auto r = m->run({"--screenshot", "quick:q.png"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  const test::DecodedImage shown = with.picture("q.png");
  const test::DecodedImage bare = without.picture("q.png");
  // The two differ exactly inside the time and holder labels, both drawn.
  const test::CanvasBox time = test::synthetic_box("TfrmQuickRace", "lblTime");
  const test::CanvasBox name = test::synthetic_box("TfrmQuickRace", "lblRecName");
  std::int32_t in_time = 0, in_name = 0, elsewhere = 0;
  for (std::int32_t y = 0; y < 600; ++y) {
    for (std::int32_t x = 0; x < 800; ++x) {
      if (at(shown, x, y) == at(bare, x, y)) continue;
      if (time.contains(x, y)) {
        ++in_time;
      } else if (name.contains(x, y)) {
        ++in_name;
      } else {
        ++elsewhere;
      }
    }
  }
  EXPECT_GT(in_time, 40);
  EXPECT_GT(in_name, 20);
  EXPECT_EQ(elsewhere, 0);

  // What the menu holds for that screen: "1:01:00" by "Ada".
  test::PlatformSession platform({.headless = true});
  auto app = with.game.make_app();
  ASSERT_TRUE(app && set_up_menu_loop(*app, true));
  EXPECT_EQ(app->view.forms[2].widget("lblTime")->caption, "1:01:00");
  EXPECT_EQ(app->view.forms[2].widget("lblRecName")->caption, "Ada");
  Canvas canvas;
  app->view.forms[2].draw(canvas, app->data.res);
  EXPECT_EQ(canvas.pixels, shown.pixels);
}

// The mixed output of a run under SDL's disk audio driver: interleaved
// stereo f32.
std::vector<float> disk_audio(const MenuProcess& m, const std::string& script,
                              std::map<std::string, std::optional<std::string>> env = {}) {
  const std::string out = m.file("out.f32");
  fs::remove(out);
  env["SDL_AUDIODRIVER"] = "disk";
  env["SDL_DISKAUDIOFILE"] = out;
  auto r = m.run({}, script, env);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::uint8_t> bytes = test::read_file(out);
  std::vector<float> samples(bytes.size() / 4);
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
  return samples;
}

float peak(const std::vector<float>& samples) {
  float p = 0.0f;
  for (float s : samples) p = std::max(p, std::abs(s));
  return p;
}

// The intro film's sound as the program plays it (no music): its track
// mixed to mono on both channels, sample for sample as ffmpeg's float
// decoder gives it, within the accuracy of the requantisation.
TEST(MenuProcess, TheIntroFilmSoundsAsFfmpegDecodesIt) {
  MenuProcess m({.sounds = false, .intro_film = true});
  const std::vector<float> out = disk_audio(m, "wait 2000\nkey space\nwait 300\nquit\n", {{"QX_INTRO", "1"}});
  const std::vector<float> stereo = test::ffmpeg_audio_samples(m.game.game_dir() + "/INTRO1.MPG");
  std::vector<float> track(stereo.size() / 2);
  for (std::size_t i = 0; i < track.size(); ++i) track[i] = (stereo[2 * i] + stereo[2 * i + 1]) * 0.5f;

  // The sound starts where the output first leaves silence, give or take a
  // sample or two of rounding around the threshold.
  auto onset = [](const std::vector<float>& x, std::size_t step) {
    std::size_t i = 0;
    while (i < x.size() && std::abs(x[i]) < 0.01f) i += step;
    return i / step;
  };
  const std::size_t ours = onset(out, 2), theirs = onset(track, 1);
  constexpr std::size_t kCompared = 44100;  // the first second
  ASSERT_LT(theirs + kCompared, track.size());
  ASSERT_LT(ours + kCompared + 3, out.size() / 2) << "the film's sound is missing or shorter than a second";
  double best = 1;
  for (std::size_t shift = ours >= 3 ? ours - 3 : 0; shift <= ours + 3; ++shift) {
    double worst = 0;
    for (std::size_t i = 0; i < kCompared; ++i) {
      const std::size_t k = 2 * (shift + i);
      worst = std::max(worst, static_cast<double>(std::abs(out[k] - track[theirs + i])));
      ASSERT_EQ(out[k], out[k + 1]);
    }
    best = std::min(best, worst);
  }
  EXPECT_LT(best, 6e-4);
  EXPECT_GT(peak(track), 0.05f);
}

TEST(MenuProcess, TheMusicPlaysUnlessThePlayerTurnedItOff) {
  for (std::uint8_t music_on : {1, 0}) {
    SCOPED_TRACE(music_on ? "music on" : "music off");
    MenuProcess m({.pictures = false});
    write_player(m.game, 0, "Ann", 0, music_on);
    const std::vector<float> out = disk_audio(m, "wait 1000\nquit\n");
    ASSERT_GT(out.size(), 2u * 44100 / 2);  // half a second at least
    if (music_on) {
      EXPECT_GT(peak(out), 0.05f);
    } else {
      EXPECT_EQ(peak(out), 0.0f);
    }
  }
}

// Switching to a player with music off and back: the one looping tune goes
// silent and comes back where it was, never from its start.
TEST(MenuProcess, TheMusicFollowsThePlayerWithoutStartingAgain) {
  MenuProcess m({.pictures = false});
  // A minute: a high tone for its first 0.3 s, then a low one. The tune goes
  // on silently while the quiet player is current, so it must outlast the
  // whole run however slow the machine, or its loop would sound high again.
  std::vector<std::int16_t> tune(60 * 22050);
  for (std::size_t i = 0; i < tune.size(); ++i) {
    const double t = static_cast<double>(i) / 22050.0;
    tune[i] = static_cast<std::int16_t>(8000.0 * std::sin(2.0 * M_PI * (t < 0.3 ? 2000.0 : 250.0) * t));
  }
  test::write_file(m.game.game_dir() + "/MenuData/menumsc.wav",
                   test::wav_bytes({.rate = 22050, .data = test::s16_bytes(tune)}));
  write_player(m.game, 0, "Loud", 0, 1);
  write_player(m.game, 1, "Quiet", 0, 0);
  write_current_player(m.game, 0);
  const std::string script = "wait 1000\n" + click("TfrmMainScreen", "btnPlayer") + click("TfrmPlayer", "btn1") +
                             "wait 1000\n" + click("TfrmPlayer", "btn1") + "wait 1000\nquit\n";
  const std::vector<float> out = disk_audio(m, script);

  // Each 10 ms of the left channel: silent, high (many sign changes for its
  // sounding samples) or low.
  std::string runs;
  for (std::size_t start = 0; start + 2 * 441 <= out.size(); start += 2 * 441) {
    int sounding = 0, crossings = 0;
    for (std::size_t k = start; k < start + 2 * 441; k += 2) {
      sounding += out[k] != 0.0f;
      // Only between two sounding samples: where the tune stops inside the
      // window, the step to silence is no crossing.
      if (k > start && out[k] != 0.0f && out[k - 2] != 0.0f && (out[k] < 0.0f) != (out[k - 2] < 0.0f)) ++crossings;
    }
    // A window where the tune starts or stops holds a few of its samples,
    // too few to tell its pitch (one crossing among them would count as
    // high): it belongs to neither side.
    if (sounding >= 10 && sounding < 400) continue;
    // 2000 Hz changes sign 0.09 times a sample at 44100 Hz, 250 Hz 0.011.
    const char kind = sounding < 10 ? '.' : crossings > 0.045 * sounding ? 'H' : 'L';
    if (runs.empty() || runs.back() != kind) runs += kind;
  }
  // Perhaps silence before the device starts; the start of the tune once;
  // then low, silent while the quiet player is current, low again.
  EXPECT_TRUE(runs == "HL.L" || runs == ".HL.L" || runs == "HL.L." || runs == ".HL.L.") << "[" << runs << "] " << out.size();
}


// ---- Game files the menu can do without -----------------------------------

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// A file of the game the menu can do without (its own menu.ini with the
// intro film's name, the keys and texts; the help file, the helper
// character, the music, the intro film) that is there but cannot be read is
// told once, with its name and the reason, and the menu goes on without it:
// a named pipe, one a byte larger than its kind may be (sparse), one that
// never ends, one whose every read fails. None is read past its kind's
// bound: a help file, a character or a sound is megabytes, a film a few
// hundred. One that is not there is left out without a word. The music,
// read again whenever it is to play (here at the start and when the player
// changes), is told once all the same.
TEST(MenuProcess, AGameFileTheMenuCanDoWithoutIsToldOnceWhenItCannotBeRead) {
  enum class Make { Missing, Pipe, Larger, Endless, FailingRead };
  struct Case {
    const char* name;  // below the game folder
    Make make;
    std::uint64_t bound;  // for Make::Larger
    const char* reason;   // none: nothing told
  };
  const Case cases[] = {
      {"MenuData/menu.ini", Make::Missing, 0, nullptr},
      {"MenuData/menu.ini", Make::Pipe, 0, "not a regular file"},
      {"MenuData/Menu.hlp", Make::Larger, kMaxHelpFileBytes, "too large: 67108865 bytes"},
      {"MenuData/Brelk.acs", Make::Endless, 0, "too large: more than 67108864 bytes"},
      {"MenuData/Brelk.acs", Make::Larger, kMaxAgentFileBytes, "too large: 67108865 bytes"},
      {"MenuData/menumsc.wav", Make::FailingRead, 0, "Invalid argument"},
      {"MenuData/menumsc.wav", Make::Larger, kMaxSoundFileBytes, "too large: 67108865 bytes"},
      {"INTRO1.MPG", Make::Endless, 0, "too large: more than 268435456 bytes"},
      {"INTRO1.MPG", Make::Larger, kMaxFilmFileBytes, "too large: 268435457 bytes"},
  };
  std::string skipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + (c.reason ? c.reason : "missing"));
    const char* link_to = c.make == Make::Endless       ? test::kEndlessKernelFile
                          : c.make == Make::FailingRead ? test::kUnreadableKernelFile
                                                        : nullptr;
    if (link_to) {
      if (std::string why = test::kernel_file_problem(link_to); !why.empty()) {
        skipped += std::string(c.name) + ": " + why + "\n";
        continue;
      }
    }
    MenuProcess m({.pictures = false});
    write_player(m.game, 0, "Ann");
    write_player(m.game, 1, "Bob");
    write_current_player(m.game, 0);
    const std::string path = m.game.game_dir() + "/" + c.name;
    if (c.make == Make::Larger) {
      if (!fs::exists(path)) test::write_text(path, "");
      fs::resize_file(path, c.bound + 1);
    } else {
      fs::remove(path);
      if (link_to) fs::create_symlink(link_to, path);
      if (c.make == Make::Pipe) {
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
      }
    }
    const auto started = std::chrono::steady_clock::now();
    const auto r = m.run({}, "wait 300\n" + click("TfrmMainScreen", "btnPlayer") + click("TfrmPlayer", "btn1") +
                                 "wait 300\nquit\n",
                         {{"QX_INTRO", "1"}});
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1min);
    if (!c.reason) {
      EXPECT_EQ(r.out.find("cannot read"), std::string::npos) << r.out;
      continue;
    }
    const std::string told = std::string("menu: cannot read ") + c.name + ": " + c.reason + "; the menu goes on without it";
    EXPECT_NE(r.out.find("message box: " + told + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(occurrences(r.out, told), 1u) << r.out;
    if (link_to) {
      EXPECT_EQ(fs::read_symlink(path), link_to);
    }
    if (c.make == Make::Larger) {
      EXPECT_EQ(fs::file_size(path), c.bound + 1);
    }
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

}  // namespace
}  // namespace torvane
