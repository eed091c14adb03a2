#pragma once
// The mission's visual effects: explosions, fire, smoke, muzzle flashes,
// tracer bullets, sparks, rocket trails, spray, dust and ground fog. Each
// pool is one engine particle group with a fixed number of 64-byte records
// and its own per-frame movement; entities only ask a pool to spawn, and
// the pool moves, fades and frees its particles. A spawn that finds the
// pool full, or a position under water where the kind forbids it, spawns
// nothing and returns false.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/engine/math.h"
#include "platform/engine/particle_group.h"

// Three packed floats of a particle record (the engine's vector carries a
// fourth word, so it cannot sit in the record), convertible both ways.
struct cParticleVec {
  float x, y, z;
  cParticleVec& operator=(const VisVector_cl& v) {
    x = v.x;
    y = v.y;
    z = v.z;
    return *this;
  }
  operator VisVector_cl() const { return VisVector_cl(x, y, z); }  // NOLINT: used as the engine's vector
  cParticleVec& operator+=(const VisVector_cl& v) { return *this = VisVector_cl(*this) + v; }
  VisVector_cl operator+(const VisVector_cl& v) const { return VisVector_cl(*this) + v; }
  VisVector_cl operator-(const VisVector_cl& v) const { return VisVector_cl(*this) - v; }
  VisVector_cl operator*(float s) const { return VisVector_cl(*this) * s; }
  float GetLength() const { return VisVector_cl(*this).GetLength(); }
};
static_assert(sizeof(cParticleVec) == 12);

// One particle as the engine group stores it.
struct cParticleRecord {
  cParticleVec m_vPosition;  // world units, z up
  cParticleVec m_vStretch;   // drawn along this with the stretch flag; else scratch
  cParticleVec m_vNormal;    // facing with the normal flag; else scratch
  float m_fSize;
  int32_t m_iCounter;
  cParticleVec m_vAux;  // per-pool scratch
  uint8_t m_Color[4];   // red, green, blue, alpha
  uint8_t m_bValid;
  uint8_t m_bStretch;
  uint8_t m_bNormal;
  uint8_t m_iFrame;  // atlas cell, row by row
};
static_assert(sizeof(cParticleRecord) == 64);
static_assert(offsetof(cParticleRecord, m_vStretch) == 12);
static_assert(offsetof(cParticleRecord, m_vNormal) == 24);
static_assert(offsetof(cParticleRecord, m_fSize) == 36);
static_assert(offsetof(cParticleRecord, m_iCounter) == 40);
static_assert(offsetof(cParticleRecord, m_vAux) == 44);
static_assert(offsetof(cParticleRecord, m_Color) == 56);
static_assert(offsetof(cParticleRecord, m_bValid) == 60);
static_assert(offsetof(cParticleRecord, m_iFrame) == 63);

class cParticlePool : public VisParticleGroup_cl {
 public:
  explicit cParticlePool(int capacity);
  ~cParticlePool() override;

  // A free record index, or -1 when the pool is full. The first live
  // particle clears the group's empty mark.
  int32_t AllocParticle();
  // Frees the live particle at 'position' of the slot list (0 .. live
  // count - 1): the last live entry takes its place. The last one freed
  // sets the empty mark again. Positions outside the live part are ignored.
  void FreeParticle(int32_t position);

  int32_t GetLiveCount() const { return m_iLiveCount; }
  // The record index at a position of the slot list.
  int32_t GetSlot(int32_t position) const { return m_pSlots[position]; }
  cParticleRecord* Records() { return static_cast<cParticleRecord*>(GetParticleData()); }
  cParticleRecord& Record(int32_t index) { return Records()[index]; }

  void Tick() override {}
  // Pools stay where they are when the container moves.
  void ModSysNotifyFunctionParentAltered(int) override {}

 protected:
  // The common part of every kind's constructor: group, order, texture
  // (an install-folder name without extension), blending, atlas, stride.
  void Setup(int order, const char* texture, int transparency, int atlasColumns, int atlasRows);
  // A zeroed record marked valid; none when the pool is full.
  cParticleRecord* Spawn(int32_t* index = nullptr);
  // The common tick: nothing while the game clock is paused; otherwise each
  // live particle in slot-list order gets fn(record, record index, dt),
  // and one for which fn returns false dies and is freed.
  template <class Fn>
  void TickLive(Fn fn);

 private:
  int32_t m_iCapacity;
  int32_t m_iLiveCount = 0;
  std::unique_ptr<int32_t[]> m_pSlots;
};

// The object-detail option (0..2) that scales the pools.
int ParticleDetail();
// Whether a position is at or above the terrain's water level (true
// without terrain).
bool AboveWater(const VisVector_cl& position);

class cBulletPool : public cParticlePool {
 public:
  cBulletPool();
  bool Spawn(const VisVector_cl& position, const VisVector_cl& step);
  void Tick() override;
};

class cSprayPool : public cParticlePool {
 public:
  // The largest a spray grows: four times the largest it is born (200 at
  // the rotor wash's largest scale, 2.5).
  static constexpr float kSprayMaxSize = 2000.0f;
  cSprayPool();
  bool Spawn(const VisVector_cl& position, const VisVector_cl& velocity, float scale);
  void Tick() override;
};

