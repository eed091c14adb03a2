/*
 * Runs a bridge that gives way under heavy hits, and the separate parts that then drop to the
 * ground. Init lists the bridge and creates a part for each matching bone, keeping the parts'
 * entity numbers in the state block. MessageFunction lowers the strength, and once it is used up
 * Collapse raises smoke, sets the parts falling, tells the convoy and reports the destruction.
 * From there each part moves itself frame by frame, while DeInit removes whatever parts remain.
 */
#include "game/actors/bridge.h"

#include <string>

#include "game/entities/mission_env.h"
#include "game/entities/world_queries.h"
#include "game/actors/actors_env.h"
#include "game/app/app_globals.h"
#include "game/entities/entities_env.h"
#include "game/entities/entity_messages.h"
#include "platform/engine/bone.h"
#include "platform/engine/game.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/vision.h"

namespace {

float Random(float lo, float hi) { return g_App.m_Random.RandomFloat(lo, hi); }

// Scales a vector to a length; components that are 0 stay 0, and a zero
// vector stays zero.
void SetLength(VisVector_cl& v, float length) {
  // Scaling (3, 4, 0) to 10 gives a factor of 2 and so (6, 8, 0); the zero check below avoids a
  // division by zero.
  const float current = v.GetLength();
  if (current == 0.0f) return;
  const float k = length / current;
  if (v.x != 0.0f) v.x *= k;
  if (v.y != 0.0f) v.y *= k;
  if (v.z != 0.0f) v.z *= k;
}

}  // namespace

// --- bridge --------------------------------------------------------------------

void cBridgeEntity::Init() {
  cBaseEntity::Init();
  if (!GetState()) return;
  cBridgeState* block = m_pBlock;
  block->m_fStrength = kStartStrength;
  ReadProperties(block);
  auto& lists = g_App.m_EntityLists;
  // ReadProperties has listed a destroyable record already (and once more
  // for a "health" key); DeInit and the unregistering take every entry out.
  if (m_pInstance->GetFlags() & kFlagDestroyable) AddToList(lists.m_DestroyableList.m_List);
  AddToList(lists.m_BridgeList.m_List);

  VisModelInterface_cl* model = GetModel();
  // A bridge without a model is still listed and can be hit; it merely has no parts to drop.
  if (!model || !GetGame()) return;
  for (int n = 1; n <= cBridgeState::kParts; ++n) {
    const std::string bone = "part" + std::to_string(n);
    // A model may lack some of the bones; their slots are passed over and the later ones still
    // tried.
    if (model->GetBoneIndex(bone.c_str()) < 0) continue;
    VisMatrix4x4_cl matrix;
    VisBone_cl(this, bone.c_str(), 0).GetGlobalBoneMatrix(matrix);
    // The part is placed 100 units above its bone.
    const VisVector_cl position = matrix.GetTranslation() + VisVector_cl(0.0f, 0.0f, 100.0f);
    const std::string file =
        EntitiesEnv::Get().InstallPath(("gfx/terrain/models/stonebridgepart" + std::to_string(n)).c_str());
    VisBaseEntity_cl* part = GetGame()->CreateEntity("cBridgePartEntity", position, this, file.c_str());
    if (!part) continue;
    part->SetOrientation(GetOrientation());
    // Bones count from 1 and slots from 0. The number is stored instead of a pointer, so a part
    // that has gone can be noticed at lookup.
    block->m_Parts[n - 1] = part->GetNumber();
  }
}

// Looks the part up anew at each call; 0 marks a slot without one. GetState also refreshes
// m_pBlock, so callers keep their own copy of the block pointer.
VisBaseEntity_cl* cBridgeEntity::GetPart(int slot) {
  if (slot < 0 || slot >= cBridgeState::kParts || !GetState() || !GetGame()) return nullptr;
  const int number = m_pBlock->m_Parts[slot];
  return number ? GetGame()->GetEntityByNumber(number) : nullptr;
}

void cBridgeEntity::DeInit() {
  if (!GetState()) return;
  cBridgeState* block = m_pBlock;
  cBaseEntity::DeInit();
  auto& lists = g_App.m_EntityLists;
  if (m_pInstance->GetFlags() & kFlagDestroyable) RemoveFromList(lists.m_DestroyableList);
  RemoveFromList(lists.m_BridgeList);
  UnregisterFromLists(block);
  for (int slot = 0; slot < cBridgeState::kParts; ++slot) {
    // The part is removed before its slot is cleared, because GetPart needs the number.
    if (VisBaseEntity_cl* part = GetPart(slot)) part->Remove();
    block->m_Parts[slot] = 0;
  }
}

