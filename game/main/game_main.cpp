#include "game/main/game_main.h"
#include "game/main/world_services.h"
#include "game/main/player_services.h"
#include "game/main/ingame_services.h"
#include "game/main/hook_census.h"
#include "game/main/gui_wiring.h"
#include "game/main/screens_wiring.h"
#include "game/main/entities_wiring.h"
#include "game/player/player_weapon_classes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "game/app/app_globals.h"
#include "game/app/app_settings.h"
#include "game/app/constants.h"
#include "game/app/appsvc/crash_report.h"
#include "game/app/engine_options.h"
#include "game/app/file_replace.h"
#include "plugins/api/file_interface.h"
#include "game/app/frame_loop.h"
#include "game/app/game_app.h"
#include "game/app/input/input_bindings.h"
#include "game/app/input/input_manager.h"
#include "game/app/appsvc/language_table.h"
#include "game/app/paths.h"
#include "game/app/plugin_host.h"
#include "game/app/screen.h"
#include "game/app/resources.h"
#include "game/app/screenshots.h"
#include "game/app/settings_store.h"
#include "game/app/audio/effect_library.h"
#include "game/app/audio/sound_bank.h"
#include "game/player/particle_pools.h"
#include "game/player/rocket_entity.h"
#include "game/app/scripts/script_api.h"
#include "game/app/scripts/script_console.h"
#include "game/app/scripts/script_host.h"
#include "game/app/scripts/script_object.h"
#include "game/actors/enemy_classes.h"
#include "game/actors/friendly_classes.h"
#include "game/actors/rescue_platform.h"
#include "game/actors/playfield.h"
#include "game/entities/entities_env.h"
#include "game/entities/entity_classes.h"
#include "game/entities/entity_script_host.h"
#include "game/entities/script_object_world.h"
#include "game/player/player_env.h"
#include "game/player/player_helicopter.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/render_loop.h"
#include "platform/engine/transparency.h"
#include "game/actors/actors_env.h"
#include "platform/engine/collision_mesh.h"
#include "game/screens/ingame_env.h"
#include "platform/engine/xml_file.h"
#include "game/screens/mission_description.h"
#include "game/screens/mission_state.h"
#include "game/screens/ingame_screen.h"
#include "game/screens/menu_screen.h"
#include "game/screens/save_game_record.h"
#include "game/world/depth_shadow_pass.h"
#include "game/world/directional_light.h"
#include "game/world/glow_render_loop.h"
#include "game/world/scene_view.h"
#include "game/world/time_of_day.h"
#include "game/world/custom_terrain.h"
#include "game/world/terrain_object_lists.h"
#include "game/world/world_manager.h"
#include "game/world/terrain_object_lists.h"
#include "game/world/terrain_collision.h"
#include "game/screens/intro_screen.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/vision.h"
#include "platform/host/host.h"
#include "platform/win32/environment.h"
#include "platform/win32/files.h"
#include "platform/win32/system.h"
#include "platform/win32/time.h"

namespace {
// Gives the images folder the program's icon when it has no desktop.ini.
void WriteDesktopIni() {
  const char* path = ImagesPath("desktop.ini");
  if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return;
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_HIDDEN, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  char module[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, module, MAX_PATH);
  char text[2048];
  int len = std::snprintf(text, sizeof text, "[.ShellClassInfo]\nIconFile=%s,0\nIconIndex=0", module);
  if (len > 0) {
    DWORD written = 0;
    WriteFile(file, text, static_cast<DWORD>(len < static_cast<int>(sizeof text) ? len : sizeof text - 1),
              &written, nullptr);
  }
  CloseHandle(file);
}

struct StartState {
  BOOL screenSaverActive = FALSE;
  DEVMODEA displayMode{};
};

// The settings write-back and the release of every service, shared by the
// normal end and the failed plug-in start.
void Shutdown(const StartState& state, bool pluginsLoaded) {
  try {
    WriteMembersIntoSettings(g_App);
    g_App.m_Settings.Save(DataPath("options.dat"));
    // Without the plug-ins the devices never came up: the bindings on disk
    // stay as they are.
    if (pluginsLoaded)
      SaveReplacing(DataPath("controls.map"), [](const char* temp) { return g_App.m_Input->SaveBindings(temp); });
    g_App.m_Input->Shutdown();
    g_App.m_SoundBank->ReleaseGroup(0xFFFFFFFFu);
    UnloadPlugins();
    platform_host::Stop();
    VVideo::RestoreGamma();
    Vision::Contexts.Clear();
    Vision::DeInit();
    Vision::Video.DeInit();
    delete g_App.m_pLanguage;
    g_App.m_pLanguage = nullptr;
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, static_cast<unsigned>(state.screenSaverActive), nullptr, 0);
    if (state.displayMode.dmBitsPerPel > 0 && state.displayMode.dmBitsPerPel < 24) {
      DEVMODEA saved = state.displayMode;
      ChangeDisplaySettingsA(&saved, 0);
    }
  } catch (...) {
  }
}

