// The screens' content from the tables, the player and the selections:
// pictures, captions, the quick race's Next button, the tour track and the
// garage's rating dots.
#include "menu/screens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "menu/form_slots.h"
#include "menu/menu_app.h"
#include "support/ini_text.h"
#include "support/menu_frames.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;

// A widget of a slot; the test fails without it.
Widget& widget(MenuApp& app, std::int32_t slot, const char* name) {
  // The slot is cast straight to an index into the forms, so it must name an existing form.
  Widget* w = app.view.forms[static_cast<std::size_t>(slot)].widget(name);
  EXPECT_TRUE(w) << slot << " " << name;
  static Widget none;
  return w ? *w : none;
}

// The picture a widget shows is the one of that name.
void expect_picture(MenuApp& app, std::int32_t slot, const char* name, const char* picture) {
  const SharedImage expected = app.data.res.picture(picture);
  // Without this check, a missing picture and a widget with no picture would both be null and
  // compare equal, so the next expectation would pass for the wrong reason.
  EXPECT_TRUE(expected) << picture;
  EXPECT_EQ(widget(app, slot, name).picture, expected) << name << " " << picture;
}

// One expected or found overlay: its column and row in anchor steps, and the name of its picture.
// The defaulted comparison checks all three members.
struct Dot {
  std::int32_t x, y;
  const char* picture;
  bool operator==(const Dot&) const = default;
};

// The overlays of a slot as positions relative to the first anchor, in
// steps between anchors, with their picture's name.
std::vector<Dot> dots(MenuApp& app, std::int32_t slot, const char* first, const char* next, const char* next_row) {
  Form& form = app.view.forms[static_cast<std::size_t>(slot)];
  const Widget& a = widget(app, slot, first);
  // The column step is the x distance between the first two anchors, so anchors 20 pixels apart
  // put an overlay 60 pixels right of the first anchor in column 3. With no row anchor the step is
  // 1, which leaves y as a raw pixel offset.
  const std::int32_t dx = widget(app, slot, next).x - a.x;
  const std::int32_t dy = next_row ? widget(app, slot, next_row).y - a.y : 1;
  std::vector<Dot> out;
  for (const FormOverlay& o : form.overlays) {
    // An image that matches none of the four known pictures is recorded as "?", so any unexpected
    // overlay makes the comparison fail.
    const char* picture = "?";
    for (const char* name : {"redin_up.tga", "blind_up.tga", "klrondje.tga", "butbigci.tga"}) {
      if (o.image == app.data.res.picture(name)) picture = name;
    }
    // Integer division drops any remainder, so an overlay placed between steps counts toward the
    // first anchor.
    out.push_back({(o.x - a.x) / dx, (o.y - a.y) / dy, picture});
  }
  return out;
}

// Builds one expected row: the red dots first, then the blind ones, then the gain dots, in
// consecutive columns from 0. For example, row_of(2, 4, 2, 0) gives columns 0 to 3 red and 4 to 5
// blind, all in row 2.
std::vector<Dot> row_of(std::int32_t row, std::int32_t red, std::int32_t blind, std::int32_t gain) {
  std::vector<Dot> out;
  std::int32_t x = 0;
  for (std::int32_t i = 0; i < red; ++i) out.push_back({x++, row, "redin_up.tga"});
  for (std::int32_t i = 0; i < blind; ++i) out.push_back({x++, row, "blind_up.tga"});
  for (std::int32_t i = 0; i < gain; ++i) out.push_back({x++, row, "klrondje.tga"});
  return out;
}

// The form slot of the quick-race screen.
constexpr std::int32_t kQuick = 2;

TEST(Screens, TheDifficultyScreenShowsTheChoice) {
  test::MenuFrames m;
  MenuApp& app = *m.app;
  app.selection.difficulty = 1;
  show_difficulty_screen(screen_parts(app));
  EXPECT_FALSE(widget(app, 1, "optEasy").checked);
  EXPECT_TRUE(widget(app, 1, "optMedium").checked);
  EXPECT_FALSE(widget(app, 1, "optHard").checked);
  expect_picture(app, 1, "imgItem", "diffic01.tga");
  expect_picture(app, 1, "imgItemName", "headquic.tga");
  // Before this line the header shows headquic.tga under the fixture's selection. Setting
  // quick_race to 0 switches it to headtour.tga.
  app.selection.quick_race = 0;
  app.selection.difficulty = 2;
  show_difficulty_screen(screen_parts(app));
  EXPECT_TRUE(widget(app, 1, "optHard").checked);
  expect_picture(app, 1, "imgItemName", "headtour.tga");
}

