#include "game/main/hook_census.h"

#include "game/actors/actors_env.h"
#include "game/app/hook_defaults.h"
#include "game/entities/entities_env.h"
#include "game/entities/script_object_world.h"
#include "game/gui/gui_env.h"
#include "game/player/player_effects.h"
#include "game/player/player_env.h"
#include "game/screens/ingame_env.h"
#include "game/screens/screens_env.h"
#include "game/world/world_env.h"
#include "platform/win32/diagnostics.h"

namespace {

void Add(std::vector<std::string>& out, const char* area, const std::vector<std::string>& names) {
  for (const std::string& name : names) out.push_back(std::string(area) + "." + name);
}

}  // namespace

std::vector<std::string> UnconnectedHooks() {
  std::vector<std::string> out;
  if (!IngameEnv::Installed()) out.emplace_back("IngameEnv.Services");
  Add(out, "ActorsEnv", ActorsEnv::UnconnectedHooks());
  Add(out, "EntitiesEnv", EntitiesEnv::UnconnectedHooks());
  Add(out, "GuiEnv", GuiEnv::UnconnectedHooks());
  Add(out, "ScreensEnv", ScreensEnv::UnconnectedHooks());
  if (!PlayerEnv::Connected()) out.emplace_back("PlayerEnv.Services");
  if (!PlayerEffects::Connected()) out.emplace_back("PlayerEffects.Effects");

  const cScriptWorldHooks& script = ScriptObjectWorld::Hooks();
  const struct {
    const char* name;
    bool connected;
  } world[] = {{"Player", static_cast<bool>(script.m_Player)},
               {"WinchHook", static_cast<bool>(script.m_WinchHook)},
               {"WinchTarget", static_cast<bool>(script.m_WinchTarget)},
               {"SetWinchTarget", static_cast<bool>(script.m_SetWinchTarget)},
               {"TerrainHeight", static_cast<bool>(script.m_TerrainHeight)},
               {"WaterHeight", static_cast<bool>(script.m_WaterHeight)},
               {"Ground", static_cast<bool>(script.m_Ground)},
               {"BulletImpact", static_cast<bool>(script.m_BulletImpact)}};
  static_assert(sizeof(cScriptWorldHooks) == 8 * sizeof(std::function<void()>), "every script world hook is listed");
  for (const auto& w : world)
    if (!w.connected) out.push_back(std::string("ScriptObjectWorld.") + w.name);

  if (!WorldEnv::Installed()) out.emplace_back("WorldEnv.Services");
  return out;
}

void ReportUnconnectedHooks() {
  for (const std::string& hook : UnconnectedHooks())
    diagnostics::Debugger("Hook " + hook + " is not connected at start-up\n");
}
