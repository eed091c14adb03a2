/*
 * Answers questions about terrain, water, borders, lanes, player and winch by looking up the
 * running game's state on each call. Nothing is cached apart from one class id, so the answers
 * follow a world or screen as it comes and goes. Most queries return false or null when their
 * source is absent, and then leave the caller's output as it was. The single instance has no state
 * of its own and is installed as the shared world queries at start-up.
 */
#include "game/main/world_queries_service.h"

#include "game/actors/playfield.h"
#include "game/app/app_globals.h"
#include "game/app/screen.h"
#include "game/player/player_helicopter.h"
#include "game/screens/ingame_screen.h"
#include "game/screens/mission_description.h"
#include "game/screens/mission_state.h"
#include "game/world/custom_terrain.h"
#include "game/world/terrain_collision.h"
#include "game/world/world_manager.h"
#include "platform/engine/game.h"

namespace {

static_assert(cWorldQueries::kBorderFlagCount == MISSION_BORDER_FLAGS, "one border flag layout");
// TraceLine passes its flags on unconverted, so these bits must equal the terrain's own.
static_assert(cWorldQueries::kTraceObjects == TERRAIN_TRACE_NEAREST_OBJECT, "the world's own trace flags");
static_assert(cWorldQueries::kTraceGround == TERRAIN_TRACE_GROUND, "the world's own trace flags");
static_assert((cWorldQueries::kTraceAnyObject &
               (TERRAIN_TRACE_NEAREST_OBJECT | TERRAIN_TRACE_GROUND | VIS_TRACE_DOUBLESIDED)) == 0,
              "the any-object flag is ours alone and never reaches the terrain");

// The world manager while its terrain is loaded.
cWorldManager* LoadedWorld() {
  // Terrain queries come through here, so a world manager whose terrain isn't loaded counts as no
  // world.
  cWorldManager* world = g_App.m_pWorldManager;
  return world && world->IsTerrainLoaded() ? world : nullptr;
}

class cRunningWorldQueries final : public cWorldQueries {
 public:
  bool HasWorld() const override { return LoadedWorld() != nullptr; }
  bool TerrainHeight(float x, float y, float& height) const override {
    const cWorldManager* world = LoadedWorld();
    if (!world) return false;
    height = world->GetTerrainHeight(x, y, false);
    return true;
  }
  bool TerrainNormal(float x, float y, VisVector_cl& normal) const override {
    cWorldManager* world = LoadedWorld();
    if (!world) return false;
    // Only x and y choose the spot; the height passed is a plain zero.
    world->GetTerrain().GetNormalAt(VisVector_cl(x, y, 0.0f), &normal);
    return true;
  }
  bool WaterHeight(float& height) const override {
    cWorldManager* world = LoadedWorld();
    if (!world) return false;
    height = world->GetTerrain().GetWaterHeight();
    return true;
  }
  bool WorldBox(VisBoundingBox_cl& box) const override {
    const cWorldManager* world = LoadedWorld();
    if (!world) return false;
    box = world->GetWorldBox();
    return true;
  }

  // With an object flag the placed objects of the tiles along the line are
  // traced with the ground (when asked), so a rocket bursts at a wall or a
  // bridge in its way; without one the ground alone, as the helicopter's
  // clearance and a record's drop to the floor need it.
  bool TraceLine(const VisVector_cl& start, const VisVector_cl& end, int flags, VisTraceLineInfo_t* hit,
                 cTerrainObjectInstance** object) override {
    // Cleared before any early return, so a caller never reads an old pointer after a miss.
    if (object) *object = nullptr;
    cWorldManager* world = LoadedWorld();
    if (!world) return false;
    VisTraceLineInfo_t info;
    cTerrainObjectInstance* struck = nullptr;
    if (flags & (kTraceObjects | kTraceAnyObject)) {
      // The any-object bit only selects this branch and is masked off before the flags go down to
      // the world.
      struck = world->TraceLine(start, end, &info, flags & ~kTraceAnyObject);
      // No object but a detected hit means the ground was struck: the call then succeeds and hands
      // back a null object.
      if (!struck && !info.detected) return false;
    } else if (!world->TraceTerrainLine(start, end, &info, flags) || !info.detected) {
      return false;
    }
    if (hit) *hit = info;
    if (object) *object = struck;
    return true;
  }

  const std::uint8_t* BorderFlags() const override {
    const cMissionState& state = *g_App.m_GameState;
    const cMissionDescription* d = state.m_pMissionDescription;
    // No mission description or a submission index outside 0 to MISSION_SUBMISSIONS - 1 gives
    // null, so callers must check before reading flags.
    if (!d || state.m_iCurrentSubMission < 0 || state.m_iCurrentSubMission >= MISSION_SUBMISSIONS) return nullptr;
    return d->m_SubMissions[state.m_iCurrentSubMission].m_BorderFlags;
  }
  void BorderLimits(float& minY, float& maxY) const override { cBorderEntity::GetBorderLimits(minY, maxY); }
  void LaneLimits(const VisBaseEntity_cl* entity, float y, float& left, float& right) const override {
    // Looked up on the first call and kept. A negative id, a null entity or another class falls
    // through to the ordinary barriers.
    static const int carClass = VisGame_cl::GetClassID("cCarEntity");
    if (carClass >= 0 && entity && entity->GetClassIdField() == carClass)
      cCarBarrierEntity::GetCarBarrierLimits(y, left, right);
    else
      cBarrierEntity::GetBarrierLimits(y, left, right);
  }

  VisBaseEntity_cl* Player() const override {
    // The cast yields null while a menu or another screen is active, so there is a player only in
    // the in-game screen.
    auto* game = dynamic_cast<cGameScreen*>(ActiveScreen);
    return game ? game->GetPlayer() : nullptr;
  }
  VisBaseEntity_cl* WinchTarget() const override {
    cPlayerHelicopterEntity* h = cGameScreen::RunningHelicopter();
    return h ? h->GetWinchTarget() : nullptr;
  }
  bool SetWinchTarget(VisBaseEntity_cl* entity) override {
    cPlayerHelicopterEntity* h = cGameScreen::RunningHelicopter();
    // A helicopter without a winch refuses the target, and false tells the caller that nothing was
    // hooked. Passing a null entity still goes through to the helicopter.
    if (!h || !h->GetWinch()) return false;
    h->SetWinchTarget(entity);
    return true;
  }
  bool WinchHook(VisVector_cl& position) const override {
    cPlayerHelicopterEntity* h = cGameScreen::RunningHelicopter();
    if (!h || !h->GetWinch()) return false;
    position = h->GetWinchHookPosition();
    return true;
  }
};

cRunningWorldQueries g_RunningWorldQueries;

}  // namespace

cWorldQueries& RunningWorldQueries() { return g_RunningWorldQueries; }

void ConnectWorldQueries() { WorldQueries::Install(&g_RunningWorldQueries); }