TEST(Screens, TheQuickRaceTrackNeedsItsStageFiles) {
  test::MenuFrames m;
  MenuApp& app = *m.app;
  show_quick_race_track(screen_parts(app));
  EXPECT_FALSE(widget(app, kQuick, "lblLocked").visible);
  EXPECT_TRUE(widget(app, kQuick, "btnNext").enabled);
  EXPECT_EQ(widget(app, kQuick, "lblType").caption, "Circuit");
  expect_picture(app, kQuick, "imgTrackName", "trname00.tga");
  expect_picture(app, kQuick, "imgTrack1", "qtc00_00.tga");
  EXPECT_FALSE(widget(app, kQuick, "imgTrack2").visible);

  // One of the seven files missing: whatever the character, no race.
  fs::remove(m.game.game_dir() + "/ETAPPE1.pth");
  app.selection.quick_track = 1;
  show_quick_race_track(screen_parts(app));
  EXPECT_TRUE(widget(app, kQuick, "lblLocked").visible);
  EXPECT_EQ(widget(app, kQuick, "lblLocked").caption, "Not installed");
  EXPECT_FALSE(widget(app, kQuick, "btnNext").enabled);
  // Both answers come from the same player after the change, which shows the check is made per
  // track.
  EXPECT_FALSE(track_files_present(app.data.tables, app.files.game_dir, app.selection.player, 1));
  EXPECT_TRUE(track_files_present(app.data.tables, app.files.game_dir, app.selection.player, 0));

  // The chase (track 2, third in the tour) once a character has reached it.
  app.selection.quick_track = 2;
  show_quick_race_track(screen_parts(app));
  EXPECT_TRUE(widget(app, kQuick, "lblLocked").visible);
  EXPECT_EQ(widget(app, kQuick, "lblLocked").caption, "Reach this chase in the tour");
  EXPECT_FALSE(widget(app, kQuick, "btnNext").enabled);
  // Progress entry 1 reaching stage 2 is enough to unlock the chase.
  app.selection.player.progress[1].stage = 2;
  show_quick_race_track(screen_parts(app));
  EXPECT_FALSE(widget(app, kQuick, "lblLocked").visible);
  EXPECT_TRUE(widget(app, kQuick, "btnNext").enabled);
  app.selection.player.progress.clear();
  // With no progress left, track 2 is reported as not present even though its files are untouched,
  // so this check also includes the reached-stage rule for the chase.
  EXPECT_FALSE(track_files_present(app.data.tables, app.files.game_dir, app.selection.player, 2));
}

TEST(Screens, TheDownloadAndLockedCharactersCannotRace) {
  struct Case {
    const char* anim_ini;  // "L0_anim.ini"; null: as the game folder has it (Count=1)
    std::uint8_t unlocked;
    bool download_allowed;
  };
  // The sections are only replaced, never restored, so the case with null must come first to test
  // the fixture's own ini. After it, only a DOWNLOADCAR count of 1 has been shown to allow the
  // download character; a count of 0, -3 or a different section does not.
  const Case cases[] = {{nullptr, 0, true},
                        {"[downloadcar]\ncount=0\n", 0, false},
                        {"[OTHER]\nCount=1\n", 0, false},
                        {"[DOWNLOADCAR]\nCount=-3\n", 1, false}};
  test::MenuFrames m;
  MenuApp& app = *m.app;
  for (const Case& c : cases) {
    if (c.anim_ini) app.data.anim_ini = test::ini_of(c.anim_ini);
    // Pointing the locked character elsewhere keeps the unlock rule from affecting the download
    // character.
    app.data.tables.locked_char = 5;
    app.selection.player.unlocked = c.unlocked;
    app.selection.quick_char = 2;  // the download character
    show_quick_race_character(screen_parts(app));
    EXPECT_EQ(widget(app, kQuick, "lblCharLocked").visible, !c.download_allowed);
    // The caption is filled in whether or not the label is shown.
    EXPECT_EQ(widget(app, kQuick, "lblCharLocked").caption, "Download Moro first");
    EXPECT_EQ(widget(app, kQuick, "btnNext").enabled, c.download_allowed);
    expect_picture(app, kQuick, "imgCharName", "chara_02.tga");
    expect_picture(app, kQuick, "imgItem", "qr_CH02.tga");

    // The locked character needs the unlock.
    app.data.tables.locked_char = 1;
    app.selection.quick_char = 1;
    show_quick_race_character(screen_parts(app));
    EXPECT_EQ(widget(app, kQuick, "btnNext").enabled, c.unlocked != 0);
    EXPECT_EQ(widget(app, kQuick, "lblCharLocked").visible, c.unlocked == 0);
  }
}

