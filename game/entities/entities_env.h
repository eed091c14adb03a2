#pragma once
// What the entity framework takes from the application above it besides
// the running mission (mission_env.h): the installation path and file
// existence, the fight's tally and the submission, the directional light's
// effects, the entity scripts, the target markers and the terrain's tile
// grid. One services object answers them; start-up installs
// the running game's (game/main/entities_wiring.cpp), tests install the
// double of entities_env_testing.h, so the framework runs alone. Where the
// player is comes from the world queries (world_queries.h).
#include <string>
#include <vector>

#include "game/entities/entity_script.h"
#include "platform/engine/math.h"

class VisEffect_cl;
class cTileGridInterface;

namespace EntitiesEnv {

class Services {
 public:
  virtual ~Services() = default;
  // The installation-folder path of a relative name (none counts as "").
  virtual std::string InstallPath(const char* relative) = 0;
  // Whether a file exists; none does not.
  virtual bool FileExists(const char* path) = 0;
  // A placed target that is not an enemy of its own class (a plain object
  // the mission names as a target) was destroyed; the fight's tally counts
  // it by its class as the enemies count their dead.
  virtual void TargetDestroyed(const char* className) = 0;
  // The running mission's submission index; 0 outside a mission.
  virtual int SubmissionIndex() = 0;
  // The directional light's effect for a model: the plain or the
  // without-alpha variant, for entities or for single objects; none while
  // the light has no effects, so models are drawn unlit by it.
  virtual VisEffect_cl* LightEffect(bool withoutAlpha, bool objectVariant) = 0;
  // A script for an entity; none gives the entity no script hooks.
  virtual cEntityScript* CreateScript(VisBaseEntity_cl* entity) = 0;
  // The running game screen's target markers: whether one of this frame's
  // markers is still free, and placing the next free one at a screen
  // rectangle.
  virtual bool MarkerFree() = 0;
  virtual void ShowMarker(float x, float y, float width, float height) = 0;
  // The running terrain's tile grid, in which a record that moves is
  // registered anew where it now stands; none keeps records in the tiles
  // they were entered in.
  virtual cTileGridInterface* TileGrid() = 0;
};

// Installs the services (the caller keeps them alive); none goes back to
// the unconnected default, which says once per call name that it is not
// connected (game/app/hook_defaults.h) and answers the empty value: names
// as given, files from the host file system, no game screen, no light, no
// scripts, no markers, no tile grid.
void Install(Services* services);
Services& Get();
bool Installed();
// Back to the unconnected default, with the debugger output below cleared
// (tests' reset table).
void Reset();

// Whether a regular file is at path on the host file system.
bool HostFileExists(const char* path);

// Debugger output, given in pieces: each completed line goes to the
// diagnostics sink (at most kMaxDiagnosticLines in a run, then one note
// that further reports are not shown); the latest pieces are kept as given
// for tests to read back.
constexpr int kMaxDiagnosticLines = 200;
constexpr size_t kMaxDebugOutputPieces = 1000;
void DebugOutput(const char* text);
const std::vector<std::string>& DebugOutputLog();
void ClearDebugOutputLog();

}  // namespace EntitiesEnv
