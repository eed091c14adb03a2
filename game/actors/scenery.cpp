/*
 * Gives the placed scenery its behaviour through the entity life cycle. Activate and Deactivate
 * handle what belongs to the live entity, such as a solid body; Init reads the properties and
 * enters lists, and DeInit leaves them. The barrack and the ice floe also work each frame in
 * PreThinkFunction, keeping their timers and rates in the state block. Code that uses the block
 * calls GetState first and returns when that fails.
 */
#include "game/actors/scenery.h"

#include <cmath>
#include <vector>

#include "game/app/app_globals.h"
#include "game/entities/entities_env.h"
#include "game/entities/entity_messages.h"

namespace {
float FrameTime() { return static_cast<float>(g_App.m_Timer.GetFrameTime()); }
}  // namespace

// --- barrack ----------------------------------------------------------------------

void cBarrackEntity::Init() {
  if (!GetState()) return;
  // No base Init: the record keeps the traceable setting its properties give.
  ReadProperties(m_pBlock);
  EnableInRangeCallout();
}

void cBarrackEntity::PreThinkFunction() {
  if (!GetState()) return;
  cBarrackState* block = m_pBlock;
  if (!block->m_bLinksHeld) {
    // Set before the loop, so the units are taken in once even if realising one of them leads back
    // here.
    block->m_bLinksHeld = true;
    // A copy: realising a unit runs its code, which may change the links.
    const std::vector<cTerrainObjectInstance*> linked = m_pInstance->GetLinkedInstances();
    for (cTerrainObjectInstance* unit : linked) {
      // Realising an earlier unit may have removed a later one, so each pointer in the copy is
      // checked before use.
      if (!cTerrainObjectInstance::IsLive(unit)) continue;
      // The barrack's realisation keeps the unit live for the mission.
      if (!unit->GetEntity()) unit->Realize();
      if (unit->GetEntity())
        if (cEntityState* held = unit->GetEntityState()) held->m_bHeld = true;
    }
  }

  cBaseEntity::PreThinkFunction();
  // The base think may have dropped or replaced the state; the saved block must not be touched
  // then.
  if (!GetState() || m_pBlock != block) return;

  // Both bounds are strict: with a maximum of 200 the timer runs between 0 and 100, but not at
  // exactly 100 or once health is 0. Outside that range it keeps its value and does not restart.
  if (block->m_fHealth > 0.0f && block->m_fHealth < 0.5f * block->m_fMaxHealth) {
    block->m_fReleaseTimer += FrameTime();
    if (block->m_fReleaseTimer > kReleaseInterval) {
      block->m_fReleaseTimer = 0.0f;
      const std::vector<cTerrainObjectInstance*>& linked = m_pInstance->GetLinkedInstances();
      if (!linked.empty()) {
        // Copied out before UnlinkCarried, which changes the list that the reference looks at.
        // Taking the back releases the units in reverse order of linking, so three of them need a
        // little over 4.5 s.
        cTerrainObjectInstance* unit = linked.back();
        // For good: the unit no longer belongs to the barrack, on either side.
        m_pInstance->UnlinkCarried(unit);
        // The held flag lives on the unit's record, so it is cleared even
        // when the unit's live entity has gone meanwhile.
        if (cEntityState* held = unit->GetEntityState()) held->m_bHeld = false;
      }
    }
  }
}

// --- ice floe ---------------------------------------------------------------------

bool cIceFloeEntity::Activate(cTerrainObjectInstance* record) {
  const bool ok = cActorStateEntity::Activate(record);
  SetAmbientColor(0xFFFFFFFFu);
  return ok;
}

void cIceFloeEntity::Init() {
  cBaseEntity::Init();
  if (!GetState()) return;
  cIceFloeState* block = m_pBlock;
  ReadProperties(block);
  // Each floe draws its own rate and phases, so that neighbouring floes do not rock in step.
  block->m_fBaseRate = g_App.m_Random.RandomFloat(0.75f, 1.0f);
  block->m_fRate = block->m_fBaseRate;
  block->m_vPhase.x = g_App.m_Random.RandomFloat(0.0f, 3.1415f);
  block->m_vPhase.y = g_App.m_Random.RandomFloat(0.0f, 3.1415f);
  block->m_vPhase.z = g_App.m_Random.RandomFloat(0.0f, 3.1415f);
}

void cIceFloeEntity::DeInit() {
  if (!GetState()) return;
  cIceFloeState* block = m_pBlock;
  cBaseEntity::DeInit();
  UnregisterFromLists(block);
}

