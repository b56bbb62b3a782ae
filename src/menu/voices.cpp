#include "menu/voices.h"

#include "menu/menu_app.h"

namespace torvane {

// Still to come here: the voices, the peep and the music. Until then the
// menu is silent.
bool play_voice(MenuSounds&, std::string_view) { return false; }
bool play_voice_variant(MenuSounds&, std::string_view, std::int32_t) { return false; }
void play_peep(const SharedArchive&, float) {}
void queue_voice_cue(MenuApp&, std::string_view, std::int32_t, std::uint8_t) {}
void start_menu_music(MenuApp&) {}

}  // namespace torvane
