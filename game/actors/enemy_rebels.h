#pragma once
// The machine-gun infantry: the rebel and the classes built on it (guard,
// boat gunner, boss gunner) and the rebel on a roof, which keeps its own
// copy of the rebel's shape. The script moves the soldier and asks for aim
// and fire; the class turns the gun in the y-z plane, places the muzzle,
// tests the line of fire, hurts the target and plays the gun and the voices.
#include <memory>
#include <string>

#include "game/actors/enemy_entity.h"
#include "platform/engine/math.h"

class VisBone_cl;

// The rebel family's state block.
class cRebelState : public cEnemyState {
 public:
  // Gun elevation in degrees from +y towards +z; 0 until the first aim,
  // then within 1..179.
  float m_fAimAngle = 0.0f;
  // Set by the first enemy-spotted message of the soldier's life.
  bool m_bEnemySpotted = false;
  // A shot left this frame; cleared at the start of every frame.
  bool m_bFiring = false;
};

// The sounds of one line of soldiers, each slot -1 until loaded, and the
// death-voice counter they step together.
struct cInfantrySounds {
  static constexpr int kGunSounds = 3;
  static constexpr int kDeathVoices = 14;
  int m_MachineGun[kGunSounds] = {-1, -1, -1};
  int m_Death[kDeathVoices] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  int m_iDeathCounter = 0;

  // Loads the slots still -1 and registers every handle.
  void Load();
  // One of the gun sounds, chosen by the standard random function.
  void PlayMachineGun();
  // Steps the counter by 1 or 2 (wrapping at 14) and plays that voice.
  void PlayDeathVoice();
};

// The "aim" sequence's id as one class looked it up, with the model it
// belongs to: ids are positions in a model, so a soldier of the class with
// another model looks its own up.
struct cAimSequence {
  int m_iId = -1;
  std::string m_Model;
};

// What every machine-gun soldier shares; the classes differ in their
// constants, their statics and their Init.
class cInfantryEntity : public cEnemyEntity {
 public:
  // How the line of fire is tested.
  enum eShot {
    SHOT_GROUND,    // the shooter must be below the target; terrain traced beyond the muzzle
    SHOT_UNTRACED,  // the shooter must be below the target; nothing traced
    SHOT_ROOF,      // the target must not be below the muzzle; traced up to the impact
  };
  struct cGun {
    eShot m_Shot;
    float m_fMuzzleOffset;
    float m_fDamage;
  };

  cInfantryEntity();
  ~cInfantryEntity() override;

  bool Activate(cTerrainObjectInstance* record) override;
  bool Deactivate() override;

  cRebelState* GetRebelState() const { return static_cast<cRebelState*>(GetClassState()); }
  // The weapon bone proxy of the current realisation, none without a
  // "weapon" bone.
  VisBone_cl* GetWeaponBone() const { return m_pWeaponBone.get(); }

  // The gun direction for an elevation in degrees.
  static VisVector_cl GunDirection(float angle);
  // Whether the terrain or a traceable placed object lies on the line.
  static bool LineBlocked(const VisVector_cl& start, const VisVector_cl& end);

 protected:
  cEnemyState* NewState() const override { return new cRebelState(); }
  bool IsClassState(cEntityState* block) const override { return dynamic_cast<cRebelState*>(block) != nullptr; }
  bool DeInitScriptFirst() const override { return true; }
  void OnDeactivated(cEnemyState* block) override;
  bool ClassMessage(cEnemyState* block, int id, intptr_t a, intptr_t b) override;
  void ThinkBeforeScript(cEnemyState* block) override;
  void ThinkAfterScript(cEnemyState* block) override;

  virtual cGun Gun() const { return {SHOT_GROUND, 80.0f, 3.0f}; }
  virtual cInfantrySounds& Sounds() const;
  virtual cAimSequence& AimSequence() const;
  // Between the script and the gun sound; false stops the frame there.
  virtual bool ThinkVoices(cRebelState* /*block*/) { return true; }

  // The script Object's nearest-target query: the nearest of the player
  // and the friend records. The Object remembers the friend that won, or
  // none for the player.
  VisVector_cl NearestTarget();
  // The record the Object remembers, when it is still a live record.
  cTerrainObjectInstance* RememberedTarget() const;
  // Where a shot goes: the remembered friend, else the player.
  VisVector_cl ShotTarget() const;

  void Aim(cRebelState* block, intptr_t spread);
  void Shoot(cRebelState* block);
  void EnemySpotted(cRebelState* block, intptr_t range, intptr_t sender);

 private:
  // Damage and flash once the line of fire is clear.
  void Hit(const VisVector_cl& muzzle, const VisVector_cl& direction, float damage);
  void SetAimPose(float angle);

  std::unique_ptr<VisBone_cl> m_pWeaponBone;
  bool m_bWasFiring = false;
};

class cEnemyRebelEntity : public cInfantryEntity {
 public:
  void Init() override;
};

class cEnemyGuardEntity : public cEnemyRebelEntity {
 public:
  // Only a record inside the world joins the enemy list and runs a script;
  // the script depends on whether the model is the machine-gun variant.
  void Init() override;
};

class cEnemyBoatEntity : public cEnemyRebelEntity {
 public:
  // The patrol boat model gets its own script.
  void Init() override;

 protected:
  cGun Gun() const override { return {SHOT_UNTRACED, 30.0f, 10.0f}; }
  cAimSequence& AimSequence() const override;
};

class cEnemyRebelRoofEntity : public cInfantryEntity {
 public:
  // As the rebel, and the record is marked as standing on a roof.
  void Init() override;

 protected:
  bool DeInitScriptFirst() const override { return false; }
  cGun Gun() const override { return {SHOT_ROOF, 30.0f, 3.0f}; }
  cInfantrySounds& Sounds() const override;
  cAimSequence& AimSequence() const override;
};

class cEnemyBossMgEntity : public cEnemyGuardEntity {
 public:
  static constexpr int kBossVoices = 10;
  // A boss: marked on the record, callout on without the enemy base's Init.
  void Init() override;

 protected:
  cGun Gun() const override { return {SHOT_UNTRACED, 30.0f, 50.0f}; }
  cAimSequence& AimSequence() const override;
  bool ThinkVoices(cRebelState* block) override;
};
