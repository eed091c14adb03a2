#include "game/app/hook_defaults.h"

#include <map>

#include "platform/engine/vision.h"

namespace HookDefaults {
namespace {

struct Registry {
  std::map<std::string, int> calls;
  std::vector<std::string> order;
  int total = 0;
};

Registry& Get() {
  static Registry registry;
  return registry;
}

}  // namespace

void Called(const char* area, const char* name) {
  Registry& r = Get();
  const std::string key = std::string(area ? area : "?") + "." + (name ? name : "?");
  ++r.total;
  if (r.calls[key]++ > 0) return;
  r.order.push_back(key);
  // The engine's log, not only the debugger: a player's report shows which
  // area ran on its empty answers.
  Vision::Error.Log(("Hook " + key + " is not connected: its default answers nothing").c_str());
}

int Calls(const char* area, const char* name) {
  const Registry& r = Get();
  auto it = r.calls.find(std::string(area ? area : "?") + "." + (name ? name : "?"));
  return it == r.calls.end() ? 0 : it->second;
}

int TotalCalls() { return Get().total; }

std::vector<std::string> CalledHooks() { return Get().order; }

void ResetForTesting() { Get() = Registry(); }

}  // namespace HookDefaults
