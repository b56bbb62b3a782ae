// The navigation actions: screen states, selections, the garage, the start
// of a race, the close and internet dialogs.
#include "menu/navigation.h"

#include <gtest/gtest.h>

#include <limits>

#include "menu/form_slots.h"
#include "menu/menu_app.h"
#include "platform/url.h"
#include "support/ini_text.h"
#include "support/menu_frames.h"

namespace torvane {
namespace {

using K = ActionKind;
using test::MenuFrames;

// Each case points one selection index at a list through a member pointer, sets a start value,
// runs one step action and checks where it lands. The expected values match (index + step) wrapped
// over the list's length. For example, a stored character index of 7 stepped by 1 over three
// characters gives 2, and -1 from 0 gives the last entry. Tune-up steps always wrap over five
// items.
TEST(Navigation, StepsWrapAroundTheirLists) {
  MenuFrames m;
  MenuApp& app = *m.app;
  struct Case {
    ActionKind kind;
    std::int32_t step;
    std::uint64_t from;
    std::uint64_t to;
    // A pointer to a member of MenuSelection, so one table can cover the four different indices.
    std::uint64_t MenuSelection::*index;
  };
  const Case cases[] = {
      {K::QuickTrackStep, -1, 0, 2, &MenuSelection::quick_track},  // three quick tracks
      {K::QuickTrackStep, 1, 2, 0, &MenuSelection::quick_track},
      {K::QuickCharStep, -1, 0, 2, &MenuSelection::quick_char},
      {K::QuickCharStep, 1, 7, 2, &MenuSelection::quick_char},  // a stored index past the list
      {K::TourCharStep, 1, 2, 0, &MenuSelection::tour_char},
      {K::TourCharStep, -1, std::numeric_limits<std::uint64_t>::max(), 2, &MenuSelection::tour_char},
      {K::TuneUpStep, 4, 0, 4, &MenuSelection::tune_up},  // five items, whatever the list holds
      {K::TuneUpStep, 1, 4, 0, &MenuSelection::tune_up},
  };
  for (const Case& c : cases) {
    // Writes the start value through the member pointer; the next line reads it back the same way.
    app.selection.*c.index = c.from;
    m.run({{c.kind, c.step}});
    // The message names the kind as a number, the step and the start value, so a failing case can
    // be told apart.
    EXPECT_EQ(app.selection.*c.index, c.to) << static_cast<int>(c.kind) << " " << c.step << " from " << c.from;
  }
  // An empty list gives 0.
  app.data.tables.quick_tracks.clear();
  // Both lists are emptied and both indices set past any list, so each step must cope with a
  // length of zero.
  app.data.tables.tour_chars.clear();
  app.selection.quick_track = 5;
  app.selection.tour_char = 5;
  m.run({{K::QuickTrackStep, 1}, {K::TourCharStep, -1}});
  EXPECT_EQ(app.selection.quick_track, 0u);
  EXPECT_EQ(app.selection.tour_char, 0u);
}

// Follows the Next buttons from the main screen through the difficulty screen. Quick race mode
// leads on to the quick race screen. Tour mode leads to the character choice only until that
// screen has been seen once; after that it leads to screen 6.
TEST(Navigation, DifficultyNextGoesByTheRaceMode) {
  MenuFrames m;
  MenuApp& app = *m.app;
  m.click("TfrmMainScreen", "btnNext");
  EXPECT_EQ(app.view.screen, kDifficultyScreen);
  m.click("TfrmDifficulty", "optHard");
  EXPECT_EQ(app.selection.difficulty, 2);
  // Form slot 1 holds the difficulty radios; the click both stores difficulty 2 and checks
  // optHard.
  EXPECT_TRUE(app.view.forms[1].widget("optHard")->checked);
  m.click("TfrmDifficulty", "btnNext");
  EXPECT_EQ(app.view.screen, kQuickRaceScreen);

  // The tour: the character choice the first time, then the current one.
  m.run({{K::SetRaceMode, 0}, {K::Goto, kDifficultyScreen}});
  // Race mode 0 is the tour, so slot 0's radio pair and item picture switch over to it.
  EXPECT_TRUE(app.view.forms[0].widget("optTour")->checked);
  EXPECT_FALSE(app.view.forms[0].widget("optQuickRace")->checked);
  EXPECT_EQ(app.view.forms[0].widget("imgItem")->picture, app.data.res.picture("tour.tga"));
  m.click("TfrmDifficulty", "btnNext");
  EXPECT_EQ(app.view.screen, kCharacterScreen);
  // The seen flag is checked only after a frame has run on the character screen, not right after
  // the click.
  m.frame();
  EXPECT_TRUE(app.selection.character_screen_seen);
  m.click("TfrmCharacter", "btnPrevious");
  EXPECT_EQ(app.view.screen, 6);
  // Returns to the difficulty screen, so the next Next shows which screen the tour leads to now.
  m.click("TfrmCurrentChar", "btnPrevious");
  m.click("TfrmDifficulty", "btnNext");
  EXPECT_EQ(app.view.screen, 6);
}

// Stage 2 in the second character's progress decides which track that character leads to. The
// chosen track is set at once, but the screen changes only when the two-second timer has run out
// over the following frames.
TEST(Navigation, ChoosingACharacterLeadsToItsTrackAfterTwoSeconds) {
  MenuFrames m;
  MenuApp& app = *m.app;
  app.view.screen = kCharacterScreen;
  app.selection.player.progress[1].stage = 2;
  m.click("TfrmCharacter", "btnNextChar");
  EXPECT_EQ(app.selection.tour_char, 1u);
  EXPECT_EQ(app.view.forms[5].widget("imgItem")->picture, app.data.res.picture("ch_01.tga"));
  m.click("TfrmCharacter", "btnNext");
  EXPECT_EQ(app.selection.tour_track, 2u);
  // The tolerance allows for the time that the click's own frame has already taken off the timer.
  EXPECT_NEAR(app.timers.char_chosen_timer, 2.0f, 0.11f);  // the click's frame counts too
  int frames = 0;
  // The cap of 30 frames ends the loop even if the screen never changes.
  for (; frames < 30 && app.view.screen == kCharacterScreen; ++frames) {
    // Moving the last tick back by 100 ms makes the next frame measure 0.1 s of elapsed time.
    m.last_tick -= 100;  // each frame counts 0.1 s
    m.frame();
  }
  // 2.0 s in steps of 0.1 s is 20 frames; one frame either way allows for the click's frame and
  // float rounding.
  EXPECT_GE(frames, 19);
  EXPECT_LE(frames, 21);
  EXPECT_EQ(app.view.screen, kTourTrackScreen);
  // -1 marks the timer as stopped once it has fired.
  EXPECT_EQ(app.timers.char_chosen_timer, -1.0f);
  EXPECT_EQ(app.view.forms[7].widget("imgTrackName")->picture, app.data.res.picture("trname02.tga"));
}

// With stage 3 the track screen opens on track 3, and the earlier tracks can be stepped to.
// Entering the garage stores the current track in the player's save data. Going back returns to
// the track screen. Stepping back from track 0 stays at 0 instead of wrapping.
TEST(Navigation, TrackGarageAndBack) {
  MenuFrames m;
  MenuApp& app = *m.app;
  app.selection.player.progress[0].stage = 3;
  app.selection.qualified = 1;
  m.run({{K::ToTourTrack}});
  EXPECT_EQ(app.view.screen, kTourTrackScreen);
  EXPECT_EQ(app.selection.tour_track, 3u);
  // 3 → 2 → 1 → 2.
  m.run({{K::TourTrackPrev}, {K::TourTrackPrev}, {K::TourTrackNext}});
  EXPECT_EQ(app.selection.tour_track, 2u);
  m.run({{K::EnterGarage}});
  // Screen 8 is where the garage action leads; the track chosen there is kept in saved_tour_track.
  EXPECT_EQ(app.view.screen, 8);
  EXPECT_EQ(app.selection.player.saved_tour_track, 2);
  m.run({{K::BackToTrack}});
  EXPECT_EQ(app.view.screen, kTourTrackScreen);
  app.selection.tour_track = 0;
  m.run({{K::TourTrackPrev}});
  // Unlike the wrapping steps above, the track step stops at the first track.
  EXPECT_EQ(app.selection.tour_track, 0u);
  m.run({{K::ShowCharacterChoice}});
  EXPECT_EQ(app.view.screen, kCharacterScreen);
  // A click on the track intro ends it in the next frame.
  app.view.screen = kTrackIntroScreen;
  app.timers.intro_timer = 3.5f;
  // A frame on the intro screen runs before the click is sent to its background.
  m.frame();
  m.click("TfrmTrackIntro", "imgBackGround");
  // The click cuts the remaining 3.5 s to about zero; the screen changes only in the frame after.
  EXPECT_LE(app.timers.intro_timer, 0.01f);
  m.last_tick -= 100;
  m.frame();
  EXPECT_EQ(app.view.screen, kTourTrackScreen);
}

// Each case prepares the money, turbo oil, game values and price, buys one tune-up and checks the
// money, the oil, the five bought flags and the dialogs. The engine costs 1000, so 999 opens the
// no-money dialog and changes nothing. Turbo oil adds the game's amount (30 → 50 for 300), never
// goes above 100 or below 0, and sets no flag. A negative price that would overflow the money
// leaves it at the int32 maximum.
TEST(Navigation, BuyingATuneUpSpendsTheMoneyOrOpensTheNoMoneyDialog) {
  struct Case {
    const char* what;
    std::uint64_t tune_up;
    std::int32_t money, turbo_oil;
    const char* static_ini;  // in place of the game's; null: the game's
    std::int32_t price;      // in place of the item's; none when 0
    std::int32_t money_after, turbo_oil_after;
    std::array<std::uint8_t, 5> flags_after;
    bool no_money;
  };
  const Case cases[] = {
      {"engine", 0, 1000, 0, nullptr, 0, 0, 0, {1, 0, 0, 0, 0}, false},
      {"engine, too little money", 0, 999, 0, nullptr, 0, 999, 0, {}, true},
      {"turbo oil by the game's amount", 4, 400, 30, nullptr, 0, 100, 50, {}, false},
      {"turbo oil without an amount", 4, 300, 95, "[GAMEVALUES]\n", 0, 0, 100, {}, false},
      {"a negative amount", 4, 300, 5, "[GAMEVALUES]\nTURBOOILAMOUNT=-50\n", 0, 0, 0, {}, false},
      {"a negative price", 1, 2147483000, 0, nullptr, -1000000, std::numeric_limits<std::int32_t>::max(), 0,
       {0, 1, 0, 0, 0}, false},
  };
  MenuFrames m;
  MenuApp& app = *m.app;
  // Copies of the game's values and items, restored before each case so one case's changes don't
  // reach the next.
  const Ini game_static = app.data.static_ini;
  const std::vector<TuneUpInfo> game_items = app.data.tables.tune_ups;
  for (const Case& c : cases) {
    app.data.static_ini = c.static_ini ? test::ini_of(c.static_ini) : game_static;
    app.data.tables.tune_ups = game_items;
    if (c.price != 0) app.data.tables.tune_ups[c.tune_up].price = c.price;
    app.view.dialogs.clear();
    app.selection.tune_up = c.tune_up;
    // The designated initializer zeroes every other field, the bought flags included.
    app.selection.player.progress[0] = {.money = c.money, .turbo_oil = c.turbo_oil};
    m.run({{K::BuyTuneUp}});
    const TourProgress& p = app.selection.player.progress[0];
    EXPECT_EQ(p.money, c.money_after) << c.what;
    EXPECT_EQ(p.turbo_oil, c.turbo_oil_after) << c.what;
    EXPECT_EQ(p.tuneups, c.flags_after) << c.what;
    // Slot 9 is the dialog opened when the money is too low.
    const std::vector<DialogEntry> no_money{{0, 9}};
    EXPECT_EQ(app.view.dialogs, c.no_money ? no_money : std::vector<DialogEntry>()) << c.what;
    if (!c.no_money) {
      // After a purchase, the points label on form slot 8 shows the money that is left.
      EXPECT_EQ(app.view.forms[8].widget("lblPoints")->caption, std::to_string(c.money_after)) << c.what;
    }
  }
  // No such item, or no progress to spend from: nothing happens.
  app.data.tables.tune_ups.resize(3);
  app.selection.tune_up = 3;
  app.selection.player.progress[0] = {.money = 5000};
  m.run({{K::BuyTuneUp}});
  EXPECT_EQ(app.selection.player.progress[0].money, 5000);
  app.selection.tune_up = 0;
  // With no progress entries, there is no money to check, and no dialog opens.
  app.selection.player.progress.clear();
  m.run({{K::BuyTuneUp}});
  EXPECT_TRUE(app.view.dialogs.empty());
}

// A menu built without the game's static ini has no tour data. Every tour action must then run
// without effect or failure, while the screen moves still take place.
TEST(Navigation, WithoutTourTablesTheTourScreensShowNothingAndGoOn) {
  // No [TOURRACE]: no tour characters, no tour tracks, no progress.
  MenuFrames m({.static_ini = false});
  MenuApp& app = *m.app;
  ASSERT_TRUE(app.selection.player.progress.empty());
  m.run({{K::SetRaceMode, 0}, {K::DifficultyNext}});
  EXPECT_EQ(app.view.screen, kCharacterScreen);
  // One action from each tour screen, in order, so each runs on empty tables and empty progress.
  m.run({{K::TourCharStep, 1}, {K::TourCharStep, -1}, {K::ChooseTourChar}, {K::ShowCurrentCharacter},
         {K::ToTourTrack}, {K::TourTrackNext}, {K::EnterGarage}, {K::TuneUpStep, 1}, {K::BuyTuneUp},
         {K::BackToTrack}});
  EXPECT_EQ(app.selection.tour_char, 0u);
  // The last action, BackToTrack, decides the screen.
  EXPECT_EQ(app.view.screen, kTourTrackScreen);
  // Form slot 7 is the track screen; with no tracks it gets no overlays.
  EXPECT_TRUE(app.view.forms[7].overlays.empty());
  EXPECT_TRUE(app.view.dialogs.empty());
}

// With show_start_info 0 the race screen is entered at once. Otherwise the screen stays and the
// target waits in pending_screen. A start-information dialog opens instead: slot 25 for control
// type 0 and slot 24 for the other types. Its background is chosen by the control type, and -1
// gets the fourth picture. Opening the dialog checks its box and hides its help and close buttons.
TEST(Navigation, StartingARaceShowsTheStartInformationFirst) {
  MenuFrames m;
  MenuApp& app = *m.app;
  app.selection.player.show_start_info = 0;
  m.run({{K::StartRace, kRunTourRace}});
  EXPECT_EQ(app.view.screen, kRunTourRace);
  EXPECT_TRUE(app.view.dialogs.empty());

  struct Case {
    std::int32_t control_type;
    std::int32_t slot;
    const char* picture;
  };
  for (const Case& c : {Case{0, 25, "popstrt0.tga"}, Case{2, 24, "popstrt1.tga"}, Case{1, 24, "popstrt2.tga"},
                        Case{-1, 24, "popstrt3.tga"}}) {
    app.view.screen = kQuickRaceScreen;
    app.view.dialogs.clear();
    app.selection.player.show_start_info = 1;
    app.selection.player.control_type = c.control_type;
    // The sixth code, 999, has no entry in the key table.
    app.selection.player.keys = {38, 40, 37, 39, 17, 999, 32};
    Form& form = app.view.forms[static_cast<std::size_t>(c.slot)];
    // Cleared first, so the check after the action shows that opening the dialog sets it.
    form.widget("chkStartInfo")->checked = false;
    m.run({{K::StartRace, kRunQuickRace}});
    EXPECT_EQ(app.view.screen, kQuickRaceScreen) << c.control_type;
    EXPECT_EQ(app.view.pending_screen, kRunQuickRace);
    EXPECT_EQ(app.view.dialogs, (std::vector<DialogEntry>{{0, static_cast<std::uint8_t>(c.slot)}})) << c.control_type;
    EXPECT_EQ(form.background, app.data.res.picture(c.picture)) << c.control_type;
    EXPECT_TRUE(form.widget("chkStartInfo")->checked);
    EXPECT_FALSE(form.widget("btnHelp")->visible);
    EXPECT_FALSE(form.widget("btnClose")->visible);
  }
  // The keyboard's dialog names the keys; an unlisted code has no name.
  Form& keyboard = app.view.forms[25];
  const char* const labels[] = {"lblSetGas",   "lblSetBrake",        "lblSetLeft", "lblSetRight",
                                "lblSetTurbo", "lblSetParkingBrake", "lblSetHorn"};
  const char* const names[] = {"Up", "Down", "Left", "Right", "Ctrl", "", "Space"};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(keyboard.widget(labels[i])->caption, names[i]) << labels[i];
    EXPECT_TRUE(keyboard.widget(labels[i])->centered);
  }
}

// The race handover is replaced by a lambda that records the settings and returns 1. OK on the
// start dialog only sets the run screen. The race is handed over in the next frame with the game
// indices of the chosen track and character. The handover's result sends the menu back to the
// quick race screen.
TEST(Navigation, TheStartInformationsOkStartsTheRaceWithTheChosenTrackAndCar) {
  MenuFrames m({.stage_files = {0, 41}});
  MenuApp& app = *m.app;
  std::vector<RaceSettings> started;
  app.handover.race = [&](const GameFiles&, const SharedArchive&, const RaceSettings& s, const RaceEnv&, RaceResult*,
                          std::string*) {
    started.push_back(s);
    return 1;
  };
  // Track 1 and character 2 get distinct game indices, so the settings show that the chosen
  // entries were passed on.
  app.data.tables.track(1).index_in_game = 41;
  app.data.tables.character(2).index_in_game = 7;
  app.view.screen = kQuickRaceScreen;
  // A frame on the quick race screen runs before its buttons are clicked.
  m.frame();
  m.click("TfrmQuickRace", "btnNextTrack1");
  m.click("TfrmQuickRace", "btnNextChar");
  EXPECT_EQ(app.selection.quick_char, 2u);
  m.click("TfrmQuickRace", "btnNext");
  ASSERT_EQ(app.view.dialogs, (std::vector<DialogEntry>{{0, 25}}));
  m.click("TfrmStartInfoKeyBoard", "btnOk1");
  EXPECT_EQ(app.view.screen, kRunQuickRace);
  EXPECT_TRUE(app.view.dialogs.empty());
  // No race has started yet; the handover happens only in a frame.
  EXPECT_TRUE(started.empty());
  m.frame();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].stage, 41);
  EXPECT_EQ(started[0].car, 7);
  EXPECT_EQ(app.view.screen, kQuickRaceScreen);  // the race could not be set up
}

