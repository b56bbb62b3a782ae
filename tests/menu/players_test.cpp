#include "menu/players.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <filesystem>

#include "platform/sys.h"
#include "support/bytes.h"
#include "support/temp_dir.h"
#include "support/ini_text.h"
#include "support/menu_game.h"

namespace torvane {
namespace {

using ::testing::ElementsAre;

using test::ini_of;
using test::stored_name;

// The menu state's player fields, with four tour characters.
struct Menu {
  test::TempDir dir;
  std::string save_dir = dir.path();
  GameTables tables = GameTables::read(ini_of(
      "[TOURRACE]\nCHARIX=4,5,6,8\nTRACKIX=0,1,2\nDEFAULTCHAR=6\n"
      "[QUICKRACE]\nCHARIX=0,1,2\nTRACKIX=3,4\nDEFAULTCHAR=2\n"));
  Ini static_ini = ini_of("[DEFAULTSETTINGS]\nEXTRA3=72\nDIFFICULTY=0\n");
  Ini user_ini;
  std::string user_ini_path = dir.sub("menu.ini");
  SaveNotices save_notices;
  SaveGame player;
  std::int32_t current_player = -1;
  std::int32_t previous_player = -1;
  std::map<std::int32_t, SlotChange> player_changes;
  UnsavedPlayers unsaved;
  std::int32_t difficulty = 1;
  std::uint64_t tour_char = 0, quick_char = 0, quick_track = 0;
  PlayerSelections selections_from_file;
  std::uint8_t character_screen_seen = 1;
  float voice_volume = 1.0f, sound_volume = 1.0f;

