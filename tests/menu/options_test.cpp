// The options dialog with its video, sound and control choices, the key
// dialog, the sensitivity dialogs and the start information's check box.
#include "menu/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "menu/form_slots.h"
#include "menu/menu_app.h"
#include "menu/players_ui.h"
#include "menu/savegame.h"
#include "platform/platform_state.h"
#include "support/bytes.h"
#include "support/ini_text.h"
#include "support/menu_frames.h"

namespace torvane {
namespace {

using K = ActionKind;
namespace fs = std::filesystem;

// Where the player file keeps what the options change.
constexpr std::size_t kResolutionAt = 41;
// The volumes here and the resolution are 32-bit little-endian values; the on/off switches at 57
// and 58 and the start-information switch at 60 are single bytes.
constexpr std::size_t kFxVolumeAt = 45;
constexpr std::size_t kMusicVolumeAt = 49;
constexpr std::size_t kFxOnAt = 57;
constexpr std::size_t kMusicOnAt = 58;
constexpr std::size_t kShowStartInfoAt = 60;
// Seven 32-bit key codes follow in a row, so the fifth key, turbo, is at 81 + 4 * 4 = 97.
constexpr std::size_t kKeysAt = 81;

// Builds a little-endian int32 from four bytes. vector::at throws std::out_of_range on a file that
// is too short. The top byte is widened to uint32 before the shift by 24, so a byte of 0x80 or
// more is not shifted into int's sign bit. The final cast turns FF FF FF FF into -1.
std::int32_t i32_at(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::int32_t>(b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 |
                                   static_cast<std::uint32_t>(b.at(at + 3)) << 24);
}

// The synthetic menu with a current player "Ann" in save slot 0.
struct Options : test::MenuFrames {
  // Adds "Ann" to save slot 0 and makes her the current player. A failed switch is reported, but
  // construction goes on. The window is headless unless a caller passes another one.
  explicit Options(const test::SyntheticMenuOptions& options = {}, WindowConfig window = {.headless = true})
      : MenuFrames(options, window) {
    game.add_player(0, "Ann");
    EXPECT_TRUE(switch_player(player_parts(*app), 0));
  }
  // Slot 20 holds the options dialog, as open() checks.
  Form& dialog() { return app->view.forms[20]; }
  // A missing widget fails the test and returns one static empty Widget. Every miss shares that
  // Widget, so changes to it carry over.
  Widget& w(const char* name) {
    Widget* found = dialog().widget(name);
    EXPECT_TRUE(found) << name;
    static Widget none;
    return found ? *found : none;
  }
  // Reads slot 0's save file afresh on each call, so it shows what has been written so far.
  std::vector<std::uint8_t> file() const { return test::read_file(save_game_path(game.save_dir, 0)); }
  // Opens the options from the main screen; each test's checks assume the dialog is the only one
  // open.
  void open() {
    app->view.screen = kMainScreen;
    click("TfrmMainScreen", "btnOptions");
    EXPECT_EQ(app->view.dialogs, (std::vector<DialogEntry>{{0, 20}}));
  }
  // Drags a slider of the options dialog to the value (0 at its left end).
  void slide(const char* name, std::int32_t value) {
    const Widget& s = w(name);
    const std::int32_t thumb = s.pictures[kPictureUp] ? static_cast<std::int32_t>(s.pictures[kPictureUp]->width) : 6;
    click(s.x + thumb / 2 + ((s.width - thumb) * value + 99) / 100, s.y + s.height / 2);
    EXPECT_EQ(s.value, value) << name;
  }
  // Returns the first of the three video radios that is checked, or "none".
  const char* video_choice() {
    for (const char* name : {"optVideoLow", "optVideoMedium", "optVideoHigh"}) {
      if (w(name).checked) return name;
    }
    return "none";
  }
};

// For each stored resolution, opening the options sets the 3D box, one video radio and the
// picture. Low can be chosen only without 3D and High only with it. OK with no change leaves the
// stored number as it was in every case but 6, which becomes 3. The number is written to the file
// at once.
TEST(Options, TheVideoSettingOpensAndIsStoredByTheTable) {
  struct Case {
    std::int32_t stored;
    bool video_3d;
    const char* shown;
    std::int32_t after_ok;
  };
  const Case cases[] = {
      {0, false, "optVideoLow", 0},    {1, false, "optVideoMedium", 1}, {2, false, "optVideoMedium", 2},
      {3, true, "optVideoMedium", 3},  {4, true, "optVideoHigh", 4},    {5, false, "optVideoMedium", 5},
      {6, true, "optVideoMedium", 3},  {9, true, "optVideoHigh", 9},    {-1, false, "optVideoMedium", -1},
  };
  Options m;
  for (const Case& c : cases) {
    m.app->selection.player.resolution = c.stored;
    m.open();
    EXPECT_EQ(m.w("chkVideo3d").checked, c.video_3d) << c.stored;
    EXPECT_STREQ(m.video_choice(), c.shown) << c.stored;
    EXPECT_EQ(m.w("optVideoLow").enabled, !c.video_3d);
    EXPECT_EQ(m.w("optVideoHigh").enabled, c.video_3d);
    EXPECT_EQ(m.w("imgVideo3d").visible, c.video_3d);
    // The picture follows the radio that is shown, not the stored number.
    const char* picture = c.shown == std::string("optVideoLow")    ? "opt_lowr.bmp"
                          : c.shown == std::string("optVideoHigh") ? "opt_higr.bmp"
                                                                   : "opt_midr.bmp";
    EXPECT_EQ(m.w("imgVideo").picture, m.app->data.res.picture(picture)) << c.stored;
    m.click("TfrmOptions", "btnOk1");
    EXPECT_TRUE(m.app->view.dialogs.empty());
    EXPECT_EQ(m.app->selection.player.resolution, c.after_ok) << c.stored;
    // The file is read back after OK, so the write happens in the click and not later.
    EXPECT_EQ(i32_at(m.file(), kResolutionAt), c.after_ok) << c.stored;
  }
}

// Switching 3D moves a choice that the new mode lacks to Medium: High without 3D becomes 1, and
// Low with 3D becomes 3. Clicking a disabled caption changes nothing: Low on 4 stays 4, and High
// on 1 stays 1.
TEST(Options, TheThreeDSwitchMovesAChoiceThatIsNoLongerAvailable) {
  struct Case {
    std::int32_t stored;
    const char* choice;  // a caption clicked first (forwarded to its choice); none when null
    bool switch_3d;
    std::int32_t after_ok;
  };
  const Case cases[] = {{3, nullptr, true, 1},         {4, nullptr, true, 1},          {0, nullptr, true, 3},
                        {3, "lblVideoHigh", false, 4}, {4, "lblVideoLow", false, 4},   {1, "lblVideoLow", false, 0},
                        {3, "lblVideoHigh", true, 1},  {1, "lblVideoHigh", false, 1}};
  Options m;
  for (const Case& c : cases) {
    m.app->selection.player.resolution = c.stored;
    m.open();
    // An unavailable choice takes no click.
    if (c.choice) m.click("TfrmOptions", c.choice);
    // The caption toggles the 3D box.
    if (c.switch_3d) m.click("TfrmOptions", "lblVideo3d");
    m.click("TfrmOptions", "btnOk1");
    EXPECT_EQ(m.app->selection.player.resolution, c.after_ok) << c.stored;
  }
}

// The Medium radio is moved into a panel of its own and the edited form is given to the menu.
// Turning off 3D on a High setting then checks Medium but cannot uncheck High. The correction must
// still end with fixing_video cleared and nothing left in the action queue.
TEST(Options, MediumInAGroupOfItsOwnEnds) {
  // A damaged dialog: Medium sits apart, so its click leaves High checked.
  test::FormSpec options = test::synthetic_form("TfrmOptions");
  test::ComponentSpec apart{.cls = "TPanel", .name = "pnlApart", .x = 20, .y = 244, .w = 30, .h = 30};
  for (test::ComponentSpec& panel : options.components) {
    // Takes Medium out of each panel that holds it and gives a copy to the new panel.
    std::erase_if(panel.children, [&](const test::ComponentSpec& c) {
      if (c.name != "optVideoMedium") return false;
      apart.children.push_back(c);
      return true;
    });
  }
  // Exactly one Medium must have moved, or the test would check nothing.
  ASSERT_EQ(apart.children.size(), 1u);
  options.components.push_back(apart);
  Options m({.extra_forms = {options}});
  m.app->selection.player.resolution = 4;
  m.open();
  // Sends the click straight to the box on slot 20, without a mouse position.
  m.run({{K::ForwardClick, 20, "chkVideo3d"}});
  EXPECT_FALSE(m.w("chkVideo3d").checked);
  EXPECT_TRUE(m.w("optVideoMedium").checked);
  EXPECT_FALSE(m.app->options.fixing_video);
  EXPECT_EQ(m.app->actions->size(), 0u);
}

// The stored control type is read through its two low bits: -1 gives 3 (wheel) and 6 gives 2
// (joypad). The masked type sets the radio, the copy and the picture. It also enables the controls
// button for every type but 2, and Cancel closes the dialog each time.
TEST(Options, TheControlTypeIsItsTwoLowBits) {
  struct Case {
    std::int32_t stored;
    const char* checked;
    std::int32_t type;
    const char* picture;
  };
  const Case cases[] = {{0, "optKeyboard", 0, "opt_keyb.bmp"}, {1, "optJoystick", 1, "opt_joys.bmp"},
                        {2, "optJoyPad", 2, "opt_gpad.bmp"},   {-1, "optWheel", 3, "opt_whee.bmp"},
                        {6, "optJoyPad", 2, "opt_gpad.bmp"}};
  Options m;
  for (const Case& c : cases) {
    m.app->selection.player.control_type = c.stored;
    m.open();
    for (const char* name : {"optKeyboard", "optJoystick", "optJoyPad", "optWheel"}) {
      // Only the radio named by the case may be checked.
      EXPECT_EQ(m.w(name).checked, name == std::string(c.checked)) << c.stored << " " << name;
    }
    EXPECT_EQ(m.app->options.options_copy.control_type, c.type);
    EXPECT_EQ(m.w("imgControl").picture, m.app->data.res.picture(c.picture)) << c.stored;
    EXPECT_EQ(m.w("btnControls").enabled, c.type != 2) << c.stored;
    m.click("TfrmOptions", "btnCancel");
    EXPECT_TRUE(m.app->view.dialogs.empty());
  }
  // A joypad has no settings of its own.
  m.app->selection.player.control_type = 0;
  m.open();
  m.click("TfrmOptions", "lblJoypad");
  EXPECT_TRUE(m.w("optJoyPad").checked);
  EXPECT_FALSE(m.w("optKeyboard").checked);
  EXPECT_EQ(m.app->options.options_copy.control_type, 2);
  EXPECT_FALSE(m.w("btnControls").enabled);
  // With a joypad chosen, the action opens no second dialog.
  m.run({{K::OpenControlSettings}});
  EXPECT_EQ(m.app->view.dialogs.size(), 1u);
  m.click("TfrmOptions", "optKeyboard");
  EXPECT_TRUE(m.w("btnControls").enabled);
  EXPECT_EQ(m.w("imgControl").picture, m.app->data.res.picture("opt_keyb.bmp"));
}

// The player's save data is set to values the sliders can't show. Music 250 shows as 100, voices
// -5 show as 0, and sound volume 70 with sound off shows as 0. A slider's move plays at once.
// Cancel restores the sound and leaves the file untouched, even its time. OK stores every slider
// and on/off switch but never the copy's progress, and writes the file at once.
TEST(Options, OkWritesThePlayerAtOnceAndCancelWritesNothing) {
  Options m;
  SaveGame& p = m.app->selection.player;
  p.music_volume = 250;  // out of the sliders' range in the file
  p.voices_volume = -5;
  p.fx_on = 0;
  p.fx_volume = 70;
  p.progress[0].money = 4321;
  m.open();
  EXPECT_EQ(m.w("sldrMusic").value, 100);
  EXPECT_EQ(m.w("sldrSound").value, 0);
  EXPECT_EQ(m.w("sldrVoice").value, 0);
  // Moving the sound slider plays at its volume; Cancel takes it back.
  fs::last_write_time(save_game_path(m.game.save_dir, 0), fs::file_time_type::clock::now() - std::chrono::hours(24));
  const std::vector<std::uint8_t> before = m.file();
  m.slide("sldrSound", 40);
  EXPECT_FLOAT_EQ(m.app->audio.sounds.sound_volume, 0.4f);
  m.app->options.options_copy.progress[0].money = 1;  // the copy's progress is never taken
  m.click("TfrmOptions", "btnCancel");
  EXPECT_TRUE(m.app->view.dialogs.empty());
  EXPECT_FLOAT_EQ(m.app->audio.sounds.sound_volume, 0.0f);
  EXPECT_EQ(m.file(), before);
  EXPECT_LT(fs::last_write_time(save_game_path(m.game.save_dir, 0)),
            fs::file_time_type::clock::now() - std::chrono::hours(1));

  m.open();
  m.slide("sldrSound", 60);
  m.slide("sldrMusic", 0);
  m.click("TfrmOptions", "lblClickArea");  // the start information off
  m.app->options.options_copy.progress[0].money = 1;
  m.click("TfrmOptions", "btnOk1");
  EXPECT_TRUE(m.app->view.dialogs.empty());
  // A music slider at 0 also turns music off.
  EXPECT_EQ(p.music_volume, 0);
  EXPECT_EQ(p.music_on, 0);
  EXPECT_EQ(p.fx_volume, 60);
  // A sound slider above 0 turns sound back on.
  EXPECT_EQ(p.fx_on, 1);
  EXPECT_EQ(p.voices_volume, 0);
  EXPECT_EQ(p.show_start_info, 0);
  EXPECT_EQ(p.progress[0].money, 4321);
  EXPECT_FLOAT_EQ(m.app->audio.sounds.sound_volume, 0.6f);
  EXPECT_FLOAT_EQ(m.app->audio.sounds.voice_volume, 0.0f);
  const std::vector<std::uint8_t> after = m.file();
  EXPECT_EQ(i32_at(after, kFxVolumeAt), 60);
  EXPECT_EQ(i32_at(after, kMusicVolumeAt), 0);
  EXPECT_EQ(after.at(kFxOnAt), 1);
  EXPECT_EQ(after.at(kMusicOnAt), 0);
  EXPECT_EQ(after.at(kShowStartInfoAt), 0);
  // The stored resolution is written along with the rest, although it was never changed here.
  EXPECT_EQ(i32_at(after, kResolutionAt), 3);
}

// With the sound slider removed from the dialog, opening it keeps the player's sound volume in
// missing_slider_value. The slider action plays at that value, and OK stores it: 0 stores volume 0
// and turns sound off.
TEST(Options, AMissingSliderReadsAndWritesItsStandIn) {
  test::FormSpec options = test::synthetic_form("TfrmOptions");
  std::erase_if(options.components, [](const test::ComponentSpec& c) { return c.name == "sldrSound"; });
  Options m({.extra_forms = {options}});
  m.app->selection.player.fx_volume = 30;
  m.open();
  EXPECT_EQ(m.app->options.missing_slider_value, 30);
  m.run({{K::SoundSliderChanged}});
  EXPECT_FLOAT_EQ(m.app->audio.sounds.sound_volume, 0.3f);
  m.app->options.missing_slider_value = 0;
  m.click("TfrmOptions", "btnOk1");
  EXPECT_EQ(m.app->selection.player.fx_volume, 0);
  EXPECT_EQ(m.app->selection.player.fx_on, 0);
}

// The key dialog of a keyboard player, opened from the options.
struct Keys : Options {
  explicit Keys(WindowConfig window = {.headless = true}) : Options({}, window) {
    open();
    click("TfrmOptions", "btnControls");
    EXPECT_EQ(app->view.dialogs, (std::vector<DialogEntry>{{0, 20}, {0, 21}}));
  }
  // Dereferences the widget without a check; only names that the key dialog has may be passed.
  std::string caption(const char* button) { return app->view.forms[21].widget(button)->caption; }
};

// Each button shows the name of its key, centred and enabled. Clicking a button starts waiting for
// that key and clears and disables the button. OK does nothing while a key is awaited. Cancel
// stops the wait, closes the key dialog and drops the edited keys.
TEST(Options, TheKeyDialogNamesTheKeysAndWaitsForOne) {
  Keys m;
  const char* const buttons[] = {"btnGas", "btnBreak", "btnLeft", "btnRight", "btnTurbo", "btnParkingBrake", "btnHorn"};
  const char* const names[] = {"Up", "Down", "Left", "Right", "Ctrl", "Alt", "Space"};
  for (int i = 0; i < 7; ++i) {
    const Widget& b = *m.app->view.forms[21].widget(buttons[i]);
    EXPECT_EQ(b.caption, names[i]) << buttons[i];
    EXPECT_TRUE(b.show_caption && b.caption_middle && b.enabled);
    EXPECT_EQ(b.color, 0xFF000000u);
  }
  EXPECT_FALSE(m.app->view.forms[21].widget("txtKey")->visible);
  m.click("TfrmKeySettings", "btnParkingBrake");
  EXPECT_EQ(m.app->options.waiting_key, 5);
  EXPECT_EQ(m.caption("btnParkingBrake"), "");
  EXPECT_FALSE(m.app->view.forms[21].widget("btnParkingBrake")->enabled);
  // OK waits for the key; Cancel drops what was edited.
  m.click("TfrmKeySettings", "btnOk1");
  EXPECT_EQ(m.app->view.dialogs.size(), 2u);
  // An edit made during the dialog, which Cancel must not carry into the copy.
  m.app->options.edit_keys[0] = 90;
  m.click("TfrmKeySettings", "btnCancel");
  EXPECT_EQ(m.app->options.waiting_key, -1);
  EXPECT_EQ(m.app->view.dialogs.size(), 1u);
  EXPECT_EQ(m.app->options.options_copy.keys[0], 38);
}

// Needs a real window, because keys come from the platform state. A held key is taken only if the
// key table lists it, and its code and name then fill the awaited slot. The table is read at the
// frame that takes the key. Accepted keys reach the player and the file only with the options' OK.
TEST(Options, AHeldKeyOfTheListIsCaptured) {
  Keys m(WindowConfig{});
  ASSERT_TRUE(m.platform.ok());
  auto hold = [](SDL_Scancode key) {
    PlatformAccess p;
    // Sets the pressed scancode with a tick 5000 ms past now.
    p->key_press = {key, SDL_GetTicks() + 5000};
  };
  m.click("TfrmKeySettings", "btnParkingBrake");
  hold(SDL_SCANCODE_B);  // not in the list: nothing happens
  m.frame();
  EXPECT_EQ(m.app->options.waiting_key, 5);
  hold(SDL_SCANCODE_Z);
  m.frame();
  EXPECT_EQ(m.app->options.waiting_key, -1);
  EXPECT_EQ(m.app->options.edit_keys[5], 90);
  EXPECT_EQ(m.caption("btnParkingBrake"), "Z");
  // Codes the key table does not have are never held.
  m.app->data.control_keys = {
      {-5, "minus"}, {0, "zero"}, {100000, "far"}, {std::numeric_limits<std::int32_t>::max(), "max"}};
  m.click("TfrmKeySettings", "btnHorn");
  m.frame();
  EXPECT_EQ(m.app->options.waiting_key, 6);
  hold(SDL_SCANCODE_UNKNOWN);
  m.click("TfrmKeySettings", "btnCancel");

  // Accepted keys reach the player with the options' OK.
  m.click("TfrmOptions", "btnControls");
  m.click("TfrmKeySettings", "btnTurbo");
  hold(SDL_SCANCODE_A);
  // The table is replaced after the hold but before the frame, so the frame must find 65 in the
  // new table.
  m.app->data.control_keys = {{65, "A"}};
  m.frame();
  m.click("TfrmKeySettings", "btnOk1");
  EXPECT_EQ(m.app->view.dialogs.size(), 1u);
  m.click("TfrmOptions", "btnOk1");
  EXPECT_EQ(m.app->selection.player.keys, (std::array<std::int32_t, 7>{38, 40, 37, 39, 65, 18, 32}));
  // The fifth key, turbo, is read from the file after OK.
  EXPECT_EQ(i32_at(m.file(), kKeysAt + 4 * 4), 65);
}

// OK with a key used twice opens slot 27 on top with a wrapped warning and keeps the copy as it
// was. With two pairs, the later pair is named. A code with no name leaves the name blank. Two
// zeros are not counted. Accepted keys go to the copy and close the key dialog, so the next case
// reopens it.
TEST(Options, AKeyUsedTwiceIsRefusedWithAWarning) {
  struct Case {
    std::array<std::int32_t, 7> keys;
    const char* warning;  // none: accepted
  };
  const Case cases[] = {
      {{38, 40, 37, 39, 17, 17, 32}, "Key Ctrl is used twice"},
      {{65, 65, 37, 39, 17, 18, 17}, "Key Ctrl is used twice"},  // the higher pair is named
      {{65, 65, 37, 39, 17, 18, 999}, "Key A is used twice"},
      {{38, 40, 37, 39, 999, 999, 32}, "Key  is used twice"},  // a code without a name
      {{65, 65, 37, 39, 17, 0, 0}, nullptr},                   // a pair of zeros counts as none
      {{38, 40, 37, 39, 17, 18, 32}, nullptr},
  };
  Keys m;
  for (const Case& c : cases) {
    m.app->options.edit_keys = c.keys;
    m.click("TfrmKeySettings", "btnOk1");
    if (!c.warning) {
      EXPECT_EQ(m.app->view.dialogs.size(), 1u);
      EXPECT_EQ(m.app->options.options_copy.keys, c.keys);
      m.click("TfrmOptions", "btnControls");
      continue;
    }
    EXPECT_EQ(m.app->view.dialogs, (std::vector<DialogEntry>{{0, 20}, {0, 21}, {0, 27}}));
    EXPECT_EQ(m.app->view.forms[27].widget("lblDouble")->caption, c.warning);
    EXPECT_TRUE(m.app->view.forms[27].widget("lblDouble")->word_wrap);
    m.click("TfrmDoubleKeys", "btnOk1");
    EXPECT_EQ(m.app->view.dialogs.size(), 2u);
    // The refused keys must not have reached the copy.
    EXPECT_NE(m.app->options.options_copy.keys, c.keys);
  }
  // A warning template without "%s" is shown as it is.
  m.app->data.menu_ini = test::ini_of("[MENUSTRINGS]\n6=Two keys are equal\n");
  m.app->options.edit_keys = cases[0].keys;
  m.click("TfrmKeySettings", "btnOk1");
  EXPECT_EQ(m.app->view.forms[27].widget("lblDouble")->caption, "Two keys are equal");
}

// Defaults take a key from [DEFAULTSETTINGS] when it has a value: EXTRA2=90 fills the sixth key.
// The empty UP= leaves the first at 38, like the keys not listed. Pressing Defaults also ends the
// wait for a key and renames the waiting button.
TEST(Options, DefaultKeysComeFromTheGamesDefaults) {
  Keys m;
  m.app->data.static_ini = test::ini_of("[DEFAULTSETTINGS]\nEXTRA2=90\nUP=\n");
  m.app->options.edit_keys = {1, 2, 3, 4, 5, 6, 7};
  m.click("TfrmKeySettings", "btnParkingBrake");
  m.click("TfrmKeySettings", "btnDefaults");
  EXPECT_EQ(m.app->options.waiting_key, -1);
  EXPECT_EQ(m.app->options.edit_keys, (std::array<std::int32_t, 7>{38, 40, 37, 39, 17, 90, 32}));
  EXPECT_EQ(m.caption("btnParkingBrake"), "Z");
}

// The joystick dialog is slot 22 and the wheel dialog slot 23. Each starts from the player's value
// and changes only the options' copy: OK stores it and Cancel keeps the old one. The player's
// values and the control type change only with the options' OK.
TEST(Options, TheSensitivityDialogsEditTheCopy) {
  Options m;
  m.app->selection.player.control_type = 1;
  m.app->selection.player.joy_sensitivity = 30;
  m.app->selection.player.wheel_sensitivity = 80;
  m.open();
  m.click("TfrmOptions", "btnControls");
  ASSERT_EQ(m.app->view.dialogs.back().slot, 22);
  Widget& joy = *m.app->view.forms[22].widget("sldrSensitivity");
  EXPECT_EQ(joy.value, 30);
  joy.value = 45;
  m.click("TfrmJoyStickSettings", "btnOk1");
  EXPECT_EQ(m.app->view.dialogs.size(), 1u);
  EXPECT_EQ(m.app->options.options_copy.joy_sensitivity, 45);
  EXPECT_EQ(m.app->selection.player.joy_sensitivity, 30);

  m.click("TfrmOptions", "lblWheel");
  m.click("TfrmOptions", "btnControls");
  ASSERT_EQ(m.app->view.dialogs.back().slot, 23);
  Widget& wheel = *m.app->view.forms[23].widget("sldrSensitivity");
  EXPECT_EQ(wheel.value, 80);
  wheel.value = 10;
  m.click("TfrmWheelSettings", "btnCancel");
  EXPECT_EQ(m.app->options.options_copy.wheel_sensitivity, 80);
  m.click("TfrmOptions", "btnControls");
  m.app->view.forms[23].widget("sldrSensitivity")->value = 10;
  // The frame is given key code 13, which the wheel dialog takes as its OK.
  m.frame(13);  // Enter clicks OK
  EXPECT_EQ(m.app->options.options_copy.wheel_sensitivity, 10);
  m.click("TfrmOptions", "btnOk1");
  EXPECT_EQ(m.app->selection.player.joy_sensitivity, 45);
  EXPECT_EQ(m.app->selection.player.wheel_sensitivity, 10);
  EXPECT_EQ(m.app->selection.player.control_type, 3);
}

// Unchecking the start dialog's box and pressing OK starts the race and writes show_start_info 0
// to the file at once, without the options dialog. The next start then skips the dialog.
TEST(Options, TheStartInformationsCheckBoxIsSavedAtOnce) {
  Options m;
  m.app->view.screen = kQuickRaceScreen;
  m.frame();
  m.click("TfrmQuickRace", "btnNext");
  ASSERT_EQ(m.app->view.dialogs, (std::vector<DialogEntry>{{0, 25}}));
  m.click("TfrmStartInfoKeyBoard", "lblClickArea");  // forwarded to the check box
  EXPECT_FALSE(m.app->view.forms[25].widget("chkStartInfo")->checked);
  m.click("TfrmStartInfoKeyBoard", "btnOk1");
  EXPECT_TRUE(m.app->view.dialogs.empty());
  EXPECT_EQ(m.app->view.screen, kRunQuickRace);
  EXPECT_EQ(m.app->selection.player.show_start_info, 0);
  EXPECT_EQ(m.file().at(kShowStartInfoAt), 0);
  // The next race starts at once.
  m.app->view.screen = kQuickRaceScreen;
  m.run({{K::StartRace, kRunQuickRace}});
  EXPECT_EQ(m.app->view.screen, kRunQuickRace);
  EXPECT_TRUE(m.app->view.dialogs.empty());
}

}  // namespace
}  // namespace torvane
