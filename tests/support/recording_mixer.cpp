/*
 * Swaps the global menu mixer's play, stop, set_voice and is_playing for lambdas that append each
 * call to `calls` and keep voice ids in `playing`; the destructor puts back the copy taken at
 * construction. The lambdas capture `this`, so the recorder must outlive every use of the menu
 * mixer.
 */
#include "support/recording_mixer.h"

#include <algorithm>

namespace torvane::test {

RecordingMixer::RecordingMixer() : saved_(menu_mixer()) {
  MenuMixer& m = menu_mixer();
  m.play = [this](SharedSound sound, float volume, bool looping, float pitch, float pan) -> std::uint32_t {
    // A closed mixer, a null sound or an empty one starts nothing and is not recorded; ids begin
    // at 1, so 0 always means no voice.
    if (!open || !sound || sound->samples.empty()) return 0;
    const std::uint32_t id = next_id_++;
    calls.push_back({MixerCall::kPlay, id, volume, looping, pitch, pan, std::move(sound)});
    playing.push_back(id);
    return id;
  };
  m.stop = [this](std::uint32_t id) {
    calls.push_back({.kind = MixerCall::kStop, .id = id});
    std::erase(playing, id);
  };
  m.set_voice = [this](std::uint32_t id, float volume, float pitch, float pan) {
    calls.push_back({.kind = MixerCall::kSetVoice, .id = id, .volume = volume, .pitch = pitch, .pan = pan});
  };
  m.is_playing = [this](std::uint32_t id) {
    return id != 0 && std::find(playing.begin(), playing.end(), id) != playing.end();
  };
}

RecordingMixer::~RecordingMixer() { menu_mixer() = saved_; }

std::vector<MixerCall> RecordingMixer::of(MixerCall::Kind kind) const {
  std::vector<MixerCall> out;
  for (const MixerCall& c : calls) {
    if (c.kind == kind) out.push_back(c);
  }
  return out;
}

}  // namespace torvane::test
