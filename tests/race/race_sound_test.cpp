/*
 * Loads race sound settings from Vlugo.ini, car_snd.ini and sound.ini plus WAV samples in an "rcs"
 * archive, then checks how RaceSound turns names, volumes, loops, music, engine state and gear
 * changes into Mixer voices. SoundFolder holds the file texts and writes them with the samples;
 * LoadedSound wires its Mixer into RaceSound before loading, then finds voices by id. Each test
 * builds its own folder, so no state carries between tests.
 */
#include "race/race_sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "game/car.h"
#include "support/game_folder.h"
#include "support/media_writers.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

// Four 16-bit samples; the tests only need a WAV that decodes, not any particular sound.
std::vector<std::uint8_t> short_wav() {
  test::WavSpec spec;
  spec.data = test::s16_bytes({1000, -1000, 2000, -2000});
  return test::wav_bytes(spec);
}

// A game folder with the race's sound files and a few samples in "rcs".
struct SoundFolder {
  test::TempDir tmp;
  test::GameFolder folder{tmp.path()};
  // MUSICVOLUME=50 and SFXVOLUME=80 become 0.5 and 0.8; "x1" is not a number, so music_names keeps
  // only entry 7.
  std::string vlugo = "[SOUND]\nMUSICVOLUME=50\nSFXVOLUME=80\nON=1\n[MUSIC]\n7=tune\nx1=other\n";
  std::string car_snd = "[Car2]\nGearA=rev\nStat=idle\nMinRpm=1000\nMaxRpm=3000\n";
  // Line B has three fields, and the loaded map holds only horn and tune, so a line needs all four
  // fields to count.
  std::string sound_ini = "[SndTypes]\nA=horn,HORN_ENTRY.WAV,x,50\nB=three,fields,only\nC=tune,music.wav,x,40\n";

  // The texts are read here, so a test must edit vlugo, car_snd or sound_ini before this runs, as
  // SwitchesOff does.
  SharedArchive write() {
    folder.add_text("Vlugo.ini", vlugo);
    folder.add_text("car_snd.ini", car_snd);
    folder.add_text("sound.ini", sound_ini);
    for (const char* name : {"horn_entry.wav", "rev.wav", "idle.wav", "three.wav", "loud.wav", "SWITCH_GEAR.wav",
                             "music.wav", "engine.wav"})
      folder.add_rcs_entry(name, short_wav());
    folder.write();
    auto archive = std::make_shared<Archive>();
    EXPECT_TRUE(archive->open(folder.game_dir(), "rcs"));
    return archive;
  }
};

struct LoadedSound {
  Mixer mixer;
  RaceSound sound;
  bool loaded = false;
  // The mixer pointer must be set before load, since load and every later play add voices to it;
  // qx is passed as the QX_SOUND value that SwitchesOff varies.
  explicit LoadedSound(SoundFolder& f, std::optional<std::string> qx = std::nullopt) {
    sound.mixer = &mixer;
    loaded = sound.load(f.folder.game_dir(), f.write(), 2, qx);
  }
  // Returns nullptr for id 0 or a voice no longer in the mixer, which the tests use to tell
  // "nothing plays".
  const Voice* voice(std::uint32_t id) const {
    for (const Voice& v : mixer.voices)
      if (v.id == id) return &v;
    return nullptr;
  }
};

TEST(RaceSound, ReadsTheIniFiles) {
  SoundFolder f;
  LoadedSound s(f);
  EXPECT_TRUE(s.loaded);
  EXPECT_EQ(s.sound.rev_sample, "rev");
  EXPECT_EQ(s.sound.idle_sample, "idle");
  EXPECT_EQ(s.sound.gear_sample, "SWITCH_GEAR");
  // car_snd.ini names no start sample, so it stays empty, while gear_sample is expected as
  // SWITCH_GEAR without any ini line.
  EXPECT_EQ(s.sound.start_sample, "");
  EXPECT_FLOAT_EQ(s.sound.min_rpm, 1000.0f);
  EXPECT_FLOAT_EQ(s.sound.max_rpm, 3000.0f);
  EXPECT_FLOAT_EQ(s.sound.music_volume, 0.5f);
  EXPECT_FLOAT_EQ(s.sound.effects_volume, 0.8f);
  ASSERT_EQ(s.sound.sound_types.size(), 2u);
  EXPECT_EQ(s.sound.sound_types.at("horn").entry, "HORN_ENTRY.WAV");
  EXPECT_FLOAT_EQ(s.sound.sound_types.at("horn").factor, 0.5f);
  EXPECT_EQ(s.sound.music_names, (std::map<std::int32_t, std::string>{{7, "tune"}}));
}

