/*
 * Parses arbitrary bytes as radio messages, then runs three rounds of fixed, category and message
 * triggers, each followed by five seconds of updates; it traps when a layout or the shown lines
 * exceed four entries or the queue exceeds ten.
 */
#include <cstdint>
#include <vector>

#include "race/communicator.h"
#include "race/race_sound.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torvane::Communicator radio;
  radio.parse(std::vector<std::uint8_t>(data, data + size));
  torvane::RaceSound sound;  // off: nothing plays
  const char* triggers[] = {"SYSTEM_copalert", "SYSTEM_goleft", "~call_for_backup", "~attack", "WARN1", "~", ""};
  float clock = 0.0f;
  for (int round = 0; round < 3; ++round) {
    for (const char* name : triggers) radio.trigger(name, round, clock);
    // Category triggers are the category name after "~"; at most eight categories and eight
    // messages are fired.
    for (std::size_t i = 0; i < radio.categories.size() && i < 8; ++i)
      radio.trigger("~" + radio.categories[i], 0, clock);
    for (std::size_t i = 0; i < radio.messages.size() && i < 8; ++i) {
      radio.trigger(radio.messages[i].name, 1, clock);
      if (radio.layout(radio.messages[i].text).size() > 4) __builtin_trap();
    }
    // Fifty steps of 0.1 advance the clock by five seconds each round.
    for (int f = 0; f < 50; ++f) {
      radio.update(clock, 0.1f, sound);
      clock += 0.1f;
    }
    if (radio.queue.size() > 10 || radio.lines.size() > 4) __builtin_trap();
  }
  return 0;
}
