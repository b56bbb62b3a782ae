#pragma once
// A race service whose sound plays into a mixer of the test's own, without a
// device: every sample name given to the probe has a short sound of its own,
// so a test sees which samples and loops the race started, how loud, and
// which it stopped.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "audio/mixer.h"
#include "race/race_service.h"

namespace torvane::test {

class SoundProbe {
 public:
  // Switches the service's sound on with effects volume 1. Samples the
  // service already loaded keep their names (lower-cased).
  explicit SoundProbe(RaceService& service, std::initializer_list<std::string_view> names = {});
  SoundProbe(const SoundProbe&) = delete;
  SoundProbe& operator=(const SoundProbe&) = delete;
  ~SoundProbe();

  // Gives `name` a sound of its own (names are matched ignoring case).
  void add(std::string_view name);

  // The name (as given to the probe, else as cached) of every voice
  // started so far, in order (ended ones too).
  std::vector<std::string> started() const;
  // The same for the one-shot voices only.
  std::vector<std::string> one_shots() const;
  // The voices of a name that still play, in order.
  std::vector<const Voice*> playing(std::string_view name) const;
  // The voice of an id, null when there is none or it ended.
  const Voice* voice(std::uint32_t id) const;
  // The lower-cased names the sound was asked for that have no sound here.
  std::vector<std::string> asked_without_sound() const;

  Mixer mixer;

 private:
  std::string name_of(const Voice& v) const;
  RaceService& service_;
  std::map<const Sound*, std::string> names_;
};

// A "communi.ini" text with one category and one message per event (the
// event without its "~", upper-cased, is the message's name), 0 s of wait
// and a long lifetime, so a test can see the events a race raised in the
// queue.
std::string radio_probe_text(std::initializer_list<std::string_view> events);

// The communicator loaded from radio_probe_text.
void load_radio_probe(Communicator& radio, std::initializer_list<std::string_view> events);

// The names of the messages queued or on show.
std::vector<std::string> radio_messages(const Communicator& radio);

}  // namespace torvane::test