TEST(RaceSound, PlayResolvesNamesAndVolumes) {
  SoundFolder f;
  LoadedSound s(f);
  struct Case {
    const char* name;
    float volume;  // expected voice volume; < 0: nothing plays
  } cases[] = {
      {"HORN", 0.5f * 0.8f},    // [SndTypes] entry with 50 %
      {"THREE", 0.8f},          // three fields: ignored, "THREE.wav" read
      {"LOUD.WAV", 0.8f},       // ".wav" name read in lower case
      {"switch_gear", 0.8f},    // ".wav" appended, archive case ignored
      {"missing", -1.0f},
  };
  for (const Case& c : cases) {
    // An id of 0 means nothing started; each expected volume is the sound's factor times the 0.8
    // effects volume, e.g. HORN 0.5 × 0.8 = 0.4.
    const std::uint32_t id = s.sound.play(c.name, 1.0f);
    if (c.volume < 0) {
      EXPECT_EQ(id, 0u) << c.name;
      continue;
    }
    const Voice* v = s.voice(id);
    ASSERT_NE(v, nullptr) << c.name;
    EXPECT_FLOAT_EQ(v->volume, c.volume) << c.name;
    EXPECT_FALSE(v->looping) << c.name;
  }
  // Misses are remembered by their lower-cased name.
  EXPECT_TRUE(s.sound.sample_cache.contains("missing"));
  EXPECT_EQ(s.sound.sample_cache.at("missing"), nullptr);
}

TEST(RaceSound, LoopsAndMusic) {
  SoundFolder f;
  LoadedSound s(f);
  const Voice* loop = s.voice(s.sound.start_loop("horn"));
  ASSERT_NE(loop, nullptr);
  EXPECT_TRUE(loop->looping);
  // A loop starts silent, its volume left for later updates to raise.
  EXPECT_EQ(loop->volume, 0.0f);

  s.sound.start_music(3);
  // Track 3 has no entry in [MUSIC], so no music voice starts and music_voice stays 0.
  EXPECT_EQ(s.sound.music_voice, 0u);
  s.sound.start_music(7);
  const Voice* music = s.voice(s.sound.music_voice);
  ASSERT_NE(music, nullptr);
  // The product of tune's 40 % [SndTypes] factor, the 50 % music volume and a further 0.6.
  EXPECT_FLOAT_EQ(music->volume, 0.4f * 0.5f * 0.6f);
  EXPECT_TRUE(music->looping);
}

TEST(RaceSound, SwitchesOff) {
  struct Case {
    const char* name;
    const char* vlugo;
    std::optional<std::string> qx;
    bool on;
  } cases[] = {
      {"QX_SOUND 0 silences", "[SOUND]\nON=1\n", "0", false},
      {"QX_SOUND 1 cannot turn it on", "[SOUND]\nON=0\n", "1", false},
      {"empty QX_SOUND keeps it on", "[SOUND]\nON=1\n", "", true},
      {"ON without a number is on", "[SOUND]\nON=yes\n", std::nullopt, true},
      {"an empty Vlugo.ini is on", "", std::nullopt, true},
  };
  for (const Case& c : cases) {
    // A fresh folder per case, because write adds the files and samples again.
    SoundFolder f;
    f.vlugo = c.vlugo;
    LoadedSound s(f, c.qx);
    EXPECT_EQ(s.sound.on, c.on) << c.name;
    // load reports whether sound is on, so a switched-off race loads as false and plays nothing.
    EXPECT_EQ(s.loaded, c.on) << c.name;
    EXPECT_EQ(s.sound.play("horn", 1.0f) != 0, c.on) << c.name;
  }
}

TEST(RaceSound, WithoutFilesTheRaceIsSilent) {
  test::TempDir tmp;
  Mixer mixer;
  RaceSound sound;
  sound.mixer = &mixer;
  // A null archive in an empty folder: loading fails, sound stays off and the sample names stay
  // empty.
  EXPECT_FALSE(sound.load(tmp.path(), nullptr, 0, std::nullopt));
  EXPECT_FALSE(sound.on);
  EXPECT_EQ(sound.rev_sample, "");
  EXPECT_EQ(sound.play("GO", 1.0f), 0u);
}

