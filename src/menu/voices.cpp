/*
 * Plays the menu's sounds through one MenuMixer kept in a function-local static, whose
 * std::function members can be replaced in tests. play_voice keeps one voice at a time in
 * sounds.voice_id and records its length. play_voice_variant picks a file name and hands it to
 * play_voice, while queue_voice_cue only stores a cue for later playback. start_menu_music keeps
 * one looping music voice in audio.
 */
#include "menu/voices.h"

#include <fmt/format.h>

#include <vector>

#include "menu/menu.h"
#include "menu/menu_app.h"
#include "res/files.h"
#include "res/numbers.h"

namespace torvane {

namespace {

// Variant numbers 0..9 are looked for.
constexpr std::uint32_t kVariantCount = 10;
// Seconds before a queued cue plays.
constexpr float kCueDelay = 4.5f;

// The length of a sound in seconds; 0 for none or a rate below 1.
float sound_seconds(const SharedSound& sound) {
  if (!sound || sound->rate < 1) return 0.0f;
  // The length is the sample count over the rate: 22050 samples at 11025 give 2 seconds.
  return static_cast<float>(sound->samples.size()) / static_cast<float>(sound->rate);
}

}  // namespace

MenuMixer& menu_mixer() {
  static MenuMixer mixer;
  return mixer;
}

bool play_voice(MenuSounds& sounds, const FileSource& from, std::string_view name) {
  const std::optional<ByteBuffer> bytes = from.read(name, kMaxSoundFileBytes);
  if (!bytes) return false;
  MenuMixer& mixer = menu_mixer();
  // The previous voice is stopped once the file has been read and before decoding, so a file that
  // fails to decode still silences it.
  mixer.stop(sounds.voice_id);
  SharedSound sound = load_wav(*bytes);
  sounds.voice_length = sound_seconds(sound);
  // An id of 0 means no voice is playing, and play_voice then returns false.
  sounds.voice_id = sound ? mixer.play(sound, sounds.voice_volume, false, 1.0f, 0.0f) : 0;
  return sounds.voice_id != 0;
}

bool play_voice_variant(MenuSounds& sounds, const FileSource& from, std::string_view prefix, std::int32_t number) {
  // Only the archive holds variants.
  std::vector<std::string> candidates;
  if (const SharedArchive& archive = from.archive) {
    for (std::uint32_t v = 0; v < kVariantCount; ++v) {
      // Prefix "CDW" with number 3 looks for CDW03_00.wav through CDW03_09.wav.
      std::string name = fmt::format("{}{:02}_{:02}.wav", prefix, number, v);
      if (archive->find(name)) candidates.push_back(std::move(name));
    }
    if (candidates.empty()) {
      std::string plain = fmt::format("{}{:02}.wav", prefix, number);
      if (archive->find(plain)) candidates.push_back(std::move(plain));
    }
  }
  if (candidates.empty()) return false;
  // The seed is advanced, and its bits from 8 upward pick one of the names found.
  return play_voice(sounds, from, candidates[(random_step(sounds.seed) >> 8) % candidates.size()]);
}

void play_peep(const SharedArchive& archive, float volume) {
  if (!archive) return;
  auto bytes = archive->read("peep.wav");
  if (!bytes) return;
  // The peep's voice id is not kept, so it is never stopped or re-levelled.
  if (SharedSound sound = load_wav(*bytes)) (void)menu_mixer().play(std::move(sound), volume, false, 1.0f, 0.0f);
}

void queue_voice_cue(MenuAudio& audio, std::string_view prefix, std::int32_t index, std::uint8_t state) {
  audio.voice_cue = VoiceCue{std::string(prefix), index, kCueDelay, state};
}

void start_menu_music(MenuAudio& audio, const std::string& game_dir, const SaveGame& player) {
  if (!audio.music) {
    // Tried again on every call until it loads; a file there that cannot be
    // read is told once.
    if (const FileRead file = read_file_nocase(game_dir, "MenuData/menumsc.wav", kMaxSoundFileBytes)) {
      audio.music = load_wav(file.bytes);
    } else if (!audio.music_unreadable_told) {
      audio.music_unreadable_told = tell_unreadable_menu_file("MenuData/menumsc.wav", file.error);
    }
  }
  const SaveGame& p = player;
  // The music volume is the saved percentage scaled to 0..1, or 0 with music off.
  const float volume = p.music_on ? static_cast<float>(p.music_volume) / 100.0f : 0.0f;
  MenuMixer& mixer = menu_mixer();
  if (audio.music_voice != 0 && mixer.is_playing(audio.music_voice)) {
    // The tune keeps its place; with music off it loops on silently.
    mixer.set_voice(audio.music_voice, volume, 1.0f, 0.0f);
    return;
  }
  // A stopped or never-started tune restarts only when the volume is above 0 and the music has
  // loaded.
  if (volume > 0.0f && audio.music) audio.music_voice = mixer.play(audio.music, volume, true, 1.0f, 0.0f);
}

}  // namespace torvane
