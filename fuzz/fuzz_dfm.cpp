#include <cstdint>
#include <utility>

#include "winfiles/dfm.h"

// Form streams: the input is read whole after "TPF0"; when it splits into
// two readable objects, the second is merged into the first.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torvane::Bytes bytes(data, size);
  torvane::DfmReader reader(bytes, 0);
  auto base = torvane::DfmObject::read(reader);
  if (!base) return 0;
  if (base->depth() > torvane::kDfmMaxDepth) __builtin_trap();
  (void)base->find("Form1");
  auto derived = torvane::DfmObject::read(reader);
  if (derived) {
    torvane::DfmObject::merge_inherited(*base, std::move(*derived));
    (void)base->find("Button1");
  }
  return 0;
}
