#pragma once
// The race's radio: messages of the game's characters from "communi.ini",
// raised by named events, queued by urgency and shown one at a time in a
// panel of the HUD with their cue and sample; also the police-alert level
// with its looped alarm and blinking light, and the direction arrows.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "res/files.h"

namespace torvane {

struct CarState;
struct RaceService;
struct RaceSound;
struct RoadChunk;
struct Stage;

// What a radio cue or message does when it sounds.
enum CueKind : std::int32_t {
  kCueMessage = 0,
  kCuePoliceAlert = 1,
  kCueArrowLeft = 2,
  kCueArrowRight = 3,
  kCueArrowBoth = 4,
  kCueArrowZigzag = 5,
};

// Event codes of road chunks: a chunk's type word minus 45, when 0..23.
enum ChunkEvent : std::int32_t {
  kChunkCheckpoint = 0,
  kChunkGoLeft = 13,
  kChunkGoRight = 14,
  kChunkGoFork = 15,
  kChunkGoZigzag = 16,
  kChunkPosition = 17,
  kChunkCallForBackup = 18,
  kChunkGoForIt = 19,
  kChunkJunctionLeft = 20,
  kChunkJunctionRight = 21,
  kChunkChallengeStart = 22,
  kChunkChallengeFinish = 23,
};
// The event code of a chunk's type word, or -1.
std::int32_t chunk_event(std::int32_t type_word);

struct SystemCue {
  std::string name;  // upper-cased
  std::int32_t sample = 0;
  std::int32_t kind = 0;
};

struct RadioPlayer {
  std::string name;  // upper-cased; also the section of its messages
  std::string title;
  std::string ovl_photo;
  std::int32_t priority = 4;
};

struct RadioMessage {
  std::string name;  // upper-cased
  std::vector<std::int32_t> categories;
  std::string text;
  std::int32_t player = 0;
  std::int32_t order = 0;   // the smaller, the sooner; 100+ gives way
  std::int32_t sample = 0;  // out of range: none
  std::int32_t kind = 0;
  float duration = 0.0f;
  float lifetime = 0.0f;
};

struct QueuedMessage {
  std::int32_t message = 0;
  float expires = 0.0f;
  std::int32_t sender = -1;
};

struct Communicator {
  std::vector<std::string> samples;
  std::vector<std::string> categories;
  std::vector<SystemCue> system_cues;
  std::vector<RadioPlayer> players;
  std::vector<RadioMessage> messages;
  float initwaittime = 5.0f;
  std::int32_t chars_per_line = 20;
  std::vector<QueuedMessage> queue;
  std::vector<std::pair<std::string, float>> pending_cues;
  std::int32_t current = -1;
  std::int32_t sender = -1;
  std::string photo;
  std::vector<std::string> lines;
  float shown_until = 0.0f;
  bool cue_played = false;
  float panel = 1.0f;  // 0 open .. 1 closed
  std::int32_t arrow = 0;
  float arrow_until = 0.0f;
  std::int32_t alert_level = 0;
  float alert_decay = 0.0f;
  bool blink = false;
  float blink_timer = 0.0f;
  std::uint32_t alert_voice = 0;
  std::uint32_t random = 4321;

  // Reads "communi.ini" of the game folder; true when a message was loaded.
  bool load(const GameFiles& game);
  // The same from the file's bytes.
  bool parse(Bytes bytes);
  // Raises a radio event at race clock `time`; `sender` a car index or -1.
  void trigger(std::string_view name, std::int32_t sender, float time);
  // Once per frame with the race clock and the frame time.
  void update(float clock, float dt, RaceSound& sound);

  void queue_insert(std::int32_t message, float time, std::int32_t sender);
  void play_samples(std::string_view name, float time, RaceSound& sound);
  std::vector<std::pair<std::int32_t, std::int32_t>> samples_of(std::string_view name) const;
  void wrap_word(std::vector<std::string>& out, std::string& line, std::string& word) const;
  // A message text laid out in at most four lines.
  std::vector<std::string> layout(std::string_view text) const;

 private:
  void raise_alert(RaceSound& sound);
  void play_sample(std::int32_t sample, RaceSound& sound);
};

// The race's own state of its radio events.
struct RadioCues {
  std::int32_t last_event_chunk = -1;  // road chunk whose events fired last
  bool challenge_start_said = false;
  bool challenge_finish_said = false;
  bool damage_cue_said = false;
};

// The road chunk the racing player's car has entered since its events last
// fired, or none; the chunk then counts as fired.
std::optional<std::size_t> entered_chunk(RadioCues& cues, const CarState& player, const Stage& stage);
// The radio events of an entered road chunk's type words (the checkpoint,
// code 0, is the bonuses').
void chunk_events(RadioCues& cues, const RoadChunk& road, const std::vector<CarState>& cars, float clock,
                  RaceService& service);
// The police, overtaking and damage cues of the frame, then the
// communicator's update.
void race_radio_cues(RadioCues& cues, std::vector<CarState>& cars, float clock, float dt, RaceService& service);

}  // namespace torvane
