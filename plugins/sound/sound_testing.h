#pragma once
// Test controls of the sound plug-in's refill worker. Product code does not
// include this.
#include <chrono>
#include <functional>

namespace sound_plugin_test {
// Replaces the worker's wait between two refill passes: the function gets
// the wait the worker chose and returns when the next pass may run, so a
// test can move the manual clock by that much instead of letting the time
// pass. Set it before Init starts a worker; empty restores the real wait.
void SetWorkerWait(std::function<void(std::chrono::microseconds)> wait);
}  // namespace sound_plugin_test