  PlayerContext ctx() {
    return PlayerContext{save_dir,       tables,     static_ini,   user_ini,
                         user_ini_path,  save_notices, player,     current_player,
                         previous_player, player_changes, unsaved,    difficulty, tour_char,
                         quick_char,     quick_track, selections_from_file, character_screen_seen,
                         voice_volume,   sound_volume};
  }
  std::string path(std::int32_t slot) const { return save_game_path(save_dir, slot); }
  void add_player(std::int32_t slot, const std::string& name, std::int32_t tour_index = 0) {
    SaveGame g;
    g.name = name;
    g.saved_tour_char = tour_index;
    g.progress.resize(tables.tour_chars.size());
    ASSERT_TRUE(g.write(path(slot)));
  }
  // A stored player made current.
  void make_current(std::int32_t slot, const std::string& name) {
    add_player(slot, name);
    auto c = ctx();
    ASSERT_TRUE(switch_player(c, slot));
  }
  bool exists(std::int32_t slot) const { return save_slot_exists(save_dir, slot); }
  // One in slot 1 and Two in slot 2, Two current, the player dialog open.
  void open_dialog_over_two() {
    add_player(1, "One");
    add_player(2, "Two");
    auto c = ctx();
    ASSERT_TRUE(switch_player(c, 2));
    open_player_dialog(c);
  }
  // Then Two deleted: her file is set aside, and One is current.
  void delete_two_in_dialog() {
    open_dialog_over_two();
    auto c = ctx();
    ASSERT_TRUE(delete_current_player(c));
  }
};

TEST(Players, StartChoice) {
  struct Case {
    const char* user_ini;
    std::vector<std::int32_t> slots;
    std::int32_t current;
  };
  const Case cases[] = {
      {"[GENERAL]\nCURRENTPLAYER=6\n", {2, 6}, 6},
      {"[GENERAL]\nCURRENTPLAYER=4\n", {2, 6}, 2},   // the named file is missing
      {"[general]\ncurrentplayer=x\n", {2, 6}, 2},
      {"[GENERAL]\nCURRENTPLAYER=-3\n", {5}, 5},
      {"[GENERAL]\nCURRENTPLAYER=12\n", {12, 3}, 3},  // only 0..9 are slots
      {"", {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user_ini);
    Menu m;
    for (std::int32_t s : c.slots) m.add_player(s, "P" + std::to_string(s));
    m.user_ini = ini_of(c.user_ini);
    auto ctx = m.ctx();
    EXPECT_EQ(choose_start_player(ctx), c.current >= 0);
    EXPECT_EQ(m.current_player, c.current);
    if (c.current >= 0) { EXPECT_EQ(m.player.name, "P" + std::to_string(c.current)); }
  }
}

TEST(Players, SwitchTakesTheSelectionsAndVolumes) {
  Menu m;
  SaveGame g;
  g.name = "Kim";
  g.progress.resize(4);
  g.difficulty = 7;
  g.saved_tour_char = 4;    // out of the four tour characters
  g.saved_quick_char = 2;   // in range
  g.saved_quick_track = 2;  // out of the two quick tracks
  g.voices_volume = 40;
  g.fx_volume = 80;
  ASSERT_TRUE(g.write(m.path(1)));
  m.tour_char = 3;
  m.quick_track = 1;
  auto ctx = m.ctx();
  ASSERT_TRUE(switch_player(ctx, 1));
  EXPECT_EQ(m.current_player, 1);
  EXPECT_EQ(m.player, g);
  EXPECT_EQ(m.character_screen_seen, 0);
  EXPECT_EQ(m.difficulty, 2);
  EXPECT_EQ(m.tour_char, 0u);
  EXPECT_EQ(m.quick_char, 2u);
  EXPECT_EQ(m.quick_track, 1u);
  EXPECT_FLOAT_EQ(m.voice_volume, 0.4f);
  EXPECT_FLOAT_EQ(m.sound_volume, 0.8f);

  g.fx_on = 0;
  g.difficulty = -1;
  ASSERT_TRUE(g.write(m.path(2)));
  ASSERT_TRUE(switch_player(ctx, 2));
  EXPECT_EQ(m.sound_volume, 0.0f);
  EXPECT_EQ(m.difficulty, 0);
}

TEST(Players, SwitchFailsOnShortOrMissingFiles) {
  Menu m;
  m.make_current(0, "Ann");
  auto ctx = m.ctx();
  auto bytes = test::read_file(m.path(0));
  bytes.pop_back();  // 141 + 17N bytes
  test::write_file(m.path(3), bytes);
  for (std::int32_t slot : {3, 4, -1, 10}) {
    SCOPED_TRACE(slot);
    EXPECT_FALSE(switch_player(ctx, slot));
    EXPECT_EQ(m.current_player, 0);
    EXPECT_EQ(m.player.name, "Ann");
  }
}

TEST(Players, SaveCopiesTheSelectionsAndRemembersTheSlot) {
  Menu m;
  auto ctx = m.ctx();
  save_current_player(ctx);  // no current player: nothing written
  EXPECT_EQ(find_free_save_slot(m.save_dir), 0);
  EXPECT_TRUE(m.user_ini.lines.empty());

  m.add_player(5, "Lou");
  ASSERT_TRUE(switch_player(ctx, 5));
  m.difficulty = 2;
  m.tour_char = 3;
  m.quick_char = 1;
  m.quick_track = 1;
  save_current_player(ctx);
  SaveGame back;
  ASSERT_TRUE(back.load(m.path(5), 4));
  EXPECT_EQ(back.difficulty, 2);
  EXPECT_EQ(back.saved_tour_char, 3);
  EXPECT_EQ(back.saved_quick_char, 1);
  EXPECT_EQ(back.saved_quick_track, 1);
  Ini saved;
  ASSERT_TRUE(saved.load(m.user_ini_path));
  EXPECT_EQ(saved.get_int("GENERAL", "CURRENTPLAYER", -1), 5);
}

// A failed save is told with its reason, once: until a save of that file
// succeeds, a later failure of it is not told again.
TEST(Players, FailedSaveIsToldOnceWithItsReason) {
  Menu m;
  m.make_current(0, "Ann");
  auto ctx = m.ctx();
  const std::int32_t stored_difficulty = m.difficulty;
  // A player file without write permission is not replaced, also by root.
  namespace fs = std::filesystem;
  const auto lock_player = [&](bool locked) {
    fs::permissions(m.path(0), locked ? fs::perms::owner_read : fs::perms::owner_read | fs::perms::owner_write);
  };
  lock_player(true);
  const std::string player_line = "menu: cannot save " + m.path(0) + ": Permission denied\n";
  m.difficulty = 2;  // something to save
  set_unattended(true);
  auto save = [&] {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    save_current_player(ctx);
    return std::pair{testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
  };
  EXPECT_EQ(save(), std::pair("message box: " + player_line, player_line));
  EXPECT_EQ(m.user_ini.get_int("GENERAL", "CURRENTPLAYER", -1), 0);

  // The user's file failing as well: only that one is new.
  std::filesystem::remove(m.user_ini_path);
  std::filesystem::create_directory(m.user_ini_path);
  const std::string ini_line = "menu: cannot save " + m.user_ini_path + ": Is a directory\n";
  EXPECT_EQ(save(), std::pair("message box: " + ini_line, ini_line));
  EXPECT_EQ(save(), std::pair(std::string(), std::string()));

  // A save skipped because the file already holds the player is no
  // successful save: the failure stays told.
  m.difficulty = stored_difficulty;
  EXPECT_EQ(save(), std::pair(std::string(), std::string()));
  m.difficulty = 2;
  EXPECT_EQ(save(), std::pair(std::string(), std::string()));

  // Saved again, then failing again: told again, both in one message.
  lock_player(false);
  std::filesystem::remove(m.user_ini_path);
  EXPECT_EQ(save(), std::pair(std::string(), std::string()));
  lock_player(true);
  std::filesystem::remove(m.user_ini_path);
  std::filesystem::create_directory(m.user_ini_path);
  m.difficulty = 0;  // something to save again
  EXPECT_EQ(save(), std::pair("message box: " + player_line + ini_line, player_line + ini_line));
  set_unattended(false);
}

// A position in a list that "static.ini" did not give means nothing: the
// player keeps the selections of her file.
TEST(Players, SaveKeepsTheSelectionsOfListsThatAreMissing) {
  Menu m;
  m.tables = GameTables::read(Ini{});
  SaveGame g;
  g.name = "Ann";
  g.saved_tour_char = 2;
  g.saved_quick_char = 1;
  g.saved_quick_track = 2;
  ASSERT_TRUE(g.write(m.path(0)));
  const auto before = test::read_file(m.path(0));
  auto ctx = m.ctx();
  ASSERT_TRUE(switch_player(ctx, 0));
  save_current_player(ctx);
  EXPECT_EQ(test::read_file(m.path(0)), before);
}

// A choice stored for a longer list (or a difficulty out of range) gives a
// valid one for the session and stays in the file until the player chooses
// again.
TEST(Players, StoredChoicesOutsideTodaysListsStayUntilThePlayerChooses) {
  Menu m;
  SaveGame g;
  g.name = "Ann";
  g.progress.resize(m.tables.tour_chars.size());
  g.difficulty = 7;
  g.saved_tour_char = 5;    // four tour characters
  g.saved_quick_char = 3;   // three quick-race characters
  g.saved_quick_track = 2;  // two quick-race tracks
  ASSERT_TRUE(g.write(m.path(0)));
  const auto before = test::read_file(m.path(0));
  m.quick_char = 1;
  m.quick_track = 1;
  auto ctx = m.ctx();
  ASSERT_TRUE(switch_player(ctx, 0));
  EXPECT_EQ(m.difficulty, 2);
  EXPECT_EQ(m.tour_char, 0u);
  EXPECT_EQ(m.quick_char, 1u);
  EXPECT_EQ(m.quick_track, 1u);
  save_current_player(ctx);
  EXPECT_EQ(test::read_file(m.path(0)), before);

  // Each choice the player makes is stored; the others stay as they were,
  // also when she goes back to what the session began with.
  struct Step {
    std::int32_t difficulty;
    std::uint64_t tour_char, quick_char, quick_track;
    SaveGame stored;
  };
  const auto stored = [&](std::int32_t difficulty, std::int32_t tour, std::int32_t quick, std::int32_t track) {
    SaveGame s = g;
    s.difficulty = difficulty;
    s.saved_tour_char = tour;
    s.saved_quick_char = quick;
    s.saved_quick_track = track;
    return s;
  };
  const Step steps[] = {
      {2, 3, 1, 1, stored(7, 3, 3, 2)},
      {2, 0, 1, 1, stored(7, 0, 3, 2)},
      {0, 0, 2, 1, stored(0, 0, 2, 2)},
      {2, 0, 2, 0, stored(2, 0, 2, 0)},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << step.difficulty << " " << step.tour_char << " " << step.quick_char << " "
                                    << step.quick_track);
    m.difficulty = step.difficulty;
    m.tour_char = step.tour_char;
    m.quick_char = step.quick_char;
    m.quick_track = step.quick_track;
    save_current_player(ctx);
    SaveGame back;
    ASSERT_TRUE(back.load(m.path(0), m.tables.tour_chars.size()));
    EXPECT_EQ(back, step.stored);
  }
}

// A save that would change nothing leaves the player's file and the user's
// "menu.ini" as they are, also a player file with fewer progress records
// than the tables have now; a change writes the file whole.
TEST(Players, ASaveThatChangesNothingWritesNothing) {
  namespace fs = std::filesystem;
  Menu m;
  SaveGame g;
  g.name = "Ann";
  g.progress = {TourProgress{2, 700, 30, {1, 0, 0, 0, 0}}};  // one of four
  ASSERT_TRUE(g.write(m.path(0)));
  m.user_ini = ini_of("[GENERAL]\nCURRENTPLAYER=0\n");
  test::write_text(m.user_ini_path, "[GENERAL]\r\nCURRENTPLAYER=0\r\n");
  const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24);
  for (const std::string& path : {m.path(0), m.user_ini_path}) fs::last_write_time(path, long_ago);
  const auto before = test::read_file(m.path(0));
  auto ctx = m.ctx();
  ASSERT_TRUE(switch_player(ctx, 0));
  EXPECT_EQ(m.player.progress.size(), 4u);
  save_current_player(ctx);
  save_current_player(ctx);
  EXPECT_EQ(test::read_file(m.path(0)), before);
  for (const std::string& path : {m.path(0), m.user_ini_path}) {
    EXPECT_EQ(fs::last_write_time(path), long_ago) << path;
  }

  m.player.progress[3].money = 50;
  save_current_player(ctx);
  SaveGame back;
  ASSERT_TRUE(back.load(m.path(0), 4));
  EXPECT_EQ(back, m.player);
  EXPECT_EQ(back.progress[0], g.progress[0]);
  EXPECT_EQ(test::read_file(m.path(0)).size(), save_game_size(4));
  EXPECT_EQ(fs::last_write_time(m.user_ini_path), long_ago);
}

TEST(Players, ButtonsShowCurrentThenOthersThenNew) {
  Menu m;
  m.add_player(0, "Zero", 1);
  m.add_player(3, "Three");
  m.add_player(7, "Seven", 7);
  auto ctx = m.ctx();
  ASSERT_TRUE(switch_player(ctx, 3));
  m.tour_char = 2;
  auto view = player_buttons_view(ctx);
  EXPECT_EQ(view[0].slot, 3);
  EXPECT_EQ(view[0].name, "Three");
  EXPECT_EQ(view[0].portrait, 6);
  EXPECT_EQ(view[1].slot, 0);
  EXPECT_EQ(view[1].name, "Zero");
  EXPECT_EQ(view[1].portrait, 5);
  EXPECT_EQ(view[2].slot, 7);
  EXPECT_EQ(view[2].portrait, 8);  // position 7 of four: position 3
  EXPECT_EQ(view[3].slot, kNewPlayerButton);
  EXPECT_EQ(view[4].slot, kHiddenButton);
  EXPECT_TRUE(can_delete_player(ctx));

  Menu alone;
  alone.make_current(4, "Solo");
  auto actx = alone.ctx();
  auto solo = player_buttons_view(actx);
  EXPECT_EQ(solo[1].slot, kNewPlayerButton);
  EXPECT_EQ(solo[2].slot, kHiddenButton);
  EXPECT_FALSE(can_delete_player(actx));

  Menu full;
  for (int s = 0; s < 10; ++s) full.add_player(s, "P");
  auto fctx = full.ctx();
  ASSERT_TRUE(switch_player(fctx, 0));
  for (const auto& b : player_buttons_view(fctx)) EXPECT_GE(b.slot, 0);
}

TEST(Players, PortraitPositions) {
  const std::vector<std::int32_t> chars{4, 5, 6, 8};
  EXPECT_EQ(portrait_character(chars, 7), 8);
  EXPECT_EQ(portrait_character(chars, -2), 4);
  EXPECT_EQ(portrait_character(chars, 4), 4);
  EXPECT_EQ(portrait_character({}, 3), 0);
}

TEST(Players, CancelRestoresEverySaveFile) {
  Menu m;
  m.add_player(1, "One");
  m.add_player(2, "Two");
  auto ctx = m.ctx();
  ASSERT_TRUE(switch_player(ctx, 1));
  const auto two_bytes = test::read_file(m.path(2));
  open_player_dialog(ctx);
  EXPECT_EQ(m.previous_player, 1);
  EXPECT_TRUE(m.player_changes.empty());

  // Create a player, switch to the other one and delete it.
  auto made = finish_new_player(ctx, "New", true);
  EXPECT_TRUE(made.created);
  EXPECT_EQ(m.current_player, 0);
  ASSERT_TRUE(press_player_slot(ctx, 2));
  EXPECT_EQ(m.current_player, 2);
  ASSERT_TRUE(delete_current_player(ctx));
  EXPECT_FALSE(m.exists(2));
  EXPECT_EQ(m.current_player, 0);

  EXPECT_TRUE(cancel_player_dialog(ctx));
  EXPECT_FALSE(m.exists(0));
  EXPECT_EQ(test::read_file(m.path(2)), two_bytes);
  EXPECT_EQ(m.current_player, 1);
  EXPECT_EQ(m.player.name, "One");
  EXPECT_EQ(m.user_ini.get_int("GENERAL", "CURRENTPLAYER", -1), 1);
}

// A slot whose file cannot be written back is reported like a failed save;
// a slot whose file could not be read is neither written nor deleted.
TEST(Players, CancelReportsAFailedRestoreAndLeavesUnreadSlotsAlone) {
  Menu m;
  m.add_player(1, "One");
  m.add_player(2, "Two");
  const auto two = test::read_file(m.path(2));
  std::filesystem::create_directory(m.path(4));  // opens, but reads nothing
  auto ctx = m.ctx();
  ASSERT_TRUE(switch_player(ctx, 1));
  open_player_dialog(ctx);
  // Saved into One's file when the dialog switches away from her.
  m.difficulty = 2;
  ASSERT_TRUE(press_player_slot(ctx, 2));
  ASSERT_TRUE(delete_current_player(ctx));
  EXPECT_FALSE(m.exists(2));

  // Without write permission One's file is not replaced, also by root.
  std::filesystem::permissions(m.path(1), std::filesystem::perms::owner_read);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(cancel_player_dialog(ctx));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "menu: cannot save " + m.path(1) + ": Permission denied\n");
  EXPECT_EQ(test::read_file(m.path(2)), two);
  EXPECT_TRUE(std::filesystem::is_directory(m.path(4)));
  EXPECT_EQ(m.current_player, 1);
}

// Cancel undoes what the dialog did and nothing else: files that another
// game or the user put into the folder while it was open are kept, and so
// is a file the dialog changed when someone changed it again afterwards.
TEST(Players, CancelUndoesOnlyTheDialogsOwnChanges) {
  Menu m;
  m.add_player(1, "One");
  m.add_player(2, "Two");
  auto ctx = m.ctx();
  ASSERT_TRUE(switch_player(ctx, 1));
  open_player_dialog(ctx);
  const auto one = test::read_file(m.path(1));

  // A backup copied in while the dialog is open, which the dialog leaves
  // alone.
  m.add_player(5, "Backup");
  const auto backup = test::read_file(m.path(5));
  // A new player (slot 0), then one that another game made meanwhile (slot
  // 6) made current and deleted: Cancel takes the first away and brings the
  // second back.
  ASSERT_TRUE(finish_new_player(ctx, "New", true).created);
  EXPECT_EQ(m.current_player, 0);
  m.add_player(6, "Other");
  const auto other = test::read_file(m.path(6));
  ASSERT_TRUE(press_player_slot(ctx, 6));
  ASSERT_TRUE(delete_current_player(ctx));
  EXPECT_FALSE(m.exists(6));
  // Slot 2 made current and changed by the dialog, then replaced by
  // someone else: the replacement stays.
  ASSERT_TRUE(press_player_slot(ctx, 2));
  m.difficulty = 0;
  ASSERT_TRUE(press_player_slot(ctx, 1));
  m.add_player(2, "Replaced");
  const auto replaced = test::read_file(m.path(2));

  EXPECT_TRUE(cancel_player_dialog(ctx));
  EXPECT_FALSE(m.exists(0));
  EXPECT_EQ(test::read_file(m.path(1)), one);
  EXPECT_EQ(test::read_file(m.path(2)), replaced);
  EXPECT_EQ(test::read_file(m.path(5)), backup);
  EXPECT_EQ(test::read_file(m.path(6)), other);
  EXPECT_THAT(list_save_slots(m.save_dir, 0, kSaveSlotCount), ElementsAre(1, 2, 5, 6));
  EXPECT_EQ(m.current_player, 1);

  // A file that someone else put in the place of a new player is kept.
  open_player_dialog(ctx);
  ASSERT_TRUE(finish_new_player(ctx, "Taken", true).created);
  const std::int32_t taken = m.current_player;
  m.add_player(taken, "Theirs");
  const auto theirs = test::read_file(m.path(taken));
  EXPECT_TRUE(cancel_player_dialog(ctx));
  EXPECT_EQ(test::read_file(m.path(taken)), theirs);
  EXPECT_EQ(m.current_player, 1);
}

// The inode of a file (a link's own), to tell the same file from a copy.
ino_t inode(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A Delete moves the file the dialog found aside, under a name that is no
// slot's; Cancel moves that very file back, keeping the changes removes it.
// A player the dialog made is removed outright.
TEST(Players, DeleteSetsTheFileAsideUntilTheDialogCloses) {
  Menu m;
  m.add_player(0, "Zero");
  m.add_player(1, "One");
  m.add_player(2, "Two");
  const ino_t two = inode(m.path(2));
  auto ctx = m.ctx();
  ASSERT_TRUE(switch_player(ctx, 1));

  // Cancelled: the same file is back.
  open_player_dialog(ctx);
  ASSERT_TRUE(press_player_slot(ctx, 2));
  ASSERT_TRUE(delete_current_player(ctx));
  EXPECT_FALSE(m.exists(2));
  EXPECT_EQ(inode(set_aside_path(m.save_dir, 2)), two);
  EXPECT_EQ(find_free_save_slot(m.save_dir), 2);
  EXPECT_TRUE(cancel_player_dialog(ctx));
  EXPECT_EQ(inode(m.path(2)), two);
  EXPECT_EQ(inode(set_aside_path(m.save_dir, 2)), 0u);

  // A new player in the freed slot, made current and deleted in turn:
  // Cancel removes it and brings the first file back.
  open_player_dialog(ctx);
  ASSERT_TRUE(press_player_slot(ctx, 2));
  ASSERT_TRUE(delete_current_player(ctx));
  ASSERT_TRUE(finish_new_player(ctx, "New", true).created);
  EXPECT_EQ(m.current_player, 2);
  ASSERT_TRUE(delete_current_player(ctx));
  EXPECT_EQ(inode(set_aside_path(m.save_dir, 2)), two);
  ASSERT_TRUE(finish_new_player(ctx, "Newer", true).created);
  EXPECT_TRUE(cancel_player_dialog(ctx));
  EXPECT_EQ(inode(m.path(2)), two);
  EXPECT_EQ(m.current_player, 1);

  // Kept: the file goes for good, and nothing else is left.
  open_player_dialog(ctx);
  ASSERT_TRUE(press_player_slot(ctx, 2));
  ASSERT_TRUE(delete_current_player(ctx));
  keep_player_dialog_changes(ctx);
  EXPECT_TRUE(m.player_changes.empty());
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(m.save_dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_THAT(names, ElementsAre("SaveGame0.KVT", "SaveGame1.KVT", "menu.ini"));
}

// Keeping a Delete removes only the file the Delete set aside: one gone
// already is gone, and another file or a folder put by its name since is
// not the dialog's. Nothing is told.
TEST(Players, KeepingADeleteRemovesOnlyTheFileItSetAside) {
  enum class Put { Nothing, File, Folder };
  for (Put put : {Put::Nothing, Put::File, Put::Folder}) {
    SCOPED_TRACE(static_cast<int>(put));
    Menu m;
    m.delete_two_in_dialog();
    auto ctx = m.ctx();
    const std::string aside = set_aside_path(m.save_dir, 2);
    std::filesystem::remove(aside);
    if (put == Put::File) test::write_text(aside, "theirs");
    if (put == Put::Folder) std::filesystem::create_directory(aside);
    testing::internal::CaptureStderr();
    keep_player_dialog_changes(ctx);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(m.player_changes.empty());
    EXPECT_EQ(std::filesystem::exists(aside), put != Put::Nothing);
    if (put == Put::File) { EXPECT_EQ(test::read_text(aside), "theirs"); }
  }
}

// A player file the user made read-only is not deleted, as it is not saved
// over; nor is one the system refuses to move. The player is told why and
// stays current.
TEST(Players, ADeleteThatCannotBeDoneIsToldAndChangesNothing) {
  Menu m;
  m.add_player(1, "One");
  m.add_player(2, "Two");
  const auto bytes = test::read_file(m.path(2));
  std::filesystem::permissions(m.path(2), std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                              std::filesystem::perms::others_read);
  auto ctx = m.ctx();
  ASSERT_TRUE(switch_player(ctx, 2));
  open_player_dialog(ctx);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(delete_current_player(ctx));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "menu: cannot delete the player file " + m.path(2) + ": Permission denied\n");
  EXPECT_EQ(m.current_player, 2);
  EXPECT_EQ(test::read_file(m.path(2)), bytes);
  EXPECT_TRUE(m.player_changes.empty());
  EXPECT_FALSE(std::filesystem::exists(set_aside_path(m.save_dir, 2)));

  // Its place aside still taken by a player deleted before: the player is
  // told why, and how to make room.
  std::filesystem::permissions(m.path(2), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  test::write_text(set_aside_path(m.save_dir, 2), "theirs");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(delete_current_player(ctx));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "menu: cannot delete the player file " + m.path(2) + ": " + set_aside_path(m.save_dir, 2) +
                " still holds a player deleted before, which a start brings back when the Players dialog has room "
                "for it; delete another player and start the game again first\n");
  EXPECT_EQ(m.current_player, 2);
  EXPECT_EQ(test::read_file(m.path(2)), bytes);
  EXPECT_EQ(test::read_text(set_aside_path(m.save_dir, 2)), "theirs");
}


// What the start tells of a player brought back.
std::string back_line(const Menu& m, const std::string& name, std::int32_t into, std::int32_t from) {
  return "menu: the player " + name + " is back as " + m.path(into) + ", from " + set_aside_path(m.save_dir, from) +
         ": the game that deleted it ended before its Players dialog closed\n";
}

// Files set aside by a dialog that never closed come back at the next
// start: into their own slot, or the first free one when theirs was taken
// since, and the player is told; with every button of the player dialog
// taken, the file stays and the player is told how to make room.
TEST(Players, SetAsideFilesComeBackAtStart) {
  Menu m;
  m.add_player(3, "Three");
  m.add_player(4, "Four");
  std::filesystem::rename(m.path(3), set_aside_path(m.save_dir, 3));
  m.add_player(5, "Five");
  std::filesystem::rename(m.path(5), set_aside_path(m.save_dir, 4));
  testing::internal::CaptureStderr();
  bring_back_set_aside_players(m.save_dir, 4);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), back_line(m, "Three", 3, 3) + back_line(m, "Five", 0, 4));
  EXPECT_THAT(list_save_slots(m.save_dir, 0, kSaveSlotCount), ElementsAre(0, 3, 4));
  EXPECT_EQ(stored_name(m.path(3)), "Three");
  EXPECT_EQ(stored_name(m.path(0)), "Five");
  EXPECT_EQ(stored_name(m.path(4)), "Four");

