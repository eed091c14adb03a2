#pragma once
// The engine's application interface, its render loop and physics module.
#include <string>

#include "platform/engine/math.h"

class VisBaseEntity_cl;

// What the engine runs for each rendered frame: open, one render per active
// context, close.
class IVisRenderLoop_cl {
 public:
  virtual ~IVisRenderLoop_cl() = default;
  virtual void OpenFrame();
  virtual void OnDoRenderLoop(void* userData);
  virtual void CloseFrame();
};

class IVisPhysicsModule_cl {
 public:
  virtual ~IVisPhysicsModule_cl() = default;
  virtual bool OnInitPhysics() { return true; }
  virtual void OnDeInitPhysics() {}
};

// Collision and physics run through the game's own traces; the module only
// has to exist.
class VisionPhysicsModule_cl : public IVisPhysicsModule_cl {};

class IVisApp_cl {
 public:
  explicit IVisApp_cl(const char* name = "");
  virtual ~IVisApp_cl();

  // Loading progress (status code, percentage, text).
  virtual void OnEngineEvent(int status, float percentage, const char* text);
  virtual VisBaseEntity_cl* CreateEntityByName(const char* className);
  virtual bool OnInitEngine(int) { return true; }
  virtual void OnDeInitEngine() {}
  virtual bool OnLoadWorld() { return true; }
  virtual void OnUnloadWorld() {}
  virtual void OnFrameStart() {}
  virtual bool OnUpdateScene() { return true; }
  virtual bool OnRenderScene() { return true; }
  virtual bool OnFinishScene() { return true; }
  virtual bool WantsToQuit() { return false; }
  virtual bool IsRunning() { return true; }

  IVisRenderLoop_cl* GetAppRenderLoop();
  void SetRenderLoop(IVisRenderLoop_cl* loop) { m_pRenderLoop = loop; }
  // The caller keeps ownership of the module; it is only used here.
  void SetPhysicsModule(IVisPhysicsModule_cl* module);
  IVisPhysicsModule_cl* GetPhysicsModule() const { return m_pPhysics; }
  const std::string& GetName() const { return m_Name; }

 private:
  std::string m_Name;
  IVisRenderLoop_cl* m_pRenderLoop = nullptr;
  IVisPhysicsModule_cl* m_pPhysics = nullptr;
};
