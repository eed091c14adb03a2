#include "game/app/screen.h"

cScreen* ActiveScreen = nullptr;

cScreen::~cScreen() {
  // A successor that was named but never taken belongs to this screen.
  if (m_pNext && m_pNext != this && m_pNext != ActiveScreen) delete m_pNext;
}

void cScreen::OnEngineEvent(int, float) {}

void cScreen::SetNext(cScreen* next) {
  if (next == m_pNext) return;
  if (m_pNext && m_pNext != this) delete m_pNext;
  m_pNext = next;
}