void cIceFloeEntity::MessageFunction(int id, intptr_t a, intptr_t b) {
  if (id != OBJ_MSG_HIT) {
    cBaseEntity::MessageFunction(id, a, b);
    return;
  }
  if (!GetState()) return;
  cIceFloeState* block = m_pBlock;
  // A hit adds a tenth of its strength, up to 0.5 above the base rate. With a base of 0.8,
  // strength 2 gives 1.0, while strength 20 would give 2.8 and is held at 1.3.
  block->m_fRate = std::fmin(block->m_fRate + static_cast<float>(a) / 10.0f, block->m_fBaseRate + 0.5f);
}

void cIceFloeEntity::PreThinkFunction() {
  if (!GetState()) return;
  cIceFloeState* block = m_pBlock;
  // Taken once, before the first rocking is applied. Reading it again later would include the
  // swing already set, and the floe would drift away from its rest.
  if (!block->m_bRestStored) {
    block->m_vRestOrientation = GetOrientation();
    block->m_bRestStored = true;
  }
  const float ft = FrameTime();
  // The extra rate fades by 1 per second and stops at the base, so even a full boost of 0.5 is
  // gone after half a second.
  block->m_fRate = block->m_fRate - ft >= block->m_fBaseRate ? block->m_fRate - ft : block->m_fBaseRate;
  const float t = static_cast<float>(g_App.m_Timer.GetTime());
  const float r = block->m_fRate;
  const VisVector_cl& p = block->m_vPhase;
  const VisVector_cl& rest = block->m_vRestOrientation;
  // Sine and cosine stay within -1 to 1, so each angle swings by at most 1 around its rest value.
  DecorationEntity_cl::SetOrientation(std::cos(t * r + p.x) + rest.x, std::sin(t * r + p.y) + rest.y,
                                      std::sin(t * r + p.z) + rest.z, 1.0f);
}

// --- radar ------------------------------------------------------------------------

void cRadarEntity::Init() {
  cBaseEntity::Init();
  if (!GetState()) return;
  ReadProperties(m_pBlock);
  AddToList(g_App.m_EntityLists.m_RadarList.m_List);
}

void cRadarEntity::DeInit() {
  if (!GetState()) return;
  cEntityState* block = m_pBlock;
  cBaseEntity::DeInit();
  UnregisterFromLists(block);
  RemoveFromList(g_App.m_EntityLists.m_RadarList);
}

// Takes the station out of the list at the moment of destruction, without waiting for DeInit,
// which makes the same removal.
void cRadarEntity::OnDestroyed() {
  RemoveFromList(g_App.m_EntityLists.m_RadarList);
  cBaseEntity::OnDestroyed();
}

// --- buildings and collision bodies ------------------------------------------------

bool cSkyscraperEntity::Activate(cTerrainObjectInstance* record) {
  const bool ok = cActorStateEntity::Activate(record);
  CreateSolidBody();
  return ok;
}

bool cSkyscraperEntity::Deactivate() {
  // The body is deleted before the base class deactivates, the reverse of the order in Activate.
  DeletePhysicsObject();
  return cActorStateEntity::Deactivate();
}

void cSkyscraperEntity::Init() {
  cBaseEntity::Init();
  if (!GetState()) return;
  ReadProperties(m_pBlock);
  // Comes after ReadProperties, so it has the last word over a traceable setting from the
  // properties.
  m_pInstance->SetTraceable(true);
}

void cSkyscraperEntity::DeInit() {
  if (!GetState()) return;
  cEntityState* block = m_pBlock;
  cBaseEntity::DeInit();
  UnregisterFromLists(block);
}

void cSkysraperEntity::DeInit() {
  if (!GetState()) return;
  cSkyscraperEntity::DeInit();
  DeletePhysicsObject();
}

bool cCollisionBoxEntity::Activate(cTerrainObjectInstance* record) {
  const bool ok = cActorStateEntity::Activate(record);
  CreateSolidBody();
  SetVisible(false);
  return ok;
}

bool cCollisionBoxEntity::Deactivate() {
  DeletePhysicsObject();
  return cActorStateEntity::Deactivate();
}

void cCollisionBoxEntity::Init() {
  cBaseEntity::Init();
  if (!GetState()) return;
  ReadProperties(m_pBlock);
  m_pInstance->SetTraceable(false);
}

void cCollisionBoxEntity::DeInit() {
  if (!GetState()) return;
  UnregisterFromLists(m_pBlock);
}

// --- wind, car, dolphin ------------------------------------------------------------

void cWindEntity::DeInit() {
  if (!GetState()) return;
  cBaseEntity::DeInit();
}

// Calls cBaseEntity::Init directly, passing over the parent class's own Init, and then loads the
// script that the overridden ScriptFile names.
void cDolphinEntity::Init() {
  cBaseEntity::Init();
  if (!GetState()) return;
  ReadProperties(m_pBlock);
  LoadScript(m_pBlock, EntitiesEnv::Get().InstallPath(ScriptFile()).c_str());
}
