#include <algorithm>

#include "platform/engine/game.h"
#include "platform/engine/vision.h"

// A listener that goes away stops being ticked.
VisGlobalListener_cl::~VisGlobalListener_cl() { Vision::Game.RemoveGlobalListener(this); }

void VisGame_cl::AddGlobalListener(VisGlobalListener_cl* listener) {
  if (listener && !HasGlobalListener(listener)) m_Listeners.push_back(listener);
}

void VisGame_cl::RemoveGlobalListener(VisGlobalListener_cl* listener) {
  m_Listeners.erase(std::remove(m_Listeners.begin(), m_Listeners.end(), listener), m_Listeners.end());
}

bool VisGame_cl::HasGlobalListener(const VisGlobalListener_cl* listener) const {
  return std::find(m_Listeners.begin(), m_Listeners.end(), listener) != m_Listeners.end();
}

void VisGame_cl::TickGlobalListeners() {
  // A listener may add or remove listeners (itself included) from OnTick.
  auto snapshot = m_Listeners;
  for (auto* listener : snapshot)
    if (HasGlobalListener(listener)) listener->OnTick();
}
