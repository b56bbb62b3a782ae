/*
 * Points a race service's sound at the probe's own mixer and fills the service's sample cache with
 * tiny sounds keyed by lower-cased name, remembering each probe sound's given name by its address
 * so voices can be named back. The queries walk mixer.voices in start order. The free functions
 * build a radio config with one category and one message per event, load it into a communicator
 * and list the names of its shown and queued messages.
 */
#include "support/sound_probe.h"

#include <fmt/core.h>

#include <memory>

#include "res/text.h"

namespace torvane::test {

SoundProbe::SoundProbe(RaceService& service, std::initializer_list<std::string_view> names) : service_(service) {
  service_.sound.on = true;
  service_.sound.effects_volume = 1.0f;
  service_.sound.mixer = &mixer;
  for (std::string_view name : names) add(name);
}

// Detaches the mixer before the member is destroyed, so the service keeps no pointer to it.
SoundProbe::~SoundProbe() { service_.sound.mixer = nullptr; }

void SoundProbe::add(std::string_view name) {
  auto sound = std::make_shared<Sound>();
  // Any non-empty buffer does here: the probe tells sounds apart only by their address.
  sound->samples.assign(64, 0.5f);
  sound->rate = 22050;
  names_[sound.get()] = std::string(name);
  service_.sound.sample_cache[to_ascii_lower(name)] = std::move(sound);
}

std::string SoundProbe::name_of(const Voice& v) const {
  if (auto it = names_.find(v.sound.get()); it != names_.end()) return it->second;
  // Falls back to the cache for samples the service loaded itself; a voice whose sound is in
  // neither is reported as "?".
  for (const auto& [name, sound] : service_.sound.sample_cache)
    if (sound && sound.get() == v.sound.get()) return name;
  return "?";
}

std::vector<std::string> SoundProbe::started() const {
  std::vector<std::string> out;
  for (const Voice& v : mixer.voices) out.push_back(name_of(v));
  return out;
}

std::vector<std::string> SoundProbe::one_shots() const {
  std::vector<std::string> out;
  const std::vector<std::string> all = started();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (!mixer.voices[i].looping) out.push_back(all[i]);
  return out;
}

std::vector<const Voice*> SoundProbe::playing(std::string_view name) const {
  std::vector<const Voice*> out;
  for (const Voice& v : mixer.voices)
    if (v.id != 0 && equals_ignore_ascii_case(name_of(v), name)) out.push_back(&v);
  return out;
}

const Voice* SoundProbe::voice(std::uint32_t id) const {
  if (id == 0) return nullptr;
  for (const Voice& v : mixer.voices)
    if (v.id == id) return &v;
  return nullptr;
}

std::vector<std::string> SoundProbe::asked_without_sound() const {
  std::vector<std::string> out;
  for (const auto& [name, sound] : service_.sound.sample_cache)
    if (!sound) out.push_back(name);
  return out;
}

std::string radio_probe_text(std::initializer_list<std::string_view> events) {
  std::string categories = "[CATEGORIES]\n";
  std::string messages = "[PROBE]\n";
  std::int32_t i = 0;
  for (std::string_view event : events) {
    // A leading "~" is dropped, so "~Crash" gives the category and message name "Crash".
    std::string name(event.starts_with("~") ? event.substr(1) : event);
    categories += fmt::format("{}={}\n", i, name);
    messages += fmt::format("{}={},[{}],10,99,0,1,600,{}\n", i, name, i, name);
    ++i;
  }
  return "[GENERAL]\ninitwaittime=0\n[PLAYERS]\n0=PROBE\n" + categories + messages;
}

void load_radio_probe(Communicator& radio, std::initializer_list<std::string_view> events) {
  const std::string text = radio_probe_text(events);
  radio.parse(std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::string> radio_messages(const Communicator& radio) {
  std::vector<std::string> out;
  // A negative current means nothing is on show; otherwise that message comes first, then the
  // queue in order.
  if (radio.current >= 0) out.push_back(radio.messages[static_cast<std::size_t>(radio.current)].name);
  for (const QueuedMessage& q : radio.queue) out.push_back(radio.messages[static_cast<std::size_t>(q.message)].name);
  return out;
}

}  // namespace torvane::test
