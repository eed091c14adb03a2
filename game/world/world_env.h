#pragma once
// What the world takes from the layers above it: the models its placed
// objects share, which live with the game's entity classes (the terrain
// ticks them and lets go of them when it clears), and the placed objects of
// a tile that comes into view or leaves it, which are live entities only
// while their tile is shown. Start-up installs the running game's services
// (game/main/world_wiring.cpp); tests install the recording double of
// world_env_testing.h. Until one is installed the unconnected default
// answers nothing and says so (game/app/hook_defaults.h).
#include "game/world/custom_terrain.h"

namespace WorldEnv {

class Services {
 public:
  virtual ~Services() = default;

  // The placed objects' shared models; none lets the terrain run without
  // them. The world manager asks once, when it starts.
  virtual cCustomTerrain::cModelSet* Models() = 0;
  // The tile (tx, ty) of the terrain came into view (shown) or left it:
  // its placed objects are realised or released.
  virtual void ShowTileObjects(cCustomTerrain& terrain, int tx, int ty, bool shown) = 0;
};

// Installs the services (the caller keeps them alive); none goes back to
// the unconnected default.
void Install(Services* services);
Services& Get();
// Whether services other than the unconnected default are installed.
bool Installed();
// Back to the unconnected default (tests' reset table).
void Reset();

}  // namespace WorldEnv
