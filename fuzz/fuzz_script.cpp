// The test script parser: file bytes to lines, lines to commands, key names.
#include <cstdint>
#include <string_view>

#include "platform/script.h"
#include "res/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // split_script must drop blank lines and lines starting with '#', and strip trailing line feeds
  // and carriage returns; any of these reaching the loop traps.
  for (const std::string& line : torvane::split_script(bytes)) {
    if (line.empty() || line[0] == '#' || line.back() == '\n' || line.back() == '\r') __builtin_trap();
    torvane::ScriptCommand command = torvane::parse_script_command(line);
    // A Text command's name must fit in kScriptTextBytes and be valid UTF-8, whatever bytes the
    // line held.
    if (command.kind == torvane::ScriptCommandKind::Text &&
        (command.name.size() > torvane::kScriptTextBytes || !torvane::is_valid_utf8(command.name)))
      __builtin_trap();
    (void)torvane::script_key_code(command.name);
    (void)torvane::script_key_code(line);
  }
  return 0;
}