// The running in-game screen's helicopter; none outside a mission.
cPlayerHelicopterEntity* RunningHelicopter() {
  auto* game = dynamic_cast<cGameScreen*>(ActiveScreen);
  return game ? dynamic_cast<cPlayerHelicopterEntity*>(game->GetPlayer()) : nullptr;
}

// The actors reach the loaded world, the running in-game screen with its
// player helicopter, winch, gauges and counters, the mission's effect pools,
// camera shake and radio, the effect library, the enemy rocket and the
// directional light.
void ConnectActorServices() {
  ActorsEnv::Hooks& r = ActorsEnv::Get();
  auto game = [] { return dynamic_cast<cGameScreen*>(ActiveScreen); };
  auto heli = RunningHelicopter;
  auto world = []() -> cWorldManager* {
    cWorldManager* w = g_App.m_pWorldManager;
    return w && w->IsTerrainLoaded() ? w : nullptr;
  };

  // The world.
  r.worldYExtent = [world](float& minY, float& maxY) {
    cWorldManager* w = world();
    if (!w) return false;
    const VisBoundingBox_cl box = w->GetWorldBox();
    minY = box.m_vMin.y;
    maxY = box.m_vMax.y;
    return true;
  };
  r.borderFlags = []() -> const std::uint8_t* {
    const cMissionState& state = *g_App.m_GameState;
    const cMissionDescription* d = state.m_pMissionDescription;
    if (!d || state.m_iCurrentSubMission < 0 || state.m_iCurrentSubMission >= MISSION_SUBMISSIONS) return nullptr;
    return d->m_SubMissions[state.m_iCurrentSubMission].m_BorderFlags;
  };
  r.traceLine = [world](const VisVector_cl& start, const VisVector_cl& end, VisTraceLineInfo_t* hit) {
    cWorldManager* w = world();
    if (!w) return false;
    VisTraceLineInfo_t info;
    const bool found = w->TraceLine(start, end, &info, TERRAIN_TRACE_GROUND) != nullptr || info.detected;
    if (found && hit) *hit = info;
    return found;
  };
  r.terrainHeight = [world](float x, float y) {
    cWorldManager* w = world();
    return w ? w->GetTerrainHeight(x, y, false) : 0.0f;
  };

  // The player helicopter.
  r.player = [game]() -> VisBaseEntity_cl* {
    cGameScreen* g = game();
    return g ? g->GetPlayer() : nullptr;
  };
  r.damagePlayer = [game](double amount) {
    if (game()) g_App.m_GameState->m_PlayerEnergy.m_Value.Subtract(amount);
  };
  r.playerControls = [heli](float& horizontal, float& vertical) {
    cPlayerHelicopterEntity* h = heli();
    if (!h) return false;
    horizontal = h->GetControlX();
    vertical = h->GetControlY();
    return true;
  };
  r.playerBarrelCount = [heli] {
    cPlayerHelicopterEntity* h = heli();
    return h ? h->GetBarrelCount() : 0;
  };
  r.winchTarget = [heli]() -> VisBaseEntity_cl* {
    cPlayerHelicopterEntity* h = heli();
    return h ? h->GetWinchTarget() : nullptr;
  };
  r.winchHook = [heli](VisVector_cl& hook) {
    cPlayerHelicopterEntity* h = heli();
    if (!h || !h->GetWinch()) return false;
    hook = h->GetWinchHookPosition();
    return true;
  };
  auto gauge = [game](int which) -> cGauge* {
    if (!game()) return nullptr;
    cMissionState& state = *g_App.m_GameState;
    switch (which) {
      case ActorsEnv::GAUGE_ARMOR: return &state.m_PlayerEnergy;
      case ActorsEnv::GAUGE_AMMO: return &state.m_Ammo;
      case ActorsEnv::GAUGE_FUEL: return &state.m_Fuel;
      default: return nullptr;
    }
  };
  r.getGauge = [gauge](int which, double& value, double& maximum) {
    cGauge* g = gauge(which);
    if (!g) return false;
    value = g->m_Value.Get();
    maximum = g->m_Max.Get();
    return true;
  };
  r.setGauge = [gauge](int which, double value) {
    if (cGauge* g = gauge(which)) g->m_Value.Set(value);
  };
  r.hostagesOnBoard = [game](int& onBoard) {
    cGameScreen* g = game();
    if (g) onBoard = g->m_iHostagesOnBoard;
    return g != nullptr;
  };
  r.setHostagesOnBoard = [game](int onBoard) {
    if (cGameScreen* g = game()) g->m_iHostagesOnBoard = onBoard;
  };
  r.addHostageRescued = [game] {
    cGameScreen* g = game();
    const int sub = g_App.m_GameState->m_iCurrentSubMission;
    if (g && sub >= 0 && sub < 2) ++g->m_iHostagesRescued[sub];
  };
  r.addMissionTime = [game](float seconds) {
    if (cGameScreen* g = game()) g->m_fMissionTimeLeft += seconds;
  };
  r.score = [game](std::int32_t& score) {
    cGameScreen* g = game();
    if (g) score = g->m_iScore;
    return g != nullptr;
  };
  r.setScore = [game](std::int32_t score) {
    if (cGameScreen* g = game()) g->m_iScore = score;
  };
  r.setPrimaryFailed = [game] {
    if (cGameScreen* g = game()) g->m_bPrimaryFailed = true;
  };
  r.setSecondaryFailed = [game] {
    if (cGameScreen* g = game()) g->m_bSecondaryFailed = true;
  };

  // The mission's pools and camera shake.
  r.muzzleFlash = [](const VisVector_cl& muzzle, const VisVector_cl& aim, float size, uint32_t colour, int flag) {
    if (g_MissionPools.m_pMuzzleFlashPool)
      g_MissionPools.m_pMuzzleFlashPool->Spawn(muzzle, aim, size, static_cast<float>(colour), flag);
  };
  r.fireBurst = [](const VisVector_cl& p, float speed, int count) {
    if (g_MissionPools.m_pFirePool) g_MissionPools.m_pFirePool->SpawnBurst(p, speed, count);
  };
  r.explosionBurst = [](const VisVector_cl& p, float speed, int count, bool mark) {
    if (g_MissionPools.m_pExplosionPool) g_MissionPools.m_pExplosionPool->SpawnBurst(p, speed, count, mark);
  };
  r.explosionInBox = [](const VisBoundingBox_cl& box, int bursts, int count) {
    if (g_MissionPools.m_pExplosionPool) g_MissionPools.m_pExplosionPool->SpawnInBox(box, bursts, count);
  };
  r.sparkle = [](const VisVector_cl& p, const VisVector_cl& d) {
    if (g_MissionPools.m_pSparklePool) g_MissionPools.m_pSparklePool->Spawn(p, d);
  };
  r.damageSmoke = [](const VisVector_cl& position, float scale) {
    if (g_MissionPools.m_pDamageSmokePool) g_MissionPools.m_pDamageSmokePool->Spawn(position, scale);
  };
  // The amount the in-game screen turns into shake and lets decay.
  r.cameraShake = [] { return g_App.m_MissionState->m_fCameraShake; };
  r.setCameraShake = [](float amount) { g_App.m_MissionState->m_fCameraShake = amount; };

  // The enemy rocket and the light.
  r.aimRocket = [](VisBaseEntity_cl* rocket, const VisVector_cl& direction, float factor) {
    if (auto* rk = dynamic_cast<cRocketEntity*>(rocket)) {
      rk->LookAt(direction);
      rk->SetDamageScale(factor);
    }
  };
  r.lightEffect = [](bool withoutAlpha, bool objectVariant) {
    return cDirectionalLight::GetEffect(withoutAlpha, objectVariant);
  };

  // The radio table and the effect library.
  r.requestRadio = [](int radioSlot, float delay, int priority) {
    if (radioSlot < 0 || radioSlot >= cRadioMessages::kSlotCount) return;
    cRadioMessages& radio = g_App.m_MissionState->m_Radio;
    radio.Request(radio.m_Slots[radioSlot], delay, priority);
  };
  r.getEffect = [](const char* name, std::uint32_t groupFlags, int voices) {
    return g_EffectLibrary.GetEffect(name, groupFlags, voices);
  };
  r.registerHandle = [](int* slot) { g_EffectLibrary.RegisterHandle(slot); };
  r.playEffect = [](int slot, bool loop) { g_App.m_SoundBank->Play(slot, loop); };
  r.stopEffect = [](int slot) { g_App.m_SoundBank->Stop(slot); };
}

