// The race's sound settings from arbitrary "sound.ini", "car_snd.ini" and
// "Vlugo.ini" contents: the input is cut at zero bytes into the three files
// (a file the input does not reach is missing). Every sample the settings
// name exists; the music and the player's engine then play into a mixer of
// our own, whose output must stay finite.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "audio/mixer.h"
#include "game/car.h"
#include "plix/inifile.h"
#include "race/race_sound.h"
#include "res/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::optional<torvane::Ini>> files(3);
  const std::uint8_t* at = data;
  const std::uint8_t* end = data + size;
  for (auto& file : files) {
    const std::uint8_t* cut = std::find(at, end, std::uint8_t{0});
    file.emplace().parse(std::vector<std::uint8_t>(at, cut));
    if (cut == end) break;
    at = cut + 1;
  }
  torvane::RaceSound sound;
  torvane::Mixer mixer;
  sound.mixer = &mixer;
  sound.read_settings(*files[0], files[1] ? &*files[1] : nullptr, files[2] ? &*files[2] : nullptr, 1);
  // One entry per line at most.
  if (sound.sound_types.size() > files[0]->lines.size()) __builtin_trap();
  if (!sound.music_names.empty() && (!files[2] || sound.music_names.size() > files[2]->lines.size())) {
    __builtin_trap();
  }

  static const torvane::SharedSound tone = [] {
    auto s = std::make_shared<torvane::Sound>();
    s->rate = 22050;
    for (int i = 0; i < 64; ++i) s->samples.push_back(std::sin(static_cast<float>(i) * 0.7f));
    return s;
  }();
  for (const std::string* name : {&sound.rev_sample, &sound.idle_sample, &sound.gear_sample}) {
    sound.sample_cache[torvane::to_ascii_lower(*name)] = tone;
  }
  std::size_t songs = 0;
  for (const auto& [number, name] : sound.music_names) {
    sound.sample_cache[torvane::to_ascii_lower(name)] = tone;
    if (++songs <= 2) sound.start_music(number);
  }

  torvane::CarState player;
  std::vector<float> out(2 * 32);
  for (float rpm : {0.0f, sound.min_rpm, 3000.0f, sound.max_rpm, 1e9f}) {
    player.rpm = rpm;
    player.velocity = {rpm / 500.0f, 0.0f, 3.0f};
    sound.update_engine(player, 0.5f);
    sound.update_gear(static_cast<std::int32_t>(rpm) % 4);
    std::fill(out.begin(), out.end(), 0.0f);
    mixer.mix(out.data(), out.size() / 2);
    for (float v : out) {
      if (!std::isfinite(v)) __builtin_trap();
    }
  }
  return 0;
}