TEST(Screens, WithoutQuickRaceListsNextStaysDisabled) {
  test::MenuFrames m;
  MenuApp& app = *m.app;
  // Setting it on first shows that the screen function itself turns it off, rather than the
  // fixture having left it off.
  widget(app, kQuick, "btnNext").enabled = true;
  app.data.tables.quick_tracks.clear();
  show_quick_race_track(screen_parts(app));
  EXPECT_FALSE(widget(app, kQuick, "btnNext").enabled);
  widget(app, kQuick, "btnNext").enabled = true;
  // One track is restored so that only the empty character list is responsible for the disabled
  // button.
  app.data.tables.quick_tracks = {0};
  app.data.tables.quick_chars.clear();
  show_quick_race_character(screen_parts(app));
  EXPECT_FALSE(widget(app, kQuick, "btnNext").enabled);
  // A click on it starts nothing.
  app.view.screen = kQuickRaceScreen;
  m.frame();
  // The click on the disabled button is expected to open no dialog and leave the screen unchanged.
  m.click("TfrmQuickRace", "btnNext");
  m.frame();
  EXPECT_EQ(app.view.screen, kQuickRaceScreen);
  EXPECT_TRUE(app.view.dialogs.empty());
}

TEST(Screens, CharacterRatingsAreRowsOfAtMostNineDots) {
  test::MenuFrames m;
  MenuApp& app = *m.app;
  // Rows 0 to 3 are speed, acceleration, handling and brakes, one dot per point.
  show_character_screen(screen_parts(app));  // Brelk: speed 5, acceleration 4, handling 6, brakes 3
  expect_picture(app, 5, "imgItemName", "chara_00.tga");
  expect_picture(app, 5, "imgItem", "ch_00.tga");
  EXPECT_EQ(widget(app, 5, "lblTextBlock").caption, "Brelk drives for the money.");
  EXPECT_TRUE(widget(app, 5, "lblTextBlock").word_wrap);
  std::vector<Dot> expected;
  for (auto [row, n] : {std::pair{0, 5}, {1, 4}, {2, 6}, {3, 3}}) {
    for (const Dot& d : row_of(row, n, 0, 0)) expected.push_back(d);
  }
  EXPECT_EQ(dots(app, 5, "lblAncInd00", "lblAncInd01", "lblAncInd10"), expected);

  CharacterInfo& brelk = app.data.tables.character(0);
  // Values are clamped to 0 to 9 dots: 12 and INT_MAX give 9, while -3 and INT_MIN give none. So
  // only rows 0 and 1 remain, and neither extreme value wraps around.
  brelk = {.speed = 12, .handling = -3, .brakes = std::numeric_limits<std::int32_t>::min()};
  brelk.accell = std::numeric_limits<std::int32_t>::max();
  show_character_screen(screen_parts(app));
  expected = row_of(0, 9, 0, 0);
  for (const Dot& d : row_of(1, 9, 0, 0)) expected.push_back(d);
  EXPECT_EQ(dots(app, 5, "lblAncInd00", "lblAncInd01", "lblAncInd10"), expected);

  // Without an anchor the dots go, and none are drawn.
  app.view.forms[5].widget("lblAncInd10")->name = "gone";
  show_character_screen(screen_parts(app));
  EXPECT_TRUE(app.view.forms[5].overlays.empty());
}