  for (std::int32_t slot = 0; slot < kSaveSlotCount; ++slot) {
    if (!m.exists(slot)) m.add_player(slot, "Any");
  }
  test::write_text(set_aside_path(m.save_dir, 7), "kept");
  testing::internal::CaptureStderr();
  bring_back_set_aside_players(m.save_dir, 4);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "menu: the player in " + set_aside_path(m.save_dir, 7) +
                " is kept aside: the Players dialog shows 5 players at most; delete one of them there and start the "
                "game again to bring this one back\n");
  EXPECT_EQ(test::read_text(set_aside_path(m.save_dir, 7)), "kept");
}

// A set-aside file comes back only where the player dialog shows it: its
// own free slot first, so that it pushes no other player out of the slot
// the user's "menu.ini" names, then the first free slots while the dialog
// has a button for it. Every file is told of, in one message.
TEST(Players, SetAsideFilesComeBackOnlyWhereThePlayerDialogShowsThem) {
  // What the start tells of the set-aside file of slot `from`: back as the
  // slot `into`, or kept aside with the dialog full or every slot taken.
  enum class Outcome { Back, DialogFull, SlotsTaken };
  struct Told {
    Outcome outcome;
    std::int32_t from;
    std::int32_t into = -1;
  };
  struct Case {
    const char* what;
    std::vector<std::int32_t> players;          // slots with a player file
    std::vector<std::int32_t> damaged;          // slots with a file that does not load
    std::map<std::int32_t, std::string> aside;  // set-aside files by slot
    std::map<std::int32_t, std::string> after;  // player names by slot afterwards
    std::vector<std::int32_t> kept;             // set-aside files left
    std::vector<Told> told;
  };
  using enum Outcome;
  const Case cases[] = {
      {"a free slot's own before a taken slot's", {0, 1, 2}, {}, {{1, "Dee"}, {3, "Eve"}},
       {{0, "P0"}, {1, "P1"}, {2, "P2"}, {3, "Eve"}, {4, "Dee"}}, {}, {{Back, 3, 3}, {Back, 1, 4}}},
      {"five players", {0, 2, 4, 6, 8}, {}, {{1, "Dee"}}, {{0, "P0"}, {2, "P2"}, {4, "P4"}, {6, "P6"}, {8, "P8"}},
       {1}, {{DialogFull, 1}}},
      {"room for one of two", {0, 1, 2, 3}, {5}, {{0, "Ann"}, {6, "Sam"}},
       {{0, "P0"}, {1, "P1"}, {2, "P2"}, {3, "P3"}, {6, "Sam"}}, {0}, {{Back, 6, 6}, {DialogFull, 0}}},
      {"every slot taken", {0, 1}, {2, 3, 4, 5, 6, 7, 8, 9}, {{3, "Cy"}}, {{0, "P0"}, {1, "P1"}}, {3},
       {{SlotsTaken, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Menu m;
    for (const auto& [slot, name] : c.aside) {
      m.add_player(slot, name);
      std::filesystem::rename(m.path(slot), set_aside_path(m.save_dir, slot));
    }
    for (std::int32_t slot : c.players) m.add_player(slot, "P" + std::to_string(slot));
    for (std::int32_t slot : c.damaged) test::write_text(m.path(slot), "damaged");
    std::string told;
    for (const Told& t : c.told) {
      const std::string& name = c.aside.at(t.from);
      const std::string kept = "menu: the player " + name + " in " + set_aside_path(m.save_dir, t.from) +
                               " is kept aside: ";
      switch (t.outcome) {
        case Back:
          told += back_line(m, name, t.into, t.from);
          break;
        case DialogFull:
          told += kept +
                  "the Players dialog shows 5 players at most; delete one of them there and start the game again "
                  "to bring this one back\n";
          break;
        case SlotsTaken:
          told += kept + "every player slot is taken; move a player file that cannot be read out of " + m.save_dir +
                  " and start the game again to bring this one back\n";
          break;
      }
    }
    testing::internal::CaptureStderr();
    bring_back_set_aside_players(m.save_dir, 4);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), told);
    std::map<std::int32_t, std::string> after;
    for (std::int32_t slot : list_save_slots(m.save_dir, 0, kSaveSlotCount)) {
      const bool damaged = std::find(c.damaged.begin(), c.damaged.end(), slot) != c.damaged.end();
      if (!damaged) after[slot] = stored_name(m.path(slot));
    }
    EXPECT_EQ(after, c.after);
    for (std::int32_t slot = 0; slot < kSaveSlotCount; ++slot) {
      const bool kept = std::find(c.kept.begin(), c.kept.end(), slot) != c.kept.end();
      EXPECT_EQ(set_aside_exists(m.save_dir, slot), kept) << slot;
    }
  }
}

// A player whose file was removed outside the game is deleted without a
// word: nothing is set aside or written again. Cancel cannot bring her
// back and makes the first player that loads current, as a start would.
TEST(Players, APlayerWhoseFileIsGoneIsDeletedWithoutAWord) {
  Menu m;
  m.open_dialog_over_two();
  auto ctx = m.ctx();
  std::filesystem::remove(m.path(2));
  testing::internal::CaptureStderr();
  EXPECT_TRUE(delete_current_player(ctx));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(m.current_player, 1);
  EXPECT_FALSE(set_aside_exists(m.save_dir, 2));

  EXPECT_TRUE(cancel_player_dialog(ctx));
  EXPECT_EQ(m.current_player, 1);
  EXPECT_EQ(m.player.name, "One");
  EXPECT_THAT(list_save_slots(m.save_dir, 0, kSaveSlotCount), ElementsAre(1));
  EXPECT_EQ(m.user_ini.get_int("GENERAL", "CURRENTPLAYER", -1), 1);
}

// Cancel that cannot move a deleted player's file back says so, naming the
// file aside and the reason.
TEST(Players, ACancelThatCannotBringBackADeletedPlayerSaysSo) {
  Menu m;
  m.delete_two_in_dialog();
  auto ctx = m.ctx();
  const std::string aside = set_aside_path(m.save_dir, 2);
  std::filesystem::remove(aside);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(cancel_player_dialog(ctx));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "menu: cannot bring back the deleted player file " + aside +
                                                        " as " + m.path(2) + ": No such file or directory\n");
  EXPECT_EQ(m.current_player, 1);

  // Another file put by its name, made the moment the first was removed:
  // it is kept, and not moved into the slot.
  Menu again;
  again.delete_two_in_dialog();
  auto again_ctx = again.ctx();
  const std::string again_aside = set_aside_path(again.save_dir, 2);
  std::filesystem::remove(again_aside);
  test::write_text(again_aside, "theirs");
  testing::internal::CaptureStderr();
  EXPECT_TRUE(cancel_player_dialog(again_ctx));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "menu: cannot bring back the deleted player file " + again_aside +
                                                        " as " + again.path(2) +
                                                        ": another file took its place; it is kept as it is\n");
  EXPECT_EQ(test::read_text(again_aside), "theirs");
  EXPECT_FALSE(again.exists(2));
}

