/*
 * Runs the scripted allies through one cycle: Init reads the properties and loads a script,
 * PreThinkFunction steps it each frame, MessageFunction hands hits to it, and DeInit ends the
 * script and leaves the lists before the base teardown. Their state sits in the block behind
 * m_pBlock, which these methods confirm through GetState before they use it. Where a class has an
 * alive flag, it gates the script and lets a deactivation count once. Convoy and swat also join
 * global lists, which they leave on deactivation, teardown and destruction alike.
 */
#include "game/actors/friendly_units.h"

#include <algorithm>

#include "game/entities/mission_env.h"
#include "game/entities/world_queries.h"
#include "game/actors/actor_services.h"
#include "game/actors/actors_env.h"
#include "game/app/app_globals.h"
#include "game/entities/entities_env.h"
#include "game/entities/entity_messages.h"

namespace {

// Used by the forces alone; the other allies let these three ids fall through to the base.
bool IsWeaponMessage(int id) { return id == OBJ_MSG_FIRE || id == OBJ_MSG_AIM || id == OBJ_MSG_ENEMYSPOTTED; }

// Scripts see 32-bit values; the messages passed on carry plain numbers.
void ToScript(cBaseEntity& e, cEntityState* block, int id, intptr_t a, intptr_t b) {
  e.ScriptOnMessage(block, id, static_cast<int>(a), static_cast<int>(b));
}

}  // namespace

// --- forces and guards -------------------------------------------------------

void cFriendForceEntity::Init() {
  if (!GetState()) return;
  cBaseEntity::Init();
  // The base Init has run in between, so the state is confirmed again before the block is read.
  if (!GetState()) return;
  cAllyState* block = m_pBlock;
  ReadProperties(block);
  block->m_bAlive = true;
  LoadScript(block, EntitiesEnv::Get().InstallPath(ScriptFile()).c_str());
}

void cFriendForceEntity::DeInit() {
  if (!GetState()) return;
  cAllyState* block = m_pBlock;
  UnregisterFromLists(block);
  ScriptDeInit(block);
  // Last, because the two calls before it still work on the block.
  cBaseEntity::DeInit();
}

void cFriendForceEntity::MessageFunction(int id, intptr_t a, intptr_t b) {
  if (!GetState()) return;
  cAllyState* block = m_pBlock;
  if (id == OBJ_MSG_DEACTIVATE) {
    // A repeated deactivation ends here, so the lists and the trace flag are touched once per
    // life.
    if (!block->m_bAlive) return;
    UnregisterFromLists(block);
    block->m_bAlive = false;
    m_pInstance->SetTraceable(false);
    return;
  }
  if (id == OBJ_MSG_HIT) {
    // There is no alive test: a hit still reaches the script after deactivation, although its
    // frame updates have stopped.
    ToScript(*this, block, id, a, b);
    return;
  }
  if (IsWeaponMessage(id)) return;
  cBaseEntity::MessageFunction(id, a, b);
}

void cFriendForceEntity::PreThinkFunction() {
  cBaseEntity::PreThinkFunction();
  // The base work above runs even while the game is paused; only the script rests.
  if (g_App.m_Timer.IsPaused()) return;
  if (!IsInstanceValid()) return;
  if (!GetState()) return;
  if (m_pBlock->m_bAlive) UpdateScript(m_pBlock);
}

// --- ship ----------------------------------------------------------------------

void cFriendShipEntity::Init() {
  if (!GetState()) return;
  cBaseEntity::Init();
  if (!GetState()) return;
  ReadProperties(m_pBlock);
  LoadScript(m_pBlock, EntitiesEnv::Get().InstallPath(ScriptFile()).c_str());
}

void cFriendShipEntity::DeInit() {
  if (!GetState()) return;
  cEntityState* block = m_pBlock;
  UnregisterFromLists(block);
  ScriptDeInit(block);
  cBaseEntity::DeInit();
}

void cFriendShipEntity::MessageFunction(int id, intptr_t a, intptr_t b) {
  if (!GetState()) return;
  cEntityState* block = m_pBlock;
  if (id == OBJ_MSG_DEACTIVATE) {
    UnregisterFromLists(block);
    m_pInstance->SetTraceable(false);
    return;
  }
  if (id == OBJ_MSG_HIT) {
    ToScript(*this, block, id, a, b);
    return;
  }
  cBaseEntity::MessageFunction(id, a, b);
}

