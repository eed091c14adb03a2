/*
 * Takes a hostage from waiting to one of its ends: on board, or dead after a hit or a
 * deactivation. PreThinkFunction runs the script and tells it when a free hook is near;
 * MessageFunction does the bookkeeping for the answers that come back. Both ends go through Leave,
 * which clears the alive flag that gates hits, pick-ups and frame updates. The state block hangs
 * on the record and m_pClassState only caches it, so the code fetches it again after script calls
 * before relying on it.
 */
#include "game/actors/hostage.h"

#include <cmath>

#include "game/entities/world_queries.h"
#include "game/actors/actors_env.h"
#include "game/app/app_globals.h"
#include "game/entities/entities_env.h"
#include "game/entities/mission_env.h"
#include "game/entities/entity_messages.h"
#include "game/entities/entity_script.h"
#include "game/entities/terrain_object_instance.h"
#include "platform/win32/crt_rand.h"

namespace {
constexpr const char* kScript = "scripts/Hostage.script";
// The first of the five "target grabbed" radio calls.
constexpr int kTargetGrabbedRadio = 19;
// Where a hostage that went on board is kept: far out of the world.
constexpr float kAway = -1000000.0f;
}  // namespace

// Each barrel takes two of the eight places, so two barrels leave 4. A count outside 0 to 2,
// negative ones included, gives -1, which switches off the caller's test.
int cHostageEntity::Capacity(int barrelCount) {
  switch (barrelCount) {
    case 0: return 8;
    case 1: return 6;
    case 2: return 4;
    default: return -1;
  }
}

bool cHostageEntity::Activate(cTerrainObjectInstance* record) {
  // The cache belongs to one realisation.
  m_pClassState = nullptr;
  return cBaseEntity::Activate(record);
}

bool cHostageEntity::Deactivate() {
  const bool ok = cBaseEntity::Deactivate();
  m_pClassState = nullptr;
  return ok;
}

// --- state block -----------------------------------------------------------

bool cHostageEntity::AllocState() {
  m_pClassState = nullptr;
  // A record that already has a block keeps it; the call then returns false with the cache empty
  // until GetState fills it.
  if (!m_pInstance || m_pInstance->GetEntityState()) return false;
  m_pClassState = new cHostageState();
  m_pInstance->SetEntityState(m_pClassState);
  return true;
}

bool cHostageEntity::GetState() {
  m_pClassState = nullptr;
  // The pointer is checked for a live record before it is followed.
  if (!cTerrainObjectInstance::IsLive(m_pInstance)) return false;
  // The cast gives null for a missing block and for one of another type, so both count as no
  // state.
  m_pClassState = dynamic_cast<cHostageState*>(m_pInstance->GetEntityState());
  return m_pClassState != nullptr;
}

bool cHostageEntity::FreeState() {
  m_pClassState = nullptr;
  if (!GetState()) return false;
  // Deletes the block through the record; the cache is cleared afterwards because it would point
  // at freed memory.
  m_pInstance->DeleteEntityState();
  m_pClassState = nullptr;
  return true;
}

// --- mission set-up ----------------------------------------------------------

void cHostageEntity::Init() {
  if (!GetState()) return;
  cHostageState* block = m_pClassState;
  if (SkipsPlacedSpot()) {
    const VisVector_cl& p = m_pInstance->GetPosition();
    // Truncation drops the fraction towards zero: -896.7 matches -896, while -895.9 does not.
    // Returning here leaves the alive flag unset, no script loaded and the list unjoined, so hits,
    // pick-ups and frame updates pass this hostage by.
    if (std::trunc(p.x) == -896.0f && std::trunc(p.y) == 115414.0f && std::trunc(p.z) == -723.0f) return;
  }
  m_pInstance->SetFlags(m_pInstance->GetFlags() | kFlagKeepsHeight);
  cBaseEntity::Init();
  block->m_bAlive = true;
  ReadProperties(block);
  m_pInstance->SetTraceable(true);
  AddToList(g_App.m_EntityLists.m_HostageList.m_List);
  LoadScript(block, EntitiesEnv::Get().InstallPath(kScript).c_str());
}

void cHostageEntity::DeInit() {
  if (!GetState()) return;
  cHostageState* block = m_pClassState;
  UnregisterFromLists(block);
  RemoveFromList(g_App.m_EntityLists.m_HostageList);
  ScriptDeInit(block);
  cBaseEntity::DeInit();
}

// The block itself stays on the record, so a later hit or pick-up finds the cleared flag and is
// ignored.
void cHostageEntity::Leave(cHostageState* block) {
  UnregisterFromLists(block);
  block->m_bAlive = false;
  RemoveFromList(g_App.m_EntityLists.m_HostageList);
  m_pInstance->SetTraceable(false);
}

