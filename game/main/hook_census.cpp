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
#include "game/world/world_manager.h"
#include "platform/win32/diagnostics.h"

namespace {

void Add(std::vector<std::string>& out, const char* area, const std::vector<std::string>& names) {
  for (const std::string& name : names) out.push_back(std::string(area) + "." + name);
}

}  // namespace

std::vector<std::string> UnconnectedHooks() {
  std::vector<std::string> out;
  Add(out, "IngameEnv", IngameEnv::UnconnectedHooks());
  Add(out, "ActorsEnv", ActorsEnv::UnconnectedHooks());
  if (!EntitiesEnv::Installed()) out.emplace_back("EntitiesEnv.Services");
  if (!GuiEnv::Installed()) out.emplace_back("GuiEnv.Services");
  if (!ScreensEnv::Installed()) out.emplace_back("ScreensEnv.Services");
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

  const cTerrainLifecycle& steps = cWorldManager::GetTerrainLifecycle();
  const struct {
    const char* name;
    bool connected;
  } terrain[] = {{"Init", steps.m_pInit != nullptr},
                 {"Reset", steps.m_pReset != nullptr},
                 {"Tick", steps.m_pTick != nullptr},
                 {"PurgeClusters", steps.m_pPurgeClusters != nullptr},
                 {"DeInit", steps.m_pDeInit != nullptr}};
  static_assert(sizeof(cTerrainLifecycle) == 5 * sizeof(void*), "every terrain life step is listed");
  for (const auto& t : terrain)
    if (!t.connected) out.push_back(std::string("TerrainLifecycle.") + t.name);
  return out;
}

void ReportUnconnectedHooks() {
  for (const std::string& hook : UnconnectedHooks())
    diagnostics::Debugger("Hook " + hook + " is not connected at start-up\n");
}
