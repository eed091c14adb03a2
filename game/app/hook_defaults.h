#pragma once
// The stand-in a library installs in a hook that start-up has not
// connected. It counts its calls, says once per hook through the debugger
// output that the hook is not connected, and answers the empty value of its
// result (false, 0, none, an empty text), so a library runs safely alone
// while a hook that the game forgot to connect shows up in its output and
// in the wiring test (which reads the counts and asks each library which
// of its hooks are still at this default).
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace HookDefaults {

// A call of an unconnected hook of area (a library's hook set) and name.
void Called(const char* area, const char* name);
// Calls of one hook since start (or the last reset), and of all of them.
int Calls(const char* area, const char* name);
int TotalCalls();
// "area.name" of every hook called at its default, in the order first
// called.
std::vector<std::string> CalledHooks();
// The counts and the once-only reports back to program start (tests).
void ResetForTesting();

}  // namespace HookDefaults

template <typename Signature>
struct cUnconnectedHook;

template <typename R, typename... Args>
struct cUnconnectedHook<R(Args...)> {
  const char* area;
  const char* name;
  R operator()(Args...) const {
    HookDefaults::Called(area, name);
    if constexpr (!std::is_void_v<R>) return R{};
  }
};

// Puts the unconnected default into a hook.
template <typename Signature>
void SetUnconnected(std::function<Signature>& hook, const char* area, const char* name) {
  hook = cUnconnectedHook<Signature>{area, name};
}

// Whether a hook is empty or still holds the unconnected default.
template <typename Signature>
bool IsUnconnected(const std::function<Signature>& hook) {
  return !hook || hook.template target<cUnconnectedHook<Signature>>() != nullptr;
}
