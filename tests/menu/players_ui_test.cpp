// The player dialogs in the running menu: the buttons by slot with their
// portraits, the new-player and delete dialogs opened from it, Cancel, and
// the music following the player.
#include "menu/players_ui.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "menu/menu_app.h"
#include "menu/menu_loop.h"
#include "menu/savegame.h"
#include "support/bytes.h"
#include "support/menu_game.h"
#include "support/platform_session.h"
#include "support/recording_mixer.h"

namespace torvane {
namespace {

// The menu after its set-up in a headless run, with players of the given
// slots (name "P{slot}", stored tour character = the slot).
struct Menu {
  test::PlatformSession platform{{.headless = true}};
  test::MenuGame game;
  test::RecordingMixer mixer;
  std::unique_ptr<MenuApp> app;

  explicit Menu(const std::vector<std::int32_t>& slots, std::int32_t current = -1) {
    for (std::int32_t s : slots) add_player(s, "P" + std::to_string(s), s);
    if (current >= 0) test::write_text(game.save_dir + "/menu.ini", "[GENERAL]\r\nCURRENTPLAYER=" + std::to_string(current) + "\r\n");
    app = game.make_app();
    EXPECT_TRUE(set_up_menu_loop(*app, true));
  }
  void add_player(std::int32_t slot, const std::string& name, std::int32_t tour_char, std::uint8_t music_on = 1) const {
    SaveGame p;
    p.name = name;
    p.saved_tour_char = tour_char;
    p.music_on = music_on;
    p.music_volume = 40;
    p.progress.resize(test::kSyntheticTourChars);
    ASSERT_TRUE(p.write(save_game_path(game.save_dir, slot)));
  }
  Widget& widget(std::int32_t slot, const char* name) {
    return *app->view.forms[static_cast<std::size_t>(slot)].widget(name);
  }
  // The up picture a button shows, by the picture's name.
  bool shows(const Widget& w, const std::string& picture) {
    return w.pictures[0] && w.pictures[0] == app->data.res.picture(picture);
  }
  void run(ActionKind kind, std::int32_t value = 0, const std::string& control = {}) {
    app->actions->push({kind, value, control});
    process_menu_actions(*app);
  }
};

TEST(PlayerDialog, ButtonsShowTheCurrentPlayerThenTheOthersThenANewOne) {
  Menu m({0, 3, 7}, 3);
  ASSERT_EQ(m.app->selection.current_player, 3);
  m.run(ActionKind::OpenPlayerDialog);
  EXPECT_EQ(m.app->view.dialogs, (std::vector<DialogEntry>{{0, 18}}));
  EXPECT_EQ(m.app->player_dialog.player_buttons,
            (std::map<std::string, std::int32_t>{{"btn0", 3}, {"btn1", 0}, {"btn2", 7}, {"btn3", -1}, {"btn4", -2}}));
  // Portraits by the stored tour character: 3 of the three characters is
  // the first, 7 the second.
  struct Expect {
    const char* button;
    const char* caption;
    const char* picture;
  };
  for (const Expect& e : {Expect{"btn0", "P3", "PCH00_up.tga"}, Expect{"btn1", "P0", "PCH00_up.tga"},
                          Expect{"btn2", "P7", "PCH01_up.tga"}, Expect{"btn3", "", "butp1_up.tga"}}) {
    Widget& w = m.widget(18, e.button);
    EXPECT_EQ(w.caption, e.caption) << e.button;
    EXPECT_TRUE(m.shows(w, e.picture)) << e.button;
    EXPECT_TRUE(w.visible && w.show_caption) << e.button;
    EXPECT_EQ(w.font_px, 16.0f) << e.button;
  }
  EXPECT_FALSE(m.widget(18, "btn4").visible);
  EXPECT_TRUE(m.widget(18, "btnDeletePlayer").enabled);
  EXPECT_TRUE(m.app->player_dialog.player_changes.empty());

  // Switching: the other player becomes the first button.
  m.run(ActionKind::PlayerButton, 0, "btn2");
  EXPECT_EQ(m.app->selection.current_player, 7);
  EXPECT_EQ(m.app->player_dialog.player_buttons["btn0"], 7);
  EXPECT_EQ(m.widget(18, "btn0").caption, "P7");
  EXPECT_EQ(m.app->view.dialogs.size(), 1u);
  // The current player's button and a hidden one do nothing.
  m.run(ActionKind::PlayerButton, 0, "btn0");
  m.run(ActionKind::PlayerButton, 0, "btn4");
  m.run(ActionKind::PlayerButton, 0, "btnOther");
  EXPECT_EQ(m.app->selection.current_player, 7);
  EXPECT_EQ(m.app->view.dialogs.size(), 1u);
}

TEST(PlayerDialog, AloneThePlayerCannotBeDeletedAndTheSecondButtonMakesANewOne) {
  Menu m({5});
  m.run(ActionKind::OpenPlayerDialog);
  EXPECT_FALSE(m.widget(18, "btnDeletePlayer").enabled);
  EXPECT_EQ(m.app->player_dialog.player_buttons["btn1"], -1);
  EXPECT_FALSE(m.widget(18, "btn2").visible);

  m.app->view.forms[slot_number(FormSlot::NewPlayer)].edit_text() = "left over";
  m.run(ActionKind::PlayerButton, 0, "btn1");
  EXPECT_EQ(m.app->view.dialogs, (std::vector<DialogEntry>{{0, 18}, {1, 17}}));
  EXPECT_EQ(m.app->view.forms[slot_number(FormSlot::NewPlayer)].edit_text(), "");
  EXPECT_TRUE(m.app->player_dialog.new_player_pending);
  m.app->view.forms[slot_number(FormSlot::NewPlayer)].edit_text() = "Neu  ";
  m.run(ActionKind::NewPlayerDone, 1);
  // Back in the player dialog, the new player first.
  EXPECT_EQ(m.app->view.dialogs, (std::vector<DialogEntry>{{0, 18}}));
  EXPECT_EQ(m.app->selection.current_player, 0);
  EXPECT_EQ(m.widget(18, "btn0").caption, "Neu");
  EXPECT_EQ(m.widget(18, "btn1").caption, "P5");
  EXPECT_TRUE(m.widget(18, "btnDeletePlayer").enabled);
}

TEST(PlayerDialog, DeletingAsksWithTheNameThenSwitchesToTheFirstPlayer) {
  Menu m({2, 6}, 6);
  m.run(ActionKind::OpenPlayerDialog);
  m.run(ActionKind::AskDeletePlayer);
  EXPECT_EQ(m.app->view.dialogs, (std::vector<DialogEntry>{{0, 18}, {0, 19}}));
  EXPECT_EQ(m.widget(19, "lblSure").caption, "Delete P6?");
  EXPECT_TRUE(m.widget(19, "lblSure").word_wrap);
  m.run(ActionKind::DeletePlayer);
  EXPECT_EQ(m.app->view.dialogs, (std::vector<DialogEntry>{{0, 18}}));
  EXPECT_FALSE(save_slot_exists(m.game.save_dir, 6));
  EXPECT_EQ(m.app->selection.current_player, 2);
  EXPECT_EQ(m.widget(18, "btn0").caption, "P2");
  EXPECT_FALSE(m.widget(18, "btnDeletePlayer").enabled);

  // Without a template the question is the name and "?".
  m.app->data.menu_ini = Ini{};
  m.run(ActionKind::AskDeletePlayer);
  EXPECT_EQ(m.widget(19, "lblSure").caption, "P2?");
}

TEST(PlayerDialog, CancelBringsBackEveryFileAndThePlayer) {
  Menu m({1, 4}, 4);
  m.run(ActionKind::OpenPlayerDialog);  // saves the current player first
  const auto four = test::read_file(save_game_path(m.game.save_dir, 4));
  m.run(ActionKind::PlayerButton, 0, "btn2");  // a new player in slot 0
  m.app->view.forms[slot_number(FormSlot::NewPlayer)].edit_text() = "Tmp";
  m.run(ActionKind::NewPlayerDone, 1);
  ASSERT_EQ(m.app->selection.current_player, 0);
  m.run(ActionKind::PlayerButton, 0, "btn2");  // to slot 4, then delete it
  ASSERT_EQ(m.app->selection.current_player, 4);
  m.run(ActionKind::AskDeletePlayer);
  m.run(ActionKind::DeletePlayer);
  ASSERT_FALSE(save_slot_exists(m.game.save_dir, 4));

  m.run(ActionKind::CancelPlayerDialog);
  EXPECT_TRUE(m.app->view.dialogs.empty());
  EXPECT_FALSE(save_slot_exists(m.game.save_dir, 0));
  EXPECT_EQ(test::read_file(save_game_path(m.game.save_dir, 4)), four);
  EXPECT_EQ(m.app->selection.current_player, 4);
  EXPECT_EQ(m.app->selection.player.name, "P4");
  EXPECT_NE(test::read_text(m.game.save_dir + "/menu.ini").find("CURRENTPLAYER=4\r\n"), std::string::npos);
}

// The music follows the player: off for one, on for the other, one voice.
TEST(PlayerDialog, SwitchingAppliesThePlayersMusic) {
  Menu m({1}, 1);
  m.add_player(2, "Quiet", 0, 0);
  const std::uint32_t music = m.app->audio.music_voice;
  ASSERT_NE(music, 0u);
  m.run(ActionKind::OpenPlayerDialog);
  m.run(ActionKind::PlayerButton, 0, "btn1");
  ASSERT_EQ(m.app->selection.current_player, 2);
  m.run(ActionKind::PlayerButton, 0, "btn1");
  ASSERT_EQ(m.app->selection.current_player, 1);
  const auto changes = m.mixer.of(test::MixerCall::kSetVoice);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].volume, 0.0f);
  EXPECT_EQ(changes[1].volume, 0.4f);
  for (const auto& c : changes) EXPECT_EQ(c.id, music);
  EXPECT_EQ(m.mixer.of(test::MixerCall::kPlay).size(), 1u);
}

}  // namespace
}  // namespace torvane
