#include <cstdint>

#include "winfiles/winhelp.h"

// Help files: the whole input is one file; every context it maps is looked
// up, and the input also goes through the block decompressor alone.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torvane::Bytes bytes(data, size);
  torvane::HelpFile help;
  const bool loaded = help.parse(bytes);
  if (loaded != !help.topics.empty()) __builtin_trap();
  if (help.topics.size() > static_cast<std::size_t>(torvane::kHelpMaxTopicRecords)) __builtin_trap();
  for (const auto& [context, offset] : help.contexts) (void)help.topic_for_context(context);
  (void)help.topic_for_context(-1);
  if (torvane::decompress_help_block(bytes, 16384).size() > 16384) __builtin_trap();
  return 0;
}
