#pragma once
// A recording of the menu's mixer calls, put in place of the global mixer
// for as long as it lives: every call in order, with voices it keeps itself
// (a started voice plays until stopped or ended by end_all).

#include <cstdint>
#include <string>
#include <vector>

#include "menu/voices.h"

namespace torvane::test {

struct MixerCall {
  enum Kind { kPlay, kStop, kSetVoice } kind = kPlay;
  std::uint32_t id = 0;  // the voice started, stopped or changed
  float volume = 0;
  bool looping = false;
  float pitch = 0;
  float pan = 0;
  SharedSound sound;  // of a play
};

class RecordingMixer {
 public:
  RecordingMixer();
  ~RecordingMixer();
  RecordingMixer(const RecordingMixer&) = delete;
  RecordingMixer& operator=(const RecordingMixer&) = delete;

  std::vector<MixerCall> calls;
  // The voices still playing.
  std::vector<std::uint32_t> playing;
  // A closed mixer starts nothing (play gives 0).
  bool open = true;

  // The calls of one kind.
  std::vector<MixerCall> of(MixerCall::Kind kind) const;
  // What a race does at its end: every voice gone.
  void end_all() { playing.clear(); }

 private:
  MenuMixer saved_;
  std::uint32_t next_id_ = 1;
};

}  // namespace torvane::test
