#pragma once
// The player's allies: friendly forces and guards, the friendly convoy the
// player escorts, the friendly ship, and the special-forces soldier the
// player carries on the winch. Their scripts decide what they do; the
// classes supply the lists the mission rules and the enemies read, the
// answers to messages, the convoy's solid body and the swat's visibility
// and winch handling. The civilian car and the dolphin of the scenery run
// the forces' and the ship's code.
#include "game/actors/actor_state_entity.h"

// The block of the allies that can die.
class cAllyState : public cEntityState {
 public:
  // Set by Init; cleared by the first 997. While clear the script rests.
  bool m_bAlive = false;
};

// Forces and guards: a script, 997 takes them out once, 998 goes to the
// script, the weapon messages are dropped.
class cFriendForceEntity : public cActorStateEntity<cAllyState> {
 public:
  void Init() override;
  void DeInit() override;
  void MessageFunction(int id, intptr_t a, intptr_t b) override;
  void PreThinkFunction() override;

 protected:
  virtual const char* ScriptFile() const { return "scripts/friendlyForce.script"; }
};

class cFriendGuardEntity : public cFriendForceEntity {
 protected:
  const char* ScriptFile() const override { return "scripts/friendlyGuard.script"; }
};

// The ship has no alive flag: its script runs to the end of the mission and
// every 997 unregisters it again.
class cFriendShipEntity : public cActorStateEntity<cEntityState> {
 public:
  void Init() override;
  void DeInit() override;
  void MessageFunction(int id, intptr_t a, intptr_t b) override;
  void PreThinkFunction() override;

 protected:
  virtual const char* ScriptFile() const { return "scripts/FriendlyShip.script"; }
};

// The escorted vehicle: in the friend and convoy lists, a solid body while
// realised, a burst of explosion on 999.
class cFriendConvoyEntity : public cActorStateEntity<cAllyState> {
 public:
  bool Activate(cTerrainObjectInstance* record) override;
  bool Deactivate() override;
  void Init() override;
  void DeInit() override;
  void OnDestroyed() override;
  void MessageFunction(int id, intptr_t a, intptr_t b) override;
  void PreThinkFunction() override;
};

// Always a unit of the second submission: invisible and deaf before it,
// then a secondary target that offers itself to the winch hook. Both winch
// messages reach its script as a set-down.
class cFriendSwatEntity : public cActorStateEntity<cAllyState> {
 public:
  // Within this distance (in the y-z plane) of the hook the swat is told
  // it is hooked.
  static constexpr float kHookReach = 75.0f;

  void Init() override;
  void DeInit() override;
  void OnDestroyed() override;
  void MessageFunction(int id, intptr_t a, intptr_t b) override;
  void PreThinkFunction() override;
};
