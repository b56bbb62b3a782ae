/*
 * Forwards the race's parts to the race sound and the radio. Voice 0 means no voice: set_volume
 * passes over it, and stop always clears the caller's handle, so stopping again does nothing.
 */
#include "race/race_service.h"

namespace torvane {

std::uint32_t RaceService::play(std::string_view name, float volume) { return sound.play(name, volume); }

std::uint32_t RaceService::start_loop(std::string_view name) { return sound.start_loop(name); }

void RaceService::set_volume(std::uint32_t voice, float volume) {
  if (voice != 0) sound.set_voice(voice, volume, 1.0f, 0.0f);
}

void RaceService::stop(std::uint32_t& voice) {
  if (voice != 0) sound.stop_voice(voice);
  voice = 0;
}

void RaceService::say(std::string_view event, std::int32_t sender, float time) { radio.trigger(event, sender, time); }

}  // namespace torvane
