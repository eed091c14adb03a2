#pragma once
// The questions every layer above the entity framework asks of the running
// world: the loaded terrain (heights, normals, water, the world box, traces
// against the ground and the placed objects), the playfield of the running
// submission, and the player helicopter with its winch. One object answers
// them for the whole game, so the actors, the player, the scripts and the
// in-game screen cannot drift apart in what "the ground" or "the player"
// means. Start-up installs the running game's answers (game/main); tests
// install the recording double of world_queries_testing.h. Until one is
// installed the answers are those of an empty world: no terrain, no player.
#include <cstdint>

#include "platform/engine/collision_mesh.h"
#include "platform/engine/math.h"

class VisBaseEntity_cl;
class cTerrainObjectInstance;

class cWorldQueries {
 public:
  // What a trace tests. kTraceGround the ground; kTraceObjects the
  // traceable placed objects as well, the nearest hit winning (what a
  // rocket or a bullet strikes); kTraceAnyObject the placed objects too,
  // but the first one found ends the trace (a line of sight is blocked by
  // any). Without an object flag only the ground is traced.
  static constexpr int kTraceObjects = 0x100;
  static constexpr int kTraceGround = 0x200;
  static constexpr int kTraceAnyObject = 0x400;

  virtual ~cWorldQueries() = default;

  // ---- The loaded terrain ---------------------------------------------------
  // Whether a terrain is loaded; every answer below fails without one.
  virtual bool HasWorld() const = 0;
  // The interpolated terrain height under (x, y).
  virtual bool TerrainHeight(float x, float y, float& height) const = 0;
  virtual bool TerrainNormal(float x, float y, VisVector_cl& normal) const = 0;
  virtual bool WaterHeight(float& height) const = 0;
  virtual bool WorldBox(VisBoundingBox_cl& box) const = 0;
  // A trace from start to end with kTrace* flags: true when something lies
  // between, with the first hit in *hit and the placed object hit (none for
  // the ground) in *object, each unless that is none.
  virtual bool TraceLine(const VisVector_cl& start, const VisVector_cl& end, int flags, VisTraceLineInfo_t* hit,
                         cTerrainObjectInstance** object) = 0;

  // ---- The running submission's playfield ---------------------------------
  static constexpr int kBorderFlagCount = 64;
  // Its kBorderFlagCount border flags; none while no mission description
  // is loaded.
  virtual const std::uint8_t* BorderFlags() const = 0;
  // The playfield's y limits.
  virtual void BorderLimits(float& minY, float& maxY) const = 0;
  // The lane along x that an entity standing at y keeps to (a car between
  // the car barriers, anything else between the plain ones); left as they
  // are where the world has no lanes.
  virtual void LaneLimits(const VisBaseEntity_cl* entity, float y, float& left, float& right) const = 0;

  // ---- The player helicopter and its winch ---------------------------------
  // The running game's helicopter; none while none flies.
  virtual VisBaseEntity_cl* Player() const = 0;
  // What the winch carries; none when it carries nothing or has no winch.
  virtual VisBaseEntity_cl* WinchTarget() const = 0;
  // Hooks an entity (none lets go); false without a winch.
  virtual bool SetWinchTarget(VisBaseEntity_cl* entity) = 0;
  // Where the winch's hook hangs; false without a winch.
  virtual bool WinchHook(VisVector_cl& position) const = 0;
};

// The answers of an empty world: no terrain, no playfield, no player. The
// default until start-up installs the running world's, and the base of test
// worlds that answer only what their test needs.
class cEmptyWorldQueries : public cWorldQueries {
 public:
  bool HasWorld() const override { return false; }
  bool TerrainHeight(float, float, float&) const override { return false; }
  bool TerrainNormal(float, float, VisVector_cl&) const override { return false; }
  bool WaterHeight(float&) const override { return false; }
  bool WorldBox(VisBoundingBox_cl&) const override { return false; }
  bool TraceLine(const VisVector_cl&, const VisVector_cl&, int, VisTraceLineInfo_t*,
                 cTerrainObjectInstance**) override {
    return false;
  }
  const std::uint8_t* BorderFlags() const override { return nullptr; }
  void BorderLimits(float& minY, float& maxY) const override { minY = maxY = 0.0f; }
  void LaneLimits(const VisBaseEntity_cl*, float, float&, float&) const override {}
  VisBaseEntity_cl* Player() const override { return nullptr; }
  VisBaseEntity_cl* WinchTarget() const override { return nullptr; }
  bool SetWinchTarget(VisBaseEntity_cl*) override { return false; }
  bool WinchHook(VisVector_cl&) const override { return false; }
};

namespace WorldQueries {

// Installs the answers (the caller keeps them alive); none goes back to
// the empty world.
void Install(cWorldQueries* queries);
cWorldQueries& Get();
// Whether answers other than the empty world's are installed.
bool Installed();
// Back to the empty world (tests' reset table).
void Reset();

}  // namespace WorldQueries