// The close button on the track screen opens the close dialog with optMainScreen checked, whatever
// was checked before. Its OK leads to the main screen. On screen 6, the close button leaves the
// menu at once, without a dialog.
TEST(Navigation, TheCloseButtonAsksUnlessOnTheCurrentCharacter) {
  MenuFrames m;
  MenuApp& app = *m.app;
  app.view.screen = kTourTrackScreen;
  m.frame();
  Form& close = app.view.forms[slot_number(FormSlot::CloseDialog)];
  // Checked beforehand, so the later checks show that opening the dialog resets the choice.
  close.widget("optQuit")->checked = true;
  m.click("TfrmTrack", "btnClose");
  EXPECT_EQ(app.view.dialogs, (std::vector<DialogEntry>{{0, 26}}));
  EXPECT_TRUE(close.widget("optMainScreen")->checked);
  EXPECT_FALSE(close.widget("optQuit")->checked);
  m.click("TfrmCloseDlg", "btnOk1");
  EXPECT_EQ(app.view.screen, kMainScreen);
  EXPECT_TRUE(app.view.dialogs.empty());

  app.view.screen = 6;
  m.frame();
  m.click("TfrmCurrentChar", "btnClose");
  EXPECT_EQ(app.view.screen, kLeaveMenu);
  EXPECT_TRUE(app.view.dialogs.empty());
}

