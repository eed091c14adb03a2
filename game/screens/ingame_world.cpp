/*
 * Forwards the in-game screen's world steps to the objects that carry them out. Terrain and
 * time-of-day steps look up the world manager at each call and keep no pointer to it. ApplyDayTime
 * ties the parts together: the day fraction sets the time of day, whose colour and sun direction
 * then drive the directional light. The light, scene view, cube map and gun barrel steps do not
 * ask for the world manager.
 */
#include "game/screens/ingame_world.h"

#include <algorithm>
#include <cstdint>

#include "game/app/app_globals.h"
#include "game/player/player_helicopter.h"
#include "game/world/directional_light.h"
#include "game/world/glow_render_loop.h"
#include "game/world/scene_view.h"
#include "game/world/time_of_day.h"
#include "game/world/world_manager.h"
#include "platform/engine/game.h"
#include "platform/engine/vision.h"

namespace IngameWorld {
namespace {

cTimeOfDay* TimeOfDay() { return g_App.m_pWorldManager ? g_App.m_pWorldManager->GetTimeOfDay() : nullptr; }


}  // namespace

bool HasWorldManager() { return g_App.m_pWorldManager != nullptr; }

void SetTerrainNoGroundFog(bool noGroundFog) {
  if (g_App.m_pWorldManager) g_App.m_pWorldManager->GetTerrain().SetNoGroundFog(noGroundFog);
}

bool LoadTerrain(const std::string& path, std::string& error) {
  if (!g_App.m_pWorldManager) {
    error = "No world manager.";
    return false;
  }
  return g_App.m_pWorldManager->LoadTerrain(path.c_str(), error);
}

void UnloadTerrain() {
  if (g_App.m_pWorldManager) g_App.m_pWorldManager->UnloadTerrain();
}

void TimeOfDayInit() {
  if (cTimeOfDay* tod = TimeOfDay()) tod->Init();
}

void SetTimeOfDaySpeed(float speed) {
  if (cTimeOfDay* tod = TimeOfDay()) tod->SetSpeed(speed);
}

void TimeOfDayDeInit() {
  if (cTimeOfDay* tod = TimeOfDay()) tod->DeInit();
}

// Without a time of day it returns early, and the light keeps its last colour and direction.
void ApplyDayTime(float dayFraction) {
  cTimeOfDay* tod = TimeOfDay();
  if (!tod) return;
  tod->SetDayTime(dayFraction);
  tod->Update();
  // A night without any light would leave the scene black: each channel
  // keeps at least 16.
  VColorRef& colour = g_App.m_SceneLightColour;
  // The layer values are taken only because GetColors hands them out; colour is a reference, so
  // the call writes straight into g_App.m_SceneLightColour.
  float layer1 = 0, layer2 = 0;
  cTimeOfDay::GetColors(1.0f, dayFraction, colour, layer1, layer2);
  // For example, (5, 40, 0) becomes (16, 40, 16), with alpha set to 255.
  colour = VColorRef(std::max<unsigned char>(colour.r, 16), std::max<unsigned char>(colour.g, 16),
                     std::max<unsigned char>(colour.b, 16), 255);
  cDirectionalLight::SetColor(colour.r, colour.g, colour.b);
  // The light comes from the sun's place mirrored across the vertical
  // axis (x and y turned round, the height kept).
  const VisVector_cl& sun = cTimeOfDay::GetCurrentSunDirection();
  cDirectionalLight::SetDirection(-sun.x, -sun.y, sun.z);
}

void StartLight(const std::string& shaderLibrary) {
  cDirectionalLight::RegisterCallbacks();
  cDirectionalLight::Init(shaderLibrary.c_str());
}

void StopLight() {
  cDirectionalLight::DeInit();
}

cSceneView* CreateSceneView(int passes, float step, float a, float b, float c) {
  auto* view = new cSceneView();
  if (cGlowRenderLoop* loop = view->GetRenderLoop()) {
    loop->SetBlurPasses(passes);
    loop->SetBlurStep(step);
    loop->SetGlowParams(a, b, c);
  }
  return view;
}

void DeleteSceneView(cSceneView* view) {
  // Cleared before the delete so that the application never points at a freed view; a pointer to
  // another view stays.
  if (g_App.m_pSceneView == view) g_App.m_pSceneView = nullptr;
  delete view;
}

void SetDepthShadowEnabled(bool on, bool smallTexture, bool perSecond, bool worldGeometry) {
  if (!g_App.m_pWorldManager) return;
  // The order is fixed: small texture, per second, world geometry. For example, true, false, true
  // gives {1, 0, 1}.
  const int32_t settings[3] = {smallTexture ? 1 : 0, perSecond ? 1 : 0, worldGeometry ? 1 : 0};
  g_App.m_pWorldManager->GetTerrain().SetDepthShadowEnabled(on, settings);
}

VisBaseEntity_cl* FindCubeMap() { return Vision::Game.SearchEntity("cubemap"); }

void ReinitCubeMap(VisBaseEntity_cl* cubeMap) {
  if (cubeMap) cubeMap->InitFunction();
}

bool GunBarrel(VisBaseEntity_cl* player, int n, VisVector_cl& muzzle, VisVector_cl& direction) {
  auto* heli = dynamic_cast<cPlayerHelicopterEntity*>(player);
  // A null player or an entity of another class casts to null, giving false with muzzle and
  // direction untouched.
  return heli && heli->GetBonePairMatrices(n, muzzle, direction);
}

}  // namespace IngameWorld