void cBridgeEntity::MessageFunction(int id, intptr_t a, intptr_t b) {
  if (id != OBJ_MSG_HIT) {
    cBaseEntity::MessageFunction(id, a, b);
    return;
  }
  if (!GetState()) return;
  cBridgeState* block = m_pBlock;
  const float damage = static_cast<float>(a);
  // Lighter hits are dropped whole and do not add up, however many there are.
  if (damage < kHeavyHit) return;
  // A bridge without the flag takes no damage, so hits alone do not bring it down.
  if (m_pInstance->GetFlags() & kFlagDestroyable) block->m_fStrength -= damage;
  if (block->m_fStrength <= 0.0f && !block->m_bCollapsed) Collapse(block);
}

void cBridgeEntity::Collapse(cBridgeState* block) {
  // Set before any message goes out, so a hit arriving during the collapse cannot start a second
  // one.
  block->m_bCollapsed = true;

  VisBoundingBox_cl box;
  GetCurrentVisBoundingBox(box);
  // The smoke follows the detail setting: 3 gives 30 puffs, 0 gives none.
  const int puffs = g_App.m_iGraphicDetailObjects * 10;
  for (int i = 0; i < puffs; ++i) {
    const float x = Random(box.m_vMin.x, box.m_vMax.x);
    const float y = Random(box.m_vMin.y, box.m_vMax.y);
    // Puffs start within the top 20 units of the box, spread over its whole width and length.
    const float z = Random(box.m_vMax.z - 20.0f, box.m_vMax.z);
    MissionEnv::Get().DamageSmoke(VisVector_cl(x, y, z), 1.0f);
  }

  // Slots that are empty or whose entity is of another class are skipped.
  for (int slot = 0; slot < cBridgeState::kParts; ++slot)
    if (auto* part = dynamic_cast<cBridgePartEntity*>(GetPart(slot))) part->StartFalling();

  SendMessageToName("CONVOY", OBJ_MSG_BRIDGEDOWN, 0, 0);
  // A convoy's answer may have changed what this entity is bound to.
  if (!GetState() || m_pBlock != block) return;
  OnDestroyed();
}

// --- falling parts ---------------------------------------------------------------

void cBridgePartEntity::InitFunction() {
  // With spin and velocity at zero the part hangs still although it counts as falling;
  // StartFalling supplies the motion.
  m_bFalling = true;
  m_bLit = false;
  m_vSpin = VisVector_cl();
  m_vVelocity = VisVector_cl();
}

void cBridgePartEntity::StartFalling() {
  m_bFalling = true;
  m_vSpin.x = Random(-10.0f, 10.0f);
  m_vSpin.y = Random(-2.0f, 2.0f);
  m_vSpin.z = Random(-1.0f, 1.0f);
  SetLength(m_vSpin, 10.0f);
  m_vVelocity.x = Random(-1.0f, 1.0f);
  m_vVelocity.y = Random(-1.0f, 1.0f);
  // Downward speed outweighs the sideways ±1 at least five to one, so after scaling to between 100
  // and 150 the part still drops steeply.
  m_vVelocity.z = Random(-20.0f, -5.0f);
  SetLength(m_vVelocity, Random(100.0f, 150.0f));
}

void cBridgePartEntity::ThinkFunction() {
  // Done at the first think and not repeated, even when no effect was available.
  if (!m_bLit) {
    m_bLit = true;
    if (VisEffect_cl* effect = EntitiesEnv::Get().LightEffect(false, false))
      Vision::Shaders.AssignFXToEntity(this, nullptr, effect);
  }
  if (!m_bFalling) return;
  const float ft = static_cast<float>(g_App.m_Timer.GetFrameTime());
  IncOrientation(m_vSpin * ft);
  IncPosition(m_vVelocity * ft);
  // Grows after the move, so this frame used the old speed. At 0.02 s the factor is 1.1, turning
  // 100 into 110; the sideways drift grows along with the fall.
  m_vVelocity = m_vVelocity * (1.0f + 5.0f * ft);
  const VisVector_cl& p = GetPosition();
  // Without a world the ground lies at 0.
  float ground = 0.0f;
  WorldQueries::Get().TerrainHeight(p.x, p.y, ground);
  // The part stops where it first lies below the ground and is not lifted back, so it rests
  // slightly sunk.
  if (p.z < ground) m_bFalling = false;
}