TEST(Screens, TheCurrentCharacterShowsMoneyAndTheStagesPassed) {
  test::MenuFrames m;
  MenuApp& app = *m.app;
  app.selection.tour_char = 4;  // the second character (modulo three)
  app.selection.player.progress[1] = {.stage = 4, .money = 1234};
  // The call switches the current screen to slot 6 and fills it.
  show_current_character(screen_parts(app), app.audio.sounds);
  EXPECT_EQ(app.view.screen, 6);
  EXPECT_EQ(widget(app, 6, "lblPoints").caption, "1234");
  expect_picture(app, 6, "imgItem", "ch_01.tga");
  // Stage 4 gives four markers in a single row. There is no row anchor, so y is the raw offset 0.
  const std::vector<Dot> four{{0, 0, "butbigci.tga"}, {1, 0, "butbigci.tga"}, {2, 0, "butbigci.tga"},
                              {3, 0, "butbigci.tga"}};
  EXPECT_EQ(dots(app, 6, "lblAncTrackInd00", "lblAncTrackInd01", nullptr), four);
  // No more markers than tracks; none for a stage below 1.
  app.selection.player.progress[1].stage = 1000;
  show_current_character(screen_parts(app), app.audio.sounds);
  EXPECT_EQ(app.view.forms[6].overlays.size(), static_cast<std::size_t>(test::kSyntheticTracks));
  app.selection.player.progress[1].stage = -2;
  show_current_character(screen_parts(app), app.audio.sounds);
  EXPECT_TRUE(app.view.forms[6].overlays.empty());
}

TEST(Screens, TheTourTrackFollowsTheStageOrTheRememberedTrack) {
  struct Case {
    std::int32_t stage;
    std::int32_t saved_track;
    const char* tour_start;  // QX_TOUR_START
    std::uint64_t tour_track;
  };
  // A stage inside the track list is taken as the track, 3 to 3. A stage past it uses the saved
  // track when that is in range (7 and 2 give 2), and otherwise the last track (6 and 9 give 5). A
  // value below zero gives 0. A QX_TOUR_START value overrides both: "99" is clamped to 5, while
  // "-4" and non-numeric text give 0.
  const Case cases[] = {
      {3, 0, nullptr, 3},  {6, 9, nullptr, 5},   {-1, -4, nullptr, 0}, {7, 2, nullptr, 2},
      {0, 0, "2", 2},      {5, 0, "-4", 0},      {1, 0, "many", 0},    {1, 0, "99", 5},
  };
  test::MenuFrames m;
  MenuApp& app = *m.app;
  for (const Case& c : cases) {
    // Set or cleared in every case, so an earlier override cannot carry into the next case.
    app.data.switches.tour_start = c.tour_start ? std::optional<std::string>(c.tour_start) : std::nullopt;
    app.selection.player.progress[0].stage = c.stage;
    app.selection.player.saved_tour_track = c.saved_track;
    select_tour_track(app.selection, app.data.tables, app.data.switches);
    EXPECT_EQ(app.selection.tour_track, c.tour_track) << c.stage << " " << (c.tour_start ? c.tour_start : "");
    // The test aid changes only what is selected, not the stored stage.
    EXPECT_EQ(app.selection.player.progress[0].stage, c.stage);
  }
  // With no tour tracks at all, the selection falls back to 0 instead of keeping the old track 3.
  app.data.tables.tour_tracks.clear();
  app.selection.tour_track = 3;
  select_tour_track(app.selection, app.data.tables, app.data.switches);
  EXPECT_EQ(app.selection.tour_track, 0u);
}

