#pragma once
// The in-game screen's steps on the world it plays in: the running world
// manager's terrain, its time of day, the sun's light, the glow view, the
// depth shadows and the world's cube map. Every step asks the world manager
// start-up made (g_App.m_pWorldManager) and does nothing without one, so the
// screen runs safely before start-up or after shut-down.
#include <string>

#include "platform/engine/math.h"

class cSceneView;
class VisBaseEntity_cl;

namespace IngameWorld {

bool HasWorldManager();
// Tells the terrain whether the mission has no ground fog.
void SetTerrainNoGroundFog(bool noGroundFog);
// Unloads what is loaded, loads <path>.PCTerrain and its placed objects
// (which fill the entity lists); false with a reason, "No world manager."
// without one.
bool LoadTerrain(const std::string& path, std::string& error);
void UnloadTerrain();

void TimeOfDayInit();
void SetTimeOfDaySpeed(float speed);
void TimeOfDayDeInit();
// The day fraction for the sky and the sun: the time of day takes it, and
// the sun's light gets its direction and colour (channels floored at 16,
// kept in g_App.m_SceneLightColour for the sky backdrop).
void ApplyDayTime(float dayFraction);

// The sun's light: its shader callbacks and effects from the shader
// library, and their release.
void StartLight(const std::string& shaderLibrary);
void StopLight();

// A new scene view with its glow set up (blur passes, blur step, glow
// parameters), and its deletion (the application's pointer to it cleared).
cSceneView* CreateSceneView(int passes, float step, float a, float b, float c);
void DeleteSceneView(cSceneView* view);

// Depth shadows on with three settings flags, or off.
void SetDepthShadowEnabled(bool on, bool smallTexture, bool perSecond, bool worldGeometry);

// The world's entity "cubemap", none when it has none, and its second
// set-up once the mission's terrain is there.
VisBaseEntity_cl* FindCubeMap();
void ReinitCubeMap(VisBaseEntity_cl* cubeMap);

// The player helicopter's gun barrel pair number n (the pairs take turns):
// the muzzle position and the unit firing direction; false without a
// helicopter or without barrels.
bool GunBarrel(VisBaseEntity_cl* player, int n, VisVector_cl& muzzle, VisVector_cl& direction);

}  // namespace IngameWorld
