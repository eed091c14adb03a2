/*
 * Keeps three program-wide lists of y positions that divide the playfield: barriers, car barriers
 * and borders. Marker entities enter their record's y on Init or activation, and the limit queries
 * turn the stored values into a minimum and a maximum. A border enters the barrier list too, so it
 * also bounds a section. Tearing an entity down does not take its y out; entries stay until a
 * removal or a Clear call.
 */
#include "game/actors/playfield.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "game/entities/world_queries.h"
#include "game/actors/actors_env.h"
#include "game/app/app_globals.h"
#include "game/entities/entity_classes.h"
#include "game/entities/entity_messages.h"
#include "game/entities/terrain_object_instance.h"

// Read by GetBorderLimits, where its y decides which side a lone border closes, so it has to be
// set before that query.
VisVector_cl g_StartPlatformPosition;

namespace {

// Two markers closer than this are the same marker.
constexpr float kSamePosition = 0.0001f;
// How far a section's limits keep from the barriers that bound it.
constexpr float kBarrierMargin = 5.0f;

// Created on the first call, so the list is ready even for code that runs during static
// initialisation.
std::vector<float>& BarrierList() {
  static std::vector<float> list;
  return list;
}
std::vector<float>& CarBarrierList() {
  static std::vector<float> list;
  return list;
}
std::vector<float>& BorderList() {
  static std::vector<float> list;
  return list;
}

// Both ends of the tolerance count as near. Between values of 1024 and more, neighbouring floats
// lie further apart than 0.0001, so there only equal values match.
bool Near(float a, float b) {
  const float d = a - b;
  return d >= -kSamePosition && d <= kSamePosition;
}

void AddUnique(std::vector<float>& list, float y) {
  for (float e : list)
    if (Near(y, e)) return;
  list.push_back(y);
  // SectionLimits searches this list with upper_bound, which needs it in rising order.
  std::sort(list.begin(), list.end());
}

// The world's y extent; without a world, the whole float range.
void WorldYExtent(float& min, float& max) {
  VisBoundingBox_cl box;
  if (WorldQueries::Get().WorldBox(box)) {
    min = box.m_vMin.y;
    max = box.m_vMax.y;
    return;
  }
  min = std::numeric_limits<float>::lowest();
  max = std::numeric_limits<float>::max();
}

// Takes out one entry at most and does nothing when none is near; erasing keeps the remaining
// order.
void RemoveFirstNear(std::vector<float>& list, float y) {
  auto it = std::find_if(list.begin(), list.end(), [y](float e) { return Near(e, y); });
  if (it != list.end()) list.erase(it);
}

// Starts from the world's extent and narrows each side that has a barrier. With barriers at 100
// and 300, y = 200 gives 105 to 295, while y = 50 keeps the world's minimum and gets 95 as
// maximum. For y = 100 the result is again 105 to 295, so the minimum can lie above y itself.
void SectionLimits(const std::vector<float>& list, float y, float& min, float& max) {
  WorldYExtent(min, max);
  if (list.empty()) return;
  // An entry equal to y counts as below it.
  const auto above = std::upper_bound(list.begin(), list.end(), y);
  if (above != list.begin()) min = *(above - 1) + kBarrierMargin;
  if (above != list.end()) max = *above - kBarrierMargin;
}

// The record's live entity is never drawn.
void HideRecordEntity(cTerrainObjectInstance* record) {
  if (cEntityInterface* e = record->GetEntity()) e->SetVisible(false);
}

}  // namespace

// --- barriers ----------------------------------------------------------------

void cBarrierEntity::AddBarrier(float y) { AddUnique(BarrierList(), y); }
void cBarrierEntity::RemoveBarrier(float y) { RemoveFirstNear(BarrierList(), y); }
void cBarrierEntity::ClearBarriers() { BarrierList().clear(); }
void cBarrierEntity::GetBarrierLimits(float y, float& min, float& max) { SectionLimits(BarrierList(), y, min, max); }
const std::vector<float>& cBarrierEntity::GetBarriers() { return BarrierList(); }

bool cBarrierEntity::Activate(cTerrainObjectInstance* record) {
  const bool ok = cBaseEntity::Activate(record);
  SetVisible(false);
  return ok;
}

void cBarrierEntity::Init() {
  cBaseEntity::Init();
  // Missing state only skips the properties; the barrier is entered all the same as long as it has
  // a record.
  if (GetState()) ReadProperties(m_pState);
  if (!m_pInstance) return;
  HideRecordEntity(m_pInstance);
  AddBarrier(m_pInstance->GetPosition().y);
}

void cBarrierEntity::DeInit() {
  // Leaves the entity lists only; the y entered by Init remains in the barrier list.
  if (GetState()) UnregisterFromLists(m_pState);
  cBaseEntity::DeInit();
}

// Handles two messages and passes none to the base. Repeating either is harmless: AddBarrier skips
// a known place and RemoveBarrier ignores an absent one.
void cBarrierEntity::MessageFunction(int id, intptr_t, intptr_t) {
  if (!m_pInstance) return;
  const float y = m_pInstance->GetPosition().y;
  if (id == OBJ_MSG_ACTIVATE) AddBarrier(y);
  if (id == OBJ_MSG_DEACTIVATE) RemoveBarrier(y);
}

// --- car barriers --------------------------------------------------------------

