/*
 * Answers what entities, actors and the player ask of the running mission by passing each call to
 * whatever holds the state. Effects go to the pools in g_MissionPools, sounds to the effect
 * library and sound bank, gauges to g_App.m_GameState, and counters and kills to the in-game
 * screen. The private helpers Gauge and Counters return null while no in-game screen runs, and the
 * methods built on them then do nothing or return false. Camera shake and sounds have no such gate
 * and need their g_App objects in place.
 */
#include "game/main/mission_services.h"

#include "game/app/app_globals.h"
#include "game/app/audio/effect_library.h"
#include "game/app/audio/sound_bank.h"
#include "game/player/particle_pools.h"
#include "game/screens/ingame_screen.h"
#include "game/screens/mission_state.h"
#include "game/screens/save_game_record.h"

namespace {

// The running mission as the in-game screen keeps it: its pools, its shake
// and radio queue in the mission objects, its gauges in the mission state
// and its counters. Between missions (no in-game screen is the active one)
// the gauges, the counters and the radio answer nothing.
class cRunningMissionServices final : public MissionEnv::Services {
 public:
  // ---- the mission's pools; a pool the mission did not make spawns nothing
  bool HasPool(MissionEnv::ePool pool) override {
    // Five kinds are answered from their slots; other values report no pool. The spawn methods
    // check their own slot again, so callers need not ask here first.
    const cMissionPools& p = g_MissionPools;
    switch (pool) {
      case MissionEnv::POOL_DAMAGE_SMOKE: return p.m_pDamageSmokePool != nullptr;
      case MissionEnv::POOL_EXPLOSION: return p.m_pExplosionPool != nullptr;
      case MissionEnv::POOL_MUZZLE_FLASH: return p.m_pMuzzleFlashPool != nullptr;
      case MissionEnv::POOL_DUST: return p.m_pDustPool != nullptr;
      case MissionEnv::POOL_SPRAY: return p.m_pSprayPool != nullptr;
      default: return false;
    }
  }
  void MuzzleFlash(const VisVector_cl& muzzle, const VisVector_cl& aim, float size, float value,
                   int flag) override {
    if (g_MissionPools.m_pMuzzleFlashPool) g_MissionPools.m_pMuzzleFlashPool->Spawn(muzzle, aim, size, value, flag);
  }
  void Explosion(const VisVector_cl& position, bool big) override {
    if (g_MissionPools.m_pExplosionPool) g_MissionPools.m_pExplosionPool->Spawn(position, big);
  }
  void ExplosionBurst(const VisVector_cl& position, float speed, int count, bool mark) override {
    if (g_MissionPools.m_pExplosionPool) g_MissionPools.m_pExplosionPool->SpawnBurst(position, speed, count, mark);
  }
  void ExplosionInBox(const VisBoundingBox_cl& box, int bursts, int count) override {
    if (g_MissionPools.m_pExplosionPool) g_MissionPools.m_pExplosionPool->SpawnInBox(box, bursts, count);
  }
  void FireBurst(const VisVector_cl& position, float speed, int count) override {
    if (g_MissionPools.m_pFirePool) g_MissionPools.m_pFirePool->SpawnBurst(position, speed, count);
  }
  void Sparkle(const VisVector_cl& position, const VisVector_cl& direction) override {
    if (g_MissionPools.m_pSparklePool) g_MissionPools.m_pSparklePool->Spawn(position, direction);
  }
  void DamageSmoke(const VisVector_cl& position, float scale) override {
    if (g_MissionPools.m_pDamageSmokePool) g_MissionPools.m_pDamageSmokePool->Spawn(position, scale);
  }
  void Dust(const VisVector_cl& position, float scale) override {
    if (g_MissionPools.m_pDustPool) g_MissionPools.m_pDustPool->Spawn(position, scale);
  }
  void Spray(const VisVector_cl& position, const VisVector_cl& velocity, float scale) override {
    if (g_MissionPools.m_pSprayPool) g_MissionPools.m_pSprayPool->Spawn(position, velocity, scale);
  }

  // Neither this nor the setter asks for a running screen, so m_MissionState must exist whenever
  // they are called.
  float CameraShake() override { return g_App.m_MissionState->m_fCameraShake; }
  void SetCameraShake(float amount) override { g_App.m_MissionState->m_fCameraShake = amount; }

  // ---- the effect library and the sound bank
  int GetEffect(const char* name, std::uint32_t groupFlags, int voices) override {
    return g_EffectLibrary.GetEffect(name, groupFlags, voices);
  }
  void RegisterHandle(int* slot) override { g_EffectLibrary.RegisterHandle(slot); }
  void Play(int slot, bool loop) override {
    // Negative slots are ignored here and in Stop, so a caller may pass on an unset slot without
    // checking it.
    if (slot >= 0) g_App.m_SoundBank->Play(slot, loop);
  }
  void Stop(int slot) override {
    if (slot >= 0) g_App.m_SoundBank->Stop(slot);
  }

