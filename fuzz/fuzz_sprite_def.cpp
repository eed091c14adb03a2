// Sprite definitions (.def) from arbitrary bytes: no read past the input, no
// allocation beyond what the input can describe.
#include <cstddef>
#include <cstdint>

#include "game/gui/sprite_def.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  cSpriteDef def;
  if (def.Parse(data, size)) {
    for (int i = -1; i <= def.GetFrameCount(); ++i) {
      (void)def.GetWidth(i);
      (void)def.GetOffsetY(i);
    }
  }
  return 0;
}
