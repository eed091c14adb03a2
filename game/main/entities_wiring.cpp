#include "game/main/entities_wiring.h"

#include "game/main/running_mission.h"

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
#include "game/player/particle_pools.h"
#include "game/player/player_helicopter.h"
#include "game/player/player_weapon_classes.h"
#include "game/screens/ingame_screen.h"
#include "game/screens/mission_state.h"
#include "game/screens/save_game_record.h"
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
  // The score and the submission are the in-game screen's, and only while
  // it is the active screen.
  void AddScore(int points) override {
    if (cGameScreen* game = RunningGameScreen()) game->m_iScore = AddToScore(game->m_iScore, points);
  }
  // A plain object named as a target dies into the fight's tally like an
  // enemy, so its kill line reaches the mission state.
  void TargetDestroyed(const char* className) override { CombatLog::NoteKill(className ? className : ""); }
  int SubmissionIndex() override { return RunningGameScreen() ? g_App.m_GameState->m_iCurrentSubMission : 0; }
  VisEffect_cl* LightEffect(bool withoutAlpha, bool objectVariant) override {
    return cDirectionalLight::GetEffect(withoutAlpha, objectVariant);
  }
  cEntityScript* CreateScript(VisBaseEntity_cl* entity) override { return CreateHostedEntityScript(entity); }

  // What the base entity shows of a target and its damage on the running
  // in-game screen: the in-range radio call, the marker brackets, the
  // explosion and fire bursts.
  void RequestRadio(int radioSlot, float delay, int priority) override {
    if (!RunningGameScreen() || radioSlot < 0 || radioSlot >= cRadioMessages::kSlotCount) return;
    cRadioMessages& radio = g_App.m_MissionState->m_Radio;
    radio.Request(radio.m_Slots[radioSlot], delay, priority);
  }
  bool MarkerFree() override {
    const cMissionObjects& objects = *g_App.m_MissionState;
    const int used = objects.m_iMarkersUsed;
    return RunningGameScreen() && used >= 0 && used < cMissionObjects::kMarkerCount &&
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
  void ExplosionBurst(const VisVector_cl& at, float speed, int count, bool mark) override {
    if (auto* pool = dynamic_cast<cExplosionPool*>(g_App.m_MissionState->m_pExplosionPool))
      pool->SpawnBurst(at, speed, count, mark);
  }
  void FireBurst(const VisVector_cl& at, float speed, int count) override {
    if (auto* pool = dynamic_cast<cFirePool*>(g_App.m_MissionState->m_pFirePool)) pool->SpawnBurst(at, speed, count);
  }

  cTileGridInterface* TileGrid() override { return g_pCustomTerrain ? &g_pCustomTerrain->GetObjects() : nullptr; }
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