// The lanes the script Object keeps to.
void ConnectEntityEffects() {
  SetScriptBarrierFn([](VisBaseEntity_cl* entity, float y, float& left, float& right) {
    static const int carClass = VisGame_cl::GetClassID("cCarEntity");
    if (carClass >= 0 && entity->GetClassIdField() == carClass)
      cCarBarrierEntity::GetCarBarrierLimits(y, left, right);
    else
      cBarrierEntity::GetBarrierLimits(y, left, right);
  });
}

// The screens' hooks (game/screens/ingame_env.h, menu_screen.h): a chosen
// mission runs in the in-game screen, which loads its terrain through the
// world manager.
static_assert(MISSION_BORDER_FLAGS == ActorsEnv::kBorderFlagCount, "one border flag layout");

void ConnectScreenServices() {
  IngameEnv::Hooks& env = IngameEnv::Get();
  env.worldManagerExists = [] { return g_App.m_pWorldManager != nullptr; };
  env.loadTerrain = [](const std::string& path, std::string& error) {
    if (!g_App.m_pWorldManager) {
      error = "No world manager.";
      return false;
    }
    return g_App.m_pWorldManager->LoadTerrain(path.c_str(), error);
  };
  env.unloadTerrain = [] {
    if (g_App.m_pWorldManager) g_App.m_pWorldManager->UnloadTerrain();
  };

  // The mission rules drive the player helicopter and read the world.
  auto heli = [](VisBaseEntity_cl* player) { return dynamic_cast<cPlayerHelicopterEntity*>(player); };
  env.setPlayerControls = [heli](VisBaseEntity_cl* player, float horizontal, float vertical, bool turn) {
    if (cPlayerHelicopterEntity* h = heli(player)) {
      h->PlayerArmorScale(horizontal, vertical);
      h->SetTurnEnabled(turn);
    }
  };
  // The mission's start direction turns the helicopter before it flies.
  env.setPlayerFacing = [heli](VisBaseEntity_cl* player, float facing) {
    if (cPlayerHelicopterEntity* h = heli(player)) h->SetFacing(facing);
  };
  env.firePlayerRocket = [heli](VisBaseEntity_cl* player) {
    if (cPlayerHelicopterEntity* h = heli(player)) h->FireRocket();
  };
  env.setWinch = [heli](VisBaseEntity_cl* player, int direction, bool release) {
    if (cPlayerHelicopterEntity* h = heli(player)) {
      h->SetWinchSpeed(static_cast<float>(direction));
      h->SetWinchRelease(release);
    }
  };
  env.winchTargetClass = [heli](VisBaseEntity_cl* player) {
    cPlayerHelicopterEntity* h = heli(player);
    VisBaseEntity_cl* target = h ? h->GetWinchTarget() : nullptr;
    return target ? target->GetTypeName() : std::string();
  };
  env.playerHorizontalControl = [heli](VisBaseEntity_cl* player) {
    cPlayerHelicopterEntity* h = heli(player);
    return h ? h->GetControlX() : 0.0f;
  };
  env.addPlayerRockets = [heli](VisBaseEntity_cl* player, int rockets) {
    if (cPlayerHelicopterEntity* h = heli(player)) h->AddRockets(rockets);
  };
  env.playerHasGun = [heli](VisBaseEntity_cl* player) {
    cPlayerHelicopterEntity* h = heli(player);
    return h && h->HasMachineGun();
  };
  env.terrainHeight = [](float x, float y) {
    return g_App.m_pWorldManager && g_App.m_pWorldManager->IsTerrainLoaded()
               ? g_App.m_pWorldManager->GetTerrainHeight(x, y, false)
               : 0.0f;
  };
  env.waterHeight = [] {
    return g_App.m_pWorldManager && g_App.m_pWorldManager->IsTerrainLoaded()
               ? g_App.m_pWorldManager->GetTerrain().GetWaterHeight()
               : 0.0f;
  };
  env.worldSizeY = [] {
    if (!g_App.m_pWorldManager || !g_App.m_pWorldManager->IsTerrainLoaded()) return 0.0f;
    const VisBoundingBox_cl box = g_App.m_pWorldManager->GetWorldBox();
    return box.m_vMax.y - box.m_vMin.y;
  };
  env.applyDayTime = [](float day) {
    cTimeOfDay* tod = g_App.m_pWorldManager ? g_App.m_pWorldManager->GetTimeOfDay() : nullptr;
    if (!tod) return;
    tod->SetDayTime(day);
    tod->Update();
    VColorRef& colour = g_App.m_SceneLightColour;
    float layer1 = 0, layer2 = 0;
    cTimeOfDay::GetColors(1.0f, day, colour, layer1, layer2);
    colour = VColorRef(std::max<unsigned char>(colour.r, 16), std::max<unsigned char>(colour.g, 16),
                       std::max<unsigned char>(colour.b, 16), 255);
    cDirectionalLight::SetColor(colour.r, colour.g, colour.b);
    // The light comes from the sun's place mirrored across the vertical
    // axis (x and y turned round, the height kept).
    const VisVector_cl& sun = cTimeOfDay::GetCurrentSunDirection();
    cDirectionalLight::SetDirection(-sun.x, -sun.y, sun.z);
  };

  ConnectActorServices();
  ConnectEntityEffects();
  env.timeOfDayInit = [] {
    if (cTimeOfDay* tod = g_App.m_pWorldManager ? g_App.m_pWorldManager->GetTimeOfDay() : nullptr) tod->Init();
  };
  env.timeOfDayDeInit = [] {
    if (cTimeOfDay* tod = g_App.m_pWorldManager ? g_App.m_pWorldManager->GetTimeOfDay() : nullptr) tod->DeInit();
  };
  env.directionalLightRegisterCallbacks = [] { cDirectionalLight::RegisterCallbacks(); };
  env.directionalLightInit = [](const std::string& library) { cDirectionalLight::Init(library.c_str()); };
  env.directionalLightDeInit = [] { cDirectionalLight::DeInit(); };
  env.createSceneView = [](int passes, float step, float a, float b, float c) -> cSceneView* {
    auto* view = new cSceneView();
    if (cGlowRenderLoop* loop = view->GetRenderLoop()) {
      loop->SetBlurPasses(passes);
      loop->SetBlurStep(step);
      loop->SetGlowParams(a, b, c);
    }
    return view;
  };
  env.deleteSceneView = [](cSceneView* view) {
    if (g_App.m_pSceneView == view) g_App.m_pSceneView = nullptr;
    delete view;
  };
  // The sky backdrop hangs on the scene's render hooks while it is set up
  // and draws its quads through the engine's overlay calls.
  env.skyRenderHook = [](cSkyLayerOverlay* overlay, bool registered) {
    static std::map<cSkyLayerOverlay*, int> handlers;
    auto it = handlers.find(overlay);
    if (it != handlers.end()) {
      Vision::Callbacks.OnRenderHook.RemoveHandler(it->second);
      handlers.erase(it);
    }
    if (registered && overlay)
      handlers[overlay] =
          Vision::Callbacks.OnRenderHook.AddHandler([overlay](int hook) { overlay->OnHandleCallback(hook); });
  };
  env.beginOverlayRendering = [] { Vision::RenderLoopHelper.BeginOverlayRendering(); };
  env.drawOverlayQuad = [](const cSkyLayerOverlay::Quad& q) {
    Vision::RenderLoopHelper.RenderOverlayQuad(q.texture, q.x0, q.y0, q.x1, q.y1, 0.0f, 0.0f, 1.0f, 1.0f, q.color,
                                               q.blended ? VIS_TRANSP_ALPHA : VIS_TRANSP_NONE);
  };
  env.endOverlayRendering = [] { Vision::RenderLoopHelper.EndOverlayRendering(); };
  env.setDepthShadowEnabled = [](bool on, bool smallTexture, bool perSecond, bool worldGeometry) {
    if (!g_App.m_pWorldManager) return;
    const int32_t settings[3] = {smallTexture ? 1 : 0, perSecond ? 1 : 0, worldGeometry ? 1 : 0};
    g_App.m_pWorldManager->GetTerrain().SetDepthShadowEnabled(on, settings);
  };

  const ActorsEnv::Hooks& actors = ActorsEnv::Get();

  // The scripts' view of the player and the ground (Object::GetPlayerPosition,
  // Object::GetTerrainHeight), so enemy scripts can find their target.
  cScriptWorldHooks world = ScriptObjectWorld::Hooks();
  world.m_Player = actors.player;
  world.m_TerrainHeight = actors.terrainHeight;
  // The player's winch, so a hostage's script can take the hook.
  world.m_WinchHook = actors.winchHook;
  world.m_WinchTarget = [](VisBaseEntity_cl*& hooked) {
    cPlayerHelicopterEntity* h = RunningHelicopter();
    if (!h || !h->GetWinch()) return false;
    hooked = h->GetWinchTarget();
    return true;
  };
  world.m_SetWinchTarget = [](VisBaseEntity_cl* entity) {
    cPlayerHelicopterEntity* h = RunningHelicopter();
    if (!h || !h->GetWinch()) return false;
    h->SetWinchTarget(entity);
    return true;
  };
  world.m_WaterHeight = [] {
    return g_App.m_pWorldManager && g_App.m_pWorldManager->IsTerrainLoaded()
               ? g_App.m_pWorldManager->GetTerrain().GetWaterHeight()
               : 0.0f;
  };
  // Where the player's gun last struck, so scripts can react to fire
  // landing near them.
  world.m_BulletImpact = [] { return PlayerEnv::Get().BulletImpact(); };
  // Records a script drops to the floor land where a trace straight down
  // meets the loaded terrain, tilted to its slope when the script asks;
  // where there is no ground (no terrain, or off its edge) they stay put.
  world.m_Ground = [] {
    if (g_App.m_pWorldManager && g_App.m_pWorldManager->IsTerrainLoaded())
      return g_App.m_pWorldManager->GetTerrain().GetObjects().GetGround();
    cGroundQuery none;
    none.m_Height = [](float, float, float&) { return false; };
    none.m_Normal = [](float, float) { return VisVector_cl(0, 0, 1); };
    return none;
  };
  ScriptObjectWorld::SetHooks(world);
  ConnectIngameServices();
}

