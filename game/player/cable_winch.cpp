/*
 * Simulates a hanging rope as a chain of nodes stored relative to the winch, and carries one
 * entity at its last node. Each think adjusts the rope's length, moves the nodes by their previous
 * motion and a pull, evens out the gaps, applies the limits, and then places the hooked entity and
 * draws the rope. The caller steers it through the speed and release flags, while the result
 * reaches the hooked entity as messages. The hook is kept as an entity number and looked up again
 * at each use.
 */
#include "game/player/cable_winch.h"

#include <algorithm>
#include <cmath>

#include "game/entities/mission_env.h"
#include "game/entities/world_queries.h"
#include "game/app/app_globals.h"
#include "game/entities/entity_messages.h"
#include "game/player/player_env.h"
#include "platform/engine/game.h"
#include "platform/win32/crt_rand.h"

namespace {
// in, out, grab 0, grab 1
int g_WinchSounds[4] = {-1, -1, -1, -1};
// The order matters: SetAttachedObject picks a grab sound by index 2 or 3.
const char* const kWinchSoundNames[4] = {"helicopter/winch_in", "helicopter/winch_out", "helicopter/winch_grab_0",
                                         "helicopter/winch_grab_1"};
constexpr int kRelaxPasses = 10;
}  // namespace

void cCableWinchEntity::ResetClassState() {
  for (int& s : g_WinchSounds) s = -1;
}

cCableWinchEntity::cCableWinchEntity() = default;

// Starts wound in but with the nodes laid out at full segment length. Old and current positions
// match, so the rope begins without any motion.
void cCableWinchEntity::InitFunction() {
  m_iAttached = 0;
  m_vLastPosition = VisVector_cl();
  m_bRelease = false;
  m_fSpeed = 0.0f;
  m_fExtension = kMinExtension;
  for (int i = 0; i < kNodes; ++i) {
    m_Nodes[i] = VisVector_cl(0, 0, -kSegment * static_cast<float>(i));
    m_OldNodes[i] = m_Nodes[i];
  }
  MissionEnv::Services& sound = MissionEnv::Get();
  for (int i = 0; i < 4; ++i) {
    // -1 marks a sound not loaded yet, so later winches reuse the handles. The address of the
    // array entry is registered, which is why the array is static.
    if (g_WinchSounds[i] != -1) continue;
    g_WinchSounds[i] = sound.GetEffect(kWinchSoundNames[i], 0, 4);
    sound.RegisterHandle(&g_WinchSounds[i]);
  }
  VisBindEntity_cl::InitFunction();
}

void cCableWinchEntity::DeInitFunction() { m_iAttached = 0; }

// Records the starting position for the motion term in ThinkFunction, then switches itself off.
void cCableWinchEntity::PreThinkFunction() {
  m_vLastPosition = GetPosition();
  SetPreThinkFunctionStatus(false);
}

VisBaseEntity_cl* cCableWinchEntity::GetAttachedObject() const {
  if (m_iAttached == 0 || !GetGame()) return nullptr;
  return GetGame()->GetEntityByNumber(m_iAttached);
}

VisVector_cl cCableWinchEntity::GetHookPosition() const { return GetPosition() + m_Nodes[kNodes - 1]; }

void cCableWinchEntity::Send(VisBaseEntity_cl* entity, int id) {
  if (entity) entity->MessageFunction(id, 0, 0);
}

void cCableWinchEntity::SetAttachedObject(VisBaseEntity_cl* entity) {
  // Runs before m_iAttached changes, because GetAttachedObject still has to find the old entity.
  Send(GetAttachedObject(), OBJ_MSG_PLACED);
  m_iAttached = entity ? entity->GetNumber() : 0;
  if (entity) MissionEnv::Get().Play(g_WinchSounds[2 + crt_rand() % 2], false);
}