void cHostageEntity::CopyTransformToRecord() {
  if (cTerrainObjectInstance::IsLive(m_pInstance)) m_pInstance->SetTransformFromEntity(*this);
}

// --- messages --------------------------------------------------------------

void cHostageEntity::MessageFunction(int id, intptr_t a, intptr_t b) {
  if (!GetState()) return;
  cHostageState* block = m_pClassState;
  switch (id) {
    case OBJ_MSG_DEACTIVATE:
      if (block->m_bAlive) Leave(block);
      return;
    case OBJ_MSG_HIT: {
      if (!block->m_bAlive) return;
      // The script decides what a hit costs; a hit carries plain numbers.
      ScriptOnMessage(block, id, static_cast<int>(a), static_cast<int>(b));
      // The script may have let the hostage die (997) or more.
      if (!GetState() || m_pClassState->m_bAlive) return;
      // Reached only when this very hit ended the life of a living hostage, so the failure and the
      // score are charged once.
      MissionEnv::Services& mission = MissionEnv::Get();
      const uint32_t flags = m_pInstance->GetFlags();
      if (flags & kFlagSecondary) mission.SetSecondaryFailed();
      if (flags & kFlagPrimary) mission.SetPrimaryFailed();
      std::int32_t score = 0;
      // The score stops at 0: 60 becomes 35, and 25 or less becomes 0. If no score can be read,
      // none is written.
      if (mission.Score(score)) mission.SetScore(score > kDeathCost ? score - kDeathCost : 0);
      return;
    }
    case OBJ_MSG_COLLECTED: {
      if (!block->m_bAlive) return;
      // Leaving first clears the alive flag, so a second pick-up message cannot count the same
      // hostage twice.
      Leave(block);
      MissionEnv::Services& mission = MissionEnv::Get();
      int onBoard = 0;
      if (mission.HostagesOnBoard(onBoard)) mission.SetHostagesOnBoard(onBoard + 1);
      SetPosition(kAway, kAway, kAway);
      // The record has to move as well, or it would still hold the place of the pick-up.
      CopyTransformToRecord();
      return;
    }
    case OBJ_MSG_PLACED:
      CopyTransformToRecord();
      return;
    case OBJ_MSG_ANIM_PREPARE:
    case OBJ_MSG_LIGHTING:
      cBaseEntity::MessageFunction(id, a, b);
      return;
    default:
      // Fire, aim, a spotted enemy and the hook's own notice have no effect.
      return;
  }
}

// --- per frame -------------------------------------------------------------

void cHostageEntity::PreThinkFunction() {
  cBaseEntity::PreThinkFunction();
  if (g_App.m_Timer.IsPaused()) return;
  if (!GetState()) return;
  cHostageState* block = m_pClassState;
  if (!block->m_bAlive || block->m_bHeld) return;
  // Without a module (scripts unavailable) the hostage simply waits.
  if (IsInstanceValid() && block->m_pScript && block->m_pScript->IsValid())
    ScriptUpdate(block, static_cast<float>(g_App.m_Timer.GetFrameTime()));
  // The script may have ended its life: a dead hostage takes no hook.
  if (!GetState() || !m_pClassState->m_bAlive) return;
  // GetState has renewed the cache, so the local pointer is taken again rather than kept from
  // before the script ran.
  block = m_pClassState;

  MissionEnv::Services& mission = MissionEnv::Get();
  cWorldQueries& world = WorldQueries::Get();
  VisBaseEntity_cl* held = world.WinchTarget();
  if (!held) {
    int onBoard = 0;
    mission.HostagesOnBoard(onBoard);
    const int capacity = Capacity(ActorsEnv::Get().PlayerBarrelCount());
    // With one barrel the capacity is 6: a helicopter with 5 on board still gets an offer, one
    // with 6 does not.
    if (capacity >= 0 && onBoard >= capacity) return;
    VisVector_cl hook(0.0f, 0.0f, 1000000.0f);
    if (!world.WinchHook(hook)) hook = VisVector_cl(0.0f, 0.0f, 1000000.0f);
    VisVector_cl v = hook - GetPosition();
    // Distance along x is ignored; only the offsets in y and z count towards the reach.
    v.x = 0.0f;
    if (v.GetLength() < kHookReach) {
      // About one chance in four, drawn anew on each frame the hook is in reach. The call picks
      // one of the slots 19 to 23.
      if (g_App.m_Random.RandomFloat(0.0f, 100.0f) > 75.0f)
        mission.RequestRadio(kTargetGrabbedRadio + crt_rand() % 5, 1.0f, 1);
      ScriptOnMessage(block, OBJ_MSG_HOOKED, 0, 0);
    }
    return;
  }
  // The record follows a hostage on the hook, so it holds the current place whenever the hostage
  // is released.
  if (held == static_cast<VisBaseEntity_cl*>(this)) CopyTransformToRecord();
}