class cDustPool : public cParticlePool {
 public:
  cDustPool();
  bool Spawn(const VisVector_cl& position, float scale);
  void Tick() override;
};

class cDamageSmokePool : public cParticlePool {
 public:
  cDamageSmokePool();
  bool Spawn(const VisVector_cl& position, float scale);
  void Tick() override;
};

class cExplosionPool : public cParticlePool {
 public:
  cExplosionPool();
  bool Spawn(const VisVector_cl& position, bool smokeMark);
  bool SpawnBurst(const VisVector_cl& position, float speed, int count, bool mark);
  bool SpawnInBox(const VisBoundingBox_cl& box, int bursts, int count);
  void Tick() override;
};

class cFirePool : public cParticlePool {
 public:
  cFirePool();
  bool Spawn(const VisVector_cl& position, bool mark);
  bool SpawnBurst(const VisVector_cl& position, float speed, int count);
  bool SpawnInBox(const VisBoundingBox_cl& box, int count);
  void Tick() override;
};

class cGunStreakPool : public cParticlePool {
 public:
  cGunStreakPool();
  bool Spawn(const VisVector_cl& muzzle, const VisVector_cl& aim, int frame);
  void Tick() override;
};

class cMuzzleFlashPool : public cParticlePool {
 public:
  cMuzzleFlashPool();
  ~cMuzzleFlashPool() override;
  bool Spawn(const VisVector_cl& muzzle, const VisVector_cl& aim, float sizeFactor, float value, int frame);
  void Tick() override;
  cGunStreakPool* GetStreakPool() const { return m_pStreaks; }

 private:
  cGunStreakPool* m_pStreaks;
};

class cSmokePuffPool : public cParticlePool {
 public:
  cSmokePuffPool();
  bool Spawn(const VisVector_cl& position, const VisVector_cl& velocity);
  void Tick() override;
};

class cSmokePool : public cParticlePool {
 public:
  cSmokePool();
  bool Spawn(const VisVector_cl& position, const VisVector_cl& velocity);
  void Tick() override;
  cSmokePuffPool& GetPuffPool() { return m_Puffs; }

 private:
  cSmokePuffPool m_Puffs;
};

class cSparklePool : public cParticlePool {
 public:
  cSparklePool();
  bool Spawn(const VisVector_cl& position, const VisVector_cl& velocity);
  void Tick() override;
};

class cRocketSmokePool : public cParticlePool {
 public:
  cRocketSmokePool();
  bool Spawn(const VisVector_cl& position, const VisVector_cl& backPoint, float life, const uint8_t color[4]);
  void Tick() override;
};

class cGroundFogPool : public cParticlePool {
 public:
  static constexpr int kCapacity = 500;
  explicit cGroundFogPool(float fogHeight);
  void Tick() override;
  float GetFogHeight() const { return m_fFogHeight; }

 private:
  void Place(cParticleRecord& r, float playerY);
  float m_fFogHeight;
};

// The pools of the running mission. Entities reach them here; a pool that
// does not exist is none and its spawns are skipped by the callers.
struct cMissionPools {
  // The pool kinds, in the order of the mission objects' pool pointers.
  enum eKind {
    POOL_SMOKE,
    POOL_MUZZLE_FLASH,
    POOL_EXPLOSION,
    POOL_DAMAGE_SMOKE,
    POOL_FIRE,
    POOL_SPARKLE,
    POOL_ROCKET_SMOKE,
    POOL_SPRAY,
    POOL_DUST,
    POOL_GROUND_FOG,
    POOL_KIND_COUNT
  };

  cSmokePool* m_pSmokePool = nullptr;
  cMuzzleFlashPool* m_pMuzzleFlashPool = nullptr;
  cExplosionPool* m_pExplosionPool = nullptr;
  cDamageSmokePool* m_pDamageSmokePool = nullptr;
  cFirePool* m_pFirePool = nullptr;
  cSparklePool* m_pSparklePool = nullptr;
  cRocketSmokePool* m_pRocketSmokePool = nullptr;
  cSprayPool* m_pSprayPool = nullptr;
  cDustPool* m_pDustPool = nullptr;
  cGroundFogPool* m_pGroundFogPool = nullptr;

  // The pool of a kind; none for a kind out of range or not made.
  cParticlePool* Get(int kind) const;
};
extern cMissionPools g_MissionPools;

// Mission start: deletes any pools left from before, then makes the lighter
// kinds (smoke, muzzle flash, sparkle, rocket smoke, spray, dust) only with
// object detail above 0, then the explosion, fire and damage-smoke pools
// always, in that order (the pools tick in the order they were made).
void CreateMissionPools();
// The ground fog, laid round the player's start, so made once the player
// stands there: only when the fog height's magnitude is at least 1 (a
// fog left from before goes first). Returns it, or none.
cGroundFogPool* CreateGroundFog(float fogHeight);
// Mission end: deletes every pool in the order of the kinds, the ground fog
// last, each no longer named before it goes.
void DeleteMissionPools();
