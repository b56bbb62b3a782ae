#include <cmath>
#include <cstdint>

#include "audio/mixer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto sound = torvane::load_wav(torvane::Bytes(data, size));
  if (!sound) return 0;
  if (sound->rate < 1) __builtin_trap();
  // Mix a little of it, looping, at a pitch taken from the input.
  torvane::Mixer mixer;
  const float pitch = size > 0 ? static_cast<float>(data[0]) / 16.0f - 4.0f : 1.0f;
  mixer.start_voice(sound, 1.0f, true, pitch, 0.3f);
  float out[2 * 64] = {};
  mixer.mix(out, 64);
  for (float v : out) {
    if (!(v >= -1.0f && v <= 1.0f)) __builtin_trap();
  }
  return 0;
}