TEST(Screens, TheTourTrackScreenMarksTheStagesAndArrows) {
  test::MenuFrames m;
  MenuApp& app = *m.app;
  constexpr std::int32_t kTrack = 7;
  app.selection.player.progress[0].stage = 3;
  // With stage 3 and track 1 selected, three red markers are expected.
  app.selection.tour_track = 1;
  show_tour_track_screen(screen_parts(app));
  const std::vector<Dot> first{{0, 0, "redin_up.tga"}, {1, 0, "redin_up.tga"}, {2, 0, "redin_up.tga"}};
  EXPECT_EQ(dots(app, kTrack, "lblAncTrackInd00", "lblAncTrackInd01", nullptr), first);
  EXPECT_TRUE(widget(app, kTrack, "btnPrevTrack").visible);
  EXPECT_TRUE(widget(app, kTrack, "btnNextTrack").visible);
  EXPECT_EQ(widget(app, kTrack, "lblType").caption, "Sprint");
  EXPECT_EQ(widget(app, kTrack, "lblTextBlock").caption, "Through the narrow streets.");
  // Difficulty 1 on a track whose places are 4, 3, 2: the place shown is one
  // past the stored one.
  EXPECT_EQ(widget(app, kTrack, "lblQualify").caption, "Finish 4th to qualify");
  expect_picture(app, kTrack, "imgTrack1", "ttc01_00.tga");
  EXPECT_TRUE(widget(app, kTrack, "imgItem").visible);
  EXPECT_FALSE(widget(app, kTrack, "imgShadow").visible);
  // The selected track's voice is started by a timer of 1.5 seconds.
  EXPECT_FLOAT_EQ(app.timers.track_voice_timer, 1.5f);

  app.selection.tour_track = 3;
  show_tour_track_screen(screen_parts(app));
  // The stage is still 3, but the overlay count changes with the selected track. On this track the
  // next arrow is hidden.
  EXPECT_EQ(app.view.forms[kTrack].overlays.size(), 4u);
  EXPECT_FALSE(widget(app, kTrack, "btnNextTrack").visible);
  app.selection.tour_track = 0;
  show_tour_track_screen(screen_parts(app));
  EXPECT_FALSE(widget(app, kTrack, "btnPrevTrack").visible);

  // The chase: no qualifying place, the shadow instead of the character.
  app.selection.tour_track = 2;
  show_tour_track_screen(screen_parts(app));
  // The chase has an empty qualify caption, and the shadow picture replaces the character.
  EXPECT_EQ(widget(app, kTrack, "lblQualify").caption, "");
  EXPECT_FALSE(widget(app, kTrack, "imgItem").visible);
  EXPECT_TRUE(widget(app, kTrack, "imgShadow").visible);

  // A template without "%s" gives the ordinal alone; a place from the file
  // at the top of the range has no ordinal text.
  app.data.menu_ini = test::ini_of("[MENUSTRINGS]\n14=Qualify\n[ordinalnumbers]\n1=first\n");
  app.data.tables.track(0).qualify_position = {0, 0, 0};
  app.selection.tour_track = 0;
  show_tour_track_screen(screen_parts(app));
  EXPECT_EQ(widget(app, kTrack, "lblQualify").caption, "first");
  // With INT_MAX in the first place and difficulty -7, the caption is expected to be empty.
  app.data.tables.track(0).qualify_position = {std::numeric_limits<std::int32_t>::max(), 0, 0};
  app.selection.difficulty = -7;
  show_tour_track_screen(screen_parts(app));
  EXPECT_EQ(widget(app, kTrack, "lblQualify").caption, "");
}