void cCableWinchEntity::ThinkFunction() {
  const float dt = static_cast<float>(g_App.m_Timer.GetFrameTime());
  const cWorldQueries& world = WorldQueries::Get();
  const bool hasWorld = world.HasWorld();
  const VisVector_cl pos = GetPosition();

  // 1. Extension.
  m_fExtension = std::clamp(m_fExtension + dt * m_fSpeed / 1.5f, kMinExtension, 1.0f);

  // 2. Water: without a world nothing lies under water.
  float water = -3.0e38f;
  if (hasWorld && !world.WaterHeight(water)) water = -3.0e38f;

  // 3. The pull: straight down while the winch keeps still, partly against
  // its motion while it moves.
  VisVector_cl g = VisVector_cl(0, 0, -100) + (m_vLastPosition - pos) * 50.0f;
  // Normalising fixes the pull's strength, so motion only turns it. At rest z is -2; a sideways
  // move of 2 units in a frame gives (0, -100, -100) before normalising, and z becomes about
  // -1.41.
  g.Normalize();
  g = g * 2.0f;
  m_vLastPosition = pos;

  // 4. Damped vertical integration.
  for (int i = 0; i < kNodes; ++i) {
    // Below the water surface the pull is reversed and the node floats up.
    const float s = (pos.z + m_Nodes[i].z < water) ? -1.0f : 1.0f;
    const VisVector_cl before = m_Nodes[i];
    // The last displacement, damped to 0.9, stands in for velocity. The pull grows with the node
    // number, so node 0 gets none and the hook the most.
    const VisVector_cl step = (m_Nodes[i] - m_OldNodes[i]) * 0.9f + g * (s * dt * dt * static_cast<float>(i));
    m_Nodes[i].z += step.z;
    m_OldNodes[i] = before;
  }

  // 5./6. Relaxation towards the segment length.
  const float t = kSegment * m_fExtension;
  for (int pass = 0; pass < kRelaxPasses; ++pass) {
    for (int j = 0; j < kNodes - 1; ++j) {
      VisVector_cl d = m_Nodes[j + 1] - m_Nodes[j];
      d.x = 0.0f;
      const float len = d.GetLength();
      // Two nodes on the same spot have no direction to push along, and the division below would
      // fail.
      if (len <= 0.0f) continue;
      // With t = 15 and a gap of 20, k is 0.25: the upper node moves 2.45 and the lower one 2.55,
      // which closes the gap to 15.
      const float k = (len - t) / len;
      m_Nodes[j] += d * (0.49f * k);
      m_Nodes[j + 1] -= d * (0.51f * k);
    }
  }

  // 7. The top stays at the winch.
  m_Nodes[0] = VisVector_cl(0, 0, 0);

  // 8. Limits: at most one segment from the rest height, in the playfield
  // plane, never below the terrain.
  for (int i = 0; i < kNodes; ++i) {
    const float fi = static_cast<float>(i);
    // For node 10 with t = 15 this allows -165 to -135. The terrain test comes after it and may
    // lift a node above this range.
    m_Nodes[i].z = std::clamp(m_Nodes[i].z, -(fi + 1.0f) * t, -(fi - 1.0f) * t);
    m_Nodes[i].x = 0.0f;
    m_OldNodes[i].x = 0.0f;
    if (hasWorld) {
      const VisVector_cl w = pos + m_Nodes[i];
      float h = 0.0f;
      if (world.TerrainHeight(w.x, w.y, h) && h > w.z) m_Nodes[i].z = h - pos.z;
    }
  }

  // 9. The hook.
  if (VisBaseEntity_cl* hooked = GetAttachedObject()) {
    hooked->SetPosition(GetHookPosition());
    if (m_fExtension < kCollectBelow) {
      // Cleared before the message, so a handler that asks the winch already finds nothing hooked.
      m_iAttached = 0;
      Send(hooked, OBJ_MSG_COLLECTED);
    } else if (m_bRelease) {
      // Letting go also starts winding in. The release flag itself stays set until SetRelease or
      // InitFunction clears it.
      m_fSpeed = -1.0f;
      m_iAttached = 0;
      Send(hooked, OBJ_MSG_PLACED);
    }
  }

  // 10. The rope.
  if (VisGame_cl* game = GetGame())
    for (int j = 0; j < kNodes - 1; ++j) game->DrawSingleLine(pos + m_Nodes[j], pos + m_Nodes[j + 1], kRopeColor, 1.2f);
}
