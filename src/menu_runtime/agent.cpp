/*
 * Plays a helper character's animations frame by frame. play selects an animation by name, update
 * counts the frame time down and steps through frames, taking random branches, and current_image
 * turns the current frame into a picture. When an animation ends, the character returns to idle,
 * or to hidden if it was hiding. While idle with no animation, update starts an idle animation
 * every 5 to 10 seconds, chosen by how long the character has been shown.
 */
#include "menu_runtime/agent.h"

namespace torvane {

std::uint32_t AgentPlayer::draw(std::uint32_t n) {
  // A linear congruential step on the seed; the upper 16 bits give the result, and n has to be
  // above 0.
  seed = seed * 1103515245u + 12345u;
  return (seed >> 16) % n;
}

namespace {

// Frames passed in one update at most, so that frames of no duration leading
// back to each other cannot hold the menu.
constexpr int kMaxFrameStepsPerUpdate = 10000;

const std::vector<AgentFrame>* find_animation(const SharedAgentCharacter& character,
                                              const std::optional<std::string>& name) {
  if (!character || !name) return nullptr;
  const auto it = character->animations.find(*name);
  return it == character->animations.end() ? nullptr : &it->second;
}

float seconds(std::int32_t ms) { return static_cast<float>(ms) / 1000.0f; }

}  // namespace

void AgentPlayer::play(const std::string& name) {
  // Any running animation is dropped first, so an unknown name stops playback.
  animation.reset();
  const auto* frames = find_animation(character, name);
  if (!frames || frames->empty()) return;
  frame_timer = seconds(frames->front().duration_ms);
  animation = name;
  frame = 0;
}

void AgentPlayer::update(float dt) {
  if (state == AgentState::kHidden) return;
  shown_time += dt;
  if (animation) {
    const auto* frames = find_animation(character, animation);
    frame_timer -= dt;
    // One update can pass several frames; each pass adds the next frame's duration to the timer.
    for (int steps = 0; frame_timer <= 0 && steps < kMaxFrameStepsPerUpdate; ++steps) {
      std::int64_t next = std::int64_t{frame} + 1;
      if (frames && frame < frames->size()) {
        const AgentFrame& current = (*frames)[frame];
        if (!current.branches.empty()) {
          // Branches are taken by cumulative probability against a draw in 0..99: with
          // probabilities 30 and 50, r of 0..29 takes the first branch, 30..79 the second, and
          // 80..99 goes on to the next frame.
          const std::int64_t r = draw(100);
          std::int64_t sum = 0;
          for (const auto& branch : current.branches) {
            sum += branch.probability;
            if (sum > r) {
              next = branch.frame;
              break;
            }
          }
        }
        // The frame's first image is remembered, so its picture stays on screen after the
        // animation ends.
        if (!current.images.empty()) last_image = static_cast<std::int32_t>(current.images.front());
      }
      // Stepping past the last frame, or a branch out of range, ends the animation.
      if (!frames || next < 0 || next >= static_cast<std::int64_t>(frames->size())) {
        animation.reset();
        state = state == AgentState::kHiding ? AgentState::kHidden : AgentState::kIdle;
        return;
      }
      frame = static_cast<std::uint32_t>(next);
      frame_timer += seconds((*frames)[frame].duration_ms);
    }
    return;
  }
  if (state != AgentState::kIdle) return;
  idle_timer -= dt;
  if (idle_timer > 0) return;
  // The next idle animation comes 5 to 10 seconds later.
  idle_timer = static_cast<float>(draw(6) + 5);
  play(shown_time < 30 ? "IDLINGLEVEL1" : shown_time < 60 ? "IDLINGLEVEL2" : "IDLINGLEVEL3");
}

SharedImage AgentPlayer::current_image() const {
  if (state == AgentState::kHidden || !character) return nullptr;
  std::int64_t index = last_image;
  if (const auto* frames = find_animation(character, animation); frames && frame < frames->size()) {
    const AgentFrame& current = (*frames)[frame];
    if (!current.images.empty()) index = current.images.front();
  }
  if (index < 0 || index >= static_cast<std::int64_t>(character->images.size())) return nullptr;
  const SharedImage& image = character->images[static_cast<std::size_t>(index)];
  if (!image || image->pixels.empty()) return nullptr;
  return image;
}

}  // namespace torvane
