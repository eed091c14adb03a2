#include "game/world/world_env.h"

#include "game/app/hook_defaults.h"

namespace {

// Before start-up installs the game's services: no models, no objects
// realised, each call counted as an unconnected hook.
class cUnconnectedWorldServices final : public WorldEnv::Services {
 public:
  cCustomTerrain::cModelSet* Models() override {
    HookDefaults::Called("WorldEnv", "Models");
    return nullptr;
  }
  void ShowTileObjects(cCustomTerrain&, int, int, bool) override {
    HookDefaults::Called("WorldEnv", "ShowTileObjects");
  }
};

cUnconnectedWorldServices g_Unconnected;
WorldEnv::Services* g_pServices = &g_Unconnected;

}  // namespace

namespace WorldEnv {

void Install(Services* services) { g_pServices = services ? services : &g_Unconnected; }
Services& Get() { return *g_pServices; }
bool Installed() { return g_pServices != &g_Unconnected; }
void Reset() { Install(nullptr); }

}  // namespace WorldEnv