// Files that exist but do not load as players: never chosen, listed,
// written or deleted.
TEST(Players, UnreadableFilesAreNotPlayers) {
  struct Case {
    const char* what;
    bool folder;  // a folder by the file's name
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"one byte short", false, std::vector<std::uint8_t>(141 + 17 * 4, 1)},
      {"ten bytes", false, std::vector<std::uint8_t>(10, 'x')},
      {"empty", false, {}},
      {"a folder", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Menu m;
    if (c.folder) {
      std::filesystem::create_directory(m.path(1));
    } else {
      test::write_file(m.path(1), c.bytes);
    }
    m.add_player(4, "Four");
    m.add_player(6, "Six");
    m.user_ini = ini_of("[GENERAL]\nCURRENTPLAYER=1\n");
    auto ctx = m.ctx();
    EXPECT_THAT(unreadable_slots(ctx), ElementsAre(1));
    EXPECT_THAT(playable_slots(ctx), ElementsAre(4, 6));
    ASSERT_TRUE(choose_start_player(ctx));
    EXPECT_EQ(m.current_player, 4);
    auto view = player_buttons_view(ctx);
    EXPECT_EQ(view[1].slot, 6);
    EXPECT_EQ(view[2].slot, kNewPlayerButton);
    // The new player takes the next free slot; deleting passes the file by.
    ASSERT_TRUE(finish_new_player(ctx, "New", true).created);
    EXPECT_EQ(m.current_player, 0);
    ASSERT_TRUE(delete_current_player(ctx));
    EXPECT_EQ(m.current_player, 4);
    ASSERT_TRUE(delete_current_player(ctx));
    EXPECT_EQ(m.current_player, 6);
    EXPECT_FALSE(can_delete_player(ctx));
    EXPECT_FALSE(delete_current_player(ctx));
    EXPECT_EQ(m.current_player, -1);
    if (c.folder) {
      EXPECT_TRUE(std::filesystem::is_directory(m.path(1)));
    } else {
      EXPECT_EQ(test::read_file(m.path(1)), c.bytes);
    }
  }
}

