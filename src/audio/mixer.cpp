/*
 * Loads RIFF/WAVE PCM files into mono float sounds and mixes voices playing them into stereo float
 * buffers. The member operations (start_voice, change_voice, end_voice, has_voice, mix) work on
 * one Mixer with no locking. The static operations reach the one global Mixer, held in a
 * function-local MixerSlot, and run those members under the slot's mutex through with_mixer. SDL's
 * audio thread calls mixer_callback, which zeroes the stream and mixes into it under the same
 * mutex. Until open succeeds the slot is empty, so every static operation but open does nothing.
 */
#include "audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <type_traits>

#include "res/output.h"

namespace torvane {

namespace {

// Holds the global mixer, empty until open succeeds; its mutex is the one lock shared by the audio
// callback and every static operation.
struct MixerSlot {
  std::mutex lock;
  std::optional<Mixer> mixer;

  // At program exit the device is closed before the mixer goes, so the
  // callback never runs on a destroyed mixer. Closing waits for a running
  // callback, which takes the lock: so the lock is not held meanwhile.
  ~MixerSlot() {
    SDL_AudioDeviceID device = 0;
    {
      std::lock_guard guard(lock);
      if (mixer) device = mixer->device;
    }
    // SDL_WasInit keeps the close from running when the audio subsystem is no longer initialised.
    if (device != 0 && SDL_WasInit(SDL_INIT_AUDIO)) SDL_CloseAudioDevice(device);
  }
};

// Built on first call; its address is handed to SDL as the callback's userdata, so the callback
// must not outlive it.
MixerSlot& global_slot() {
  static MixerSlot slot;
  return slot;
}

// Replaces NaN or infinity with the fallback so a bad caller value never reaches the mix
// arithmetic.
float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Up to this many voices can be added without the vector reallocating.
constexpr std::size_t kVoiceReserve = 64;

}  // namespace

// ---- WAV ----

SharedSound load_wav(Bytes bytes) {
  const std::uint64_t size = bytes.size();
  // 44 bytes is a RIFF header (12), a 16-byte fmt chunk with its header (24) and a data chunk
  // header (8); shorter input is refused before any field is read.
  if (size < 44) return nullptr;
  ByteCursor cur(bytes);
  if (std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) return nullptr;

  std::uint32_t channels = 0, bits = 0, block_align = 0;
  std::int32_t rate = 0;
  std::optional<Bytes> data;
  // Chunks start after the 12-byte RIFF header; each has a 4-byte id and a little-endian 32-bit
  // size, and the walk stops once a full chunk header no longer fits.
  std::uint64_t pos = 12;
  while (range_fits(pos, 8, size)) {
    cur.seek(pos);
    const Bytes id = cur.bytes(4);
    const std::uint64_t chunk_size = cur.u32le();
    const std::uint64_t body = pos + 8;
    // A fmt chunk is read only when its 16 body bytes fit; a later fmt chunk overwrites the fields
    // of an earlier one.
    if (std::memcmp(id.data(), "fmt ", 4) == 0 && chunk_size >= 16 && range_fits(body, 16, size)) {
      if (cur.u16le() != 1) return nullptr;  // only PCM
      channels = cur.u16le();
      rate = cur.i32le();
      // Skips the byte rate; block_align is only checked below to be non-zero.
      cur.skip(4);
      block_align = cur.u16le();
      bits = cur.u16le();
    } else if (std::memcmp(id.data(), "data", 4) == 0) {
      // A data chunk claiming more than the file holds is cut at the file's end; a later data
      // chunk replaces an earlier one.
      data = bytes.subspan(body, std::min(chunk_size, size - body));
    }
    // Odd-sized chunks are followed by a pad byte: a 5-byte chunk at 12 moves pos to 12 + 8 + 5 +
    // 1 = 26.
    pos = body + chunk_size + (chunk_size & 1);
  }
  // The fields stay 0 when no fmt chunk was read, so such a file is refused here.
  if (!data || (bits != 8 && bits != 16) || (channels != 1 && channels != 2) || rate < 1 || block_align == 0) {
    return nullptr;
  }

  const std::size_t sample_size = bits / 8;
  const std::size_t frame_size = channels * sample_size;
  // Trailing bytes short of a whole frame are dropped: 10 bytes of 16-bit stereo (4-byte frames)
  // give 2 frames.
  const std::size_t frames = data->size() / frame_size;
  auto sound = std::make_shared<Sound>();
  sound->rate = rate;
  sound->samples.resize(frames);
  const std::uint8_t* p = data->data();
  for (std::size_t f = 0; f < frames; ++f) {
    float sum = 0;
    for (std::uint32_t c = 0; c < channels; ++c, p += sample_size) {
      // 8-bit samples are unsigned with 128 as silence (0 gives -1, 255 gives 0.9921875); 16-bit
      // ones are signed little-endian divided by 32768.
      sum += bits == 8 ? (static_cast<float>(p[0]) - 128.0f) / 128.0f
                       : static_cast<float>(static_cast<std::int16_t>(p[0] | p[1] << 8)) / 32768.0f;
    }
    sound->samples[f] = channels == 2 ? sum / 2.0f : sum;
  }
  return sound;
}

// ---- one mixer ----

std::uint32_t Mixer::start_voice(SharedSound sound, float volume, bool looping, float pitch, float pan) {
  // Empty sounds get id 0, which every id-taking method treats as no voice.
  if (!sound || sound->samples.empty()) return 0;
  Voice v;
  v.sound = std::move(sound);
  v.volume = finite_or(volume, 0);
  v.pitch = finite_or(pitch, 1);
  v.pan = finite_or(pan, 0);
  v.looping = looping;
  v.id = next_id++;
  if (voices.capacity() < kVoiceReserve) voices.reserve(kVoiceReserve);
  voices.push_back(std::move(v));
  return voices.back().id;
}

void Mixer::change_voice(std::uint32_t id, float volume, float pitch, float pan) {
  // Without this guard id 0 would match every ended voice still waiting for removal.
  if (id == 0) return;
  for (auto& v : voices) {
    if (v.id == id) {
      v.volume = finite_or(volume, 0);
      v.pitch = finite_or(pitch, 1);
      v.pan = finite_or(pan, 0);
    }
  }
}

void Mixer::end_voice(std::uint32_t id) {
  if (id == 0) return;
  for (auto& v : voices) {
    if (v.id == id) v.id = 0;
  }
}

bool Mixer::has_voice(std::uint32_t id) const {
  return id != 0 && std::any_of(voices.begin(), voices.end(), [id](const Voice& v) { return v.id == id; });
}

void Mixer::retain_playing_voices() {
  std::erase_if(voices, [](const Voice& v) { return v.id == 0; });
}

void Mixer::mix(float* out, std::size_t frames) {
  const float mixer_rate = static_cast<float>(rate);
  for (auto& v : voices) {
    const std::vector<float>& samples = v.sound->samples;
    const std::size_t n = samples.size();
    const double length = static_cast<double>(n);
    // Linear pan: pan 0.5 gives the left side 0.5 times volume and the right side full volume, min
    // capping it at 1.
    const float gain_left = v.volume * std::min(1.0f - v.pan, 1.0f);
    const float gain_right = v.volume * std::min(1.0f + v.pan, 1.0f);
    // Source samples per output frame: a 22050 Hz sound at pitch 1 on a 44100 Hz device steps 0.5,
    // each sample feeding two frames.
    const float step = static_cast<float>(v.sound->rate) * v.pitch / mixer_rate;
    if (!std::isfinite(step)) {
      v.id = 0;  // a speed no position can follow
      continue;
    }
    double position = v.position;
    float* o = out;
    for (std::size_t f = 0; f < frames; ++f, o += 2) {
      // At the end a one-shot voice ends; a looping one wraps by fmod, so even a step longer than
      // the sound lands inside it.
      if (position >= length) {
        if (n == 0 || !v.looping) {
          v.id = 0;
          break;
        }
        position = std::fmod(position, length);
      }
      const std::size_t i = position > 0 ? static_cast<std::size_t>(position) : 0;
      std::size_t j = i + 1;
      // The interpolation partner past the last sample is sample 0 for a looping voice, joining
      // the loop smoothly, or the same sample for a one-shot one.
      if (j >= n) j = v.looping ? 0 : i;
      const float frac = static_cast<float>(position - static_cast<double>(i));
      const float s = samples[i] + (samples[j] - samples[i]) * frac;
      o[0] += s * gain_left;
      o[1] += s * gain_right;
      position += step;
    }
    // Saved so the next callback continues from this fractional position.
    v.position = position;
  }
  // Voices that ended in this pass or were stopped since the last one are removed only after every
  // voice was mixed.
  retain_playing_voices();
  // Clamps the whole buffer, not just what was added, and turns NaN (the only value unequal to
  // itself) into 0.
  for (std::size_t k = 0; k < frames * 2; ++k) {
    float& x = out[k];
    if (x > 1.0f) {
      x = 1.0f;
    } else if (x < -1.0f) {
      x = -1.0f;
    } else if (x != x) {
      x = 0.0f;
    }
  }
}

// ---- the global mixer ----

void mixer_callback(void* userdata, Uint8* stream, int len) {
  if (len <= 0) return;
  // Zeroed first because mix only adds into the stream, and the slot may hold no mixer.
  std::memset(stream, 0, static_cast<std::size_t>(len));
  auto* slot = static_cast<MixerSlot*>(userdata);
  std::lock_guard guard(slot->lock);
  if (!slot->mixer) return;
  // The device was opened as stereo 32-bit float, so 8 bytes make a frame: 4096 bytes mix 512
  // frames.
  slot->mixer->mix(reinterpret_cast<float*>(stream), static_cast<std::size_t>(len) / 8);
}

bool Mixer::open() {
  MixerSlot& slot = global_slot();
  {
    std::lock_guard guard(slot.lock);
    if (slot.mixer) return true;
  }
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_F32LSB;
  want.channels = 2;
  want.samples = 1024;
  want.callback = mixer_callback;
  // The callback gets the slot rather than the mixer so it can take the lock and see whether a
  // mixer exists.
  want.userdata = &slot;
  SDL_AudioSpec have{};
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    print_err("no sound: {}\n", SDL_GetError());
    return false;
  }
  {
    // The mixer is fully set up and moved in under the lock before the device is unpaused, so the
    // first callback already finds it.
    Mixer mixer;
    mixer.device = device;
    mixer.rate = have.freq;
    mixer.voices.reserve(kVoiceReserve);
    std::lock_guard guard(slot.lock);
    slot.mixer = std::move(mixer);
  }
  SDL_PauseAudioDevice(device, 0);
  return true;
}

