#pragma once
// What the entity framework takes from the application above the core:
// file existence and the installation path, the player's position, the
// running game screen's score and submission index, and the debugger
// output. Each is a replaceable hook so the framework runs alone in its
// tests; start-up wires the real services in (ConnectEntityServices).
#include <string>
#include <vector>

#include "game/entities/entity_script.h"
#include "platform/engine/math.h"

class VisEffect_cl;
class cTileGridInterface;

namespace EntitiesEnv {

using PathFn = std::string (*)(const char* relative);
using ExistsFn = bool (*)(const char* path);
using PlayerPosFn = bool (*)(VisVector_cl& out);
using ScoreFn = void (*)(int points);
using IndexFn = int (*)();

// The installation-folder path of a relative name. Default: the name as is.
void SetInstallPathFn(PathFn fn);
std::string InstallPath(const char* relative);

// Whether a file exists. Default: the host file system.
void SetFileExistsFn(ExistsFn fn);
bool FileExists(const char* path);

// The player helicopter's position; false while there is none. Default: none.
void SetPlayerPositionFn(PlayerPosFn fn);
bool PlayerPosition(VisVector_cl& out);

// Adds to the running game screen's score; a no-op while no game screen
// runs. Default: no-op.
void SetAddScoreFn(ScoreFn fn);
void AddScore(int points);

// A placed target that is not an enemy of its own class (a plain object
// the mission names as a target) was destroyed; the fight's tally counts it
// by its class as the enemies count their dead. Default: no-op.
using TargetDestroyedFn = void (*)(const char* className);
void SetTargetDestroyedFn(TargetDestroyedFn fn);
void TargetDestroyed(const char* className);

// The running mission's submission index. Default: 0.
void SetSubmissionIndexFn(IndexFn fn);
int SubmissionIndex();

// Debugger output, given in pieces: each completed line goes to the
// diagnostics sink (at most kMaxDiagnosticLines in a run, then one note
// that further reports are not shown); the latest pieces are kept as given
// for tests to read back.
constexpr int kMaxDiagnosticLines = 200;
constexpr size_t kMaxDebugOutputPieces = 1000;
void DebugOutput(const char* text);
const std::vector<std::string>& DebugOutputLog();
void ClearDebugOutputLog();

// The directional light's effect for a model: the plain or the
// without-alpha variant, for entities or for single objects; none while the
// light has no effects. Default: none, so models are drawn unlit by it.
using LightEffectFn = VisEffect_cl* (*)(bool withoutAlpha, bool objectVariant);
void SetLightEffectFn(LightEffectFn fn);
VisEffect_cl* LightEffect(bool withoutAlpha, bool objectVariant);

// Makes entity scripts. Default: none, so scripted entities get no hooks.
void SetScriptFactory(EntityScriptFactory fn);
cEntityScript* CreateScript(VisBaseEntity_cl* entity);

// A radio call of the running mission, by the index of its sound among the
// radio slots. Default: none.
using RadioFn = void (*)(int radioSlot, float delay, int priority);
void SetRadioRequestFn(RadioFn fn);
void RequestRadio(int radioSlot, float delay, int priority);

// The running game screen's target markers: whether one of this frame's
// markers is still free, and placing the next free one at a screen
// rectangle. Default: none free.
using MarkerFreeFn = bool (*)();
using MarkerShowFn = void (*)(float x, float y, float width, float height);
void SetMarkerFns(MarkerFreeFn isFree, MarkerShowFn show);
bool MarkerFree();
void ShowMarker(float x, float y, float width, float height);

// Bursts of the running mission's explosion and fire pools. Default: none.
using ExplosionBurstFn = void (*)(const VisVector_cl& at, float speed, int count, bool mark);
using FireBurstFn = void (*)(const VisVector_cl& at, float speed, int count);
void SetBurstFns(ExplosionBurstFn explosion, FireBurstFn fire);
void ExplosionBurst(const VisVector_cl& at, float speed, int count, bool mark);
void FireBurst(const VisVector_cl& at, float speed, int count);

// The running terrain's tile grid, in which a record that moves is
// registered anew where it now stands. Default: none, so records keep the
// tiles they were entered in.
using TileGridFn = cTileGridInterface* (*)();
void SetTileGridFn(TileGridFn fn);
cTileGridInterface* TileGrid();

// The hooks start-up has not connected. Each default says so once through
// the debugger output when called, and counts its calls
// (game/app/hook_defaults.h).
std::vector<std::string> UnconnectedHooks();

// Back to the defaults (tests).
void ResetForTesting();

}  // namespace EntitiesEnv
