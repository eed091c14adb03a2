#pragma once
// Test controls of the in-game screen.
#include <functional>
#include <string>
#include <vector>

#include "game/screens/ingame_env.h"

class cGameScreen;

namespace IngameEnv {
void Record(const std::string& entry);
const std::vector<std::string>& Journal();
void ClearJournal();
}  // namespace IngameEnv

namespace ingame_testing {

// Services that record each call in the journal, as "name" or
// "name:argument", and succeed, so the screen runs alone: a world manager
// that is there, a terrain that loads, fake pools and scene view that are
// never dereferenced. A test changes what a call does through the
// functions below.
class cRecordingServices : public IngameEnv::Services {
 public:
  cRecordingServices();

  std::string InstallPath(const char* relative) override { return m_InstallPath(relative); }
  cParticlePool* CreatePool(int kind, float groundFog) override;
  void DeletePool(int kind, cParticlePool* pool) override;
  void SpawnSmoke(const VisVector_cl& position, const VisVector_cl& velocity) override;
  void RenderLoopOperation() override;
  void SkyRenderHook(cSkyLayerOverlay* overlay, bool registered) override;
  void BeginOverlayRendering() override;
  void DrawOverlayQuad(const cSkyLayerOverlay::Quad& quad) override;
  void EndOverlayRendering() override;
  int PolygonCount() override { return 0; }
  bool WorldManagerExists() override { return m_bWorldManager; }
  void SetTerrainNoGroundFog(bool noGroundFog) override;
  bool LoadTerrain(const std::string& path, std::string& error) override { return m_LoadTerrain(path, error); }
  void UnloadTerrain() override { m_UnloadTerrain(); }
  void TimeOfDayInit() override;
  void SetTimeOfDaySpeed(float speed) override;
  void TimeOfDayDeInit() override;
  void ApplyDayTime(float dayFraction) override;
  void DirectionalLightRegisterCallbacks() override;
  void DirectionalLightInit(const std::string& shaderLibrary) override;
  void DirectionalLightDeInit() override;
  cSceneView* CreateSceneView(int passes, float step, float a, float b, float c) override;
  void DeleteSceneView(cSceneView* view) override;
  void SetDepthShadowEnabled(bool on, bool smallTexture, bool perSecond, bool worldGeometry) override;
  VisBaseEntity_cl* FindCubeMap() override { return nullptr; }
  void ReinitCubeMap(VisBaseEntity_cl* cubeMap) override;
  bool GunBarrel(VisBaseEntity_cl* player, int n, VisVector_cl& muzzle, VisVector_cl& direction) override {
    return m_GunBarrel(player, n, muzzle, direction);
  }

  // Defaults: the installation folder, a terrain load and unload that are
  // recorded and succeed, the helicopter's own barrels.
  std::function<std::string(const char* relative)> m_InstallPath;
  std::function<bool(const std::string& path, std::string& error)> m_LoadTerrain;
  std::function<void()> m_UnloadTerrain;
  std::function<bool(VisBaseEntity_cl* player, int n, VisVector_cl& muzzle, VisVector_cl& direction)> m_GunBarrel;
  bool m_bWorldManager = true;
};

// The recording services installed afresh (IngameEnv::Install), the
// journal emptied; the object stays installed until IngameEnv::Reset.
cRecordingServices& UseRecordingServices();

// Starts a mission without the menu: a new game screen for the campaign
// name becomes the running screen's successor, or, with no screen
// running, the running screen itself, entered at once. Not a player's way
// into a mission.
cGameScreen* StartMission(const char* campaignName);

// The HUD's program-wide warning timers (fuel beep, hit sound, radar alarm)
// back to their state at program start.
void ResetHudTimers();

// The run-wide rule state back to program start: the low warning's latch
// armed, no cheat freeze, the target-count radio never played.
void ResetRuleStatics();
bool WarningLatch();

}  // namespace ingame_testing
