#pragma once
// The menu's voices, its confirmation sound and its music.

#include <cstdint>
#include <string>
#include <string_view>

#include "res/archive.h"

namespace torvane {

struct MenuApp;
struct MenuSounds;

// Plays one voice file by its exact name; true when a voice started.
bool play_voice(MenuSounds& sounds, std::string_view name);
// Plays a randomly chosen variant of the line named by the prefix and the
// number; false when the archive has no variant.
bool play_voice_variant(MenuSounds& sounds, std::string_view prefix, std::int32_t number);
// "peep.wav" once at the volume.
void play_peep(const SharedArchive& archive, float volume);
// A voice variant 4.5 seconds from now, played only while the screen state
// is still `state`.
void queue_voice_cue(MenuApp& app, std::string_view prefix, std::int32_t index, std::uint8_t state);
// Loads the music on first use and starts it looped, or re-levels it.
void start_menu_music(MenuApp& app);

}  // namespace torvane
