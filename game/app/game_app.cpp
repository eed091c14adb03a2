/*
 * Passes engine events to whichever screen is current, read afresh through a double pointer each
 * time, and creates entities at the origin.
 */
#include "game/app/game_app.h"

#include "game/app/screen.h"
#include "platform/engine/vision.h"

void cGameApp::OnEngineEvent(int status, float percentage, const char*) {
  // With no screen variable, or none current, the event is dropped.
  if (m_ppCurrentScreen && *m_ppCurrentScreen) (*m_ppCurrentScreen)->OnEngineEvent(status, percentage);
}

VisBaseEntity_cl* cGameApp::CreateEntityByName(const char* className) {
  return Vision::Game.CreateEntity(className, VisVector_cl(0, 0, 0), nullptr, nullptr, nullptr);
}
