#include "support/script_pace.h"

#include "race/loading.h"

namespace torvane::test {

std::string repeat_line(std::string_view line, std::int32_t count) {
  std::string script;
  for (std::int32_t i = 0; i < count; ++i) {
    script += line;
    script += '\n';
  }
  return script;
}

std::string clock_wait(std::int32_t ms, std::string_view line) {
  // 45 ms a line, a little under the 50 ms between lines: the frames that a
  // line spans need not start exactly on its tick. One more for rounding.
  constexpr std::int32_t kPerLine = 45;
  return repeat_line(line, (ms + kPerLine - 1) / kPerLine + 1);
}

std::string past_race_loading() {
  // The first screen, one for each step of the objects' loading, and the
  // last once more.
  return repeat_line("wait 1", kLoadingSteps + 2);
}

}  // namespace torvane::test
