/*
 * A race radio that loads players, their messages, categories, samples and system cues from an INI
 * document. trigger turns a message name, a "~category" (a random message of that category) or a
 * "SYSTEM_" cue into queue entries or pending cues. update must run each frame: it plays the
 * pending cues, decays the police alert, drops expired entries, takes the next queued message once
 * the current one's time is over, and plays its cue once the panel has moved to 0. The free
 * functions at the end turn race events into say calls on the service: road chunk type words,
 * police state changes, overtakes and heavy damage.
 */
#include "race/communicator.h"

#include <fmt/core.h>

#include <algorithm>

#include "audio/mixer.h"
#include "plix/inifile.h"
#include "race/race_sound.h"
#include "game/car.h"
#include "game/track.h"
#include "race/race_service.h"
#include "race/standings.h"
#include "res/text.h"

namespace torvane {

namespace {

// Only ASCII letters change; all other bytes, multi-byte characters included, stay as they are.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// At most 10 queued entries; at most 4 panel lines; arrows show for 6 s.
constexpr std::size_t kQueueSize = 10;
constexpr std::size_t kPanelLines = 4;
constexpr float kArrowSeconds = 6.0f;

// The values of keys "0", "1", ... of a section up to the first absent one.
std::vector<std::string> numbered_values(const Ini& ini, std::string_view section) {
  std::vector<std::string> values;
  for (std::int32_t i = 0;; ++i) {
    const IniLine* line = ini.find(section, std::to_string(i));
    if (!line) break;
    values.push_back(line->value);
  }
  return values;
}

// Number of characters of UTF-8 text.
std::size_t char_count(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// "HELLO, [1,2], 3, 7, 0, 2.5, 10, Hi there" gives categories 1 and 2. After "]" the pieces are
// "", "3", "7", "0", "2.5", "10", "Hi there", so order 3, sample 7, kind 0, duration 2.5, lifetime
// 10. Piece 0 is whatever stands between "]" and the next comma.
std::optional<RadioMessage> parse_message(std::string_view value) {
  const std::size_t open = value.find('[');
  if (open == std::string_view::npos) return std::nullopt;
  const std::size_t close = value.find(']', open);
  if (close == std::string_view::npos) return std::nullopt;
  RadioMessage m;
  m.name = upper(trim_blank(value.substr(0, value.find(','))));
  for (const std::string& piece : split_list(value.substr(open + 1, close - open - 1), ','))
    if (!piece.empty()) m.categories.push_back(parse_int(piece).value_or(0));
  const std::vector<std::string> pieces = split_list(value.substr(close + 1), ',');
  if (pieces.size() < 7) return std::nullopt;
  m.order = parse_int(pieces[1]).value_or(0);
  m.sample = parse_int(pieces[2]).value_or(0);
  m.kind = parse_int(pieces[3]).value_or(0);
  m.duration = static_cast<float>(parse_float(pieces[4]));
  m.lifetime = static_cast<float>(parse_float(pieces[5]));
  std::string text;
  // The text is rejoined with commas so commas inside it survive. Each piece was already trimmed,
  // however, so blanks next to those commas are lost.
  for (std::size_t i = 6; i < pieces.size(); ++i) {
    if (i > 6) text += ',';
    text += pieces[i];
  }
  m.text = trim_blank(text);
  return m;
}

}  // namespace

// Type words 45..68 become events 0..23, so 47 gives 2; any other word gives -1. The subtraction
// is done in 64 bits so the lowest int32 cannot overflow.
std::int32_t chunk_event(std::int32_t type_word) {
  const std::int64_t code = static_cast<std::int64_t>(type_word) - 45;
  return code >= 0 && code <= 23 ? static_cast<std::int32_t>(code) : -1;
}

bool Communicator::load(const GameFiles& game) {
  const FileRead file = read_file_nocase(game, "communi.ini", kMaxIniFileBytes);
  if (!file) return false;
  return parse(file.bytes);
}

// Entries are appended, not replaced, so a second parse adds to the lists. Each player entry names
// its own section, which holds its title, photo, priority (default 4) and numbered message lines.
// Each message records its player's index. The result is true only when at least one message was
// read.
bool Communicator::parse(Bytes bytes) {
  Ini ini;
  ini.parse(bytes);

  initwaittime = static_cast<float>(ini.get_int("GENERAL", "initwaittime", 5));
  // Lines are never narrower than 8 characters.
  chars_per_line = std::max(ini.get_int("GENERAL", "chars_per_line", 20), 8);

  samples = numbered_values(ini, "SAMPLES");
  for (const std::string& value : numbered_values(ini, "CATEGORIES")) categories.push_back(upper(value));
  for (const std::string& value : numbered_values(ini, "SYSTEM")) {
    const std::vector<std::string> pieces = split_list(value, ',');
    // System entries with fewer than three pieces are skipped.
    if (pieces.size() < 3) continue;
    system_cues.push_back(
        SystemCue{upper(pieces[0]), parse_int(pieces[1]).value_or(0), parse_int(pieces[2]).value_or(0)});
  }
  for (const std::string& value : numbered_values(ini, "PLAYERS")) {
    RadioPlayer player;
    player.name = upper(value.substr(0, value.find(',')));
    player.title = ini.get_string(player.name, "title", "");
    player.ovl_photo = ini.get_string(player.name, "ovl_photo", "");
    player.priority = ini.get_int(player.name, "priority", 4);
    const auto index = static_cast<std::int32_t>(players.size());
    players.push_back(player);
    for (const std::string& line : numbered_values(ini, player.name)) {
      if (auto message = parse_message(line)) {
        message->player = index;
        messages.push_back(std::move(*message));
      }
    }
  }
  return !messages.empty();
}

// Names are matched after upper-casing. "SYSTEM_goleft" becomes a pending cue "GOLEFT" that update
// plays. A plain name queues the first message with that name. "~name" picks one message at random
// among those that list the category. Unknown names do nothing, and without any messages even
// system cues are dropped.
void Communicator::trigger(std::string_view name, std::int32_t from, float time) {
  if (name.empty() || messages.empty()) return;
  if (name[0] != '~') {
    const std::string u = upper(name);
    if (u.starts_with("SYSTEM_")) {
      pending_cues.emplace_back(u.substr(7), time);
      return;
    }
    for (std::size_t i = 0; i < messages.size(); ++i) {
      if (messages[i].name == u) {
        queue_insert(static_cast<std::int32_t>(i), time, from);
        return;
      }
    }
    return;
  }
  const std::string category = upper(name.substr(1));
  auto found = std::find(categories.begin(), categories.end(), category);
  if (found == categories.end()) return;
  const auto index = static_cast<std::int32_t>(found - categories.begin());
  std::vector<std::int32_t> candidates;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const auto& cats = messages[i].categories;
    if (std::find(cats.begin(), cats.end(), index) != cats.end()) candidates.push_back(static_cast<std::int32_t>(i));
  }
  if (candidates.empty()) return;
  // The high half of the random step is taken modulo the number of candidates.
  const std::uint32_t pick = (random_step(random) >> 16) % static_cast<std::uint32_t>(candidates.size());
  queue_insert(candidates[pick], time, from);
}

// A message already queued from the same sender only gets its expiry moved, so repeats never pile
// up. A full queue drops the new entry. The entry goes before the first one with a higher order,
// or with the same order and a larger priority number. A smaller priority number therefore goes
// first, and an equal one queues behind.
void Communicator::queue_insert(std::int32_t message, float time, std::int32_t from) {
  const RadioMessage& m = messages[static_cast<std::size_t>(message)];
  for (QueuedMessage& q : queue) {
    if (q.message == message && q.sender == from) {
      q.expires = time + m.lifetime;
      return;
    }
  }
  if (queue.size() >= kQueueSize) return;
  const std::int32_t priority = players[static_cast<std::size_t>(m.player)].priority;
  auto at = std::find_if(queue.begin(), queue.end(), [&](const QueuedMessage& q) {
    const RadioMessage& e = messages[static_cast<std::size_t>(q.message)];
    return e.order > m.order ||
           (e.order == m.order && priority < players[static_cast<std::size_t>(e.player)].priority);
  });
  queue.insert(at, QueuedMessage{message, time + m.lifetime, from});
}

std::vector<std::pair<std::int32_t, std::int32_t>> Communicator::samples_of(std::string_view name) const {
  std::vector<std::pair<std::int32_t, std::int32_t>> out;
  for (const SystemCue& cue : system_cues)
    if (cue.name == name) out.emplace_back(cue.sample, cue.kind);
  return out;
}

// Sample indices out of range play nothing.
void Communicator::play_sample(std::int32_t sample, RaceSound& sound) {
  if (sample >= 0 && static_cast<std::size_t>(sample) < samples.size())
    sound.play(fmt::format("{}.wav", samples[static_cast<std::size_t>(sample)]), 1.0f);
}

// Each alert adds 10, up to 100. The loop is started only when none is playing yet.
void Communicator::raise_alert(RaceSound& sound) {
  alert_level = std::min(alert_level + 10, 100);
  if (alert_voice == 0) alert_voice = sound.start_loop("copalert.wav");
}

void Communicator::play_samples(std::string_view name, float time, RaceSound& sound) {
  for (const auto& [sample, kind] : samples_of(name)) {
    // Alert cues raise the alert instead of playing their sample.
    if (kind == kCuePoliceAlert) {
      raise_alert(sound);
      continue;
    }
    play_sample(sample, sound);
    if (kind >= kCueArrowLeft && kind <= kCueArrowZigzag) {
      arrow = kind;
      arrow_until = time + kArrowSeconds;
    }
  }
}

// The separating space counts. With a limit of 20, a 15-character line and a 5-character word give
// 21, so the line is closed and the word starts a new one. A word longer than the limit still
// fills a line on its own, unbroken.
void Communicator::wrap_word(std::vector<std::string>& out, std::string& line, std::string& word) const {
  if (word.empty()) return;
  if (!line.empty()) {
    if (char_count(line) + char_count(word) + 1 > static_cast<std::size_t>(chars_per_line)) {
      out.push_back(line);
      line.clear();
    } else {
      line += ' ';
    }
  }
  line += word;
  word.clear();
}

// Spaces separate words, and runs of them collapse. "#" closes the line, but an empty line is
// never emitted. "@" stands for a comma, which the list format could not carry. Lines beyond the
// fourth are dropped.
std::vector<std::string> Communicator::layout(std::string_view text) const {
  std::vector<std::string> out;
  std::string line, word;
  for (char c : text) {
    if (c == ' ') {
      wrap_word(out, line, word);
    } else if (c == '#') {
      wrap_word(out, line, word);
      if (!line.empty()) out.push_back(line);
      line.clear();
    } else if (c == '@') {
      word += ',';
    } else {
      word += c;  // bytes of a multi-byte character stay together
    }
  }
  wrap_word(out, line, word);
  if (!line.empty()) out.push_back(line);
  if (out.size() > kPanelLines) out.resize(kPanelLines);
  return out;
}

void Communicator::update(float clock, float dt, RaceSound& sound) {
  std::vector<std::pair<std::string, float>> cues;
  // The swap empties the pending list before the cues are played.
  cues.swap(pending_cues);
  for (const auto& [name, time] : cues) play_samples(name, time, sound);

  if (arrow != 0 && clock >= arrow_until) arrow = 0;

  if (alert_level > 0) {
    // The alert drops by 7 on each of 30 steps per second, so a full 100 is gone after 15 steps,
    // about half a second. The break leaves any unspent fraction of the decay for later.
    alert_decay += 30.0f * dt;
    while (alert_decay >= 1.0f) {
      alert_decay -= 1.0f;
      alert_level -= 7;
      if (alert_level <= 0) break;
    }
    blink_timer += dt;
    if (blink_timer >= 0.5f) {
      blink_timer = 0.0f;
      blink = !blink;
    }
    // The loop volume is set again every frame from the current effects volume.
    if (alert_voice != 0) sound.set_voice(alert_voice, sound.effects_volume * 0.7f, 1.0f, 0.0f);
  }
  if (alert_level <= 0) {
    alert_level = 0;
    blink = false;
    if (alert_voice != 0) sound.stop_voice(alert_voice);
    alert_voice = 0;
  }

  std::erase_if(queue, [clock](const QueuedMessage& q) { return q.expires < clock; });

  // A showing message of order 100 or more ends at once when the head of the queue has an order
  // below 100.
  if (current >= 0 && messages[static_cast<std::size_t>(current)].order >= 100 && !queue.empty() &&
      messages[static_cast<std::size_t>(queue.front().message)].order < 100)
    shown_until = clock;

  // Nothing is shown before initwaittime. With an empty queue, the panel is marked as having no
  // current message.
  if (clock >= initwaittime && (current < 0 || clock >= shown_until)) {
    if (!queue.empty()) {
      const QueuedMessage next = queue.front();
      queue.erase(queue.begin());
      const RadioMessage& m = messages[static_cast<std::size_t>(next.message)];
      const RadioPlayer& p = players[static_cast<std::size_t>(m.player)];
      current = next.message;
      // For these two player names the sender is not shown.
      sender = (p.name == "ZORBEL" || p.name == "SHADOW") ? -1 : next.sender;
      photo = p.ovl_photo;
      lines = layout(m.text);
      shown_until = clock + m.duration;
      cue_played = false;
    } else {
      current = -1;
      sender = -1;
    }
  }

  // The panel moves 4 per second, so it needs 0.25 s for its full travel toward 1 without a
  // message or toward 0 with one.
  panel = std::clamp(panel + (current < 0 ? 4.0f * dt : -4.0f * dt), 0.0f, 1.0f);

  // The cue plays once per message, only after the panel has reached 0. The kind decides between
  // the NEWMESSAGE system cue, the alert and an arrow, and then the message's own sample plays.
  if (current >= 0 && panel <= 0.0f && !cue_played) {
    const RadioMessage& m = messages[static_cast<std::size_t>(current)];
    if (m.kind == kCueMessage) {
      play_samples("NEWMESSAGE", clock, sound);
    } else if (m.kind == kCuePoliceAlert) {
      raise_alert(sound);
    } else if (m.kind >= kCueArrowLeft && m.kind <= kCueArrowZigzag) {
      arrow = m.kind;
      arrow_until = clock + kArrowSeconds;
    }
    play_sample(m.sample, sound);
    cue_played = true;
  }
}

// A chunk is reported only on the first frame the racing player is in it. A chunk that is out of
// range leaves last_event_chunk unchanged.
std::optional<std::size_t> entered_chunk(RadioCues& cues, const CarState& player, const Stage& stage) {
  const std::int32_t chunk = player.chunk;
  if (player.race_progress.status != kStatusRacing || chunk < 0 || chunk == cues.last_event_chunk ||
      static_cast<std::size_t>(chunk) >= stage.road_chunks.size())
    return std::nullopt;
  cues.last_event_chunk = chunk;
  return static_cast<std::size_t>(chunk);
}

void chunk_events(RadioCues& cues, const RoadChunk& road, const std::vector<CarState>& cars, float clock,
                  RaceService& service) {
  const auto say = [&](std::string_view event) { service.say(event, -1, clock); };
  for (std::int32_t word : {road.type1, road.type2}) {
    switch (chunk_event(word)) {
      case kChunkGoLeft: say("SYSTEM_goleft"); break;
      case kChunkGoRight: say("SYSTEM_goright"); break;
      case kChunkGoFork: say("SYSTEM_gofork"); break;
      case kChunkGoZigzag: say("SYSTEM_gozigzag"); break;
      case kChunkPosition:
        // The position is clamped to 1..5 and written with two digits, so position 3 says
        // "~game_position_03".
        say(fmt::format("~game_position_{:02}", std::clamp(standing_position(cars, 0), 1, 5)));
        break;
      case kChunkCallForBackup: say("~call_for_backup"); break;
      case kChunkGoForIt: say("~go_for_it"); break;
      case kChunkJunctionLeft: say("~junction_ahead_left"); break;
      case kChunkJunctionRight: say("~junction_ahead_right"); break;
      case kChunkChallengeStart:
        // The challenge cues are said at most once each, as long as the flags in cues are not
        // reset.
        if (!cues.challenge_start_said) say("~challenge_at_start");
        cues.challenge_start_said = true;
        break;
      case kChunkChallengeFinish:
        if (!cues.challenge_finish_said) say("~challenge_at_finish");
        cues.challenge_finish_said = true;
        break;
      default: break;
    }
  }
}

// radio_kind holds the control kind seen on the previous call, so police cues fire only on a
// change. A change into chasing says three cues, and a change from chasing to out says
// "~police_outsmarted". For rival racers with index 0..4, radio_ahead starts at -1, so the first
// call only records the state. A later change within 300 of the player (90000 = 300 squared) says,
// for car 2 moving ahead, "~racer2passing".
void race_radio_cues(RadioCues& cues, std::vector<CarState>& cars, float clock, float dt, RaceService& service) {
  if (cars.empty()) return;
  const CarState& player = cars[0];
  const bool player_racing = player.race_progress.status == kStatusRacing;
  const double player_standing = standing_key(player);
  for (CarState& car : cars) {
    const std::int32_t k = car.control_kind;
    if (k == kControlPoliceChasing && car.radio_kind != kControlPoliceChasing) {
      service.say("SYSTEM_copalert", -1, clock);
      service.say("~warning_from_kwibo", -1, clock);
      service.say("~warning_about_kwibo", -1, clock);
    } else if (k == kControlPoliceOut && car.radio_kind == kControlPoliceChasing) {
      service.say("~police_outsmarted", -1, clock);
    }
    car.radio_kind = k;

    if (car.is_player || car.is_traffic || k != kControlRacer || car.car_index > 4 || !player_racing) continue;
    const std::int32_t ahead = standing_key(car) > player_standing ? 1 : 0;
    if (car.radio_ahead >= 0 && car.radio_ahead != ahead && ground_distance2(car.position, player.position) < 90000.0f)
      service.say(fmt::format("~racer{}{}", car.car_index, ahead ? "passing" : "passed"), car.car_index, clock);
    car.radio_ahead = ahead;
  }

  // The damage cue is said at most once, once damage reaches 880.
  if (player.damage >= 880.0f && !cues.damage_cue_said) {
    cues.damage_cue_said = true;
    service.say("~a_lotta_damage", -1, clock);
  }
  service.radio.update(clock, dt, service.sound);
}

}  // namespace torvane
