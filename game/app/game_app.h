#pragma once
// The application object handed to the engine: forwards loading progress to
// the running screen and creates entities by class name.
#include "platform/engine/application.h"

class cScreen;

class cGameApp : public IVisApp_cl {
 public:
  explicit cGameApp(cScreen** currentScreen) : IVisApp_cl(""), m_ppCurrentScreen(currentScreen) {}
  void OnEngineEvent(int status, float percentage, const char* text) override;
  VisBaseEntity_cl* CreateEntityByName(const char* className) override;

 private:
  cScreen** m_ppCurrentScreen;
};
