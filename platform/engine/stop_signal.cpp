#include "platform/engine/stop_signal.h"

#include <signal.h>

namespace stop_signal {
namespace {
volatile sig_atomic_t g_requested = 0;

// Async-signal-safe: a store to a sig_atomic_t and nothing else.
void OnStopSignal(int) { g_requested = 1; }
}  // namespace

void Install() {
  struct sigaction action = {};
  action.sa_handler = &OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool Requested() { return g_requested != 0; }

void Clear() { g_requested = 0; }

}  // namespace stop_signal
