/*
 * Tries numbered names through the caller's callback, which does the actual placing, and stops at
 * the first answer other than taken.
 */
#include "platform/base/aside_name.h"

namespace aside_name {

std::string Numbered(std::string_view path, int number) {
  std::string name(path);
  name += kSuffix;
  if (number > 0) name += "." + std::to_string(number);
  return name;
}

std::string PlaceAside(std::string_view path, const std::function<Placing(const std::string& name)>& place) {
  if (path.empty() || !place) return {};
  for (int number = 0; number <= kMaxNumber; ++number) {
    const std::string name = Numbered(path, number);
    switch (place(name)) {
      case Placing::kPlaced: return name;
      // This continues the for loop, so a taken name leads to the next number.
      case Placing::kTaken: continue;
      case Placing::kFailed: return {};
    }
  }
  return {};
}

}  // namespace aside_name
