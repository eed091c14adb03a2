#include <algorithm>
#include <vector>

#include "platform/engine/game.h"
#include "platform/engine/vision.h"

namespace {
// The one list of the engine, never destroyed, so a listener that outlives
// the game object at program exit can still take itself out safely.
std::vector<VisGlobalListener_cl*>& Listeners() {
  static auto* listeners = new std::vector<VisGlobalListener_cl*>;
  return *listeners;
}
}  // namespace

// A listener that goes away stops being ticked.
VisGlobalListener_cl::~VisGlobalListener_cl() { Vision::Game.RemoveGlobalListener(this); }

void VisGame_cl::AddGlobalListener(VisGlobalListener_cl* listener) {
  if (listener && !HasGlobalListener(listener)) Listeners().push_back(listener);
}

void VisGame_cl::RemoveGlobalListener(VisGlobalListener_cl* listener) {
  Listeners().erase(std::remove(Listeners().begin(), Listeners().end(), listener), Listeners().end());
}

bool VisGame_cl::HasGlobalListener(const VisGlobalListener_cl* listener) const {
  return std::find(Listeners().begin(), Listeners().end(), listener) != Listeners().end();
}

int VisGame_cl::GetGlobalListenerCount() const { return static_cast<int>(Listeners().size()); }

void VisGame_cl::TickGlobalListeners() {
  // A listener may add or remove listeners (itself included) from OnTick.
  std::vector<VisGlobalListener_cl*> snapshot = Listeners();
  for (auto* listener : snapshot)
    if (HasGlobalListener(listener)) listener->OnTick();
}