// Input devices come up with their bindings: the saved ones, or none, and
// defaults for devices that have none yet.
void StartInput() {
  cInputManager& input = *g_App.m_Input;
  input.SetInterfaces(g_App.m_pInputInterface, g_App.m_pFileInterface);
  input.SetMouseButtonSource([] { return platform_host::MouseButtons(); });
  input.Init();
  std::string note;
  if (!LoadBindingsAtStart(input, DataPath("controls.map"), note) && !note.empty()) Vision::Error.Log(note.c_str());
  BindDefaultControls(input, false);
  ShowCursor(FALSE);
  Vision::Video.SetCursorVisible(false);
  input.SelectMouseDevice("SYSMOUSE");
  input.SetSensitivity(1, g_App.m_fControlMouseSensitivity);
  input.SetSensitivity(4, g_App.m_fControlJoystickSensitivity);
}

// What a crash leaves behind must not be the desktop in another state.
void RestoreAfterCrash() {
  VVideo::RestoreGamma();
  Vision::DeInit();
  Vision::Video.DeInit();
}

// The texts come from language.dll beside the program when there is one.
// VELMORA_FAIL_LANGUAGE=1 stands in for a table whose memory cannot be had.
cLanguageTable* CreateLanguageTable() {
  if (platform_env::FailureSwitch("LANGUAGE")) return nullptr;
  cFileInterface* files = g_App.m_pFileInterface;
  const char* library = InstallPath("language.dll");
  bool haveLibrary = files && files->FileExists(library);
  return new (std::nothrow) cLanguageTable(haveLibrary ? library : nullptr, 16, 4096);
}
}  // namespace

