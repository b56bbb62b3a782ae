/*
 * Loads the race's sound settings from three INI files, resolves sound names to archive entries
 * through a cache keyed by lower-cased name, and starts and reshapes mixer voices for one-shots,
 * loops, music and engines. load must run first: it fills the name table, the engine sample names,
 * the volumes and the `on` flag that every play path checks, and it opens the mixer. Per-frame
 * callers then drive update_engine, update_other_engines and update_gear, which start their loops
 * lazily and set volume and pitch on each call. Every voice call goes to the caller's mixer when
 * one is set, else to the global Mixer functions.
 */
#include "race/race_sound.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

#include "game/car.h"
#include "plix/inifile.h"
#include "res/output.h"
#include "res/text.h"

namespace torvane {

namespace {

// The file's document, or none when it is missing.
std::optional<Ini> read_ini(const GameFiles& game, std::string_view name) {
  // load_nocase failing yields nullopt, so callers can tell a file that could not be loaded from
  // one that loaded empty.
  Ini ini;
  if (!ini.load_nocase(game, name)) return std::nullopt;
  return ini;
}

// Other cars' engines are heard only inside this ground-plane radius, and their volume falls
// linearly to zero at its edge.
constexpr float kEngineRange = 600.0f;
// At most this many other cars' engine loops run at once.
constexpr std::size_t kAudibleCars = 4;

}  // namespace

bool RaceSound::load(const GameFiles& game, SharedArchive rcs, std::int32_t car,
                     const std::optional<std::string>& qx_sound) {
  // The archive is set before the preload below, which reads samples from it.
  archive = std::move(rcs);
  const std::optional<Ini> car_ini = read_ini(game, "car_snd.ini");
  const std::optional<Ini> vlugo = read_ini(game, "Vlugo.ini");
  // A missing "sound.ini" becomes an empty document, so no sound types exist; the other two files
  // pass as pointers that are null when missing.
  read_settings(read_ini(game, "sound.ini").value_or(Ini{}), car_ini ? &*car_ini : nullptr, vlugo ? &*vlugo : nullptr,
                car);

  // QX_SOUND can only turn sound off: a value beginning with '0' clears `on`, while an empty value
  // or any other first character leaves it as it was.
  if (qx_sound && on) on = qx_sound->empty() || (*qx_sound)[0] != '0';
  // Sound being off and the mixer failing to open both give false, and then nothing is preloaded.
  if (!on || !open_mixer()) return false;

  // Without "car_snd.ini" the names are empty: a silent engine, not a fault.
  for (const std::string* name : {&rev_sample, &idle_sample}) {
    // sample caches a null on failure, so each missing sample is reported once here and later
    // lookups return that null without reading the archive again.
    if (!name->empty() && !sample(*name)) print_err("sound: no sample {}\n", *name);
  }
  return true;
}

void RaceSound::read_settings(const Ini& sound_ini, const Ini* car_ini, const Ini* vlugo, std::int32_t car) {
  // Each SndTypes value is a comma list: field 0 the name, field 1 the archive entry, field 3 a
  // percent factor. For example "Horn,horn.wav,x,80" maps "horn" to horn.wav at 0.8. Values with
  // fewer than 4 fields are skipped, and a later value with the same name replaces an earlier one.
  for (const std::string& key : sound_ini.section_keys("SndTypes")) {
    const std::vector<std::string> fields = split_list(sound_ini.get_string("SndTypes", key, ""), ',');
    if (fields.size() < 4) continue;
    sound_types[to_ascii_lower(fields[0])] =
        SoundType{fields[1], static_cast<float>(parse_float(fields[3]) / 100.0)};
  }

  if (car_ini) {
    // The car's own section, e.g. car 3 reads [Car3]; any key missing there keeps the default
    // given here.
    const std::string section = fmt::format("Car{}", car);
    rev_sample = car_ini->get_string(section, "GearA", "cmrpm");
    idle_sample = car_ini->get_string(section, "Stat", "cmstat");
    start_sample = car_ini->get_string(section, "Start", "");
    gear_sample = car_ini->get_string(section, "SwitchGear", "SWITCH_GEAR");
    min_rpm = static_cast<float>(car_ini->get_int(section, "MinRpm", 800));
    max_rpm = static_cast<float>(car_ini->get_int(section, "MaxRpm", 5800));
  }

  // Without "Vlugo.ini" the race stays silent.
  if (!vlugo) return;
  // A "Vlugo.ini" that exists but has no lines turns sound on at 0.9 volumes. One with lines takes
  // percent values, e.g. MUSICVOLUME 50 gives 0.5.
  if (vlugo->lines.empty()) {
    music_volume = effects_volume = 0.9f;
    on = true;
  } else {
    music_volume = static_cast<float>(vlugo->get_int("SOUND", "MUSICVOLUME", 90)) / 100.0f;
    effects_volume = static_cast<float>(vlugo->get_int("SOUND", "SFXVOLUME", 90)) / 100.0f;
    on = vlugo->get_int("SOUND", "ON", 1) != 0;
  }
  for (const std::string& key : vlugo->section_keys("MUSIC")) {
    // Only keys whose first character is a digit and that parse as an integer become music
    // numbers, e.g. key "3" maps track 3 to its file name.
    if (key[0] < '0' || key[0] > '9') continue;
    if (auto number = parse_int(key)) music_names[*number] = vlugo->get_string("MUSIC", key, "");
  }
}

SharedSound RaceSound::sample(std::string_view name) {
  // Names that differ only in case share one cache entry.
  const std::string key = to_ascii_lower(name);
  if (auto it = sample_cache.find(key); it != sample_cache.end()) return it->second;
  std::string entry;
  // The entry is resolved in this order: a sound type's entry, then a name already ending in
  // ".wav" used lower-cased, else the name as given with ".wav" appended. For example, "cmrpm"
  // with no type reads "cmrpm.wav".
  if (auto type = sound_types.find(key); type != sound_types.end()) {
    entry = type->second.entry;
  } else if (key.size() >= 5 && key.ends_with(".wav")) {
    entry = key;
  } else {
    entry = fmt::format("{}.wav", name);
  }
  SharedSound sound;
  // Without an archive, or when the entry cannot be read, the sound stays null.
  if (archive) {
    if (auto bytes = archive->read(entry)) sound = load_wav(*bytes);
  }
  sample_cache.emplace(key, sound);
  return sound;
}

std::uint32_t RaceSound::play(std::string_view name, float volume) {
  if (!on) return 0;
  SharedSound sound = sample(name);
  if (!sound) return 0;
  float factor = 1.0f;
  // Names without a sound type use factor 1. Example: play("horn", 0.8) with factor 0.8 and
  // effects volume 0.9 gives 0.576.
  if (auto type = sound_types.find(to_ascii_lower(name)); type != sound_types.end()) factor = type->second.factor;
  return start_voice(std::move(sound), volume * factor * effects_volume, false, 1.0f, 0.0f);
}

std::uint32_t RaceSound::start_loop(std::string_view name) {
  if (!on) return 0;
  SharedSound sound = sample(name);
  if (!sound) return 0;
  // The loop starts at volume 0, and the caller sets its volume and pitch afterwards through
  // set_voice.
  return start_voice(std::move(sound), 0.0f, true, 1.0f, 0.0f);
}

void RaceSound::start_music(std::int32_t number) {
  if (!on) return;
  auto it = music_names.find(number);
  if (it == music_names.end()) return;
  SharedSound sound = sample(it->second);
  if (!sound) return;
  float factor = 1.0f;
  if (auto type = sound_types.find(to_ascii_lower(it->second)); type != sound_types.end())
    factor = type->second.factor;
  // Music is scaled by 0.6 on top of its factor and the music volume, so 0.9 music plays at 0.54.
  // The id is kept so that forget_voices can clear it.
  music_voice = start_voice(std::move(sound), factor * music_volume * 0.6f, true, 1.0f, 0.0f);
}

void RaceSound::update_engine(const CarState& player, float throttle) {
  if (!on) return;
  // Id 0 means no voice, so a loop that failed to start is tried again on the next call.
  if (idle_voice == 0) idle_voice = start_loop(idle_sample);
  if (rev_voice == 0) rev_voice = start_loop(rev_sample);
  // Equal limits would divide by zero: the engine then stays at its lowest.
  const float range = max_rpm - min_rpm;
  // c is the engine-speed fraction: with limits 800..5800, an rpm of 3300 gives 0.5.
  const float c = range != 0.0f ? std::clamp((player.rpm - min_rpm) / range, 0.0f, 1.0f) : 0.0f;
  // e is the ground-speed fraction, full at 25 km/h. At rest the idle loop plays at 0.45 x effects
  // and the rev loop is silent; from 25 km/h up, only the rev loop is heard.
  const float e = std::min(ground_kmh(player.velocity) / 25.0f, 1.0f);
  set_voice(idle_voice, (1.0f - e) * 0.5f * effects_volume, 0.3f * c + 0.9f, 0.0f);
  // The idle pitch runs 0.9..1.2 and the rev pitch 0.6..1.5 with c. Example: c 0.5, e 1, throttle
  // 1 and effects 0.9 give a rev volume of 0.495 at pitch 1.05.
  set_voice(rev_voice, (throttle * 0.3f + 0.7f) * e * 0.55f * effects_volume, 0.9f * c + 0.6f, 0.0f);
}

void RaceSound::update_other_engines(std::vector<CarState>& cars) {
  if (cars.empty()) return;
  // cars[0] is the listener, and distances are measured from it.
  const CarState& player = cars[0];
  std::vector<std::pair<float, std::size_t>> near;
  for (std::size_t i = 0; i < cars.size(); ++i) {
    const CarState& car = cars[i];
    // Parked cars and cars without an engine sound are never audible, so any voice they hold is
    // stopped in the second pass.
    if (car.is_player || car.parked || car.config.engine_sound.empty()) continue;
    const float dx = car.position.x - player.position.x;
    const float dz = car.position.z - player.position.z;
    const float d2 = dx * dx + dz * dz;
    // Squared distances avoid a square root for the cars that are rejected.
    if (d2 < kEngineRange * kEngineRange) near.emplace_back(d2, i);
  }
  // The stable sort keeps list order among equal distances, so ties keep the lower index among the
  // four kept.
  std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  if (near.size() > kAudibleCars) near.resize(kAudibleCars);

  // This pass covers every car: audible ones get their loop started or updated, and any other car
  // with a voice has it stopped and its id cleared, so cars leaving the range or the nearest four
  // fall silent.
  for (std::size_t i = 0; i < cars.size(); ++i) {
    CarState& car = cars[i];
    auto audible = std::find_if(near.begin(), near.end(), [i](const auto& n) { return n.second == i; });
    if (audible != near.end()) {
      if (car.engine_voice == 0 && on) car.engine_voice = static_cast<std::int32_t>(start_loop(car.config.engine_sound));
      const float d = std::sqrt(audible->first);
      const float speed = ground_kmh(car.velocity);
      // Example: at 300 units with effects 0.9 the volume is 0.5 x 0.5 x 0.9 x 0.7 = 0.1575. The
      // pitch rises from 0.6 at rest to 1.5 at 200 km/h and above.
      set_voice(static_cast<std::uint32_t>(car.engine_voice), (1.0f - d / kEngineRange) * 0.5f * effects_volume * 0.7f,
                std::min(speed, 200.0f) / 200.0f * 0.9f + 0.6f, 0.0f);
    } else if (car.engine_voice != 0) {
      stop_voice(static_cast<std::uint32_t>(car.engine_voice));
      car.engine_voice = 0;
    }
  }
}

void RaceSound::update_gear(std::int32_t gear) {
  // The sound plays only when both the old and the new gear are 1 or more: 2 to 3 plays, 1 to 0
  // does not. last_gear starts at 0, so the first call is silent.
  if (gear != last_gear && gear >= 1 && last_gear >= 1) play(gear_sample, 0.8f);
  last_gear = gear;
}

// Only the ids are cleared and nothing is stopped; other cars' engine voice ids live in the cars
// themselves.
void RaceSound::forget_voices() { idle_voice = rev_voice = music_voice = 0; }

// With a caller's mixer, nothing is opened.
bool RaceSound::open_mixer() { return mixer ? true : Mixer::open(); }

std::uint32_t RaceSound::start_voice(SharedSound sound, float volume, bool looping, float pitch, float pan) {
  if (mixer) return mixer->start_voice(std::move(sound), volume, looping, pitch, pan);
  return Mixer::play(std::move(sound), volume, looping, pitch, pan);
}

void RaceSound::set_voice(std::uint32_t id, float volume, float pitch, float pan) {
  if (mixer) {
    mixer->change_voice(id, volume, pitch, pan);
  } else {
    Mixer::set_voice(id, volume, pitch, pan);
  }
}

void RaceSound::stop_voice(std::uint32_t id) {
  if (mixer) {
    mixer->end_voice(id);
  } else {
    Mixer::stop(id);
  }
}

}  // namespace torvane