void cFriendShipEntity::PreThinkFunction() {
  // No base work, no pause or validity test: the frame time is 0 while the
  // game stands.
  if (!GetState()) return;
  UpdateScript(m_pBlock);
}

// --- convoy ----------------------------------------------------------------------

bool cFriendConvoyEntity::Activate(cTerrainObjectInstance* record) {
  const bool ok = cActorStateEntity::Activate(record);
  // Follows the base activation, whose answer is returned whatever happens here.
  CreateSolidBody();
  return ok;
}

bool cFriendConvoyEntity::Deactivate() {
  // Reverses the order of Activate: the body goes before the base deactivates the entity.
  DeletePhysicsObject();
  return cActorStateEntity::Deactivate();
}

void cFriendConvoyEntity::Init() {
  if (!GetState()) return;
  cBaseEntity::Init();
  if (!GetState()) return;
  cAllyState* block = m_pBlock;
  block->m_bAlive = true;
  ReadProperties(block);
  AddToList(g_App.m_EntityLists.m_FriendList.m_List);
  AddToList(g_App.m_EntityLists.m_ConvoyList.m_List);
  LoadScript(block, EntitiesEnv::Get().InstallPath("scripts/friendlyConvoy.script").c_str());
}

void cFriendConvoyEntity::DeInit() {
  if (!GetState()) return;
  cAllyState* block = m_pBlock;
  // The script ends while the convoy is still in both lists; the forces leave their lists first.
  ScriptDeInit(block);
  RemoveFromList(g_App.m_EntityLists.m_ConvoyList);
  RemoveFromList(g_App.m_EntityLists.m_FriendList);
  UnregisterFromLists(block);
  cBaseEntity::DeInit();
}

void cFriendConvoyEntity::OnDestroyed() {
  // Keeps the global lists from holding a pointer to an entity that is gone. The block comes from
  // RecordState, since no GetState call precedes it here.
  RemoveFromList(g_App.m_EntityLists.m_ConvoyList);
  RemoveFromList(g_App.m_EntityLists.m_FriendList);
  UnregisterFromLists(RecordState());
  cBaseEntity::OnDestroyed();
}

void cFriendConvoyEntity::MessageFunction(int id, intptr_t a, intptr_t b) {
  if (!GetState()) return;
  cAllyState* block = m_pBlock;
  if (id == OBJ_MSG_DEACTIVATE) {
    if (!block->m_bAlive) return;
    UnregisterFromLists(block);
    block->m_bAlive = false;
    RemoveFromList(g_App.m_EntityLists.m_ConvoyList);
    RemoveFromList(g_App.m_EntityLists.m_FriendList);
    m_pInstance->SetTraceable(false);
    return;
  }
  if (id == OBJ_MSG_HIT) {
    ToScript(*this, block, id, a, b);
    return;
  }
  if (id == OBJ_MSG_EXPLODE) {
    VisBoundingBox_cl box;
    GetCurrentVisBoundingBox(box);
    // Centred on the current box; a box radius of 200 gives 150 as the second argument. The
    // explosion changes neither the alive flag nor the lists, which is left to OBJ_MSG_DEACTIVATE.
    MissionEnv::Get().ExplosionBurst((box.m_vMin + box.m_vMax) * 0.5f, 0.75f * BoxRadius(box), 100, true);
    ActorServices::ShakeCameraByExplosion();
    return;
  }
  cBaseEntity::MessageFunction(id, a, b);
}

void cFriendConvoyEntity::PreThinkFunction() {
  cBaseEntity::PreThinkFunction();
  if (!GetState()) return;
  if (m_pBlock->m_bAlive) UpdateScript(m_pBlock);
}

// --- swat ------------------------------------------------------------------------