  // ---- the radio queue
  void RequestRadio(int radioSlot, float delay, int priority) override {
    // radioSlot is an index into m_Slots, from 0 to kSlotCount - 1; the entry found there is what
    // the queue receives. The running check comes first, so outside a mission the request is
    // dropped before m_MissionState is touched.
    if (!cGameScreen::Running() || radioSlot < 0 || radioSlot >= cRadioMessages::kSlotCount) return;
    cRadioMessages& radio = g_App.m_MissionState->m_Radio;
    radio.Request(radio.m_Slots[radioSlot], delay, priority);
  }

  // ---- the gauges
  bool GetGauge(MissionEnv::eGauge gauge, double& value, double& maximum) override {
    // The two outputs are written only when the result is true; on false the caller's variables
    // keep what they held.
    const cGauge* g = Gauge(gauge);
    if (!g) return false;
    value = g->m_Value.Get();
    maximum = g->m_Max.Get();
    return true;
  }
  // Caps at the maximum: with a maximum of 100, setting 130 stores 100, while 40 is encoded as
  // given. No lower limit is applied here.
  void SetGauge(MissionEnv::eGauge gauge, double value) override {
    cGauge* g = Gauge(gauge);
    if (!g) return;
    // A full gauge takes the maximum's own stored form.
    if (value >= g->m_Max.Get())
      g->m_Value = g->m_Max;
    else
      g->m_Value = cEncodedDouble(value);
  }
  // Subtracts from the stored value directly, without the cap that SetGauge applies.
  void DamagePlayer(double amount) override {
    if (cGauge* armour = Gauge(MissionEnv::GAUGE_ARMOR)) armour->m_Value.Subtract(amount);
  }

  // ---- the counters
  bool Score(std::int32_t& score) override {
    // As with GetGauge, the output stays untouched when the result is false.
    cMissionCounters* c = Counters();
    if (c) score = c->m_iScore;
    return c != nullptr;
  }
  void SetScore(std::int32_t score) override {
    if (cMissionCounters* c = Counters()) c->m_iScore = score;
  }
  void AddScore(int points) override {
    if (cMissionCounters* c = Counters()) c->m_iScore = AddToScore(c->m_iScore, points);
  }
  bool HostagesOnBoard(int& onBoard) override {
    cMissionCounters* c = Counters();
    if (c) onBoard = c->m_iHostagesOnBoard;
    return c != nullptr;
  }
  void SetHostagesOnBoard(int onBoard) override {
    if (cMissionCounters* c = Counters()) c->m_iHostagesOnBoard = onBoard;
  }
  // Counted for the submission that runs; none outside the two.
  void AddHostageRescued() override {
    // The submission number is also the array index, so the range check guards the array: 0 and 1
    // are counted, while -1 or 2 adds nothing. m_GameState is read before the counters are tested,
    // so it must be set even between missions.
    cMissionCounters* c = Counters();
    const int sub = g_App.m_GameState->m_iCurrentSubMission;
    if (c && sub >= 0 && sub < 2) ++c->m_iHostagesRescued[sub];
  }
  void AddMissionTime(float seconds) override {
    // Added to the time left, not to time played, so a positive value gives the player longer.
    if (cMissionCounters* c = Counters()) c->m_fMissionTimeLeft += seconds;
  }
  void SetPrimaryFailed() override {
    // Nothing in this class clears this flag or the secondary one, so a second call changes
    // nothing.
    if (cMissionCounters* c = Counters()) c->m_bPrimaryFailed = true;
  }
  void SetSecondaryFailed() override {
    if (cMissionCounters* c = Counters()) c->m_bSecondaryFailed = true;
  }

  // ---- the fight: the entered mission's state output names each death
  void Killed(const char* className) override { cGameScreen::NoteKill(className); }

 private:
  // A gauge of the running mission; none while no in-game screen runs, so
  // nothing reads or refills a gauge between missions.
  static cGauge* Gauge(MissionEnv::eGauge gauge) {
    // GetGauge, SetGauge and DamagePlayer all go through here, so this one check covers them. The
    // result points into the game state itself: writes take effect at once, and it should be
    // fetched anew for each call, since the check holds only for that moment.
    if (!cGameScreen::Running()) return nullptr;
    cMissionState& state = *g_App.m_GameState;
    switch (gauge) {
      case MissionEnv::GAUGE_ARMOR: return &state.m_PlayerEnergy;
      case MissionEnv::GAUGE_AMMO: return &state.m_Ammo;
      case MissionEnv::GAUGE_ROCKETS: return &state.m_Rockets;
      case MissionEnv::GAUGE_FUEL: return &state.m_Fuel;
      default: return nullptr;
    }
  }
  // Testing Running first keeps the screen's Counters from being asked outside a mission. The
  // pointer leads to the screen's own counters, not to a copy.
  static cMissionCounters* Counters() { return cGameScreen::Running() ? &cGameScreen::Counters() : nullptr; }
};

// Has no fields of its own; what it answers is looked up on each call. Static storage keeps the
// installed pointer valid while the game runs.
cRunningMissionServices g_Services;

}  // namespace

// Hands out the very object that ConnectMissionServices installs, but installs nothing itself.
MissionEnv::Services& GameMissionServices() { return g_Services; }

void ConnectMissionServices() { MissionEnv::Install(&g_Services); }
