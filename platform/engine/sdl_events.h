#pragma once
// The SDL window backend pumps SDL's events on the main thread once per
// presented frame (and when the program pumps its messages). Other platform
// services that read SDL events (input devices) listen here instead of
// polling the queue themselves.
#include <functional>

union SDL_Event;

namespace sdl_events {
using Listener = std::function<void(const SDL_Event&)>;
// Returns an id for RemoveListener.
int AddListener(Listener listener);
void RemoveListener(int id);
void Dispatch(const SDL_Event& event);
}  // namespace sdl_events