// Any fixed value does; this one keeps the generator away from its zero.
constexpr uint32_t kReplaySeed = 20070212u;

int GameMain(const char* commandLine) {
  platform_host::CatchStopSignals();
  cCrashHandler::Install(DataPath("exception.txt"));
  cCrashHandler::SetShutdownHook(&RestoreAfterCrash);

  CreateDirectoryA(DataPath("slots/"), nullptr);
  CreateDirectoryA(ImagesPath("Shots/"), nullptr);
  CreateDirectoryA(DataPath("cache/"), nullptr);
  CreateDirectoryA(DataPath("temp/"), nullptr);
  WriteDesktopIni();

  // A replay at a fixed frame rate plays the same game every time: the
  // generator otherwise starts from the millisecond tick, and the tick
  // itself starts at zero and moves with the frames.
  if (platform_env::FixedFrameRate() > 0) {
    g_App.m_Random.SetSeed(kReplaySeed);
    win32_time::StepTick();
  }

  g_App.m_pSoundInterface = nullptr;
  g_App.m_pFileInterface = nullptr;
  g_App.m_pInputInterface = nullptr;
  for (HMODULE& module : g_App.m_hPluginModules) module = nullptr;

  StartState state;
  SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &state.screenSaverActive, 0);
  SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0);

  SetDefaultSettings(g_App);
  SettingsNotes settingsNotes;
  LoadSettingsFile(g_App, DataPath("options.dat"), settingsNotes);
  ParseCommandLine(commandLine);
  bool safeMode = false;
  g_App.m_Settings.GetBool("safemode", &safeMode);
  if (safeMode) ApplySafeModeSettings(g_App);
  ReadSettingsIntoMembers(g_App, &settingsNotes);

  std::memset(&state.displayMode, 0, sizeof state.displayMode);
  if (EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &state.displayMode) &&
      state.displayMode.dmBitsPerPel < 24) {
    DEVMODEA deeper = state.displayMode;
    deeper.dmBitsPerPel = 32;
    if (ChangeDisplaySettingsA(&deeper, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL)
      std::memset(&state.displayMode, 0, sizeof state.displayMode);
  }

  VisConfig3_t engineConfig;
  Vision::Error.SetOutput(true, true, true, true, true, true, DataPath("vision.log"));
  for (const std::string& line : settingsNotes) Vision::Error.Log(line.c_str());
  Vision::Renderer.SetVideoWait(1, 1);
  FillEngineConfig(engineConfig);
  Vision::Init(engineConfig, "");

  for (const char* folder : {"", "gfx/base/", "gfx/", "gfx/terrain/", "gfx/terrain/models"})
    Vision::File.AddDataDirectory(InstallPath(folder));

  Vision::Renderer.SetInternalTextureColorBits(g_App.m_bSafeMode ? 16 : 32);

  while (!Vision::Video.Init("VISIONWINDOW", "Build [Feb 12 2007]", nullptr)) {
    if (!DegradeEngineOption(engineConfig)) {
      ShowErrorBox(VVideo::GetLastError());
      return -1;
    }
    g_App.m_Settings.SetBool("optionsDegraded", true, true);
    Vision::Init(engineConfig, "");
  }

  VVideoConfig videoConfig(800, 600);
  FillVideoConfig(videoConfig);
  videoConfig.m_iXRes = 1024;
  videoConfig.m_iYRes = 768;
  while (!Vision::Video.SetMode(videoConfig)) {
    if (!DegradeVideoMode(videoConfig)) {
      ShowErrorBox(VVideo::GetLastError());
      return -1;
    }
    g_App.m_Settings.SetBool("optionsDegraded", true, true);
    Vision::Init(engineConfig, "");
  }
  // The displays are known now: the mission's size must be one of theirs.
  const std::string displayNote = CheckDisplaySize(g_App);
  if (!displayNote.empty()) Vision::Error.Log(displayNote.c_str());

  Vision::ResourceSystem.SetReportSurvivingResources(g_App.m_bDebugMode);
  Vision::Renderer.SetDelayedBufferSwap(!g_App.m_bDisableBufferSwapDelay);
  VVideo::SaveGamma();
  Vision::Renderer.SetGlobalAlphaTestThreshold(0.75f);
  Vision::Renderer.SetMaxAnisotropy(g_App.m_fGraphicMaxAnisotropy);
  VVideo::SetGamma(g_App.m_fGraphicGamma, g_App.m_fGraphicGamma, g_App.m_fGraphicGamma);

  Vision::Video.PumpMessages();

  ShowSplashScreen(InstallPath("gfx/screens/init.dds"));

  // The device layer feeds the key state and listens to the window's events
  // before the input plug-in starts.
  platform_host::Start();

  if (!LoadPlugins()) {
    ShowErrorBox("Unable to initialize media interfaces. Please try to reinstall.");
    Shutdown(state, false);
    return 0;
  }

  StartInput();

  g_App.m_pLanguage = CreateLanguageTable();
  if (!g_App.m_pLanguage) {
    ShowErrorBox("Unable to initialize language data. Please try to reinstall.");
    return -1;
  }

  ConnectGuiServices();
  ConnectScreensEnvServices();
  ConnectEntityServices();
  ConnectScreenServices();
  ConnectWorldServices();
  ConnectPlayerServices();
  ReportUnconnectedHooks();

  Vision::Renderer.SetFOV(54.5f, 0.0f);
  Vision::LoadWorld("SkyOnly");

  cFrameLoop loop;
  // The intro first, unless switched off; the main menu follows it.
  if (g_App.m_bNoIntro)
    ActiveScreen = new cMenuScreen(false);
  else
    ActiveScreen = new cIntroScreen();

  // Start-up owns the application, its physics module and the camera; the
  // engine only uses them, and they are released after the engine is down.
  auto app = std::make_unique<cGameApp>(loop.GetCurrentScreenVariable());
  Vision::SetApplication(app.get());

  g_App.m_pCamera = new VisContextCamera_cl();
  Vision::Contexts.SetContext(0, VisRenderContext_cl::GetMainRenderContext());
  VisRenderContext_cl::GetMainRenderContext()->SetCamera(g_App.m_pCamera);

  auto physics = std::make_unique<VisionPhysicsModule_cl>();
  Vision::GetApplication()->SetPhysicsModule(physics.get());

  // The world side: the manager that owns the terrain, set up before the
  // first screen can load a mission.
  g_App.m_pWorldManager = new cWorldManager();
  g_App.m_pWorldManager->Init(true);
  auto timeOfDay = std::make_unique<cTimeOfDay>();
  g_App.m_pWorldManager->SetTimeOfDay(timeOfDay.get());
  cTimeOfDay::RegisterShaders();

  AcquireScriptEngine();
  if (g_App.m_bCheatMode) RegisterConsoleFunctions();
  RegisterScriptApi();
  RegisterScriptObjectWorld(GetScriptEngine());

  g_bF10Latch = g_bF11Latch = false;
  while (loop.RunPass()) {
  }

  // The world goes before the script engine its entities' scripts run on;
  // whatever either throws is dropped, so the settings are still written.
  try {
    if (cWorldManager* world = g_App.m_pWorldManager) {
      // Deleted and forgotten however the teardown ends.
      struct Forget {
        ~Forget() {
          delete g_App.m_pWorldManager;
          g_App.m_pWorldManager = nullptr;
        }
      } forget;
      if (cTimeOfDay* tod = world->GetTimeOfDay()) tod->DeInit();
      world->SetTimeOfDay(nullptr);
      world->DeInit();
    }
  } catch (...) {
  }
  try {
    ReleaseScriptEngine();
  } catch (...) {
  }

  Shutdown(state, true);
  Vision::SetApplication(nullptr);
  delete g_App.m_pCamera;
  g_App.m_pCamera = nullptr;
  return 0;
}
