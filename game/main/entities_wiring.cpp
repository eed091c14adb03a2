#include "game/main/entities_wiring.h"

#include <string>

#include "game/actors/combat_log.h"
#include "game/actors/enemy_classes.h"
#include "game/actors/friendly_classes.h"
#include "game/actors/playfield.h"
#include "game/actors/rescue_platform.h"
#include "game/app/app_globals.h"
#include "game/app/paths.h"
#include "game/app/screen.h"
#include "game/entities/entities_env.h"
#include "game/entities/entity_classes.h"
#include "game/entities/entity_script_host.h"
#include "game/player/player_helicopter.h"
#include "game/player/player_weapon_classes.h"
#include "game/screens/ingame_screen.h"
#include "game/screens/mission_state.h"
#include "game/world/custom_terrain.h"
#include "game/world/directional_light.h"
#include "game/world/terrain_object_lists.h"
#include "game/world/world_manager.h"
#include "platform/engine/screen_mask.h"
#include "plugins/api/file_interface.h"

namespace {

class cGameEntityServices final : public EntitiesEnv::Services {
 public:
  std::string InstallPath(const char* relative) override { return ::InstallPath(relative ? relative : ""); }
  bool FileExists(const char* path) override {
    cFileInterface* files = g_App.m_pFileInterface;
    return files && path && files->FileExists(path);
  }
  // The submission is the in-game screen's, and only while it is the
  // active screen.
  // A plain object named as a target dies into the fight's tally like an
  // enemy, so its kill line reaches the mission state.
  void TargetDestroyed(const char* className) override { CombatLog::NoteKill(className ? className : ""); }
  int SubmissionIndex() override { return cGameScreen::Running() ? g_App.m_GameState->m_iCurrentSubMission : 0; }
  VisEffect_cl* LightEffect(bool withoutAlpha, bool objectVariant) override {
    return cDirectionalLight::GetEffect(withoutAlpha, objectVariant);
  }
  cEntityScript* CreateScript(VisBaseEntity_cl* entity) override { return CreateHostedEntityScript(entity); }

  // The marker brackets the base entity shows of a target on the running
  // in-game screen.
  bool MarkerFree() override {
    const cMissionObjects& objects = *g_App.m_MissionState;
    const int used = objects.m_iMarkersUsed;
    return cGameScreen::Running() && used >= 0 && used < cMissionObjects::kMarkerCount &&
           objects.m_pMarkers[used] != nullptr;
  }
  void ShowMarker(float x, float y, float width, float height) override {
    cMissionObjects& objects = *g_App.m_MissionState;
    const int used = objects.m_iMarkersUsed;
    if (used < 0 || used >= cMissionObjects::kMarkerCount || !objects.m_pMarkers[used]) return;
    VisScreenMask_cl* marker = objects.m_pMarkers[used];
    marker->SetPos(x, y);
    marker->SetTargetSize(width, height);
    marker->SetVisible(true);
    objects.m_iMarkersUsed = used + 1;
  }
  // The tiles of the world manager's terrain, as the world queries' world.
  cTileGridInterface* TileGrid() override {
    cWorldManager* world = g_App.m_pWorldManager;
    return world ? &world->GetTerrain().GetObjects() : nullptr;
  }
};

}  // namespace

void ConnectEntityServices() {
  ProvidePlayfieldClasses();
  ProvideEnemyClasses();
  ProvideFriendlyClasses();
  ProvideRescueClasses();
  ProvidePlayerClasses();
  RegisterPlayerWeaponClasses();
  RegisterEntityClasses();
  static cGameEntityServices services;
  EntitiesEnv::Install(&services);
}
