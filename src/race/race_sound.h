#pragma once
// The race's sounds: sound names to archive entries and volume factors
// ("sound.ini"), the player's engine samples ("car_snd.ini"), the volumes and
// music of "Vlugo.ini", a cache of decoded samples, and the engine, gear and
// music voices. Every race sound goes through here.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "audio/mixer.h"
#include "res/archive.h"
#include "res/files.h"

namespace torvane {

struct CarState;
struct Ini;

struct SoundType {
  std::string entry;   // archive entry name, as written
  float factor = 1.0f;  // volume factor
};

struct RaceSound {
  std::string rev_sample;
  std::string idle_sample;
  std::string start_sample;
  std::string gear_sample;
  SharedArchive archive;
  std::map<std::string, SoundType> sound_types;        // by lower-cased name
  std::map<std::string, SharedSound> sample_cache;     // null: could not be read
  std::map<std::int32_t, std::string> music_names;
  float min_rpm = 800.0f;
  float max_rpm = 5800.0f;
  float music_volume = 0.9f;
  float effects_volume = 0.9f;
  std::uint32_t idle_voice = 0;
  std::uint32_t rev_voice = 0;
  std::uint32_t music_voice = 0;
  bool on = false;
  // The player's gear at the end of the previous frame.
  std::int32_t last_gear = 0;
  // A mixer of the caller's to play into instead of the global one (tests
  // mix without a device).
  Mixer* mixer = nullptr;

  // Reads the INI files, applies QX_SOUND (`qx_sound`), opens the mixer and
  // preloads the engine samples; true when sound is on and the mixer open.
  bool load(const GameFiles& game, SharedArchive rcs, std::int32_t car, const std::optional<std::string>& qx_sound);
  // The INI step of load: "sound.ini", then "car_snd.ini" and "Vlugo.ini",
  // each null when the file is missing.
  void read_settings(const Ini& sound_ini, const Ini* car_ini, const Ini* vlugo, std::int32_t car);
  // The sound of a name, cached by its lower-cased form.
  SharedSound sample(std::string_view name);
  // A one-shot voice at volume x the name's factor x the effects volume; 0
  // when nothing plays.
  std::uint32_t play(std::string_view name, float volume);
  // A silent looping voice the caller drives; 0 when nothing plays.
  std::uint32_t start_loop(std::string_view name);
  void start_music(std::int32_t number);
  // The player's idle and rev loops from its engine speed and horizontal
  // speed; `throttle` 0..1.
  void update_engine(const CarState& player, float throttle);
  // The engine loops of the four nearest other cars (closer than 600 units).
  void update_other_engines(std::vector<CarState>& cars);
  // The gear-change sound when the player's gear changed between gears 1+.
  void update_gear(std::int32_t gear);
  // Forgets the voices after the race stopped them all.
  void forget_voices();

  // The mixer operations, on `mixer` when given, else on the global one.
  bool open_mixer();
  std::uint32_t start_voice(SharedSound sound, float volume, bool looping, float pitch, float pan);
  void set_voice(std::uint32_t id, float volume, float pitch, float pan);
  void stop_voice(std::uint32_t id);
};

}  // namespace torvane
