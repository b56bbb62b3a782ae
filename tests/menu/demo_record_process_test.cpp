// The demo game's records through the program: a new best lap on the old
// town's sprint asks for the holder's name, which keeps no more characters
// than a player's name, and the screens that show the record draw the name
// inside its label.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "menu/savegame.h"
#include "support/bytes.h"
#include "support/demo_menu.h"
#include "support/image_tools.h"
#include "support/menu_process.h"
#include "support/process.h"
#include "support/script_pace.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using test::click_line;
using test::DecodedImage;

// The folder `scripts/run --demo` plays (without its films), and Ann, who
// skips the start information, has passed the ring in the tour (the tour
// shows the sprint) and last chose the sprint in the quick race.
struct DemoGame {
  test::TempDir dir;
  std::string save_dir = dir.sub("save");

  DemoGame() {
    EXPECT_EQ(test::make_demo_folder(dir.sub("demo")).exit_code, 0);
    std::filesystem::create_directories(save_dir);
    SaveGame ann;
    ann.name = "Ann";
    ann.show_start_info = 0;
    ann.progress.resize(test::kSyntheticTourChars);
    ann.progress[0].stage = 1;
    ann.saved_quick_track = 1;
    EXPECT_TRUE(ann.write(save_game_path(save_dir, 0)));
    test::write_text(save_dir + "/menu.ini", "[GENERAL]\r\nCURRENTPLAYER=0\r\n");
  }

  test::ProcessResult run(const std::string& script, std::map<std::string, std::optional<std::string>> env = {}) {
    test::write_text(dir.sub("script.txt"), script);
    test::ProcessOptions o;
    o.cwd = dir.path();
    o.args = {"--data", dir.sub("demo"), "--save", save_dir, "--script", dir.sub("script.txt")};
    o.env = std::move(env);
    return test::run_process(o);
  }

  DecodedImage picture(const std::string& name) const {
    auto image = test::decode_with_imagemagick(dir.sub(name));
    EXPECT_TRUE(image && image->width == 800 && image->height == 600) << name;
    return image ? *image : DecodedImage{};
  }

  // The tour's track screen, the sprint, with the record as it stands, shot
  // into `shot`.
  void shoot_tour_track(const std::string& shot) {
    const std::string script = "wait 300\n" + click_line("TfrmMainScreen", "optTour") +
                               click_line("TfrmMainScreen", "btnNext") + click_line("TfrmDifficulty", "optEasy") +
                               click_line("TfrmDifficulty", "btnNext") + click_line("TfrmCharacter", "btnNext") +
                               test::clock_wait(2500, "key f12") + "shot " + shot + "\nquit\n";
    const test::ProcessResult r = run(script);
    EXPECT_EQ(r.exit_code, 0) << r.err;
  }
};

// The pixels of the rows of a label, right of it to the screen's edge, that
// differ between two shots of the same screen; and whether anything inside
// the label differs.
struct LabelChange {
  std::int32_t beside = 0;
  bool inside = false;
};

LabelChange label_change(const DecodedImage& before, const DecodedImage& after, const test::CanvasBox& label) {
  LabelChange change;
  if (before.pixels.size() != 800u * 600u || after.pixels.size() != 800u * 600u) return {1, false};
  for (std::int32_t y = label.y; y < label.y + label.h; ++y) {
    for (std::int32_t x = label.x; x < 800; ++x) {
      const bool differs = test::pixel_at(before, x, y) != test::pixel_at(after, x, y);
      if (x < label.x + label.w) {
        change.inside |= differs;
      } else {
        change.beside += differs;
      }
    }
  }
  return change;
}

