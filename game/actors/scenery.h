#pragma once
// The placed objects that are neither enemies nor allies: the barrack that
// keeps its linked units inside until it is badly damaged, the rocking ice
// floe, radar stations, buildings and invisible bodies that block the
// flight, the wind object, and the civilian car and dolphin (which run the
// friendly forces' and the friendly ship's code).
#include "game/actors/actor_state_entity.h"
#include "game/actors/friendly_units.h"

class cBarrackState : public cEntityState {
 public:
  // The linked units have been taken in.
  bool m_bLinksHeld = false;
  float m_fReleaseTimer = 0.0f;
};

// Holds its linked units (their scripts rest) from its first frame; below
// half health it lets the last linked one out every 1.5 s.
class cBarrackEntity : public cActorStateEntity<cBarrackState> {
 public:
  static constexpr float kReleaseInterval = 1.5f;

  void Init() override;
  void PreThinkFunction() override;
};

class cIceFloeState : public cEntityState {
 public:
  float m_fBaseRate = 0.0f;
  float m_fRate = 0.0f;
  VisVector_cl m_vPhase;
  bool m_bRestStored = false;
  VisVector_cl m_vRestOrientation;
};

// Rocks around the orientation it had when first seen; hits make it rock
// faster for a while, without damaging it.
class cIceFloeEntity : public cActorStateEntity<cIceFloeState> {
 public:
  bool Activate(cTerrainObjectInstance* record) override;
  void Init() override;
  void DeInit() override;
  void MessageFunction(int id, intptr_t a, intptr_t b) override;
  void PreThinkFunction() override;
};

// A radar station: counts for the radar's height limit while it stands.
class cRadarEntity : public cActorStateEntity<cEntityState> {
 public:
  void Init() override;
  void DeInit() override;
  void OnDestroyed() override;
};

// A building with a solid body while realised; hit by traces.
class cSkyscraperEntity : public cActorStateEntity<cEntityState> {
 public:
  bool Activate(cTerrainObjectInstance* record) override;
  bool Deactivate() override;
  void Init() override;
  void DeInit() override;
};

// The same building class under its second name; its DeInit also lets go
// of the body.
class cSkysraperEntity : public cSkyscraperEntity {
 public:
  void DeInit() override;
};

// An invisible solid body while realised; never hit by traces.
class cCollisionBoxEntity : public cActorStateEntity<cEntityState> {
 public:
  bool Activate(cTerrainObjectInstance* record) override;
  bool Deactivate() override;
  void Init() override;
  void DeInit() override;
};

class cCollisionEntity : public cCollisionBoxEntity {};

// A placed object without behaviour of its own.
class cWindEntity : public cBaseEntity {
 public:
  void DeInit() override;
};

class cCarEntity : public cFriendForceEntity {
 protected:
  const char* ScriptFile() const override { return "scripts/car.script"; }
};

class cDolphinEntity : public cFriendShipEntity {
 public:
  void Init() override;

 protected:
  const char* ScriptFile() const override { return "scripts/Dolphin.script"; }
};