TEST(Screens, GarageRowsShowOwnedPointsAndTheShownTuneUp) {
  struct Case {
    const char* what;
    std::uint64_t tune_up;
    std::array<std::uint8_t, 5> bought;
    std::int32_t turbo_oil;
    // Brelk: speed 5, acceleration 4, handling 6, brakes 3. Engine: speed +2;
    // Exhaust: speed +3, acceleration +1; Tyres: brakes +1, handling +2.
    std::vector<std::vector<Dot>> rows;
    bool buy_enabled;
  };
  const Case cases[] = {
      {"engine bought, exhaust shown", 1, {1, 0, 0, 0, 0}, 50,
       {row_of(0, 7, 0, 2), row_of(1, 4, 0, 1), row_of(2, 6, 0, 0), row_of(3, 3, 0, 0), row_of(4, 5, 0, 0)},
       true},
      {"exhaust bought and shown", 1, {1, 1, 0, 0, 0}, 100,
       {row_of(0, 9, 0, 0), row_of(1, 5, 0, 0), row_of(2, 6, 0, 0), row_of(3, 3, 0, 0), row_of(4, 9, 0, 0)},
       false},
      {"turbo oil shown at 50", 4, {0, 0, 0, 0, 0}, 50,
       {row_of(0, 5, 0, 0), row_of(1, 4, 0, 0), row_of(2, 6, 0, 0), row_of(3, 3, 0, 0), row_of(4, 5, 0, 1)},
       true},
      {"turbo oil shown at 100", 4, {0, 0, 0, 0, 0}, 100,
       {row_of(0, 5, 0, 0), row_of(1, 4, 0, 0), row_of(2, 6, 0, 0), row_of(3, 3, 0, 0), row_of(4, 9, 0, 0)},
       false},
      {"turbo oil 5 rounds to none", 0, {0, 0, 0, 0, 0}, 5,
       {row_of(0, 5, 0, 2), row_of(1, 4, 0, 0), row_of(2, 6, 0, 0), row_of(3, 3, 0, 0), {}},
       true},
      {"turbo oil far out of range", 2, {0, 0, 0, 0, 0}, std::numeric_limits<std::int32_t>::max(),
       {row_of(0, 5, 0, 0), row_of(1, 4, 0, 0), row_of(2, 6, 0, 2), row_of(3, 3, 0, 1), row_of(4, 9, 0, 0)},
       true},
  };
  test::MenuFrames m;
  MenuApp& app = *m.app;
  for (const Case& c : cases) {
    // Every input is set in each case, so nothing carries over from the previous case.
    app.selection.tune_up = c.tune_up;
    app.selection.player.progress[0].tuneups = c.bought;
    app.selection.player.progress[0].turbo_oil = c.turbo_oil;
    show_garage(screen_parts(app));
    std::vector<Dot> expected;
    for (const auto& row : c.rows) expected.insert(expected.end(), row.begin(), row.end());
    EXPECT_EQ(dots(app, 8, "lblAncInd00", "lblAncInd01", "lblAncInd10"), expected) << c.what;
    EXPECT_EQ(widget(app, 8, "btnBuyTuneUp").enabled, c.buy_enabled) << c.what;
  }
}

TEST(Screens, GarageTextsAndATuneUpThatTakesPointsAway) {
  test::MenuFrames m;
  MenuApp& app = *m.app;
  app.selection.player.progress[0].money = 2500;
  // A negative gain is drawn as blind dots after the owned ones. Handling 6 with -2 is expected as
  // 4 red dots followed by 2 blind dots.
  app.data.tables.tune_ups[2].handling_gain = -2;  // Tyres: brakes +1, handling -2
  app.selection.tune_up = 2;
  show_garage(screen_parts(app));
  const auto shown = dots(app, 8, "lblAncInd00", "lblAncInd01", "lblAncInd10");
  std::vector<Dot> handling;
  for (const Dot& d : shown) {
    if (d.y == 2) handling.push_back(d);
  }
  EXPECT_EQ(handling, row_of(2, 4, 2, 0));
  EXPECT_EQ(widget(app, 8, "lblPoints").caption, "2500");
  EXPECT_EQ(widget(app, 8, "lblPrice").caption, "Price: 600");
  expect_picture(app, 8, "imgItemName", "tune_02.tga");
  expect_picture(app, 8, "imgItem", "tuneup02.tga");

  // Ratings at the top of the range with a tune-up's gain added.
  app.data.tables.character(0).speed = std::numeric_limits<std::int32_t>::max();
  app.selection.player.progress[0].tuneups[0] = 1;
  app.data.tables.tune_ups[0].speed_gain = std::numeric_limits<std::int32_t>::max();
  show_garage(screen_parts(app));
  const auto top = dots(app, 8, "lblAncInd00", "lblAncInd01", "lblAncInd10");
  // Both the rating and the gain are INT_MAX, and the speed row is still expected to hold exactly
  // nine dots rather than wrapping around.
  EXPECT_EQ(std::count_if(top.begin(), top.end(), [](const Dot& d) { return d.y == 0; }), 9);

  app.selection.tune_up = 4;
  show_garage(screen_parts(app));
  EXPECT_EQ(widget(app, 8, "lblTextBlock").caption, "A can of turbo oil.");
  // No such item: price 0 and no text; a template without "%s" is the value.
  app.data.tables.tune_ups.resize(2);
  // String 13 is replaced by "Price", which has no "%s", so the price caption is the bare number.
  app.data.menu_ini = test::ini_of("[MENUSTRINGS]\n13=Price\n");
  show_garage(screen_parts(app));
  EXPECT_EQ(widget(app, 8, "lblPrice").caption, "0");
  EXPECT_EQ(widget(app, 8, "lblTextBlock").caption, "");
}

}  // namespace
}  // namespace torvane
