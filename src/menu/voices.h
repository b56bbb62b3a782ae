#pragma once
// The menu's voices, its confirmation sound and its music.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "audio/mixer.h"
#include "res/archive.h"

namespace torvane {

struct MenuAudio;
struct MenuSounds;
struct SaveGame;

// The mixer operations the menu's sounds go through: the global mixer's.
// Tests put a recording of the calls in their place.
struct MenuMixer {
  std::function<std::uint32_t(SharedSound, float volume, bool looping, float pitch, float pan)> play = Mixer::play;
  std::function<void(std::uint32_t)> stop = Mixer::stop;
  std::function<void(std::uint32_t, float volume, float pitch, float pan)> set_voice = Mixer::set_voice;
  std::function<bool(std::uint32_t)> is_playing = Mixer::is_playing;
};
MenuMixer& menu_mixer();

// Plays one voice file by its exact name, read from `from` (the menu archive
// and then the MenuData folder); true when a voice started. A file that is
// found always cuts the voice before it, even when it does not decode.
bool play_voice(MenuSounds& sounds, const FileSource& from, std::string_view name);
// Plays a randomly chosen variant ("{prefix}{number:02}_{v:02}.wav", or the
// plain "{prefix}{number:02}.wav" when there is none) of the line named by
// the prefix and the number; false when the archive of `from` has no
// variant.
bool play_voice_variant(MenuSounds& sounds, const FileSource& from, std::string_view prefix, std::int32_t number);
// "peep.wav" of the archive once at the volume.
void play_peep(const SharedArchive& archive, float volume);
// A voice variant 4.5 seconds from now, played only while the screen state
// is still `state`.
void queue_voice_cue(MenuAudio& audio, std::string_view prefix, std::int32_t index, std::uint8_t state);
// Loads the music on first use and starts it looped, or re-levels it.
void start_menu_music(MenuAudio& audio, const std::string& game_dir, const SaveGame& player);

}  // namespace torvane