namespace {

// Runs `fn` on the global mixer under its lock; 0 or false (nothing) when
// the mixer is absent.
template <typename Fn>
auto with_mixer(Fn fn) {
  MixerSlot& slot = global_slot();
  std::lock_guard guard(slot.lock);
  using R = std::invoke_result_t<Fn, Mixer&>;
  // R() is 0 for id results, false for bool and nothing for void.
  if (!slot.mixer) return R();
  return fn(*slot.mixer);
}

}  // namespace

std::uint32_t Mixer::play(SharedSound sound, float volume, bool looping, float pitch, float pan) {
  return with_mixer([&](Mixer& m) { return m.start_voice(std::move(sound), volume, looping, pitch, pan); });
}

void Mixer::set_voice(std::uint32_t id, float volume, float pitch, float pan) {
  with_mixer([&](Mixer& m) { m.change_voice(id, volume, pitch, pan); });
}

void Mixer::stop(std::uint32_t id) {
  with_mixer([&](Mixer& m) { m.end_voice(id); });
}

void Mixer::stop_all() {
  // Clears at once instead of marking ids 0, so no voice is mixed again.
  with_mixer([](Mixer& m) { m.voices.clear(); });
}

bool Mixer::is_playing(std::uint32_t id) {
  return with_mixer([&](Mixer& m) { return m.has_voice(id); });
}

}  // namespace torvane
