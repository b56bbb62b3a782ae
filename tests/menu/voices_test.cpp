// The menu's voices, peep and music through a recording of the mixer calls;
// the delayed voice cue through the menu loop's frames.
#include "menu/voices.h"

#include <SDL.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "menu/menu_app.h"
#include "menu/menu_loop.h"
#include "support/bytes.h"
#include "support/game_folder.h"
#include "support/media_writers.h"
#include "support/menu_game.h"
#include "support/platform_session.h"
#include "support/recording_mixer.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;

// A mono 16-bit WAV of n samples at 22050 Hz: the sample count tells the
// files apart.
std::vector<std::uint8_t> wav_of(std::size_t n) {
  return test::wav_bytes({.data = test::s16_bytes(std::vector<std::int16_t>(n, 1000))});
}

// The menu archive and MenuData folder of a test.
struct Voices {
  test::TempDir tmp;
  MenuSounds sounds;
  FileSource source;
  test::RecordingMixer mixer;

  explicit Voices(const std::vector<test::ArchiveItem>& archive) {
    if (!archive.empty()) {
      test::write_archive(tmp.sub("MenuRcs"), archive);
      auto a = std::make_shared<Archive>();
      EXPECT_TRUE(a->open(tmp.path(), "MenuRcs"));
      source.archive = a;
    }
    source.dir = tmp.path();
  }
  // The sample count of the sound the last play started; 0 without one.
  std::size_t last_played() const {
    auto plays = mixer.of(test::MixerCall::kPlay);
    return plays.empty() ? 0 : plays.back().sound->samples.size();
  }
};