// The addresses that record_opening received, cleared before each case.
std::vector<std::string> g_opened;
// Records the address and returns 0 in place of opening anything.
int record_opening(const char* address) {
  g_opened.emplace_back(address);
  return 0;
}

// Each case puts one DOWNLOADURL into the static ini and clicks OK in the internet dialog. Only
// http and https addresses, in any case and without spaces or control characters, reach the
// opener. A non-empty refused value prints one line to stderr. An empty or missing value prints
// nothing and opens nothing. The lowercase [general] case shows that the section and key are found
// whatever their case.
TEST(Navigation, TheInternetDialogOpensOnlyWebAddresses) {
  MenuFrames m;
  MenuApp& app = *m.app;
  // Sends every opened address to record_opening; it is reset to nullptr at the end of the test.
  set_url_opener(record_opening);
  struct Case {
    const char* value;  // DOWNLOADURL; null: no such key
    bool opened;
  };
  const Case cases[] = {
      {"http://example.invalid/torvane", true}, {"HTTPS://Example.invalid/a?b=c", true},
      {"file:///etc/passwd", false},            {"-x", false},
      {"javascript:alert(1)", false},           {"http://example.invalid/a b", false},
      {"http://example.invalid/\x1b[2J", false}, {"", false},
      {nullptr, false},
  };
  for (const Case& c : cases) {
    g_opened.clear();
    app.data.static_ini =
        test::ini_of(c.value ? std::string("[general]\ndownloadurl=") + c.value + "\n" : "[GENERAL]\n");
    m.click("TfrmMainScreen", "btnInternet");
    ASSERT_EQ(app.view.dialogs, (std::vector<DialogEntry>{{0, 29}}));
    // Captures stderr around the OK click only.
    testing::internal::CaptureStderr();
    m.click("TfrmInternetDlg", "btnOk1");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(app.view.dialogs.empty());
    // Empty and missing values count as not refused, so they must print nothing.
    const bool refused = c.value && *c.value && !c.opened;
    EXPECT_EQ(err, refused ? std::string("menu: cannot open ") + c.value + ": not a web address\n" : "") << c.value;
    EXPECT_EQ(g_opened, c.opened ? std::vector<std::string>{c.value} : std::vector<std::string>{}) << c.value;
  }
  // Cancel opens nothing.
  app.data.static_ini = test::ini_of("[GENERAL]\nDOWNLOADURL=http://example.invalid/\n");
  g_opened.clear();
  m.click("TfrmMainScreen", "btnInternet");
  // Cancel closes the dialog without opening the address.
  m.click("TfrmInternetDlg", "btnCancel");
  EXPECT_TRUE(app.view.dialogs.empty());
  EXPECT_TRUE(g_opened.empty());
  set_url_opener(nullptr);
}

}  // namespace
}  // namespace torvane