// A player kept unsaved (her file could not be written) holds her slot:
// the dialog shows her, a new player takes the next slot, she can be
// chosen, and the next save writes her file.
TEST(Players, APlayerKeptUnsavedHoldsHerSlotUntilSheIsSaved) {
  Menu m;
  m.make_current(0, "Ann");
  SaveGame fay;
  fay.name = "Fay";
  fay.progress.resize(4);
  fay.saved_tour_char = 1;
  m.unsaved.held[1] = fay;
  auto ctx = m.ctx();
  EXPECT_EQ(free_player_slot(ctx), 2);
  const auto view = player_buttons_view(ctx);
  EXPECT_EQ(view[1].slot, 1);
  EXPECT_EQ(view[1].name, "Fay");
  EXPECT_EQ(view[1].portrait, 5);
  EXPECT_EQ(view[2].slot, kNewPlayerButton);
  EXPECT_TRUE(can_delete_player(ctx));
  save_current_player(ctx);
  EXPECT_TRUE(m.unsaved.held.empty());
  EXPECT_EQ(stored_name(m.path(1)), "Fay");
  // Chosen while still unsaved: she comes from memory.
  m.unsaved.held[3] = fay;
  ASSERT_TRUE(press_player_slot(ctx, 3));
  EXPECT_EQ(m.current_player, 3);
  EXPECT_EQ(m.player, fay);
  EXPECT_TRUE(m.unsaved.held.empty());
}