TEST(MenuVoices, VariantsArePickedWithTheSeed) {
  struct Case {
    const char* what;
    std::vector<int> variants;   // of "x03_{:02}.wav" in the archive
    bool plain;                  // "x03.wav" in the archive
    std::vector<int> picks;      // the variant of each call in turn; -1 the plain name
  };
  const Case cases[] = {
      {"three variants: the third", {0, 1, 2}, false, {2}},
      {"ten variants: the fifth", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, false, {4}},
      {"two variants: the first", {0, 1}, false, {0}},
      {"_00 and _05, by (seed >> 8) mod 2", {0, 5}, false, {0, 0, 0, 5}},
      {"only the plain name", {}, true, {-1, -1}},
      {"variants hide the plain name", {7}, true, {7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<test::ArchiveItem> archive{{"other.wav", wav_of(7)}};
    for (int v : c.variants) archive.push_back({fmt::format("X03_{:02}.WAV", v), wav_of(100 + v)});
    if (c.plain) archive.push_back({"x03.wav", wav_of(99)});
    Voices t(archive);
    std::uint32_t seed = 1;
    for (int pick : c.picks) {
      EXPECT_TRUE(play_voice_variant(t.sounds, t.source, "x", 3));
      EXPECT_EQ(t.last_played(), pick < 0 ? 99u : 100u + static_cast<std::size_t>(pick));
      seed = seed * 1103515245u + 12345u;
      EXPECT_EQ(t.sounds.seed, seed);
    }
  }
}

TEST(MenuVoices, WithoutAVariantInTheArchiveNothingChanges) {
  Voices t({{"y03_00.wav", wav_of(10)}});
  test::write_file(t.tmp.sub("x03_00.wav"), wav_of(10));  // the folder holds no variants
  test::write_file(t.tmp.sub("x03.wav"), wav_of(10));
  ASSERT_TRUE(play_voice(t.sounds, t.source, "y03_00.wav"));
  const std::uint32_t playing = t.sounds.voice_id;
  EXPECT_FALSE(play_voice_variant(t.sounds, t.source, "x", 3));
  EXPECT_EQ(t.sounds.seed, 1u);
  EXPECT_EQ(t.sounds.voice_id, playing);
  EXPECT_EQ(t.mixer.calls.size(), 2u);  // the first voice's stop of nothing and its play

  Voices none({});
  EXPECT_FALSE(play_voice_variant(none.sounds, none.source, "x", 3));
  EXPECT_TRUE(none.mixer.calls.empty());
}

TEST(MenuVoices, OneVoiceAtATimeFromTheArchiveThenTheFolder) {
  Voices t({{"both.wav", wav_of(2205)}, {"broken.wav", {'R', 'I', 'F', 'F'}}});
  test::write_file(t.tmp.sub("both.wav"), wav_of(50));
  test::write_file(t.tmp.sub("Folder.WAV"), wav_of(4410));
  t.sounds.voice_volume = 0.7f;

  ASSERT_TRUE(play_voice(t.sounds, t.source, "BOTH.wav"));
  EXPECT_EQ(t.last_played(), 2205u);  // the archive's
  EXPECT_FLOAT_EQ(t.sounds.voice_length, 0.1f);
  const test::MixerCall first = t.mixer.calls.back();
  EXPECT_EQ(first.volume, 0.7f);
  EXPECT_FALSE(first.looping);
  EXPECT_EQ(first.pitch, 1.0f);
  EXPECT_EQ(first.pan, 0.0f);

  // The folder's, found ignoring case: it cuts the first voice.
  ASSERT_TRUE(play_voice(t.sounds, t.source, "folder.wav"));
  EXPECT_EQ(t.last_played(), 4410u);
  EXPECT_FLOAT_EQ(t.sounds.voice_length, 0.2f);
  EXPECT_EQ(t.mixer.playing, std::vector<std::uint32_t>{t.sounds.voice_id});

  // Not found: the voice plays on.
  const std::uint32_t playing = t.sounds.voice_id;
  const std::size_t calls = t.mixer.calls.size();
  EXPECT_FALSE(play_voice(t.sounds, t.source, "missing.wav"));
  EXPECT_EQ(t.mixer.calls.size(), calls);
  EXPECT_EQ(t.sounds.voice_id, playing);
  EXPECT_FLOAT_EQ(t.sounds.voice_length, 0.2f);

  // Found but not a sound: the voice before it stops all the same.
  EXPECT_FALSE(play_voice(t.sounds, t.source, "broken.wav"));
  EXPECT_TRUE(t.mixer.playing.empty());
  EXPECT_EQ(t.sounds.voice_id, 0u);
  EXPECT_EQ(t.sounds.voice_length, 0.0f);

  // Without a folder only the archive counts; with a closed mixer nothing
  // starts, yet the length is known.
  t.source.dir.clear();
  EXPECT_FALSE(play_voice(t.sounds, t.source, "folder.wav"));
  t.mixer.open = false;
  EXPECT_FALSE(play_voice(t.sounds, t.source, "both.wav"));
  EXPECT_FLOAT_EQ(t.sounds.voice_length, 0.1f);
}

TEST(MenuVoices, PeepComesFromTheArchiveOnlyAndCutsNoVoice) {
  Voices t({{"peep.wav", wav_of(30)}, {"v.wav", wav_of(20)}});
  ASSERT_TRUE(play_voice(t.sounds, t.source, "v.wav"));
  const MenuSounds before = t.sounds;
  play_peep(t.source.archive, 0.25f);
  EXPECT_EQ(t.last_played(), 30u);
  EXPECT_EQ(t.mixer.calls.back().volume, 0.25f);
  EXPECT_FALSE(t.mixer.calls.back().looping);
  EXPECT_EQ(t.mixer.playing.size(), 2u);
  EXPECT_EQ(t.sounds.voice_id, before.voice_id);
  EXPECT_EQ(t.sounds.voice_length, before.voice_length);

  Voices folder_only({{"v.wav", wav_of(20)}});
  test::write_file(folder_only.tmp.sub("peep.wav"), wav_of(30));
  play_peep(folder_only.source.archive, 1.0f);
  play_peep(nullptr, 1.0f);
  EXPECT_TRUE(folder_only.mixer.calls.empty());
}

TEST(MenuMusic, StartsLoopedThenOnlyChangesItsVolume) {
  test::TempDir tmp;
  test::RecordingMixer mixer;
  MenuApp app;
  app.files.game_dir = tmp.path();
  app.selection.player.music_on = 1;
  app.selection.player.music_volume = 50;

  // No file yet: nothing, and the next call looks again.
  start_menu_music(app.audio, app.files.game_dir, app.selection.player);
  EXPECT_FALSE(app.audio.music);
  fs::create_directories(tmp.sub("menudata"));
  test::write_file(tmp.sub("menudata/MENUMSC.WAV"), wav_of(300));
  start_menu_music(app.audio, app.files.game_dir, app.selection.player);
  ASSERT_TRUE(app.audio.music);
  ASSERT_EQ(mixer.calls.size(), 1u);
  const test::MixerCall play = mixer.calls[0];
  EXPECT_EQ(play.kind, test::MixerCall::kPlay);
  EXPECT_TRUE(play.looping);
  EXPECT_EQ(play.volume, 0.5f);
  EXPECT_EQ(app.audio.music_voice, play.id);

  // Music off and on again: one voice, silenced and raised.
  app.selection.player.music_on = 0;
  start_menu_music(app.audio, app.files.game_dir, app.selection.player);
  app.selection.player.music_on = 1;
  app.selection.player.music_volume = 80;
  start_menu_music(app.audio, app.files.game_dir, app.selection.player);
  ASSERT_EQ(mixer.calls.size(), 3u);
  EXPECT_EQ(mixer.calls[1].kind, test::MixerCall::kSetVoice);
  EXPECT_EQ(mixer.calls[1].id, play.id);
  EXPECT_EQ(mixer.calls[1].volume, 0.0f);
  EXPECT_EQ(mixer.calls[2].id, play.id);
  EXPECT_EQ(mixer.calls[2].volume, 0.8f);
  EXPECT_EQ(mixer.of(test::MixerCall::kPlay).size(), 1u);

  // After a race the voice is gone: a new one starts.
  mixer.end_all();
  start_menu_music(app.audio, app.files.game_dir, app.selection.player);
  ASSERT_EQ(mixer.of(test::MixerCall::kPlay).size(), 2u);
  EXPECT_NE(app.audio.music_voice, play.id);
  EXPECT_EQ(mixer.calls.back().sound, app.audio.music);  // loaded once

  // Silent settings start nothing.
  for (const auto& [on, volume] : {std::pair{0, 50}, std::pair{1, 0}}) {
    mixer.end_all();
    app.selection.player.music_on = static_cast<std::uint8_t>(on);
    app.selection.player.music_volume = volume;
    const std::size_t calls = mixer.calls.size();
    start_menu_music(app.audio, app.files.game_dir, app.selection.player);
    EXPECT_EQ(mixer.calls.size(), calls) << on << " " << volume;
  }
}

// The menu after its set-up, frames run in the test process with a voice
// line in the archive.
struct CueMenu {
  test::PlatformSession platform{{.headless = true}};
  test::MenuGame game;
  std::unique_ptr<MenuApp> app = game.make_app();
  test::RecordingMixer mixer;
  test::TempDir tmp;
  InputEvent input;

  CueMenu() {
    EXPECT_TRUE(set_up_menu_loop(*app, true));
    mixer.calls.clear();  // the music
    test::write_archive(tmp.sub("voices"), {{"CDQ07_03_00.wav", wav_of(10)}});
    auto voices = std::make_shared<Archive>();
    EXPECT_TRUE(voices->open(tmp.path(), "voices"));
    app->data.res.source.archive = voices;
  }
  // A frame of 0.1 s.
  void frame() {
    std::uint32_t last = SDL_GetTicks() - 100;
    menu_frame(*app, input, last);
  }
};

// A race drops every voice of the mixer; the menu's music starts anew.
TEST(MenuMusic, ANewVoiceAfterEveryRace) {
  CueMenu m;
  m.mixer.calls.clear();
  const std::uint32_t before = m.app->audio.music_voice;
  ASSERT_NE(before, 0u);
  m.app->handover.race = [&](const GameFiles&, const SharedArchive&, const RaceSettings&, const RaceEnv&,
                             RaceResult* result, std::string*) {
    m.mixer.end_all();
    if (result) result->left = 1;
    return 0;
  };
  for (int race = 0; race < 2; ++race) {
    m.app->view.screen = kRunQuickRace;
    m.frame();
    ASSERT_EQ(m.app->view.screen, kQuickRaceScreen);
  }
  const auto plays = m.mixer.of(test::MixerCall::kPlay);
  ASSERT_EQ(plays.size(), 2u);
  for (const auto& p : plays) {
    EXPECT_TRUE(p.looping);
    EXPECT_EQ(p.sound, m.app->audio.music);
  }
  EXPECT_EQ(m.app->audio.music_voice, plays[1].id);
  EXPECT_EQ(m.mixer.playing, std::vector<std::uint32_t>{plays[1].id});
}

TEST(MenuVoiceCue, PlaysAfterFourAndAHalfSecondsOnlyOnItsScreen) {
  for (bool leave : {false, true}) {
    SCOPED_TRACE(leave ? "the screen left" : "the screen kept");
    CueMenu m;
    m.app->view.screen = 11;
    queue_voice_cue(m.app->audio, "CDQ07_", 3, 11);
    EXPECT_EQ(m.app->audio.voice_cue.timer, 4.5f);
    for (int i = 0; i < 44; ++i) m.frame();
    EXPECT_TRUE(m.mixer.calls.empty());
    if (leave) m.app->view.screen = kMainScreen;
    for (int i = 0; i < 2; ++i) m.frame();
    EXPECT_LE(m.app->audio.voice_cue.timer, 0.0f);
    EXPECT_EQ(m.mixer.of(test::MixerCall::kPlay).size(), leave ? 0u : 1u);
    for (int i = 0; i < 5; ++i) m.frame();  // spent: never again
    EXPECT_EQ(m.mixer.of(test::MixerCall::kPlay).size(), leave ? 0u : 1u);
  }
}

}  // namespace
}  // namespace torvane
