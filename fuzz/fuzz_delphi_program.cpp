#include <cstdint>
#include <vector>

#include "winfiles/delphi.h"

// The menu program reader on arbitrary bytes, then every form it holds
// through the ancestor walk.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torvane::DelphiProgram prog;
  (void)prog.load_bytes(std::vector<std::uint8_t>(data, data + size));
  for (const auto& [name, span] : prog.resources) {
    if (span.offset > prog.bytes.size() || span.size > prog.bytes.size() - span.offset) __builtin_trap();
    (void)prog.load_form(name);
  }
  for (const auto& [name, parent] : prog.classes) (void)prog.parent_class(parent);
  return 0;
}