void cCarBarrierEntity::AddCarBarrier(float y) { AddUnique(CarBarrierList(), y); }
void cCarBarrierEntity::RemoveCarBarrier(float y) { RemoveFirstNear(CarBarrierList(), y); }
void cCarBarrierEntity::ClearCarBarriers() { CarBarrierList().clear(); }
// Same rule as for the barriers but on a separate list, so plain barriers and borders do not limit
// cars here.
void cCarBarrierEntity::GetCarBarrierLimits(float y, float& min, float& max) {
  SectionLimits(CarBarrierList(), y, min, max);
}
const std::vector<float>& cCarBarrierEntity::GetCarBarriers() { return CarBarrierList(); }

bool cCarBarrierEntity::Activate(cTerrainObjectInstance* record) {
  const bool ok = cBaseEntity::Activate(record);
  SetVisible(false);
  return ok;
}

void cCarBarrierEntity::Init() {
  cBaseEntity::Init();
  if (GetState()) ReadProperties(m_pState);
  if (!m_pInstance) return;
  HideRecordEntity(m_pInstance);
  AddCarBarrier(m_pInstance->GetPosition().y);
}

void cCarBarrierEntity::DeInit() {
  if (GetState()) UnregisterFromLists(m_pState);
  cBaseEntity::DeInit();
}

void cCarBarrierEntity::MessageFunction(int id, intptr_t, intptr_t) {
  if (!m_pInstance) return;
  const float y = m_pInstance->GetPosition().y;
  if (id == OBJ_MSG_ACTIVATE) AddCarBarrier(y);
  if (id == OBJ_MSG_DEACTIVATE) RemoveCarBarrier(y);
}

// --- borders -------------------------------------------------------------------

uint16_t cBorderEntity::GetBorderId() const {
  return m_pInstance ? static_cast<uint16_t>(m_pInstance->GetBorderId()) : 0;
}

bool cBorderEntity::Counts() const {
  const uint8_t* flags = WorldQueries::Get().BorderFlags();
  // Without a flag table each border counts.
  if (!flags) return true;
  // A submission has a fixed number of flags; an id beyond them is never set.
  const uint16_t id = GetBorderId();
  // The range test comes first, so the id never indexes past the table.
  return id < cWorldQueries::kBorderFlagCount && flags[id] != 0;
}

// Adds without looking for duplicates in the border list, whereas AddBarrier does look in its own.
// The order is falling, the reverse of the barriers: GetBorderLimits takes the front as the
// largest y and the back as the smallest.
void cBorderEntity::Enter(float y) {
  std::vector<float>& list = BorderList();
  list.push_back(y);
  cBarrierEntity::AddBarrier(y);
  std::sort(list.begin(), list.end(), std::greater<float>());
}

void cBorderEntity::AddBorder(cBorderEntity* border) {
  if (!border || !border->m_pInstance) return;
  // Comes before the flag test, so a border that does not count is hidden too.
  HideRecordEntity(border->m_pInstance);
  if (!border->Counts()) return;
  border->Enter(border->m_pInstance->GetPosition().y);
}

// The barrier entries that Enter made stay behind; ClearBarriers removes those.
void cBorderEntity::ClearBorders() { BorderList().clear(); }

void cBorderEntity::GetBorderLimits(float& min, float& max) {
  WorldYExtent(min, max);
  const std::vector<float>& list = BorderList();
  if (list.size() == 1) {
    // With the start platform at 500, a lone border at 200 becomes the minimum and one at 800 the
    // maximum; the other side keeps the world's extent.
    if (list.front() <= g_StartPlatformPosition.y)
      min = list.front();
    else
      max = list.front();
  } else if (list.size() >= 2) {
    // Only the outermost borders matter: 100, 400 and 900 give 100 to 900. No margin is kept,
    // unlike in SectionLimits.
    max = list.front();
    min = list.back();
  }
}

const std::vector<float>& cBorderEntity::GetBorders() { return BorderList(); }

bool cBorderEntity::Activate(cTerrainObjectInstance* record) {
  const bool ok = cBaseEntity::Activate(record);
  SetVisible(false);
  return ok;
}

void cBorderEntity::Init() {
  cBaseEntity::Init();
  // Stricter than the barriers: without state the border is neither entered nor listed.
  if (!GetState()) return;
  ReadProperties(m_pState);
  AddBorder(this);
  AddToList(g_App.m_EntityLists.m_BorderList);
}

void cBorderEntity::DeInit() {
  if (GetState()) UnregisterFromLists(m_pState);
  cBaseEntity::DeInit();
}

void cBorderEntity::MessageFunction(int id, intptr_t, intptr_t) {
  if (!m_pInstance) return;
  const float y = m_pInstance->GetPosition().y;
  std::vector<float>& list = BorderList();
  if (id == OBJ_MSG_ACTIVATE) {
    // Enter does not check for a known place, so a repeated activation has to stop here.
    for (float e : list)
      if (Near(e, y)) return;
    if (Counts()) Enter(y);
  } else if (id == OBJ_MSG_DEACTIVATE) {
    // The barrier list holds one entry per place, so a plain barrier at the same y goes with the
    // border.
    cBarrierEntity::RemoveBarrier(y);
    RemoveFirstNear(list, y);
  }
}

// --- registration --------------------------------------------------------------

void ProvidePlayfieldClasses() {
  // The cast gives the lambda the base pointer as its return type.
  SetEntityClassFactory("cBarrierEntity", [] { return static_cast<VisBaseEntity_cl*>(new cBarrierEntity()); });
  SetEntityClassFactory("cBorderEntity", [] { return static_cast<VisBaseEntity_cl*>(new cBorderEntity()); });
  SetEntityClassFactory("cCarBarrierEntity", [] { return static_cast<VisBaseEntity_cl*>(new cCarBarrierEntity()); });
}
