#pragma once
// The audio mixer and WAV sounds.
//
// All sound goes through one global mixer that sums mono voices into SDL's
// stereo float output on SDL's audio thread. One mutex guards it: the
// callback holds it while mixing a buffer, the main thread's operations hold
// it for their whole body. Sounds are immutable and shared by an atomic
// reference count between loaders, caches and playing voices.

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "res/byte_cursor.h"

namespace torvane {

struct Sound {
  std::vector<float> samples;  // mono, nominally -1..1
  std::int32_t rate = 0;       // Hz, as the file states it
};

using SharedSound = std::shared_ptr<const Sound>;

// A RIFF/WAVE PCM file of 8 (unsigned) or 16 (signed) bits and 1 or 2
// channels, the channels averaged to mono floats; null when the bytes are not
// such a file.
SharedSound load_wav(Bytes bytes);

struct Voice {
  SharedSound sound;
  double position = 0;  // read position in source samples
  float volume = 1;
  float pitch = 1;      // playback-speed factor
  float pan = 0;        // -1 left only, 0 both at full gain, +1 right only
  std::uint32_t id = 0;  // 0: ended, removed at the end of the next mix
  bool looping = false;
};

struct Mixer {
  std::vector<Voice> voices;
  SDL_AudioDeviceID device = 0;
  std::int32_t rate = 44100;
  std::uint32_t next_id = 1;

  // Operations on the global mixer. All but open do nothing (0, false)
  // while no device could be opened yet.

  // Opens the audio device once; true when the mixer is open afterwards.
  static bool open();
  // Starts a voice; its id (from 1), or 0 when nothing plays. A non-finite
  // volume or pan counts as 0, a non-finite pitch as 1.
  static std::uint32_t play(SharedSound sound, float volume, bool looping, float pitch, float pan);
  static void set_voice(std::uint32_t id, float volume, float pitch, float pan);
  // Ends a voice: it is no longer playing, is mixed once more by the next
  // callback and removed at its end.
  static void stop(std::uint32_t id);
  static void stop_all();
  static bool is_playing(std::uint32_t id);

  // The same operations on this mixer, without lock or device; the global
  // operations call them under the lock.
  std::uint32_t start_voice(SharedSound sound, float volume, bool looping, float pitch, float pan);
  void change_voice(std::uint32_t id, float volume, float pitch, float pan);
  void end_voice(std::uint32_t id);
  bool has_voice(std::uint32_t id) const;

  // Adds every voice into `out` (frames of left, right floats, zeroed by the
  // caller), removes the voices that ended and clamps the result to -1..1.
  void mix(float* out, std::size_t frames);
  // Removes the voices whose id is 0, keeping the order of the rest.
  void retain_playing_voices();
};

// The SDL audio callback; `userdata` is the global mixer's slot.
void mixer_callback(void* userdata, Uint8* stream, int len);

}  // namespace torvane
