#pragma once
// What the race's parts reach when something happens: the race sound (one-
// shot samples and the loops a part steers itself), the radio and the visual
// effects. One record, built with the race and lent to every part that
// sounds, speaks or sparks.

#include <cstdint>
#include <string_view>

#include "race/communicator.h"
#include "race/effects.h"
#include "race/race_sound.h"

namespace torvane {

struct RaceService {
  RaceSound sound;
  Communicator radio;
  bool radio_on = false;  // "communi.ini" held a message: the HUD shows the radio
  Effects effects;

  // A one-shot sample at `volume` (times its volume factor and the effects
  // volume); the voice, 0 when nothing plays.
  std::uint32_t play(std::string_view name, float volume = 1.0f);
  // A silent looping voice of the sample for the caller to steer; 0 when
  // nothing plays.
  std::uint32_t start_loop(std::string_view name);
  // A voice's volume, pitch 1 and pan 0; voice 0 is passed over.
  void set_volume(std::uint32_t voice, float volume);
  // Stops a voice (when there is one) and forgets it.
  void stop(std::uint32_t& voice);
  // The volume of the race's effects, 0..1.
  float effects_volume() const { return sound.effects_volume; }
  // Raises a radio event at race clock `time`; `sender` a racer's car index
  // or -1.
  void say(std::string_view event, std::int32_t sender, float time);
};

}  // namespace torvane
