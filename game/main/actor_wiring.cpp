#include "game/main/actor_wiring.h"

#include <cstdint>

#include "game/actors/actors_env.h"
#include "game/actors/playfield.h"
#include "game/app/app_globals.h"
#include "game/app/audio/effect_library.h"
#include "game/app/audio/sound_bank.h"
#include "game/app/screen.h"
#include "game/app/scripts/script_object.h"
#include "game/entities/entities_env.h"
#include "game/entities/entity_script_host.h"
#include "game/main/running_mission.h"
#include "game/player/particle_pools.h"
#include "game/player/player_helicopter.h"
#include "game/player/rocket_entity.h"
#include "game/screens/ingame_screen.h"
#include "game/screens/mission_state.h"
#include "game/world/directional_light.h"
#include "platform/engine/game.h"
#include "platform/engine/screen_mask.h"

namespace {

cGauge* Gauge(ActorsEnv::eGauge gauge) {
  static constexpr eMissionGauge kGauges[ActorsEnv::GAUGE_COUNT] = {eMissionGauge::Armour, eMissionGauge::Ammo,
                                                                    eMissionGauge::Fuel};
  return gauge >= 0 && gauge < ActorsEnv::GAUGE_COUNT ? RunningMissionGauge(kGauges[gauge]) : nullptr;
}

// The actors' services answered from the running game: the in-game screen
// with its player helicopter, gauges and counters, the mission's effect
// pools, camera shake and radio, the effect library, the enemy rocket and
// the directional light. Between missions the screen's answers are empty.
class cRunningActorServices final : public ActorsEnv::Services {
 public:
  // ---- the player helicopter
  bool PlayerControls(float& horizontal, float& vertical) override {
    cPlayerHelicopterEntity* h = RunningHelicopter();
    if (!h) return false;
    horizontal = h->GetControlX();
    vertical = h->GetControlY();
    return true;
  }
  int PlayerBarrelCount() override {
    cPlayerHelicopterEntity* h = RunningHelicopter();
    return h ? h->GetBarrelCount() : 0;
  }
  void DamagePlayer(double amount) override {
    if (cGauge* armour = Gauge(ActorsEnv::GAUGE_ARMOR)) armour->m_Value.Subtract(amount);
  }

  // ---- the mission's pools; a pool the mission did not make spawns nothing
  void MuzzleFlash(const VisVector_cl& muzzle, const VisVector_cl& aim, float size, std::uint32_t colour,
                   int flag) override {
    if (g_MissionPools.m_pMuzzleFlashPool)
      g_MissionPools.m_pMuzzleFlashPool->Spawn(muzzle, aim, size, static_cast<float>(colour), flag);
  }
  void FireBurst(const VisVector_cl& position, float speed, int count) override {
    if (g_MissionPools.m_pFirePool) g_MissionPools.m_pFirePool->SpawnBurst(position, speed, count);
  }
  void ExplosionBurst(const VisVector_cl& position, float speed, int count, bool mark) override {
    if (g_MissionPools.m_pExplosionPool) g_MissionPools.m_pExplosionPool->SpawnBurst(position, speed, count, mark);
  }
  void ExplosionInBox(const VisBoundingBox_cl& box, int bursts, int count) override {
    if (g_MissionPools.m_pExplosionPool) g_MissionPools.m_pExplosionPool->SpawnInBox(box, bursts, count);
  }
  void Sparkle(const VisVector_cl& position, const VisVector_cl& direction) override {
    if (g_MissionPools.m_pSparklePool) g_MissionPools.m_pSparklePool->Spawn(position, direction);
  }
  void DamageSmoke(const VisVector_cl& position, float scale) override {
    if (g_MissionPools.m_pDamageSmokePool) g_MissionPools.m_pDamageSmokePool->Spawn(position, scale);
  }
  // The amount the in-game screen turns into shake and lets decay.
  float CameraShake() override { return g_App.m_MissionState->m_fCameraShake; }
  void SetCameraShake(float amount) override { g_App.m_MissionState->m_fCameraShake = amount; }