void cFriendSwatEntity::Init() {
  // Set ahead of the state test, so even a record without a block carries the submission flag that
  // PreThinkFunction reads.
  if (m_pInstance) m_pInstance->SetFlags(m_pInstance->GetFlags() | kFlagKeepsHeight | kFlagSubmission1);
  if (!GetState()) return;
  cBaseEntity::Init();
  if (!GetState()) return;
  cAllyState* block = m_pBlock;
  block->m_bAlive = true;
  ReadProperties(block);
  // Only the convoy list: unlike the convoy vehicle, the swat does not join the friend list here.
  AddToList(g_App.m_EntityLists.m_ConvoyList.m_List);
  EnableInRangeCallout();
  LoadScript(block, EntitiesEnv::Get().InstallPath("scripts/friendlySwat.script").c_str());
}

void cFriendSwatEntity::DeInit() {
  if (!GetState()) return;
  cAllyState* block = m_pBlock;
  ScriptDeInit(block);
  RemoveFromList(g_App.m_EntityLists.m_ConvoyList);
  UnregisterFromLists(block);
  cBaseEntity::DeInit();
}

void cFriendSwatEntity::OnDestroyed() {
  RemoveFromList(g_App.m_EntityLists.m_ConvoyList);
  UnregisterFromLists(RecordState());
  cBaseEntity::OnDestroyed();
}

void cFriendSwatEntity::MessageFunction(int id, intptr_t a, intptr_t b) {
  if (!GetState()) return;
  // While invisible it ignores even a deactivation, so its alive flag and its list entries stay as
  // they are.
  if (!IsVisible()) return;
  cAllyState* block = m_pBlock;
  switch (id) {
    case OBJ_MSG_DEACTIVATE:
      if (!block->m_bAlive) return;
      UnregisterFromLists(block);
      block->m_bAlive = false;
      RemoveFromList(g_App.m_EntityLists.m_ConvoyList);
      m_pInstance->SetTraceable(false);
      return;
    case OBJ_MSG_HIT:
      ToScript(*this, block, id, a, b);
      return;
    case OBJ_MSG_EXPLODE:
      // Swallowed here, so the base does not see it.
      return;
    case OBJ_MSG_COLLECTED:
    case OBJ_MSG_PLACED:
      // The script learns of a pick-up and of a release alike as a set-down.
      ToScript(*this, block, OBJ_MSG_PLACED, a, b);
      return;
    default:
      cBaseEntity::MessageFunction(id, a, b);
  }
}

void cFriendSwatEntity::PreThinkFunction() {
  if (m_pInstance) {
    const uint32_t flags = m_pInstance->GetFlags();
    if (flags & kFlagSubmission0) SetVisible(EntitiesEnv::Get().SubmissionIndex() == 0);
    // Runs second and so decides when both flags are set: at index 0 the line above shows the swat
    // and this one hides it again.
    if (flags & kFlagSubmission1) SetVisible(EntitiesEnv::Get().SubmissionIndex() == 1);
  }
  if (!IsVisible()) return;
  if (m_pInstance) m_pInstance->SetFlags(m_pInstance->GetFlags() | kFlagSecondary);
  cBaseEntity::PreThinkFunction();
  if (!GetState()) return;
  if (m_pBlock->m_bAlive) UpdateScript(m_pBlock);
  // The script update may have cost the swat its state, and the block is passed on below.
  if (!GetState()) return;

  // Without a winch the hook is far above the world and nothing is held.
  const cWorldQueries& world = WorldQueries::Get();
  VisVector_cl hook(0.0f, 0.0f, 1000000.0f);
  // Restores the far value after a failed query, whatever the call left in the vector.
  if (!world.WinchHook(hook)) hook = VisVector_cl(0.0f, 0.0f, 1000000.0f);
  VisBaseEntity_cl* held = world.WinchTarget();
  if (!held) {
    VisVector_cl v = hook - GetPosition();
    v.x = 0.0f;
    // With x dropped, a hook 40 off in y and 50 in z is about 64 away and counts; 60 and 60 give
    // about 85 and do not. The message repeats on each frame the hook stays in reach.
    if (v.GetLength() < kHookReach) ScriptOnMessage(m_pBlock, OBJ_MSG_HOOKED, 0, 0);
  } else if (held == this && m_pInstance) {
    // While the swat hangs on the winch its record follows it, so the record already has the right
    // place when it is let go.
    m_pInstance->SetTransformFromEntity(*this);
  }
}
