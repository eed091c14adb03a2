/*
 * Holds the one pointer through which the in-game screen reaches its services. It starts at a
 * static default object and goes back to it through Reset or Install with null, so Get can return
 * a reference without a test. The pointer does not own its target: an installed object must be
 * replaced before it is destroyed.
 */
#include "game/screens/ingame_env.h"

#include "game/app/hook_defaults.h"

namespace IngameEnv {
namespace {

// Answers the empty value and counts each call as one of an unconnected
// hook, so a screen run without start-up's wiring says what it missed.
class cUnconnected final : public Services {
 public:
  // The comma runs the report first and then yields the empty value as the result.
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

 private:
  static void Called(const char* name) { HookDefaults::Called("IngameEnv", name); }
};

cUnconnected g_Unconnected;
Services* g_pServices = &g_Unconnected;

}  // namespace

const char* PoolName(int kind) {
  // Indexed by ePoolKind, so the names must stay in the order of that enum. A kind added there
  // without a name here would leave a null entry.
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
