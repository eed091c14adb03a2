#include "game/screens/ingame_env.h"

#include "game/app/hook_defaults.h"

namespace IngameEnv {
namespace {

// Answers the empty value and counts each call as one of an unconnected
// hook, so a screen run without start-up's wiring says what it missed.
class cUnconnected final : public Services {
 public:
  std::string InstallPath(const char*) override { return Called("InstallPath"), std::string(); }
  cParticlePool* CreatePool(int, float) override { return Called("CreatePool"), nullptr; }
  void DeletePool(int, cParticlePool*) override { Called("DeletePool"); }
  void SpawnSmoke(const VisVector_cl&, const VisVector_cl&) override { Called("SpawnSmoke"); }
  void RenderLoopOperation() override { Called("RenderLoopOperation"); }
  void SkyRenderHook(cSkyLayerOverlay*, bool) override { Called("SkyRenderHook"); }
  void BeginOverlayRendering() override { Called("BeginOverlayRendering"); }
  void DrawOverlayQuad(const cSkyLayerOverlay::Quad&) override { Called("DrawOverlayQuad"); }
  void EndOverlayRendering() override { Called("EndOverlayRendering"); }
  int PolygonCount() override { return Called("PolygonCount"), 0; }
  bool WorldManagerExists() override { return Called("WorldManagerExists"), false; }
  void SetTerrainNoGroundFog(bool) override { Called("SetTerrainNoGroundFog"); }
  bool LoadTerrain(const std::string&, std::string&) override { return Called("LoadTerrain"), false; }
  void UnloadTerrain() override { Called("UnloadTerrain"); }
  void TimeOfDayInit() override { Called("TimeOfDayInit"); }
  void SetTimeOfDaySpeed(float) override { Called("SetTimeOfDaySpeed"); }
  void TimeOfDayDeInit() override { Called("TimeOfDayDeInit"); }
  void ApplyDayTime(float) override { Called("ApplyDayTime"); }
  void DirectionalLightRegisterCallbacks() override { Called("DirectionalLightRegisterCallbacks"); }
  void DirectionalLightInit(const std::string&) override { Called("DirectionalLightInit"); }
  void DirectionalLightDeInit() override { Called("DirectionalLightDeInit"); }
  cSceneView* CreateSceneView(int, float, float, float, float) override { return Called("CreateSceneView"), nullptr; }
  void DeleteSceneView(cSceneView*) override { Called("DeleteSceneView"); }
  void SetDepthShadowEnabled(bool, bool, bool, bool) override { Called("SetDepthShadowEnabled"); }
  VisBaseEntity_cl* FindCubeMap() override { return Called("FindCubeMap"), nullptr; }
  void ReinitCubeMap(VisBaseEntity_cl*) override { Called("ReinitCubeMap"); }
  bool GunBarrel(VisBaseEntity_cl*, int, VisVector_cl&, VisVector_cl&) override { return Called("GunBarrel"), false; }

 private:
  static void Called(const char* name) { HookDefaults::Called("IngameEnv", name); }
};

cUnconnected g_Unconnected;
Services* g_pServices = &g_Unconnected;

}  // namespace

const char* PoolName(int kind) {
  static const char* const kNames[POOL_KIND_COUNT] = {"smoke", "muzzleFlash", "explosion",   "damageSmoke",
                                                      "fire",  "sparkle",     "rocketSmoke", "spray",
                                                      "dust",  "groundFog"};
  return kind >= 0 && kind < POOL_KIND_COUNT ? kNames[kind] : "?";
}

void Install(Services* services) { g_pServices = services ? services : &g_Unconnected; }
Services& Get() { return *g_pServices; }
bool Installed() { return g_pServices != &g_Unconnected; }
void Reset() { g_pServices = &g_Unconnected; }

}  // namespace IngameEnv
