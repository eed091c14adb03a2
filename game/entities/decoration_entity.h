#pragma once
// The game side of a placed object's live entity: the bound record and the
// game interface that realisation drives; DecorationEntity_cl joins it to
// the engine entity.
#include <cstdint>
#include <string>

#include "platform/engine/entity.h"

class cTerrainObjectInstance;
class VisEffect_cl;

class cEntityInterface {
 public:
  virtual ~cEntityInterface() = default;

  virtual bool Activate(cTerrainObjectInstance* record);
  virtual bool Deactivate() { return true; }
  virtual void SetVisible(bool visible) = 0;
  virtual bool IsVisible() const = 0;
  virtual void SetPosition(float x, float y, float z) = 0;
  virtual void SetOrientation(float x, float y, float z, float scale) = 0;
  virtual void SetAmbientColor(uint32_t colour) = 0;
  virtual bool SetModelEffect(VisEffect_cl* effect) = 0;
  virtual void Remove() = 0;
  virtual void OnRealize(bool /*flag*/) {}
  virtual void Init() {}
  virtual void DeInit() {}
  virtual bool AllocState() { return false; }
  virtual bool GetState() { return false; }
  virtual bool FreeState() { return false; }

  virtual VisBaseEntity_cl* GetEngineEntity() = 0;

  int GetInstanceClassId() const { return m_iClassId; }
  const std::string& GetInstanceClassName() const { return m_ClassName; }
  cTerrainObjectInstance* GetInstance() const { return m_pInstance; }

 protected:
  int m_iClassId = -1;
  std::string m_ClassName;
  cTerrainObjectInstance* m_pInstance = nullptr;
};

class DecorationEntity_cl : public cEntityInterface, public VisBaseEntity_cl {
 public:
  DecorationEntity_cl() = default;
  ~DecorationEntity_cl() override;

  bool Activate(cTerrainObjectInstance* record) override;
  bool Deactivate() override;
  void SetVisible(bool visible) override { SetVisibleBitmask(visible ? 0xFFFFFFFFu : 0u); }
  bool IsVisible() const override { return GetVisibleBitmask() != 0; }
  void SetPosition(float x, float y, float z) override { VisObject3D_cl::SetPosition(x, y, z); }
  void SetOrientation(float x, float y, float z, float scale) override;
  void SetAmbientColor(uint32_t colour) override { VisBaseEntity_cl::SetAmbientColor(colour); }
  bool SetModelEffect(VisEffect_cl* effect) override;
  void Remove() override { VisBaseEntity_cl::Remove(); }
  VisBaseEntity_cl* GetEngineEntity() override { return this; }

  // The engine part calls its own pre-think once and then switches it off.
  void PreThinkFunction() override { SetPreThinkFunctionStatus(false); }

  // Binds a record (class name and id from it) or unbinds (none).
  void SetInstance(cTerrainObjectInstance* record);
  void SetClassName(const char* name);
};

// The game part of an engine entity made by a game class; none for other
// entities.
cEntityInterface* AsGameEntity(VisBaseEntity_cl* entity);