  // ---- the effect library
  int GetEffect(const char* name, std::uint32_t groupFlags, int voices) override {
    return g_EffectLibrary.GetEffect(name, groupFlags, voices);
  }
  void RegisterHandle(int* slot) override { g_EffectLibrary.RegisterHandle(slot); }
  void PlayEffect(int slot, bool loop) override { g_App.m_SoundBank->Play(slot, loop); }
  void StopEffect(int slot) override { g_App.m_SoundBank->Stop(slot); }

  // ---- the radio table
  void RequestRadio(int radioSlot, float delay, int priority) override {
    if (radioSlot < 0 || radioSlot >= cRadioMessages::kSlotCount) return;
    cRadioMessages& radio = g_App.m_MissionState->m_Radio;
    radio.Request(radio.m_Slots[radioSlot], delay, priority);
  }

  // ---- the enemy rocket and the light
  void AimRocket(VisBaseEntity_cl* rocket, const VisVector_cl& direction, float damageFactor) override {
    if (auto* r = dynamic_cast<cRocketEntity*>(rocket)) {
      r->LookAt(direction);
      r->SetDamageScale(damageFactor);
    }
  }
  VisEffect_cl* LightEffect(bool withoutAlpha, bool objectVariant) override {
    return cDirectionalLight::GetEffect(withoutAlpha, objectVariant);
  }

  // ---- the in-game screen's gauges and counters
  bool GetGauge(ActorsEnv::eGauge gauge, double& value, double& maximum) override {
    const cGauge* g = Gauge(gauge);
    if (!g) return false;
    value = g->m_Value.Get();
    maximum = g->m_Max.Get();
    return true;
  }
  void SetGauge(ActorsEnv::eGauge gauge, double value) override {
    if (cGauge* g = Gauge(gauge)) g->m_Value.Set(value);
  }
  bool HostagesOnBoard(int& onBoard) override {
    cGameScreen* g = RunningGameScreen();
    if (g) onBoard = g->m_iHostagesOnBoard;
    return g != nullptr;
  }
  void SetHostagesOnBoard(int onBoard) override {
    if (cGameScreen* g = RunningGameScreen()) g->m_iHostagesOnBoard = onBoard;
  }
  // Counted for the submission that runs; none outside the two.
  void AddHostageRescued() override {
    cGameScreen* g = RunningGameScreen();
    const int sub = g_App.m_GameState->m_iCurrentSubMission;
    if (g && sub >= 0 && sub < 2) ++g->m_iHostagesRescued[sub];
  }
  void AddMissionTime(float seconds) override {
    if (cGameScreen* g = RunningGameScreen()) g->m_fMissionTimeLeft += seconds;
  }
  bool Score(std::int32_t& score) override {
    cGameScreen* g = RunningGameScreen();
    if (g) score = g->m_iScore;
    return g != nullptr;
  }
  void SetScore(std::int32_t score) override {
    if (cGameScreen* g = RunningGameScreen()) g->m_iScore = score;
  }
  void SetPrimaryFailed() override {
    if (cGameScreen* g = RunningGameScreen()) g->m_bPrimaryFailed = true;
  }
  void SetSecondaryFailed() override {
    if (cGameScreen* g = RunningGameScreen()) g->m_bSecondaryFailed = true;
  }
};

}  // namespace

void ConnectActorServices() {
  static cRunningActorServices services;
  ActorsEnv::Install(&services);
}

// The lanes the script Object keeps to: a car keeps between the car
// barriers, everything else between the plain ones.
void ConnectEntityEffects() {
  SetScriptBarrierFn([](VisBaseEntity_cl* entity, float y, float& left, float& right) {
    static const int carClass = VisGame_cl::GetClassID("cCarEntity");
    if (carClass >= 0 && entity->GetClassIdField() == carClass)
      cCarBarrierEntity::GetCarBarrierLimits(y, left, right);
    else
      cBarrierEntity::GetBarrierLimits(y, left, right);
  });
}
