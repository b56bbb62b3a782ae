/*
 * Tests for the radio: they parse a sectioned script of general settings, samples, categories,
 * system cues, players and per-player messages; they check line layout, random picks by category,
 * and a queue ordered by message order and player priority with refresh and a ten-entry cap. A
 * timed update shows a queued message once the initial wait ends, moves the panel, and plays cues
 * through a mixer that has no device. The last part feeds road-chunk events and race cues from a
 * small stage and car list, then reads which messages end up queued.
 */
#include "race/communicator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "audio/mixer.h"
#include "race/race_sound.h"
#include "race/race_service.h"
#include "race/race_state.h"
#include "support/media_writers.h"

namespace torvane {
namespace {

// parse takes raw bytes, so the test text is copied byte for byte into a vector.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

Communicator parsed(std::string_view text) {
  Communicator c;
  c.parse(bytes_of(text));
  return c;
}

// Two players; ZORBEL's messages hide their sender.
constexpr std::string_view kRadio =
    "[GENERAL]\ninitwaittime=2\nchars_per_line=20\n"
    "[SAMPLES]\n0=beep\n1=warn\n2=alarm\n3=left\n"
    "[CATEGORIES]\n0=call_for_backup\n1=attack\n2=nothing_here\n"
    "[SYSTEM]\n0=NEWMESSAGE,0,0\n1=goleft,3,2\n2=copalert,2,1\n3=short,1\n"
    "[PLAYERS]\n0=Kwibo,extra\n1=zorbel\n"
    "[KWIBO]\ntitle=Inspector\novl_photo=OVL_PHOTO_KWIBO\npriority=2\n"
    "0=WARN1,[0],10,1,0,3.5,8,Look out, he is#coming@ fast!\n"
    "1=BACKUP2,[0,1],10,9,0,2,8,Second\n"
    "2=LATER,[0],100,0,0,10,30,Waits\n"
    "3=broken no brackets,10,0,0,1,1,x\n"
    "4=SHORT,[],5,0,0,1,1\n"
    "[ZORBEL]\novl_photo=OVL_PHOTO_Z\n"
    "0=BOSS,[0],10,0,0,2,8,Boss talks\n"
    "1=URGENT,[],1,0,0,2,8,Now\n";

TEST(Communicator, LoadsTheFile) {
  Communicator c = parsed(kRadio);
  EXPECT_FLOAT_EQ(c.initwaittime, 2.0f);
  // Names are stored in upper case. A system cue with only two pieces is skipped, leaving three. A
  // player's name is the piece before its first comma, and a player without a priority line gets
  // 4.
  EXPECT_EQ(c.samples, (std::vector<std::string>{"beep", "warn", "alarm", "left"}));
  EXPECT_EQ(c.categories[0], "CALL_FOR_BACKUP");
  ASSERT_EQ(c.system_cues.size(), 3u);  // "short,1" has two pieces
  EXPECT_EQ(c.system_cues[1].name, "GOLEFT");
  ASSERT_EQ(c.players.size(), 2u);
  EXPECT_EQ(c.players[0].name, "KWIBO");
  EXPECT_EQ(c.players[0].priority, 2);
  EXPECT_EQ(c.players[1].priority, 4);
  // The line without brackets and the line with too few pieces are skipped, leaving WARN1,
  // BACKUP2, LATER, BOSS and URGENT as messages 0 to 4.
  ASSERT_EQ(c.messages.size(), 5u);  // no brackets and too few pieces skipped
  const RadioMessage& m = c.messages[0];
  EXPECT_EQ(m.name, "WARN1");
  EXPECT_EQ(m.categories, (std::vector<std::int32_t>{0}));
  EXPECT_EQ(m.order, 10);
  EXPECT_EQ(m.sample, 1);
  EXPECT_FLOAT_EQ(m.duration, 3.5f);
  EXPECT_FLOAT_EQ(m.lifetime, 8.0f);
  // The comma inside the text survives, but the blank after it does not.
  EXPECT_EQ(m.text, "Look out,he is#coming@ fast!");
  // '#' breaks the line and '@' comes out as ','.
  EXPECT_EQ(c.layout(m.text), (std::vector<std::string>{"Look out,he is", "coming, fast!"}));
  EXPECT_EQ(c.messages[3].player, 1);
  EXPECT_EQ(c.messages[1].categories, (std::vector<std::int32_t>{0, 1}));
}

TEST(Communicator, GeneralDefaults) {
  struct Case {
    const char* text;
    float wait;
    std::int32_t chars;
  } cases[] = {
      {"[GENERAL]\ninitwaittime=abc\nchars_per_line=3\n", 5.0f, 8},
      {"[OTHER]\nx=1\n", 5.0f, 20},
      {"[GENERAL]\ninitwaittime=7\nchars_per_line=30\n", 7.0f, 30},
  };
  for (const Case& c : cases) {
    Communicator radio = parsed(c.text);
    EXPECT_FLOAT_EQ(radio.initwaittime, c.wait) << c.text;
    EXPECT_EQ(radio.chars_per_line, c.chars) << c.text;
  }
  // Samples stop at the first missing index, so "3=d" after the gap at 2 is never read.
  EXPECT_EQ(parsed("[SAMPLES]\n0=a\n1=b\n3=d\n").samples.size(), 2u);
}

TEST(Communicator, Layout) {
  Communicator c;
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {std::string(30, 'x') + " ab", {std::string(30, 'x'), "ab"}},
      {"a#b#c#d#e#f", {"a", "b", "c", "d"}},
      {"one   two", {"one two"}},
      {"aaaaaaaaaa bbbbbbbbb cc", {"aaaaaaaaaa bbbbbbbbb", "cc"}},
      // With its blank the second word would make the line one too long.
      {"aaaaaaaaaa bbbbbbbbbb cc", {"aaaaaaaaaa", "bbbbbbbbbb cc"}},
  };
  for (const Case& k : cases) EXPECT_EQ(c.layout(k.text), k.lines) << k.text;
}

TEST(Communicator, RandomPickAndRandomState) {
  Communicator c = parsed(kRadio);
  // A '~' name picks a category, matched regardless of case. A category without messages, or an
  // unknown one, leaves the random state at its start of 4321 and queues nothing.
  c.trigger("~nothing_here", -1, 0.0f);
  c.trigger("~no_such_category", -1, 0.0f);
  EXPECT_EQ(c.random, 4321u);
  EXPECT_TRUE(c.queue.empty());

  c.trigger("~Call_For_Backup", -1, 0.0f);
  // One step of a 32-bit linear congruential generator; the pick is bit 16 upward taken modulo the
  // four candidates.
  const std::uint32_t x = 4321u * 1103515245u + 12345u;
  EXPECT_EQ(c.random, x);
  // Messages of category 0 in message order: WARN1, BACKUP2, LATER, BOSS.
  const std::int32_t expected[] = {0, 1, 2, 3};
  ASSERT_EQ(c.queue.size(), 1u);
  EXPECT_EQ(c.queue[0].message, expected[(x >> 16) % 4]);
}

TEST(Communicator, Queue) {
  Communicator c = parsed(kRadio);
  c.trigger("LATER", -1, 0.0f);   // order 100
  c.trigger("boss", 1, 0.0f);     // order 10, priority 4
  c.trigger("warn1", 1, 0.0f);    // order 10, priority 2: before BOSS
  c.trigger("WARN1", 1, 3.0f);    // refresh
  c.trigger("WARN1", 2, 3.0f);    // another sender: a second entry
  c.trigger("nobody", 1, 0.0f);
  std::vector<std::int32_t> order;
  for (const QueuedMessage& q : c.queue) order.push_back(q.message);
  // Lower order goes first, and at equal order a lower player priority goes first. A repeat from
  // the same sender only refreshes its entry, while an unknown name adds nothing.
  EXPECT_EQ(order, (std::vector<std::int32_t>{0, 0, 3, 2}));
  // The refresh at time 3 plus WARN1's lifetime of 8 gives 11.
  EXPECT_FLOAT_EQ(c.queue[0].expires, 11.0f);
  EXPECT_EQ(c.queue[1].sender, 2);

  // A full queue drops new entries but still refreshes.
  for (std::int32_t s = 10; s < 20; ++s) c.trigger("URGENT", s, 0.0f);
  // URGENT has order 1 and sorts first, but only six of the ten triggers fit beside the four
  // entries already queued.
  EXPECT_EQ(c.queue.size(), 10u);
  c.trigger("URGENT", 10, 5.0f);
  // Sender 10's URGENT entry is refreshed to 5 + 8 even though the queue is full.
  EXPECT_FLOAT_EQ(c.queue[0].expires, 13.0f);
  c.trigger("URGENT", 99, 5.0f);
  EXPECT_EQ(c.queue.size(), 10u);
}

// A race sound with every sample the radio plays, mixed without a device.
struct TestSound {
  Mixer mixer;
  RaceSound sound;
  // Every sample name used by the script maps to the same three-sample WAV, so the mixer can start
  // voices without a device.
  TestSound() {
    sound.mixer = &mixer;
    sound.on = true;
    test::WavSpec spec;
    spec.data = test::s16_bytes({100, 200, 300});
    auto wav = load_wav(test::wav_bytes(spec));
    for (const char* name : {"beep.wav", "warn.wav", "alarm.wav", "left.wav", "copalert.wav"})
      sound.sample_cache[name] = wav;
  }
  std::size_t playing() const { return mixer.voices.size(); }
};

TEST(Communicator, ShowsAfterTheWaitAndPlaysTheCue) {
  Communicator c = parsed(kRadio);
  TestSound s;
  c.trigger("WARN1", 2, 0.0f);
  c.trigger("SHORT", 1, 0.0f);  // lifetime 1: gone before the wait ends
  for (float t = 0.0f; t < 1.95f; t += 0.1f) c.update(t, 0.1f, s.sound);
  // Before the 2 s initial wait ends, nothing is shown.
  EXPECT_EQ(c.current, -1);
  EXPECT_EQ(c.queue.size(), 1u);

  c.update(2.0f, 0.1f, s.sound);
  EXPECT_EQ(c.current, 0);
  EXPECT_EQ(c.sender, 2);
  EXPECT_EQ(c.photo, "OVL_PHOTO_KWIBO");
  // Shown from 2.0 for WARN1's duration of 3.5.
  EXPECT_FLOAT_EQ(c.shown_until, 5.5f);
  EXPECT_EQ(s.playing(), 0u);
  // The panel opens at 4 per second; the cue ("NEWMESSAGE": beep) and the
  // message's sample ("warn") sound when it is fully open.
  c.update(2.1f, 0.1f, s.sound);
  // The panel value counts down toward 0 as it opens, reaching 0.2 after the step at 2.1 and 0 at
  // 2.2.
  EXPECT_NEAR(c.panel, 0.2f, 1e-6);
  EXPECT_EQ(s.playing(), 0u);
  c.update(2.2f, 0.1f, s.sound);
  EXPECT_FLOAT_EQ(c.panel, 0.0f);
  ASSERT_EQ(s.playing(), 2u);
  EXPECT_EQ(s.mixer.voices[0].sound, s.sound.sample_cache["beep.wav"]);
  EXPECT_EQ(s.mixer.voices[1].sound, s.sound.sample_cache["warn.wav"]);
  c.update(2.3f, 0.1f, s.sound);
  // The cue and the sample start once; later updates add no voices.
  EXPECT_EQ(s.playing(), 2u);

  // At its end the panel closes and keeps its lines.
  c.update(5.5f, 0.1f, s.sound);
  EXPECT_EQ(c.current, -1);
  EXPECT_EQ(c.lines.size(), 2u);
  // Closing moves the panel value back up, to 0.4 after one 0.1 s step.
  EXPECT_NEAR(c.panel, 0.4f, 1e-6);
}

TEST(Communicator, ZorbelHidesTheSenderAndLowOrderPreempts) {
  Communicator c = parsed(kRadio);
  TestSound s;
  c.trigger("LATER", 3, 0.0f);
  c.update(2.0f, 0.0f, s.sound);
  EXPECT_EQ(c.current, 2);
  c.trigger("BOSS", 3, 2.5f);
  c.update(2.5f, 0.0f, s.sound);
  // BOSS, at order 10, replaces LATER, at order 100, while LATER is still being shown.
  EXPECT_EQ(c.current, 3);
  // BOSS belongs to ZORBEL, so the sender is reported as -1.
  EXPECT_EQ(c.sender, -1);
}

TEST(Communicator, TheHiddenPlayersHideTheirSender) {
  struct Case {
    const char* player;
    std::int32_t sender;
  } cases[] = {{"Zorbel", -1}, {"shadow", -1}, {"SHADOWS", 3}, {"Kwibo", 3}};
  for (const Case& k : cases) {
    Communicator c = parsed(std::string("[PLAYERS]\n0=") + k.player + "\n[" + k.player +
                            "]\n0=HELLO,[],10,0,0,2,8,Hello\n");
    TestSound s;
    c.trigger("HELLO", 3, 0.0f);
    c.update(5.0f, 0.0f, s.sound);
    ASSERT_EQ(c.current, 0) << k.player;
    EXPECT_EQ(c.sender, k.sender) << k.player;
  }
}

TEST(Communicator, SystemCuesArrowsAndAlert) {
  Communicator c = parsed(kRadio);
  TestSound s;
  // The "system_" prefix is matched regardless of case; goleft's sample 3 is "left".
  c.trigger("system_GoLeft", -1, 1.0f);
  c.update(1.0f, 0.01f, s.sound);
  EXPECT_EQ(c.arrow, kCueArrowLeft);
  EXPECT_FLOAT_EQ(c.arrow_until, 7.0f);
  ASSERT_EQ(s.playing(), 1u);
  EXPECT_EQ(s.mixer.voices[0].sound, s.sound.sample_cache["left.wav"]);
  c.update(6.99f, 0.0f, s.sound);
  EXPECT_EQ(c.arrow, kCueArrowLeft);
  // The arrow is still shown at 6.99 and is cleared only at 7.0 itself.
  c.update(7.0f, 0.0f, s.sound);
  EXPECT_EQ(c.arrow, 0);

  for (int i = 0; i < 3; ++i) c.trigger("SYSTEM_copalert", -1, 8.0f);
  c.update(8.0f, 0.0f, s.sound);
  // Three copalert triggers give an alert level of 30.
  EXPECT_EQ(c.alert_level, 30);
  ASSERT_NE(c.alert_voice, 0u);
  EXPECT_EQ(s.playing(), 2u);  // the alarm plays no sample of its own
  c.update(8.1f, 0.1f, s.sound);  // three thirtieths
  EXPECT_EQ(c.alert_level, 9);
  EXPECT_NEAR(s.mixer.voices[1].volume, 0.7f * s.sound.effects_volume, 1e-6);
  c.update(8.2f, 0.1f, s.sound);
  EXPECT_EQ(c.alert_level, 0);
  EXPECT_EQ(c.alert_voice, 0u);
  // When the level reaches 0 the alert voice is stopped and removed from the mixer.
  EXPECT_FALSE(s.mixer.has_voice(s.mixer.voices[1].id));
}

TEST(Communicator, NoMessagesNoCues) {
  Communicator c = parsed("[SYSTEM]\n0=goleft,0,2\n");
  TestSound s;
  c.trigger("SYSTEM_goleft", -1, 0.0f);
  c.update(0.0f, 0.1f, s.sound);
  // With no message section at all, the cue leaves the arrow off.
  EXPECT_EQ(c.arrow, 0);
}

TEST(Communicator, ChunkEventCodes) {
  // Codes 45 to 68 map to chunk events; 44 and 69 fall outside and give -1.
  EXPECT_EQ(chunk_event(44), -1);
  EXPECT_EQ(chunk_event(45), kChunkCheckpoint);
  EXPECT_EQ(chunk_event(58), kChunkGoLeft);
  EXPECT_EQ(chunk_event(68), kChunkChallengeFinish);
  EXPECT_EQ(chunk_event(69), -1);
}

// The radio's part of a race frame: road-chunk events, then the cues.
struct RadioRace {
  RadioCues cues;
  std::vector<CarState> cars;
  Stage stage;
  RaceService service;
  void frame(float clock) {
    // Chunk events fire only on the frame the player's car enters a new chunk, while the radio
    // cues run every frame.
    if (auto chunk = entered_chunk(cues, cars[0], stage))
      chunk_events(cues, stage.road_chunks[*chunk], cars, clock, service);
    race_radio_cues(cues, cars, clock, 0.0f, service);
  }
  std::vector<std::string> queued() const {
    std::vector<std::string> names;
    for (const QueuedMessage& q : service.radio.queue) names.push_back(service.radio.messages[q.message].name);
    return names;
  }
};

TEST(RaceRadio, ChunkEventsPoliceAndOvertaking) {
  RadioRace race;
  race.service.radio.parse(bytes_of(
      "[CATEGORIES]\n0=GAME_POSITION_02\n1=CHALLENGE_AT_START\n2=RACER2PASSING\n3=POLICE_OUTSMARTED\n"
      "[PLAYERS]\n0=P\n[P]\n0=POS,[0],10,0,0,1,50,pos\n1=CH,[1],10,0,0,1,50,ch\n2=PASS,[2],10,0,0,1,50,pass\n"
      "3=OUT,[3],10,0,0,1,50,out\n"));
  race.stage.road_chunks.resize(4);
  race.stage.road_chunks[1].type1 = 62;
  race.stage.road_chunks[1].type2 = 67;
  race.stage.road_chunks[2].type1 = 67;
  race.cars.resize(3);
  race.cars[0].is_player = true;
  race.cars[0].race_progress.status = kStatusRacing;
  race.cars[0].race_progress.progress = 10.0f;
  race.cars[1].car_index = 2;
  race.cars[1].race_progress.progress = 12.0f;  // ahead of the player
  race.cars[2].control_kind = kControlPoliceChasing;

  race.cars[0].chunk = 1;
  race.frame(1.0f);
  // Chunk 1's two type codes each queue their message. A rival ahead at the start is only noted in
  // radio_ahead and does not count as passing.
  EXPECT_EQ(race.queued(), (std::vector<std::string>{"POS", "CH"}));
  EXPECT_EQ(race.cars[1].radio_ahead, 1);
  EXPECT_EQ(race.cars[2].radio_kind, kControlPoliceChasing);

  // The challenge is said once; the rival falls behind close to the player.
  race.service.radio.queue.clear();
  race.cars[0].chunk = 2;
  race.cars[1].race_progress.progress = 11.0f;
  race.cars[0].race_progress.progress = 11.5f;
  race.cars[2].control_kind = kControlPoliceOut;
  race.frame(1.0f);
  // Chunk 2 repeats the challenge code, which is not said again. The police switching from chasing
  // to out queues OUT.
  EXPECT_EQ(race.queued(), (std::vector<std::string>{"OUT"}));
  EXPECT_EQ(race.cars[1].radio_ahead, 0);

  race.cars[1].race_progress.progress = 12.0f;
  race.service.radio.queue.clear();
  race.frame(1.0f);
  ASSERT_EQ(race.queued(), (std::vector<std::string>{"PASS"}));
  // A rival that was behind getting ahead again queues PASS, with the rival's car_index of 2 as
  // sender.
  EXPECT_EQ(race.service.radio.queue[0].sender, 2);
}

}  // namespace
}  // namespace torvane
