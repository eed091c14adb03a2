#pragma once
// The helicopter the player flies. The game screen creates it, hands it
// control targets and weapon and winch commands every frame and reads its
// position and bones; the helicopter does the flying itself in its think:
// it eases the controls, keeps clear of terrain and water, stays inside
// the borders and under the ceiling, turns to face the other way when
// flown hard to one side, spins rotors and gun barrels, shows damage on
// its skin and plays its rotor and machine-gun sounds. It owns its winch
// and up to eight pairs of rack and flying rockets.
#include <memory>
#include <string>

#include "platform/engine/bone.h"
#include "platform/engine/entity.h"
#include "platform/engine/texture.h"

class cCableWinchEntity;

class cPlayerHelicopterEntity : public VisBaseEntity_cl {
 public:
  static constexpr int kMaxDamageTextures = 8;
  static constexpr int kMaxFrames = 8;
  static constexpr int kRocketPairs = 8;
  static constexpr int kGunSlots = 8;
  static constexpr int kFrameHistory = 30;
  static constexpr float kCeiling = 1400.0f;
  static constexpr float kRocketLifetime = 3.0f;

  cPlayerHelicopterEntity();
  ~cPlayerHelicopterEntity() override;

  void InitFunction() override;
  void DeInitFunction() override;
  void ThinkFunction() override;
  void PreThinkFunction() override { SetPreThinkFunctionStatus(false); }
  void MessageFunction(int id, intptr_t a, intptr_t b) override;
  void OnModelChanged() override;

  // Shows up to n hidden rack rockets, in rack order.
  void AddRockets(int n);
  // Launches the first flying rocket whose rack rocket is shown and which
  // is not in the air already; nothing when there is none.
  void FireRocket();
  void SetMachineGun(bool on);
  // One of the three gun-release sounds (which mod 3), once: the click of
  // a trigger pulled with nothing to fire.
  void PlayGunRelease(int which);
  // Control targets scaled by the armour: a wrecked helicopter answers
  // ten percent slower. x sideways (positive towards -y), y vertical
  // (positive down), each -1..1.
  void PlayerArmorScale(float x, float y);
  void SetTurnEnabled(bool on) { m_bTurnEnabled = on; }
  void SetWinchSpeed(float speed);
  void SetWinchRelease(bool release);
  void SetWinchTarget(VisBaseEntity_cl* entity);
  VisBaseEntity_cl* GetWinchTarget() const;
  VisVector_cl GetWinchHookPosition() const;

  // For barrel pair index mod the barrel count: the barrel bone's position
  // and the unit direction to its muzzle bone in the playfield plane. The
  // pair is refreshed when both bones exist; false without barrels.
  bool GetBonePairMatrices(int pair, VisVector_cl& position, VisVector_cl& direction);

  cCableWinchEntity* GetWinch() const;
  VisBaseEntity_cl* GetRackRocket(int i) const;
  VisBaseEntity_cl* GetFlyingRocket(int i) const;
  int GetBarrelCount() const { return m_iBarrelCount; }
  bool HasMachineGun() const { return m_pMuzzle[0] != nullptr; }
  bool IsFiring() const { return m_bFiring; }
  float GetBarrelSpin() const { return m_fBarrelSpin; }
  float GetMainRotorSpeed() const { return m_fMainRotorSpeed; }
  float GetRearRotorSpeed() const { return m_fRearRotorSpeed; }
  float GetTargetX() const { return m_fTargetX; }
  float GetTargetY() const { return m_fTargetY; }
  float GetControlX() const { return m_fControlX; }
  float GetControlY() const { return m_fControlY; }
  void SetFacing(float facing) { m_fFacing = facing; }
  float GetFacing() const { return m_fFacing; }
  int GetTurnDirection() const { return m_iTurnDirection; }
  const VisVector_cl& GetRootRotation() const { return m_vRootRotation; }
  int GetDamageTextureCount() const { return m_iDamageTextureCount; }
  int GetDamageFrameCount(int record) const { return m_DamageTextures[record].m_iFrames; }
  int GetDamageFrameShown(int record) const { return m_DamageTextures[record].m_iShown; }
  int GetRotorSound() const { return m_iRotorSound; }

  // The machine-gun sound set in use (-1: none), class-wide.
  static int GetGunSet();
  // Class-wide state back to its start (a new run; tests).
  static void ResetClassState();

 private:
  struct DamageTexture {
    int m_iSurface = -1;
    std::string m_SurfaceName;
    int m_iFrames = 0;
    std::string m_FrameNames[kMaxFrames];
    VSmartPtr<VisTextureObject_cl> m_Frames[kMaxFrames];
    int m_iShown = 0;
  };

  void LoadSounds();
  void SetDamageFrame(DamageTexture& record, int frame);
  // The world position of the rotor_rear, rotor or cable bone picked by
  // the game's generator; false when that bone is missing.
  bool RandomDamageSpot(VisVector_cl& out);
  VisBaseEntity_cl* Entity(int number) const;
  VisBone_cl* MakeBone(const char* name, int flags);
  void FlightStep(float dt, float energyFraction);

  DamageTexture m_DamageTextures[kMaxDamageTextures];
  int m_iDamageTextureCount = 0;
  // Entities held by number: the game may free them under us.
  int m_RackRockets[kRocketPairs] = {};
  int m_FlyingRockets[kRocketPairs] = {};
  int m_iRotorSound = -1;
  int m_GunLoops[3] = {-1, -1, -1};
  int m_GunReleases[3] = {-1, -1, -1};
  std::unique_ptr<VisBone_cl> m_pRoot, m_pRotorRear, m_pRotor, m_pCable;
  std::unique_ptr<VisBone_cl> m_pBarrel[kGunSlots];
  std::unique_ptr<VisBone_cl> m_pMuzzle[kGunSlots];
  float m_fMainRotorSpeed = 0.0f;
  float m_fRearRotorSpeed = 0.0f;
  int m_iWinch = 0;
  bool m_bFiring = false;
  void* m_pBulletPool = nullptr;
  float m_fBarrelSpin = 0.0f;
  int m_iBarrelCount = 0;
  VisVector_cl m_BarrelPositions[kGunSlots];
  VisVector_cl m_BarrelDirections[kGunSlots];
  float m_fTargetX = 0.0f, m_fTargetY = 0.0f;
  float m_fControlX = 0.0f, m_fControlY = 0.0f;
  bool m_bTurnEnabled = false;
  int m_iTurnDirection = 0;
  float m_fFacing = 0.0f;
  VisVector_cl m_vRootRotation;
  float m_FrameTimes[kFrameHistory] = {};
  int m_iFrameCounter = 0;
};

// Hands the helicopter's and the winch's factories to the class registration.
void ProvidePlayerClasses();
