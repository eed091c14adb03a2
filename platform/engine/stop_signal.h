#pragma once
// SIGINT and SIGTERM end the run the way closing the window does: the
// handler only raises a flag, and the window reports itself closed while it
// is up, so the frame loop leaves through the normal shutdown and the
// settings are saved.
namespace stop_signal {

// Catches SIGINT and SIGTERM from now on. Call again to do nothing more.
void Install();
// True once either signal arrived.
bool Requested();
// Forgets an earlier signal (tests).
void Clear();

}  // namespace stop_signal
