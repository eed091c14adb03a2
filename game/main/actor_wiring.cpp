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
#include "game/player/particle_pools.h"
#include "game/player/player_helicopter.h"
#include "game/player/rocket_entity.h"
#include "game/screens/ingame_screen.h"
#include "game/screens/mission_state.h"
#include "game/world/directional_light.h"
#include "platform/engine/game.h"
#include "platform/engine/screen_mask.h"

namespace {

// The running in-game screen's helicopter; none outside a mission.
cPlayerHelicopterEntity* RunningHelicopter() {
  auto* game = dynamic_cast<cGameScreen*>(ActiveScreen);
  return game ? dynamic_cast<cPlayerHelicopterEntity*>(game->GetPlayer()) : nullptr;
}

}  // namespace

// The actors reach the running in-game screen with its player helicopter,
// gauges and counters, the mission's effect pools,
// camera shake and radio, the effect library, the enemy rocket and the
// directional light.
void ConnectActorServices() {
  ActorsEnv::Hooks& r = ActorsEnv::Get();
  auto game = [] { return dynamic_cast<cGameScreen*>(ActiveScreen); };
  auto heli = RunningHelicopter;
  // The player helicopter.
  r.damagePlayer = [game](double amount) {
    if (game()) g_App.m_GameState->m_PlayerEnergy.m_Value.Subtract(amount);
  };
  r.playerControls = [heli](float& horizontal, float& vertical) {
    cPlayerHelicopterEntity* h = heli();
    if (!h) return false;
    horizontal = h->GetControlX();
    vertical = h->GetControlY();
    return true;
  };
  r.playerBarrelCount = [heli] {
    cPlayerHelicopterEntity* h = heli();
    return h ? h->GetBarrelCount() : 0;
  };
  auto gauge = [game](int which) -> cGauge* {
    if (!game()) return nullptr;
    cMissionState& state = *g_App.m_GameState;
    switch (which) {
      case ActorsEnv::GAUGE_ARMOR: return &state.m_PlayerEnergy;
      case ActorsEnv::GAUGE_AMMO: return &state.m_Ammo;
      case ActorsEnv::GAUGE_FUEL: return &state.m_Fuel;
      default: return nullptr;
    }
  };
  r.getGauge = [gauge](int which, double& value, double& maximum) {
    cGauge* g = gauge(which);
    if (!g) return false;
    value = g->m_Value.Get();
    maximum = g->m_Max.Get();
    return true;
  };
  r.setGauge = [gauge](int which, double value) {
    if (cGauge* g = gauge(which)) g->m_Value.Set(value);
  };
  r.hostagesOnBoard = [game](int& onBoard) {
    cGameScreen* g = game();
    if (g) onBoard = g->m_iHostagesOnBoard;
    return g != nullptr;
  };
  r.setHostagesOnBoard = [game](int onBoard) {
    if (cGameScreen* g = game()) g->m_iHostagesOnBoard = onBoard;
  };
  r.addHostageRescued = [game] {
    cGameScreen* g = game();
    const int sub = g_App.m_GameState->m_iCurrentSubMission;
    if (g && sub >= 0 && sub < 2) ++g->m_iHostagesRescued[sub];
  };
  r.addMissionTime = [game](float seconds) {
    if (cGameScreen* g = game()) g->m_fMissionTimeLeft += seconds;
  };
  r.score = [game](std::int32_t& score) {
    cGameScreen* g = game();
    if (g) score = g->m_iScore;
    return g != nullptr;
  };
  r.setScore = [game](std::int32_t score) {
    if (cGameScreen* g = game()) g->m_iScore = score;
  };
  r.setPrimaryFailed = [game] {
    if (cGameScreen* g = game()) g->m_bPrimaryFailed = true;
  };
  r.setSecondaryFailed = [game] {
    if (cGameScreen* g = game()) g->m_bSecondaryFailed = true;
  };

  // The mission's pools and camera shake.
  r.muzzleFlash = [](const VisVector_cl& muzzle, const VisVector_cl& aim, float size, uint32_t colour, int flag) {
    if (g_MissionPools.m_pMuzzleFlashPool)
      g_MissionPools.m_pMuzzleFlashPool->Spawn(muzzle, aim, size, static_cast<float>(colour), flag);
  };
  r.fireBurst = [](const VisVector_cl& p, float speed, int count) {
    if (g_MissionPools.m_pFirePool) g_MissionPools.m_pFirePool->SpawnBurst(p, speed, count);
  };
  r.explosionBurst = [](const VisVector_cl& p, float speed, int count, bool mark) {
    if (g_MissionPools.m_pExplosionPool) g_MissionPools.m_pExplosionPool->SpawnBurst(p, speed, count, mark);
  };
  r.explosionInBox = [](const VisBoundingBox_cl& box, int bursts, int count) {
    if (g_MissionPools.m_pExplosionPool) g_MissionPools.m_pExplosionPool->SpawnInBox(box, bursts, count);
  };
  r.sparkle = [](const VisVector_cl& p, const VisVector_cl& d) {
    if (g_MissionPools.m_pSparklePool) g_MissionPools.m_pSparklePool->Spawn(p, d);
  };
  r.damageSmoke = [](const VisVector_cl& position, float scale) {
    if (g_MissionPools.m_pDamageSmokePool) g_MissionPools.m_pDamageSmokePool->Spawn(position, scale);
  };
  // The amount the in-game screen turns into shake and lets decay.
  r.cameraShake = [] { return g_App.m_MissionState->m_fCameraShake; };
  r.setCameraShake = [](float amount) { g_App.m_MissionState->m_fCameraShake = amount; };

  // The enemy rocket and the light.
  r.aimRocket = [](VisBaseEntity_cl* rocket, const VisVector_cl& direction, float factor) {
    if (auto* rk = dynamic_cast<cRocketEntity*>(rocket)) {
      rk->LookAt(direction);
      rk->SetDamageScale(factor);
    }
  };
  r.lightEffect = [](bool withoutAlpha, bool objectVariant) {
    return cDirectionalLight::GetEffect(withoutAlpha, objectVariant);
  };

  // The radio table and the effect library.
  r.requestRadio = [](int radioSlot, float delay, int priority) {
    if (radioSlot < 0 || radioSlot >= cRadioMessages::kSlotCount) return;
    cRadioMessages& radio = g_App.m_MissionState->m_Radio;
    radio.Request(radio.m_Slots[radioSlot], delay, priority);
  };
  r.getEffect = [](const char* name, std::uint32_t groupFlags, int voices) {
    return g_EffectLibrary.GetEffect(name, groupFlags, voices);
  };
  r.registerHandle = [](int* slot) { g_EffectLibrary.RegisterHandle(slot); };
  r.playEffect = [](int slot, bool loop) { g_App.m_SoundBank->Play(slot, loop); };
  r.stopEffect = [](int slot) { g_App.m_SoundBank->Stop(slot); };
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