TEST(DemoRecordProcess, ALongNameForANewBestLapKeepsTwelveCharactersAndStaysInItsLabel) {
  DemoGame g;
  g.shoot_tour_track("tour_before.png");

  // The quick race on the sprint, shot before the race. The autopilot's lap
  // takes about 15 s of the race's clock; a limit of 24 s (the 3 s countdown
  // included) ends a race that goes wrong. Space then ends the race, and
  // the record's name dialog waits over the results with Ann's name in its
  // field: it goes, and a long name is typed in two bursts.
  const std::string typed_first = "KonstantinosAlexandros";
  const std::string typed_then = "PapadopoulosVlachogiann";
  const std::string typed = typed_first + typed_then;
  ASSERT_EQ(typed.size(), 45u);
  const std::string script =
      "wait 300\n" + click_line("TfrmMainScreen", "btnNext") + click_line("TfrmDifficulty", "btnNext") +
      "key f12\nkey f12\nshot quick_before.png\n" + click_line("TfrmQuickRace", "btnNext") +
      test::past_race_loading() + test::clock_wait(25000) + test::repeat_line("key space", 3) +
      test::repeat_line("key x", 2) + "key backspace\nkey backspace\nkey backspace\ntext " + typed_first + "\ntext " +
      typed_then + "\nkey enter\nwait 300\n" + click_line("TfrmResults", "btnNext") +
      "key f12\nkey f12\nshot quick_after.png\nquit\n";
  const test::ProcessResult r = g.run(script, {{"QX_AUTOPILOT", "1"}, {"QX_LAPS", "1"}, {"QX_RACE_LIMIT", "24"}});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_NE(r.out.find("race: stage 1 ("), std::string::npos) << r.out;
  ASSERT_NE(r.out.find("race: finished, position "), std::string::npos) << r.out;

  // The record holds the name's first twelve characters.
  const std::string user_ini = test::read_text(g.save_dir + "/menu.ini");
  EXPECT_NE(user_ini.find("\r\nname1=" + typed.substr(0, 12) + "\r\n"), std::string::npos) << user_ini;

  // The quick race's and the tour's screens draw the name in the label and
  // nothing beside it: the speed rating's name and dots, the qualifying
  // text.
  g.shoot_tour_track("tour_after.png");
  struct Screen {
    const char* cls;
    const char* before;
    const char* after;
  };
  for (const Screen& s : {Screen{"TfrmQuickRace", "quick_before.png", "quick_after.png"},
                          Screen{"TfrmTrack", "tour_before.png", "tour_after.png"}}) {
    const LabelChange change =
        label_change(g.picture(s.before), g.picture(s.after), test::synthetic_box(s.cls, "lblRecName"));
    EXPECT_TRUE(change.inside) << s.cls;
    EXPECT_EQ(change.beside, 0) << s.cls;
  }
}

TEST(DemoRecordProcess, TheWidestNamesStayInTheirLabel) {
  // Twelve characters, as many as the name field keeps, of the demo font's
  // widest letter and of its widest character, each shown as the sprint's
  // record holder on the quick race's and the tour's track screen, against
  // the same screens with a record that has no name.
  DemoGame g;
  const auto shoot = [&g](const std::string& holder, const std::string& tag) {
    test::write_text(g.save_dir + "/menu.ini",
                     "[GENERAL]\r\nCURRENTPLAYER=0\r\n[HIGHSCORES]\r\n1=61000\r\nname1=" + holder + "\r\n");
    const std::string script =
        "wait 300\n" + click_line("TfrmMainScreen", "btnNext") + click_line("TfrmDifficulty", "btnNext") +
        "key f12\nkey f12\nshot quick_" + tag + ".png\n" + click_line("TfrmQuickRace", "btnPrevious") +
        click_line("TfrmDifficulty", "btnPrevious") + click_line("TfrmMainScreen", "optTour") +
        click_line("TfrmMainScreen", "btnNext") + click_line("TfrmDifficulty", "optEasy") +
        click_line("TfrmDifficulty", "btnNext") + click_line("TfrmCharacter", "btnNext") +
        test::clock_wait(2500, "key f12") + "shot tour_" + tag + ".png\nquit\n";
    const test::ProcessResult r = g.run(script);
    EXPECT_EQ(r.exit_code, 0) << r.err;
  };
  shoot("", "none");
  struct Screen {
    const char* cls;
    const char* shot;
  };
  for (const std::string holder : {"WWWWWWWWWWWW", "@@@@@@@@@@@@"}) {
    const std::string tag = holder.substr(0, 1);
    shoot(holder, tag);
    for (const Screen& s : {Screen{"TfrmQuickRace", "quick_"}, Screen{"TfrmTrack", "tour_"}}) {
      const LabelChange change = label_change(g.picture(s.shot + std::string("none.png")),
                                              g.picture(s.shot + tag + ".png"),
                                              test::synthetic_box(s.cls, "lblRecName"));
      EXPECT_TRUE(change.inside) << holder << " on " << s.cls;
      EXPECT_EQ(change.beside, 0) << holder << " on " << s.cls;
    }
  }
}

}  // namespace
}  // namespace torvane