TEST(RaceSound, PlayerEngine) {
  SoundFolder f;
  LoadedSound s(f);
  struct Case {
    float rpm, speed_ms, throttle;
    float idle_volume, idle_pitch, rev_volume, rev_pitch;
  } cases[] = {
      {500, 0, 1, 0.5f * 0.8f, 0.9f, 0.0f, 0.6f},
      {3000, 25.0f / 3.6f, 1, 0.0f, 1.2f, 0.55f * 0.8f, 1.5f},
      {2000, 12.5f / 3.6f, 0, 0.25f * 0.8f, 1.05f, 0.7f * 0.5f * 0.55f * 0.8f, 1.05f},
  };
  for (const Case& c : cases) {
    CarState car;
    car.rpm = c.rpm;
    car.velocity = {c.speed_ms, 3.0f, 0.0f};
    s.sound.update_engine(car, c.throttle);
    const Voice* idle = s.voice(s.sound.idle_voice);
    const Voice* rev = s.voice(s.sound.rev_voice);
    ASSERT_TRUE(idle && rev);
    EXPECT_NEAR(idle->volume, c.idle_volume, 1e-5) << c.rpm;
    EXPECT_NEAR(idle->pitch, c.idle_pitch, 1e-5) << c.rpm;
    EXPECT_NEAR(rev->volume, c.rev_volume, 1e-5) << c.rpm;
    EXPECT_NEAR(rev->pitch, c.rev_pitch, 1e-5) << c.rpm;
  }
  // Repeated updates reuse the same idle and rev voices instead of starting new ones.
  EXPECT_EQ(s.mixer.voices.size(), 2u);
}

TEST(RaceSound, OnlyTheFourNearestCarsHaveEngines) {
  SoundFolder f;
  LoadedSound s(f);
  std::vector<CarState> cars(7);
  cars[0].is_player = true;
  for (std::size_t i = 1; i < cars.size(); ++i) {
    cars[i].config.engine_sound = "engine";
    // Other cars at x = 50, 150, ..., 550; only the nearest four should get an engine loop.
    cars[i].position = {100.0f * static_cast<float>(i) - 50.0f, 0.0f, 0.0f};
  }
  s.sound.update_other_engines(cars);
  for (std::size_t i = 1; i < cars.size(); ++i) EXPECT_EQ(cars[i].engine_voice != 0, i <= 4) << i;
  const Voice* first = s.voice(static_cast<std::uint32_t>(cars[1].engine_voice));
  ASSERT_NE(first, nullptr);
  // Volume falls with distance over 600 units: car 1 at 50 keeps 1 − 50/600 of 0.5 × 0.8 × 0.7.
  EXPECT_NEAR(first->volume, (1.0f - 50.0f / 600.0f) * 0.5f * 0.8f * 0.7f, 1e-5);
  EXPECT_NEAR(first->pitch, 0.6f, 1e-5);

  // Car 1 moves away: its loop stops and car 5 becomes audible.
  const std::int32_t dropped = cars[1].engine_voice;
  // At 700 car 1 is now the farthest, so the nearest four are cars 2 to 5.
  cars[1].position = {700.0f, 0.0f, 0.0f};
  s.sound.update_other_engines(cars);
  EXPECT_EQ(cars[1].engine_voice, 0);
  // The dropped car's voice is removed from the mixer, not just muted.
  EXPECT_FALSE(s.mixer.has_voice(static_cast<std::uint32_t>(dropped)));
  EXPECT_NE(cars[5].engine_voice, 0);
  EXPECT_EQ(cars[6].engine_voice, 0);
}

TEST(RaceSound, GearChange) {
  SoundFolder f;
  LoadedSound s(f);
  // Up, the same gear, down, then a reset to gear 0 and back to 1.
  const std::int32_t gears[] = {1, 2, 3, 3, 2, 0, 1};
  std::vector<std::size_t> counts;
  for (std::int32_t g : gears) {
    s.sound.update_gear(g);
    counts.push_back(s.mixer.voices.size());
  }
  // Sounds play for 1→2, 2→3 and 3→2; none for the first gear, a repeat of the same gear, the drop
  // to 0 or the step from 0 to 1.
  EXPECT_EQ(counts, (std::vector<std::size_t>{0, 1, 2, 2, 3, 3, 3}));
}

}  // namespace
}  // namespace torvane
