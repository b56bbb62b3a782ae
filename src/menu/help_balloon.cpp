/*
 * Lays out and runs the help balloon. show_help_balloon collects a form's balloon items from the
 * agent ini, wraps the title and items with the menu font, and places the balloon under the help
 * button with the helper character below it. balloon_item_boxes recomputes each item's vertical
 * box from the same heights, so handle_help_input can find the item under the mouse. Clicking an
 * item fills the help panel with help_panel_lines for its topic. While the panel is visible, every
 * input goes to the panel alone.
 */
#include "menu/help_balloon.h"

#include <algorithm>

#include "menu/menu_app.h"
#include "menu/voices.h"
#include "res/numbers.h"

namespace torvane {

namespace {

constexpr float kBalloonTextPx = 13.0f;
constexpr float kPanelTextPx = 15.0f;
constexpr float kPanelTextWidth = 560.0f;
// Key codes are compared with InputEvent::key. A key of 0 does not close the help panel.
constexpr std::int32_t kKeyEsc = 27;
constexpr std::int32_t kKeyUp = 256;
constexpr std::int32_t kKeyDown = 257;

// The helper character comes out: it shows itself, and its idle countdown
// starts; one without a "SHOWING" animation is idle at once.
void show_helper(AgentPlayer& agent) {
  // Only a hidden or hiding helper is shown again; one already showing or idle keeps its state and
  // timer.
  if (agent.state != AgentState::kHidden && agent.state != AgentState::kHiding) return;
  agent.state = AgentState::kShowing;
  agent.shown_time = 0;
  agent.idle_timer = static_cast<float>(agent.draw(5) + 4);
  agent.play("SHOWING");
  if (!agent.animation) agent.state = AgentState::kIdle;
}

}  // namespace

std::int32_t balloon_block_height(std::size_t lines) {
  // The line height is 13 × 1.15 pixels, truncated once for the whole block. Two lines give 29.9,
  // so the block is 29.
  return static_cast<std::int32_t>(static_cast<float>(lines) * kBalloonTextPx * 1.15f);
}

std::vector<BalloonItemBox> balloon_item_boxes(const HelpBalloon& balloon) {
  std::vector<BalloonItemBox> boxes;
  // Items start 18 pixels below the title block and stack with 4 pixels between them.
  // show_help_balloon sums the same heights, so both must change together. For example, balloon_y
  // 100 with one title line (14) puts the first item's top at 132.
  std::int64_t top =
      static_cast<std::int64_t>(balloon.balloon_y) + balloon_block_height(balloon.balloon_title_lines.size()) + 18;
  for (const auto& lines : balloon.balloon_item_lines) {
    const std::int32_t height = balloon_block_height(lines.size());
    boxes.push_back({clamp_to_i32(top), height});
    top += static_cast<std::int64_t>(height) + 4;
  }
  return boxes;
}

void show_help_balloon(HelpBalloon& balloon, AgentPlayer& agent, MenuSounds& sounds, const MenuView& view,
                       const MenuStaticData& data, std::int32_t slot) {
  // A slot outside the form slots changes nothing.
  if (slot < 0 || static_cast<std::size_t>(slot) >= kFormSlotCount) return;
  const Form& form = view.forms[static_cast<std::size_t>(slot)];
  const std::string& c = form.class_name;
  balloon.balloon_items.clear();
  balloon.balloon_item_lines.clear();
  const std::string items_section = c + "BalloonItems";
  // Each key of "<class>BalloonItems" becomes an item's text, and its value becomes the help
  // context number. A value that is no number gives -1.
  for (const std::string& key : data.agent_ini.section_keys(items_section)) {
    const IniLine* line = data.agent_ini.find(items_section, key);
    balloon.balloon_items.emplace_back(key, line ? parse_int(line->value).value_or(-1) : -1);
  }
  // Here the items and lines have been emptied, but balloon_visible and the position are left as
  // they were.
  if (balloon.balloon_items.empty()) return;

  balloon.balloon_title = data.agent_ini.get_string(c, "Caption", "Help");
  const auto width = static_cast<float>(balloon.balloon_width);
  // The title wraps 30 pixels narrower than the balloon, and the items 16 pixels narrower.
  balloon.balloon_title_lines = data.font.wrap_text(balloon.balloon_title, kBalloonTextPx, width - 30.0f);
  for (const auto& item : balloon.balloon_items) {
    balloon.balloon_item_lines.push_back(data.font.wrap_text(item.first, kBalloonTextPx, width - 16.0f));
  }

  // Under the help button; without one, near the top right.
  std::int64_t anchor_x = 600, anchor_bottom = 40;
  const Widget* help = form.widget("btnHelp");
  if (help) {
    anchor_x = help->x;
    anchor_bottom = static_cast<std::int64_t>(help->y) + help->height;
  }
  // The balloon's right edge stays within 796. Example: a help button at x 700 with width 200
  // gives right_most 596, so x becomes 596 rather than 660. Any x is at least 4.
  const std::int64_t right_most = 796 - static_cast<std::int64_t>(balloon.balloon_width);
  balloon.balloon_x = help ? clamp_to_i32(anchor_x - 40 < 4 ? 4 : std::min(anchor_x - 40, right_most))
                           : clamp_to_i32(std::min<std::int64_t>(560, right_most));
  std::int64_t content = static_cast<std::int64_t>(balloon_block_height(balloon.balloon_title_lines.size())) + 18;
  for (const auto& lines : balloon.balloon_item_lines) content += balloon_block_height(lines.size()) + 4;
  balloon.balloon_height = clamp_to_i32(content + 6);
  // The balloon sits 14 pixels below the button's bottom, raised when needed so its content ends
  // by 590. A bottom of 40 gives y 54 unless the content exceeds 536.
  balloon.balloon_y = clamp_to_i32(std::min(590 - content, anchor_bottom + 14));
  balloon.balloon_visible = 1;
  balloon.balloon_hover = -1;

  const std::int64_t w = agent.character ? agent.character->width : 0;
  const std::int64_t h = agent.character ? agent.character->height : 0;
  // The character sits 10 pixels right of the anchor and 12 pixels below the balloon content, kept
  // inside 800×600. Without a character, its size counts as 0.
  agent.x = clamp_to_i32(anchor_x + 10 < 0 ? 0 : std::min(800 - w, anchor_x + 10));
  agent.y = clamp_to_i32(std::min(600 - h, static_cast<std::int64_t>(balloon.balloon_y) + content + 12));
  show_helper(agent);
  (void)play_voice_variant(sounds, data.res.source, "cmh", 7);
}

std::vector<std::string> help_panel_lines(const MenuFont& font, std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    // For the last piece, npos as the length takes the rest of the text.
    const std::string_view piece = text.substr(start, end == std::string_view::npos ? end : end - start);
    for (std::string& line : font.wrap_text(piece, kPanelTextPx, kPanelTextWidth)) lines.push_back(std::move(line));
    // An empty line follows every piece, the last included: "A\nB" gives A's lines, "", B's lines,
    // "".
    lines.emplace_back();
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

void handle_help_input(HelpBalloon& balloon, const MenuStaticData& data, const InputEvent& input) {
  HelpPanel& panel = balloon.help_panel;
  if (panel.visible) {
    if (input.key == kKeyUp) {
      panel.scroll = std::max(panel.scroll - 1, 0);
    } else if (input.key == kKeyDown) {
      // Scrolling stops once the last 19 rows are shown: 25 lines allow scroll 0..6. Fewer than 19
      // lines keep the scroll at 0.
      const auto last = static_cast<std::int64_t>(panel.lines.size()) - kHelpPanelRows;
      panel.scroll = clamp_to_i32(
          std::min<std::int64_t>(static_cast<std::int64_t>(panel.scroll) + 1, std::max<std::int64_t>(last, 0)));
    } else if (input.key != 0 || input.button_released) {
      panel.visible = 0;
    }
    return;
  }

  // The hover is recomputed every frame. A mouse outside the balloon's x-range hovers nothing.
  balloon.balloon_hover = -1;
  const std::vector<BalloonItemBox> boxes = balloon_item_boxes(balloon);
  const std::int64_t mx = input.mouse_x, my = input.mouse_y;
  const bool inside_x =
      balloon.balloon_x <= mx && mx < static_cast<std::int64_t>(balloon.balloon_x) + balloon.balloon_width;
  for (std::size_t i = 0; i < boxes.size() && inside_x; ++i) {
    if (boxes[i].top <= my && my < static_cast<std::int64_t>(boxes[i].top) + boxes[i].height) {
      balloon.balloon_hover = static_cast<std::int32_t>(i);
      break;
    }
  }
  if (input.key == kKeyEsc) {
    balloon.balloon_visible = 0;
  } else if (input.button_released) {
    // A release away from every item closes the balloon.
    if (balloon.balloon_hover < 0 || static_cast<std::size_t>(balloon.balloon_hover) >= balloon.balloon_items.size()) {
      balloon.balloon_visible = 0;
      return;
    }
    const std::int32_t context = balloon.balloon_items[static_cast<std::size_t>(balloon.balloon_hover)].second;
    // A context without a topic leaves everything as it was. Opening a topic keeps the balloon
    // visible under the panel.
    if (auto topic = data.help.topic_for_context(context)) {
      panel.title = topic->first;
      panel.lines = help_panel_lines(data.font, topic->second);
      panel.scroll = 0;
      panel.visible = 1;
    }
  }
}

}  // namespace torvane
