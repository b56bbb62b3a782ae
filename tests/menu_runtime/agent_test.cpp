/*
 * Tests AgentPlayer on characters built from generated ACS bytes: play() picks an animation by
 * name, update(seconds) advances its frames and state, and current_image() gives the frame's
 * picture or, with no animation, the last one kept. The tests set state, seed, idle_timer and
 * shown_time directly before the calls they check.
 */
#include "menu_runtime/agent.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/acs_writer.h"

namespace torvane {
namespace {

using test::AcsCharacterSpec;
using test::AcsFrameSpec;

// Keeps the small character's other data and swaps in only these animations, loaded through the
// same byte path the game uses.
std::shared_ptr<AgentCharacter> character_with(std::vector<test::AcsAnimationSpec> animations) {
  AcsCharacterSpec s = test::small_acs_character();
  s.animations = std::move(animations);
  auto c = std::make_shared<AgentCharacter>();
  c->load_bytes(test::acs_bytes(s));
  return c;
}

TEST(AgentPlayer, ShowingTurnsIdleOnItsLastPicture) {
  AgentPlayer p;
  // One frame of duration 100 outlasts three updates of 0.3 s but not the fourth (1.2 s), where
  // the animation ends and Showing turns Idle.
  p.character = character_with({{"SHOWING", {{{1}, 100, {}, {}}}}});
  EXPECT_EQ(p.current_image(), nullptr);  // hidden
  p.state = AgentState::kShowing;
  p.play("SHOWING");
  ASSERT_TRUE(p.animation);
  for (int step = 1; step <= 4; ++step) {
    p.update(0.3f);
    EXPECT_EQ(p.state, step < 4 ? AgentState::kShowing : AgentState::kIdle) << step;
    EXPECT_EQ(p.current_image(), p.character->images[1]) << step;
  }
  EXPECT_FALSE(p.animation);
  EXPECT_EQ(p.last_image, 1);
}

TEST(AgentPlayer, HidingEndsHidden) {
  AgentPlayer p;
  // Two frames of 10: 0.15 s lands on frame 1, another 0.1 s (0.25 in all) ends the animation.
  p.character = character_with({{"HIDING", {{{0}, 10, {}, {}}, {{1}, 10, {}, {}}}}});
  p.state = AgentState::kHiding;
  p.play("HIDING");
  p.update(0.15f);
  EXPECT_EQ(p.frame, 1u);
  p.update(0.1f);
  EXPECT_EQ(p.state, AgentState::kHidden);
  EXPECT_EQ(p.current_image(), nullptr);
  p.update(5.0f);  // hidden: nothing moves
  EXPECT_EQ(p.shown_time, 0.25f);
}

// A seed whose next draw in 0..99 is r.
std::uint32_t seed_for(std::uint32_t r) {
  // Brute-force search over seeds, using the same linear congruential step and bits 16 and up that
  // the player draws with.
  for (std::uint32_t s = 0;; ++s) {
    if (((s * 1103515245u + 12345u) >> 16) % 100 == r) return s;
  }
}

TEST(AgentPlayer, BranchesPickByRunningSum) {
  struct Case {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> branches;
    std::uint32_t r;
    std::uint32_t next;
  };
  // Weights add up in order: with 40 and 60, draws 0–39 go to frame 3 and 40–99 to frame 5; with
  // 20 and 30, a draw of 50 passes both and falls through to the next frame, 1.
  const Case cases[] = {
      {{{3, 40}, {5, 60}}, 0, 3},  {{{3, 40}, {5, 60}}, 39, 3}, {{{3, 40}, {5, 60}}, 40, 5},
      {{{3, 40}, {5, 60}}, 99, 5}, {{{3, 20}, {5, 30}}, 49, 5}, {{{3, 20}, {5, 30}}, 50, 1},
  };
  for (const auto& k : cases) {
    std::vector<AcsFrameSpec> frames(6, AcsFrameSpec{{0}, 10, {}, {}});
    frames[0].branches = k.branches;
    AgentPlayer p;
    p.character = character_with({{"A", frames}});
    p.state = AgentState::kIdle;
    p.seed = seed_for(k.r);
    p.play("A");
    p.update(0.1f);
    EXPECT_EQ(p.frame, k.next) << k.r;
  }
}

TEST(AgentPlayer, IdleAnimationsFollowTheTimeShown) {
  AgentPlayer p;
  p.character = character_with({{"IDLINGLEVEL1", {{{0}, 10, {}, {}}}},
                                {"IDLINGLEVEL2", {{{1}, 10, {}, {}}}},
                                {"IDLINGLEVEL3", {{{1}, 10, {}, {}}}}});
  p.state = AgentState::kIdle;
  // The idle timer counts down: 0.5 s leaves it at 0.5, the next 0.5 s starts an idle animation
  // and draws a new timer of 5–10 s.
  p.idle_timer = 1.0f;
  p.update(0.5f);
  EXPECT_FALSE(p.animation);
  p.update(0.5f);
  ASSERT_TRUE(p.animation);
  EXPECT_EQ(*p.animation, "IDLINGLEVEL1");
  EXPECT_GE(p.idle_timer, 5.0f);
  EXPECT_LE(p.idle_timer, 10.0f);
  // The level follows shown_time: 45 s picks level 2, 61 s level 3.
  for (const auto& [shown, name] : {std::pair{45.0f, "IDLINGLEVEL2"}, std::pair{61.0f, "IDLINGLEVEL3"}}) {
    p.animation.reset();
    p.shown_time = shown;
    p.idle_timer = 0.01f;
    p.update(0.02f);
    ASSERT_TRUE(p.animation);
    EXPECT_EQ(*p.animation, name);
  }
}

TEST(AgentPlayer, UnknownNamesAndMissingPicturesShowNothingNew) {
  AgentPlayer p;
  // FAR points at picture 99, which the character lacks, so it shows nothing.
  p.character = character_with({{"A", {{{0}, 10, {}, {}}}}, {"FAR", {{{99}, 10, {}, {}}}}, {"EMPTY", {}}});
  p.state = AgentState::kIdle;
  p.last_image = 1;
  p.play("A");
  EXPECT_EQ(p.current_image(), p.character->images[0]);
  p.play("a");  // names are exact
  EXPECT_FALSE(p.animation);
  EXPECT_EQ(p.current_image(), p.character->images[1]);
  p.play("EMPTY");
  EXPECT_FALSE(p.animation);
  p.play("FAR");
  EXPECT_EQ(p.current_image(), nullptr);
  p.last_image = -1;
  p.animation.reset();
  EXPECT_EQ(p.current_image(), nullptr);
}

TEST(AgentPlayer, FramesWithoutDurationLoopingForeverDoNotHoldTheUpdate) {
  AgentPlayer p;
  // Both frames have zero length and the second branches back to the first with weight 100.
  p.character = character_with({{"LOOP", {{{0}, 0, {}, {}}, {{1}, 0, {{0, 100}}, {}}}}});
  p.state = AgentState::kIdle;
  p.play("LOOP");
  p.update(0.1f);  // returns
  EXPECT_TRUE(p.animation);
}

}  // namespace
}  // namespace torvane
