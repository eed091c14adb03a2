// The loading overlay's progress text (language text 1107, from a
// replaceable language.dll): any bytes as the format. A format the check
// takes formats within the overlay's buffer in bounded time; the check
// names a reason for every format it refuses, and a refused one gives the
// game's own text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/screens/loading_overlay.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A language text ends at its first NUL, as the table hands it out.
  const std::string format(reinterpret_cast<const char*>(data), size);
  const std::string why = LoadingTextRefusal(format.c_str());
  for (int percent : {0, 7, 50, 100, -1, 2147483647}) {
    const std::string text = FormatLoadingText(format.c_str(), percent);
    if (text.size() > 255) std::abort();
    if (!why.empty() && text != FormatLoadingText("Lade [%03i%%]", percent)) std::abort();
  }
  if (LoadingTextRefusal(nullptr).empty()) std::abort();
  return 0;
}