TEST(Players, PressingTheCurrentOrAHiddenButtonDoesNothing) {
  Menu m;
  m.make_current(1, "One");
  auto ctx = m.ctx();
  EXPECT_FALSE(press_player_slot(ctx, 1));
  EXPECT_FALSE(press_player_slot(ctx, kHiddenButton));
  EXPECT_EQ(m.current_player, 1);
}

TEST(Players, DeletingTheLastPlayerLeavesNone) {
  Menu m;
  m.make_current(6, "Last");
  auto ctx = m.ctx();
  EXPECT_FALSE(delete_current_player(ctx));
  EXPECT_EQ(m.current_player, -1);
  EXPECT_FALSE(m.exists(6));
}

TEST(Players, NewPlayerNames) {
  struct Case {
    const char* typed;
    const char* stored;
  };
  const Case cases[] = {
      {"Abcdefghijklmno", "Abcdefghijkl"},
      {"  Al  ", "  Al"},
      {"\u00c5sa \u20ac", "\u00c5sa ?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Menu m;
    auto ctx = m.ctx();
    auto outcome = finish_new_player(ctx, c.typed, true);
    EXPECT_TRUE(outcome.created);
    EXPECT_FALSE(outcome.end_menu);
    SaveGame back;
    ASSERT_TRUE(back.load(m.path(0), 4));
    EXPECT_EQ(back.name, c.stored);
  }
}

TEST(Players, NewPlayerStartsFromTheDefaults) {
  Menu m;
  m.make_current(0, "Old");
  auto ctx = m.ctx();
  m.difficulty = 2;
  auto outcome = finish_new_player(ctx, "Fresh", true);
  ASSERT_TRUE(outcome.created);
  EXPECT_EQ(m.current_player, 1);
  EXPECT_EQ(m.player.keys[6], 72);
  EXPECT_EQ(m.player.progress.size(), 4u);
  EXPECT_EQ(m.player.saved_tour_char, 2);   // character 6 in the tour list
  EXPECT_EQ(m.player.saved_quick_char, 2);  // character 2 in the quick list
  EXPECT_EQ(m.tour_char, 2u);
  EXPECT_EQ(m.quick_char, 2u);
  EXPECT_EQ(m.difficulty, 0);
  EXPECT_EQ(m.character_screen_seen, 0);
  SaveGame old;
  ASSERT_TRUE(old.load(m.path(0), 4));
  EXPECT_EQ(old.difficulty, 2);  // the previous player was saved first
  EXPECT_EQ(m.user_ini.get_int("GENERAL", "CURRENTPLAYER", -1), 1);
}

TEST(Players, NewPlayerDialogOutcomes) {
  struct Case {
    bool has_player;
    bool all_slots_taken;
    const char* typed;
    bool ok;
    bool stay_open, created, end_menu;
  };
  const Case cases[] = {
      {false, false, "   ", true, true, false, false},  // OK without a name: stays open
      {false, false, "", false, false, false, true},    // cancel at start: the menu ends
      {false, false, "Name", false, false, false, true},
      {true, false, "Name", false, false, false, false},
      {true, true, "Name", true, false, false, false},   // no free slot
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.typed << " ok " << c.ok << " player " << c.has_player);
    Menu m;
    if (c.all_slots_taken) {
      for (int s = 0; s < 10; ++s) m.add_player(s, "P");
    } else if (c.has_player) {
      m.add_player(3, "P");
    }
    auto ctx = m.ctx();
    if (c.has_player) { ASSERT_TRUE(switch_player(ctx, 3)); }
    auto outcome = finish_new_player(ctx, c.typed, c.ok);
    EXPECT_EQ(outcome.stay_open, c.stay_open);
    EXPECT_EQ(outcome.created, c.created);
    EXPECT_EQ(outcome.end_menu, c.end_menu);
    if (!c.all_slots_taken) { EXPECT_EQ(m.exists(0), c.created); }
  }
}

TEST(Players, DeleteQuestion) {
  EXPECT_EQ(delete_question_text("%s?", "Kim"), "Kim?");
  EXPECT_EQ(delete_question_text("Delete %s (%s)?", "Kim"), "Delete Kim (%s)?");
  EXPECT_EQ(delete_question_text("Sure?", "Kim"), "Sure?");
}

}  // namespace
}  // namespace torvane
