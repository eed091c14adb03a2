#include "game/main/script_world_wiring.h"

#include "game/entities/script_object_world.h"
#include "game/player/player_env.h"

namespace {

// Where the player's gun last struck, so scripts can react to fire landing
// near them: the same point the helicopter's tracer aims at.
class cRunningScriptWorld final : public ScriptObjectWorld::Services {
 public:
  VisVector_cl BulletImpact() override { return PlayerEnv::Get().BulletImpact(); }
};

cRunningScriptWorld g_RunningScriptWorld;

}  // namespace

void ConnectScriptWorldServices() { ScriptObjectWorld::Install(&g_RunningScriptWorld); }
