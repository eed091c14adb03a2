/*
 * Forwards key queries to one replaceable function kept in a function-local static, so it exists
 * before first use.
 */
#include "platform/win32/keys.h"

#include <utility>

namespace {
std::function<int16_t(int)>& Source() {
  static std::function<int16_t(int)> source;
  return source;
}
}  // namespace

int16_t GetAsyncKeyState(int vk) {
  auto& source = Source();
  return source ? source(vk) : 0;
}

void SetAsyncKeyStateSource(std::function<int16_t(int vk)> source) { Source() = std::move(source); }
