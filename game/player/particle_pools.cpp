/*
 * Runs the mission's particle effects as pools of fixed capacity, each with its own spawn rule and
 * per-frame motion. The base class hands out record slots and walks the live ones; a pool's Tick
 * passes it a function that updates one record and says whether it lives on. Pools reuse the
 * record's spare vectors for life, speed or clock, so a field's meaning depends on the pool.
 * Explosions and fires also feed the damage smoke through g_MissionPools, which names the current
 * pools. CreateMissionPools must run before CreateGroundFog, since it clears the fog as well.
 */
#include "game/player/particle_pools.h"

#include <algorithm>
#include <cmath>

#include "game/entities/world_queries.h"
#include "game/app/app_globals.h"
#include "game/app/paths.h"
#include "game/app/resources.h"
#include "game/player/player_env.h"
#include "platform/engine/game.h"
#include "platform/engine/vision.h"
#include "platform/win32/crt_rand.h"

// Members can be null, outside a mission or at low detail, so users check a pool before spawning
// into it.
cMissionPools g_MissionPools;

namespace {

float R(float a, float b) { return g_App.m_Random.RandomFloat(a, b); }
int RI(int a, int b) { return static_cast<int>(g_App.m_Random.RandomInt(static_cast<uint32_t>(a), static_cast<uint32_t>(b))); }
// The platform's 15-bit generator scaled to 0..1.
float CRand() { return static_cast<float>(crt_rand()) / static_cast<float>(CRT_RAND_MAX); }
float GameTime() { return static_cast<float>(g_App.m_Timer.GetTime()); }

// Colour bytes from float expressions: truncated, and kept in range so a
// large scale never wraps into a faint or garbage value.
uint8_t Byte(float v) {
  // Written as a negated test so that NaN also ends up as 0.
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(v);
}

void SetColor(cParticleRecord& r, int red, int green, int blue, int alpha) {
  r.m_Color[0] = Byte(static_cast<float>(red));
  r.m_Color[1] = Byte(static_cast<float>(green));
  r.m_Color[2] = Byte(static_cast<float>(blue));
  r.m_Color[3] = Byte(static_cast<float>(alpha));
}

// Works on its own copy, so the caller's vector keeps its length.
VisVector_cl Normalized(VisVector_cl v) {
  v.Normalize();
  return v;
}

// Picks a point in a cube and scales it to length 1, so directions lean slightly towards the
// cube's corners.
VisVector_cl RandomDirection() {
  VisVector_cl d(R(-1.0f, 1.0f), R(-1.0f, 1.0f), R(-1.0f, 1.0f));
  d.Normalize();
  return d;
}

// The fade shared by spray, dust and damage smoke: full 'peak' in the
// middle of the life, fading in over the last second.
float SoftFade(float life, float peak, float middle) {
  // The last second follows the remaining life: with a peak of 63, a life of 0.5 gives 31, and it
  // reaches 0 as the particle dies.
  if (life <= 1.0f) return std::trunc(peak * life);
  if (life >= 3.0f) return std::trunc(peak * std::max(life - 3.0f, 1.0f));
  return middle;
}

// Leaves y untouched when there is no player, so callers set their own default first.
bool PlayerY(float& y) {
  VisBaseEntity_cl* player = WorldQueries::Get().Player();
  if (!player) return false;
  y = player->GetPosition().y;
  return true;
}

// A dark puff where an explosion or a fire leaves smoke.
void SmokePuff(const VisVector_cl& position) {
  // Called from inside the explosion and fire ticks. It spawns into a different pool, so the list
  // being walked there doesn't change.
  if (g_MissionPools.m_pDamageSmokePool)
    g_MissionPools.m_pDamageSmokePool->Spawn(position + VisVector_cl(50.0f, 0.0f, 10.0f), R(0.5f, 1.25f));
}

VisVector_cl RandomPointIn(const VisBoundingBox_cl& box) {
  return VisVector_cl(R(box.m_vMin.x, box.m_vMax.x), R(box.m_vMin.y, box.m_vMax.y), R(box.m_vMin.z, box.m_vMax.z));
}

}  // namespace

// The setting is limited to 0, 1 or 2 and multiplies most pool capacities. A pool reads it when
// built, so a later change doesn't resize it.
int ParticleDetail() { return std::clamp(g_App.m_iGraphicDetailObjects, 0, 2); }

bool AboveWater(const VisVector_cl& position) {
  float water = 0.0f;
  // Without a water height everything counts as above water, and so does a point exactly on the
  // surface.
  if (!WorldQueries::Get().WaterHeight(water)) return true;
  return water <= position.z;
}

// ---------------------------------------------------------------- base

cParticlePool::cParticlePool(int capacity)
    : m_iCapacity(std::max(capacity, 0)), m_pSlots(new int32_t[static_cast<size_t>(std::max(capacity, 0))]) {
  // m_pSlots always holds every slot number once. The first m_iLiveCount entries are the live
  // particles and the rest are free.
  for (int32_t i = 0; i < m_iCapacity; ++i) m_pSlots[i] = i;
}

// Frees from the front until none is live, marking each record invalid first.
cParticlePool::~cParticlePool() {
  while (m_iLiveCount > 0) {
    Record(m_pSlots[0]).m_bValid = 0;
    FreeParticle(0);
  }
}

// Called from each pool's constructor once the base has its capacity. Zero atlas columns means the
// texture is a single image and no subdivision is set.
void cParticlePool::Setup(int order, const char* texture, int transparency, int atlasColumns, int atlasRows) {
  Init(Vision::Game.GetContainerEntity(), order, m_iCapacity);
  SetTransparency(static_cast<VIS_TransparencyType>(transparency));
  SetTexture(LoadTexture2D(ResolveTextureFile(InstallPath(texture))));
  if (atlasColumns > 0) SetAnimationSubdivisions(atlasColumns, atlasRows);
  // The engine steps through the records by this size, so it has to follow the struct whenever
  // fields are added.
  SetParticleStride(static_cast<int>(sizeof(cParticleRecord)), 0);
}

// Returns a slot number, or -1 when the pool is full. With three particles live it raises the
// count to four and returns m_pSlots[3]. The first particle also clears the engine's empty flag.
int32_t cParticlePool::AllocParticle() {
  if (m_iLiveCount >= m_iCapacity) return -1;
  if (m_iLiveCount == 0) SetObjectFlag(VIS_OBJECTFLAG_PARTICLES_EMPTY, false);
  ++m_iLiveCount;
  return m_pSlots[m_iLiveCount - 1];
}

// Takes a position in the live list, not a slot number. Freeing position 0 of the live slots 4, 7,
// 2 swaps the ends to 2, 7, 4 and drops the count to two, so slot 4 is the next one handed out.
// Positions outside the live range are ignored.
void cParticlePool::FreeParticle(int32_t position) {
  if (position < 0 || position >= m_iLiveCount) return;
  const int32_t last = m_iLiveCount - 1;
  if (position != last) std::swap(m_pSlots[position], m_pSlots[last]);
  --m_iLiveCount;
  if (m_iLiveCount == 0) SetObjectFlag(VIS_OBJECTFLAG_PARTICLES_EMPTY, true);
}

cParticleRecord* cParticlePool::Spawn(int32_t* index) {
  const int32_t i = AllocParticle();
  if (i < 0) return nullptr;
  cParticleRecord& r = Record(i);
  // Wipes what the slot's last particle left, so each pool's Spawn sets only the fields it needs.
  // A particle keeps its slot until it dies; only the list entries get swapped.
  r = cParticleRecord{};
  r.m_bValid = 1;
  if (index) *index = i;
  return &r;
}

// Calls fn with the record, its slot and the frame time for each live particle; false frees it.
// While the game is paused nothing moves or ages. fn must not free particles of the same pool
// itself, since that would reorder the list under the loop.
template <class Fn>
void cParticlePool::TickLive(Fn fn) {
  if (g_App.m_Timer.IsPaused()) return;
  const float dt = static_cast<float>(g_App.m_Timer.GetFrameTime());
  // A freed position takes the last live entry, which is handled at that
  // position in this same frame: every particle moves once per frame, and
  // one that dies at once is gone after a single frame.
  for (int32_t pos = 0; pos < m_iLiveCount;) {
    const int32_t slot = m_pSlots[pos];
    cParticleRecord& r = Record(slot);
    if (fn(r, slot, dt)) {
      ++pos;
    } else {
      r.m_bValid = 0;
      FreeParticle(pos);
    }
  }
}

// ---------------------------------------------------------------- bullets

cBulletPool::cBulletPool() : cParticlePool(500 * ParticleDetail()) { Setup(16, "gfx/helicopter/bullet", 2, 0, 0); }

// Here step is the distance per frame, not per second: it is stored by placing the previous
// position one step back.
bool cBulletPool::Spawn(const VisVector_cl& position, const VisVector_cl& step) {
  cParticleRecord* r = cParticlePool::Spawn();
  if (!r) return false;
  SetColor(*r, 192, 192, 160, 224);
  r->m_vPosition = position;
  r->m_vAux = position - step;
  r->m_fSize = 10.0f;
  // Half a second of life per detail level, so 1 second at level 2.
  r->m_vNormal.x = static_cast<float>(ParticleDetail()) * 0.5f;
  return true;
}

void cBulletPool::Tick() {
  float water = 0.0f;
  const bool hasWater = WorldQueries::Get().WaterHeight(water);
  TickLive([&](cParticleRecord& r, int32_t, float dt) {
    const VisVector_cl old = r.m_vPosition;
    // In water both the carried step and the fall are cut to 0.9 in each frame.
    const float k = (!hasWater || old.z >= water) ? 1.0f : 0.9f;
    VisVector_cl next(old.x + (old.x - r.m_vAux.x) * k, old.y + (old.y - r.m_vAux.y) * k,
                      old.z + (old.z - r.m_vAux.z) * k - dt * 20.0f * k);
    float ground = 0.0f;
    // Holds the bullet at most 2 units under the ground. The held height enters the next step too,
    // because motion comes from the difference between the two positions.
    if (WorldQueries::Get().TerrainHeight(next.x, next.y, ground) && next.z < ground - 2.0f) next.z = ground - 2.0f;
    r.m_vAux = old;
    r.m_vPosition = next;
    float& life = r.m_vNormal.x;
    life -= dt;
    // The fade covers the last second: 0.75 seconds left gives an alpha of 168.
    r.m_Color[3] = life <= 1.0f ? Byte(std::trunc(life * 224.0f)) : 224;
    return life > 0.0f;
  });
}

// ---------------------------------------------------------------- spray

cSprayPool::cSprayPool() : cParticlePool(500 * ParticleDetail()) { Setup(26, "gfx/base/smokefull", 2, 2, 2); }

// Fails for a point under water or a full pool. At scale 1 the life is between 0.5 and 1 second,
// kept in m_vStretch.x.
bool cSprayPool::Spawn(const VisVector_cl& position, const VisVector_cl& velocity, float scale) {
  if (!AboveWater(position)) return false;
  cParticleRecord* r = cParticlePool::Spawn();
  if (!r) return false;
  const int g = 2 * RI(96, 128);
  SetColor(*r, g, g, g, 0);
  // This faint alpha holds only until the first tick, when SoftFade takes over.
  r->m_Color[3] = Byte(std::trunc(8.0f * scale));
  r->m_vPosition = position;
  r->m_fSize = R(100.0f, 200.0f) * scale;
  r->m_iFrame = static_cast<uint8_t>(RI(0, 4));
  r->m_vAux = velocity;
  r->m_vStretch.x = R(1.0f, 2.0f) * scale / 2.0f;
  return true;
}

void cSprayPool::Tick() {
  TickLive([](cParticleRecord& r, int32_t, float dt) {
    // A spray thrown away from the camera grows with its speed that way,
    // which over its life would make it a hundred thousand units wide: a
    // grey veil over the whole view that hides everything, the gun's
    // tracer too. It grows to a few times its largest size at birth.
    r.m_fSize = std::min(r.m_fSize + r.m_vAux.x * 80.0f * dt, kSprayMaxSize);
    r.m_vPosition += r.m_vAux * dt;
    float& life = r.m_vStretch.x;
    life -= dt;
    r.m_Color[3] = Byte(SoftFade(life, 63.0f, 32.0f));
    return life > 0.0f;
  });
}

// ---------------------------------------------------------------- dust

cDustPool::cDustPool() : cParticlePool(500 * ParticleDetail()) { Setup(27, "gfx/base/smokefull", 3, 2, 2); }

// Dust lies flat on the ground, with its normal pointing up. It lives 2 to 4 seconds whatever the
// scale, which affects only size and starting alpha. Unlike spray, it has no water test.
bool cDustPool::Spawn(const VisVector_cl& position, float scale) {
  cParticleRecord* r = cParticlePool::Spawn();
  if (!r) return false;
  const int g = RI(32, 64);
  SetColor(*r, g / 2, g / 2, g, 0);
  r->m_Color[3] = Byte(std::trunc(8.0f * scale));
  r->m_vPosition = position;
  r->m_fSize = R(100.0f, 200.0f) * scale;
  r->m_bNormal = 1;
  r->m_vNormal = VisVector_cl(0.0f, 0.0f, 1.0f);
  r->m_bStretch = 1;
  r->m_vStretch = VisVector_cl(r->m_fSize, 0.0f, 0.0f);
  r->m_vAux.x = R(1.0f, 2.0f);
  r->m_vAux.y = 2.0f * R(1.0f, 2.0f);
  return true;
}

void cDustPool::Tick() {
  TickLive([](cParticleRecord& r, int32_t, float dt) {
    r.m_fSize += r.m_vAux.x * 200.0f * dt;
    // The stretch has to follow the size, as Spawn set them equal.
    r.m_vStretch.x = r.m_fSize;
    float& life = r.m_vAux.y;
    life -= dt;
    r.m_Color[3] = Byte(SoftFade(life, 32.0f, 32.0f));
    return life > 0.0f;
  });
}

// ---------------------------------------------------------------- damage smoke

cDamageSmokePool::cDamageSmokePool() : cParticlePool(100000 * ParticleDetail()) {
  Setup(19, "gfx/base/smokefull", 2, 2, 2);
}

// Scale sets size, drift and life together: m_vAux holds the remaining life, the sideways drift
// and the rise. A small scale therefore gives smoke that is smaller, slower and gone sooner.
bool cDamageSmokePool::Spawn(const VisVector_cl& position, float scale) {
  if (!AboveWater(position)) return false;
  cParticleRecord* r = cParticlePool::Spawn();
  if (!r) return false;
  const int g = RI(64, 128);
  SetColor(*r, g, g, g, 0);
  r->m_Color[3] = Byte(std::trunc(16.0f * scale));
  r->m_vPosition = position;
  r->m_fSize = R(100.0f, 200.0f) * scale;
  r->m_vAux.x = R(1.0f, 4.0f) * scale;
  r->m_vAux.y = R(0.5f, 1.0f) * scale;
  r->m_vAux.z = R(0.5f, 4.0f) * scale;
  r->m_iFrame = static_cast<uint8_t>(RI(0, 4));
  r->m_vStretch = RandomDirection() * r->m_fSize;
  return true;
}

void cDamageSmokePool::Tick() {
  float playerY = 0.0f;
  const bool hasPlayer = PlayerY(playerY);
  TickLive([&](cParticleRecord& r, int32_t slot, float dt) {
    float& life = r.m_vAux.x;
    float& driftY = r.m_vAux.y;
    float& driftZ = r.m_vAux.z;
    // Slot numbers give neighbouring particles slightly different speeds without storing another
    // random value.
    const float odd = static_cast<float>(slot % 2);
    // With no player the distance is made huge, so the smoke takes the undisturbed branch.
    const float d = hasPlayer ? playerY - r.m_vPosition.y : 1.0e30f;
    // Growth follows the remaining life, so old smoke swells more slowly than fresh smoke.
    r.m_fSize += life * 80.0f * dt;
    // Far from the player the smoke rises and sways on a sine wave, whose phase comes from its
    // slot and height.
    if (std::fabs(d) >= 1000.0f) {
      const float s = std::sin((static_cast<float>(slot) + r.m_vPosition.z) / 500.0f);
      r.m_vPosition.x += dt * (odd + 200.0f) * 0.5f;
      r.m_vPosition.y += dt * (odd + 25.0f) * driftY * 2.0f * s;
      r.m_vPosition.z += dt * (odd + 100.0f) * driftZ;
    } else {
      const float tenth = static_cast<float>(slot % 10);
      // Pushes the smoke away from the player and down. Slot 7 with the player at a larger y gets
      // a drift of -7 and a vertical drift of -1.4, while slots ending in 0 get none. The values
      // stay in the record, so the smoke keeps this drift after the player has gone.
      driftY = -tenth * static_cast<float>((d > 0.0f) - (d < 0.0f));
      driftZ = -tenth / 5.0f;
      r.m_vPosition.x += dt * (odd + 200.0f) * 0.5f;
      r.m_vPosition.y += dt * (odd + 50.0f) * driftY;
      r.m_vPosition.z += dt * (odd + 100.0f) * driftZ;
    }
    life -= dt;
    r.m_Color[3] = Byte(SoftFade(life, 32.0f, 32.0f));
    return life > 0.0f;
  });
}

// ---------------------------------------------------------------- explosions

cExplosionPool::cExplosionPool() : cParticlePool(5000 * ParticleDetail()) {
  Setup(18, "gfx/base/explosions", 3, 10, 10);
}

bool cExplosionPool::Spawn(const VisVector_cl& position, bool smokeMark) {
  if (!AboveWater(position)) return false;
  cParticleRecord* r = cParticlePool::Spawn();
  if (!r) return false;
  const int g = RI(16, 224);
  SetColor(*r, g, g, g, RI(192, 224));
  r->m_vPosition = position;
  // A marked explosion owes one smoke puff, which Tick pays out near the end of the animation.
  r->m_iCounter = smokeMark ? 1 : 0;
  r->m_fSize = R(250.0f, 300.0f) * 1.5f;
  r->m_vNormal.x = 2.0f * R(1.5f, 1.95f);
  r->m_vNormal.y = R(0.5f, 1.0f);
  r->m_vNormal.z = 0.25f * CRand() + 0.75f;
  r->m_vStretch.x = R(-0.2f, 0.2f);
  r->m_vAux.x = R(0.0f, 4.0f);
  // The 10 by 10 atlas holds four sequences of 5 by 5 images, and these are their first cells. The
  // clock starts at 0 to 4, within a sequence's first row.
  static constexpr float kQuadrants[4] = {0.0f, 5.0f, 50.0f, 55.0f};
  r->m_vAux.y = kQuadrants[g_App.m_Random.Next() % 4];
  r->m_iFrame = static_cast<uint8_t>(std::trunc(r->m_vAux.y + r->m_vAux.x));
  return true;
}

// Places the particles on a sphere of radius speed, which is a distance here and not a velocity.
// Every tenth is marked for smoke: a count of 50 marks five, and a count of 1 marks its only one.
// True means at least one was spawned.
bool cExplosionPool::SpawnBurst(const VisVector_cl& position, float speed, int count, bool mark) {
  bool any = false;
  for (int i = count - 1; i >= 0; --i) {
    const VisVector_cl direction = RandomDirection() * speed;
    if (Spawn(position + direction, mark && i % 10 == 0)) any = true;
  }
  return any;
}

// Each burst gets its own random point in the box. The rocket's 50 bursts of 1 therefore give up
// to 50 scattered explosions, each marked for smoke.
bool cExplosionPool::SpawnInBox(const VisBoundingBox_cl& box, int bursts, int count) {
  count = std::clamp(count, 0, 255);
  bool any = false;
  for (int b = 0; b < bursts; ++b)
    if (SpawnBurst(RandomPointIn(box), 1.0f, count, true)) any = true;
  return any;
}

void cExplosionPool::Tick() {
  const float now = GameTime();
  TickLive([now](cParticleRecord& r, int32_t, float dt) {
    r.m_fSize += 5.0f * dt;
    r.m_fSize += r.m_vNormal.y * 10.0f * dt;
    r.m_vNormal.x -= dt;  // the life only counts down; the atlas sequence ends the particle
    r.m_vPosition.y += std::sin(now * r.m_vStretch.x) * dt * 100.0f;
    r.m_vPosition.z += dt * 200.0f * r.m_vNormal.z;
    float& clock = r.m_vAux.x;
    // The clock runs at 10 images a second, so the 25 images last at most 2.5 seconds. f0 and f1
    // are the images before and after this frame's advance.
    const int f0 = static_cast<int>(std::trunc(clock)) % 25;
    clock += dt * 10.0f;
    const int f1 = static_cast<int>(std::trunc(clock)) % 25;
    if (f1 == f0) return true;
    if (f1 > f0) {
      // Releases the smoke as the sequence passes its 21st image. The counter then drops, so the
      // following images don't release it again.
      if (f0 < 22 && f1 > 20 && r.m_iCounter > 0) {
        SmokePuff(r.m_vPosition);
        --r.m_iCounter;
      }
      // Turns the sequence number into an atlas cell, with rows 10 cells apart. For number 7 in
      // the sequence starting at 55 this gives 55 + 2 + 10 = 67.
      r.m_iFrame = static_cast<uint8_t>(static_cast<int>(std::trunc(r.m_vAux.y)) + f1 % 5 + (f1 / 5) * 10);
      return true;
    }
    // The number has wrapped round, so the sequence is over. A long frame can jump past the smoke
    // images, and the puff still owed is released here.
    if (r.m_iCounter != 0) SmokePuff(r.m_vPosition);
    return false;
  });
}

// ---------------------------------------------------------------- fire

cFirePool::cFirePool() : cParticlePool(1000 * ParticleDetail()) { Setup(23, "gfx/base/fire", 3, 5, 5); }

bool cFirePool::Spawn(const VisVector_cl& position, bool mark) {
  if (!AboveWater(position)) return false;
  cParticleRecord* r = cParticlePool::Spawn();
  if (!r) return false;
  const int g = RI(16, 224);
  SetColor(*r, g, g, g, RI(192, 224));
  r->m_vPosition = position;
  // A marked flame starts at 2 so that Tick can tell it apart and let it smoke.
  r->m_iCounter = mark ? 2 : 1;
  r->m_fSize = R(250.0f, 300.0f);
  const float now = GameTime();
  // The clock is stored as game time plus an offset, and Tick subtracts the time again to get the
  // image number.
  r->m_vAux.x = now + R(1.0f, 8.0f);
  r->m_iFrame = static_cast<uint8_t>(std::trunc(r->m_vAux.x - now));
  return true;
}

// A centre under water drops the whole burst at once. Otherwise Spawn tests each point again, so
// parts of it may still be refused.
bool cFirePool::SpawnBurst(const VisVector_cl& position, float speed, int count) {
  if (!AboveWater(position)) return false;
  bool any = false;
  for (int i = count - 1; i >= 0; --i)
    if (Spawn(position + RandomDirection() * speed, i % 10 == 0)) any = true;
  return any;
}

bool cFirePool::SpawnInBox(const VisBoundingBox_cl& box, int count) {
  // Only the middle of the box decides here, so a half-sunken object still burns at those points
  // that lie above the water.
  if (!AboveWater((box.m_vMin + box.m_vMax) * 0.5f)) return false;
  bool any = false;
  for (int i = 0; i < count; ++i)
    if (Spawn(RandomPointIn(box), i % 10 == 0)) any = true;
  return any;
}

void cFirePool::Tick() {
  const float now = GameTime();
  TickLive([now](cParticleRecord& r, int32_t, float dt) {
    float& clock = r.m_vAux.x;
    clock += dt * 30.0f;
    const int old = r.m_iFrame;
    // The clock gains 30 a second while the subtracted time moves on as well, so the flame shows
    // about 29 images a second. The lower limit keeps the remainder from going negative.
    const int frame = std::max(static_cast<int>(std::trunc(clock - now)), 0) % 25;
    r.m_iFrame = static_cast<uint8_t>(frame);
    // A smaller number than before means a lap of 25 images is complete. The counter is lowered
    // once per lap, and a marked flame gives its one puff on the first.
    if (frame < old % 25) {
      if (r.m_iCounter == 2) SmokePuff(r.m_vPosition);
      const int before = r.m_iCounter--;
      if (before < 0) return false;
    }
    return true;
  });
}

// ---------------------------------------------------------------- muzzle flashes and gun streaks

cGunStreakPool::cGunStreakPool() : cParticlePool(1000 * ParticleDetail()) {
  Setup(22, "gfx/helicopter/gunstreak", 2, 2, 2);
}

// Puts one streak at a random point on the line from the muzzle to a slightly scattered target.
// Its length is fixed at 100, whatever the distance.
bool cGunStreakPool::Spawn(const VisVector_cl& muzzle, const VisVector_cl& aim, int frame) {
  cParticleRecord* r = cParticlePool::Spawn();
  if (!r) return false;
  const VisVector_cl target(aim.x + R(-5.0f, 5.0f), aim.y + R(-5.0f, 5.0f), aim.z + R(-5.0f, 5.0f));
  const VisVector_cl w = target - muzzle;
  r->m_vPosition = muzzle + w * R(0.0f, 1.0f);
  r->m_fSize = R(98.0f, 102.0f) * 0.6f;
  r->m_vStretch = Normalized(w) * 100.0f;
  r->m_bStretch = 1;
  r->m_iFrame = static_cast<uint8_t>(frame);
  SetColor(*r, 255, 255, 255, 255);
  return true;
}

void cGunStreakPool::Tick() {
  TickLive([](cParticleRecord& r, int32_t, float dt) {
    r.m_vAux.x -= dt;
    return r.m_vAux.x > 0.0f;
  });
}

// The flash pool owns its streak pool and deletes it in its destructor.
cMuzzleFlashPool::cMuzzleFlashPool() : cParticlePool(100 * ParticleDetail()), m_pStreaks(new cGunStreakPool) {
  Setup(20, "gfx/helicopter/muzzleflash", 3, 2, 2);
}

cMuzzleFlashPool::~cMuzzleFlashPool() { delete m_pStreaks; }

bool cMuzzleFlashPool::Spawn(const VisVector_cl& muzzle, const VisVector_cl& aim, float sizeFactor, float /*value*/,
                             int frame) {
  // Detail 1 gives 10 streaks and detail 2 gives 15. They come before the flash takes its slot, so
  // they appear even if the flash pool is full, and the result speaks only for the flash.
  const int streaks = (ParticleDetail() + 1) * 5;
  for (int i = 0; i < streaks; ++i) m_pStreaks->Spawn(muzzle, aim, frame);
  cParticleRecord* r = cParticlePool::Spawn();
  if (!r) return false;
  r->m_vPosition = muzzle;
  r->m_fSize = 200.0f * sizeFactor;
  r->m_vStretch = Normalized(aim - muzzle) * (200.0f * sizeFactor);
  r->m_bStretch = 1;
  r->m_iFrame = static_cast<uint8_t>(frame);
  SetColor(*r, 255, 255, 255, 255);
  return true;
}

// A flash lasts until the next tick that isn't paused, so continuous fire needs a new one each
// frame.
void cMuzzleFlashPool::Tick() {
  TickLive([](cParticleRecord&, int32_t, float) { return false; });
}

// ---------------------------------------------------------------- smoke and dirt

cSmokePuffPool::cSmokePuffPool() : cParticlePool(100 * ParticleDetail()) { Setup(21, "gfx/base/smoke", 2, 0, 0); }

bool cSmokePuffPool::Spawn(const VisVector_cl& position, const VisVector_cl& velocity) {
  VisVector_cl normal;
  // Without loaded terrain there is no slope to bounce from, so no dirt is thrown up.
  if (!WorldQueries::Get().TerrainNormal(position.x, position.y, normal)) return false;
  // The velocity bounced off the ground.
  VisVector_cl b = velocity - normal * (2.0f * velocity.Dot(normal));
  bool any = false;
  for (int i = 0; i < 5; ++i) {
    // The scatter adds up, because each puff starts from the direction the one before it left.
    b.x += R(-0.01f, 0.01f);
    b.y += R(-0.01f, 0.01f);
    b.Normalize();
    cParticleRecord* r = cParticlePool::Spawn();
    // A full pool ends the loop, and the puffs already made still count as success.
    if (!r) break;
    any = true;
    SetColor(*r, 113, 56, 0, 128);
    r->m_fSize = 20.0f;
    r->m_bStretch = 1;
    r->m_vPosition = VisVector_cl(position.x + R(-10.0f, 10.0f), position.y + R(-10.0f, 10.0f), position.z);
    VisVector_cl s = b * -1.0f;
    s.x += R(-2.0f, 2.0f);
    s.y += R(-2.0f, 2.0f);
    r->m_vStretch = Normalized(s) * 50.0f;
    r->m_vAux.x = R(0.5f, 0.75f);
  }
  return any;
}

void cSmokePuffPool::Tick() {
  TickLive([](cParticleRecord& r, int32_t, float dt) {
    // The stretch doubles as velocity: its length of 50 gives 250 units a second at first.
    // Lowering z below bends the path and tilts the sprite with it.
    r.m_vPosition += r.m_vStretch * (5.0f * dt);
    r.m_vStretch.z -= 5.0f * dt;
    r.m_vAux.x -= dt;
    return r.m_vAux.x > 0.0f;
  });
}

cSmokePool::cSmokePool() : cParticlePool(500 * ParticleDetail()) { Setup(17, "gfx/base/smoke", 2, 0, 0); }

bool cSmokePool::Spawn(const VisVector_cl& position, const VisVector_cl& velocity) {
  cParticleRecord* r = cParticlePool::Spawn();
  if (!r) return false;
  const int g = 64 + static_cast<int>(g_App.m_Random.Next() % 128);
  SetColor(*r, g, g, g, 224);
  r->m_vPosition = position;
  r->m_vAux = velocity;
  r->m_fSize = R(65.0f, 130.0f);
  // Two seconds of life per detail level, so 4 seconds at level 2.
  r->m_vNormal.x = 2.0f * static_cast<float>(ParticleDetail());
  r->m_vNormal.y = CRand();
  r->m_vNormal.z = CRand() * 0.25f + 0.75f;
  // Reached only when the smoke itself found a slot; the puffs may still fail without changing the
  // result.
  m_Puffs.Spawn(position, velocity);
  return true;
}

void cSmokePool::Tick() {
  TickLive([](cParticleRecord& r, int32_t, float dt) {
    r.m_fSize += 3.0f * dt;
    r.m_vPosition += r.m_vAux * r.m_vNormal.z;  // per frame, as the smoke was tuned
    // The speed factor shrinks by one per cent each tick, so the smoke slows down and its travel
    // stays bounded.
    r.m_vNormal.z *= 0.99f;
    r.m_fSize += r.m_vNormal.y * 10.0f * dt;
    float& life = r.m_vNormal.x;
    life -= dt;
    // The fade starts 2 seconds before the end at 2 * 127 = 254, so it follows the full 255
    // without a visible jump.
    r.m_Color[3] = life <= 2.0f ? Byte(std::trunc(life * 127.0f)) : 255;
    return life > 0.0f;
  });
}

// ---------------------------------------------------------------- sparkles

cSparklePool::cSparklePool() : cParticlePool(50 * ParticleDetail()) {
  Setup(24, "gfx/base/VisParticle_Sparkle", 3, 0, 0);
}

// The stretch is the velocity times the size, so faster sparkles are drawn longer.
bool cSparklePool::Spawn(const VisVector_cl& position, const VisVector_cl& velocity) {
  if (!AboveWater(position)) return false;
  cParticleRecord* r = cParticlePool::Spawn();
  if (!r) return false;
  r->m_fSize = 22.0f;
  r->m_vPosition = position;
  r->m_vAux = velocity;
  SetColor(*r, 255, 255, 255, 255);
  r->m_bStretch = 1;
  r->m_vStretch = velocity * 22.0f;
  r->m_vNormal.x = 2.0f;
  return true;
}

void cSparklePool::Tick() {
  TickLive([](cParticleRecord& r, int32_t, float dt) {
    r.m_vPosition += r.m_vAux * (dt * 500.0f);
    r.m_vAux.z -= 2.0f * dt;
    // Rebuilt after the fall has changed the velocity, so the sprite keeps pointing along its
    // flight.
    r.m_vStretch = r.m_vAux * r.m_fSize;
    float& life = r.m_vNormal.x;
    life -= dt;
    r.m_Color[3] = Byte(std::trunc(life / 2.0f * 255.0f));
    return life > 0.0f;
  });
}

// ---------------------------------------------------------------- rocket trails

cRocketSmokePool::cRocketSmokePool() : cParticlePool(500 * ParticleDetail()) {
  Setup(25, "gfx/base/VisParticle_Smoke", 3, 0, 0);
}

bool cRocketSmokePool::Spawn(const VisVector_cl& position, const VisVector_cl& backPoint, float life,
                             const uint8_t color[4]) {
  cParticleRecord* r = cParticlePool::Spawn();
  if (!r) return false;
  for (int i = 0; i < 4; ++i) r->m_Color[i] = color[i];
  // Holds the remaining life, the full life and the starting alpha, which Tick needs to scale the
  // fade for any caller's values.
  r->m_vAux = VisVector_cl(life, life, static_cast<float>(color[3]));
  r->m_fSize = 50.0f;
  const VisVector_cl w = backPoint - position;
  r->m_bStretch = 1;
  // A fifth longer than the gap to the back point, so that puffs in a row overlap.
  r->m_vStretch = w * 1.2f;
  r->m_vPosition = position - Normalized(w) * 5.0f;
  return true;
}

void cRocketSmokePool::Tick() {
  TickLive([](cParticleRecord& r, int32_t, float dt) {
    float& life = r.m_vAux.x;
    life -= dt;
    // Leaves before the division below: a life that is still positive means the full life was
    // positive too. An alpha of 200 with 0.5 of 2 seconds left gives 50.
    if (life <= 0.0f) return false;
    r.m_Color[3] = Byte(std::trunc(r.m_vAux.z * life / r.m_vAux.y));
    return true;
  });
}

// ---------------------------------------------------------------- ground fog

cGroundFogPool::cGroundFogPool(float fogHeight) : cParticlePool(kCapacity), m_fFogHeight(fogHeight) {
  Setup(28, "gfx/base/groundfog", 2, 0, 0);
  // Fills the whole pool at once around the mission's start position. The capacity doesn't depend
  // on the detail level.
  const float startY = PlayerEnv::Get().StartPosition().y;
  for (int i = 0; i < kCapacity; ++i) {
    cParticleRecord* r = cParticlePool::Spawn();
    if (!r) break;
    r->m_vPosition = VisVector_cl(R(-4000.0f, 2000.0f), startY + R(-4000.0f, 4000.0f), fogHeight + R(-20.0f, 20.0f));
    SetColor(*r, 255, 255, 255, 0);
    r->m_vAux.x = R(0.5f, 2.0f);
    r->m_fSize = R(1000.0f, 2000.0f);
  }
}

// Scatters an existing patch afresh near the player instead of freeing and respawning it. It
// starts at alpha 0 and age 0, so it fades in and doesn't pop up.
void cGroundFogPool::Place(cParticleRecord& r, float playerY) {
  r.m_vPosition = VisVector_cl(R(-2000.0f, 500.0f), playerY + R(-4000.0f, 4000.0f), m_fFogHeight + R(-200.0f, 0.0f));
  SetColor(r, 255, 255, 255, 0);
  r.m_vAux.x = 0.0f;
  r.m_fSize = R(1000.0f, 2000.0f);
  r.m_bValid = 1;
}

void cGroundFogPool::Tick() {
  float playerY = 0.0f;
  PlayerY(playerY);
  TickLive([&](cParticleRecord& r, int32_t slot, float dt) {
    // Patches drift at 0 to 1.9 units a second depending on their slot, so the fog doesn't slide
    // as one sheet.
    r.m_vPosition.y += dt * static_cast<float>(slot % 20) / 10.0f;
    float& age = r.m_vAux.x;
    age += dt;
    // The patch reaches its full alpha of 128 after one second.
    r.m_Color[3] = Byte(std::trunc(std::min(128.0f * age, 128.0f)));
    // A patch moves on after 2 or 3 seconds, or once it is too far from the player. The 4010 lies
    // just beyond the 4000 that Place uses, so a newly placed patch isn't moved again at once. The
    // function always returns true, so the number of patches stays constant.
    if (std::fabs(r.m_vPosition.y - playerY) > 4010.0f || age > 2.0f + static_cast<float>(slot % 2)) Place(r, playerY);
    return true;
  });
}

// ---------------------------------------------------------------- the mission's set

cParticlePool* cMissionPools::Get(int kind) const {
  switch (kind) {
    case POOL_SMOKE: return m_pSmokePool;
    case POOL_MUZZLE_FLASH: return m_pMuzzleFlashPool;
    case POOL_EXPLOSION: return m_pExplosionPool;
    case POOL_DAMAGE_SMOKE: return m_pDamageSmokePool;
    case POOL_FIRE: return m_pFirePool;
    case POOL_SPARKLE: return m_pSparklePool;
    case POOL_ROCKET_SMOKE: return m_pRocketSmokePool;
    case POOL_SPRAY: return m_pSprayPool;
    case POOL_DUST: return m_pDustPool;
    case POOL_GROUND_FOG: return m_pGroundFogPool;
    default: return nullptr;
  }
}

void CreateMissionPools() {
  // Drops the old set first, so a second call neither leaks pools nor mixes detail levels.
  DeleteMissionPools();
  cMissionPools& p = g_MissionPools;
  if (ParticleDetail() > 0) {
    p.m_pSmokePool = new cSmokePool();
    p.m_pMuzzleFlashPool = new cMuzzleFlashPool();
    p.m_pSparklePool = new cSparklePool();
    p.m_pRocketSmokePool = new cRocketSmokePool();
    p.m_pSprayPool = new cSprayPool();
    p.m_pDustPool = new cDustPool();
  }
  // These three exist at every detail level, but at level 0 their capacity is zero and each spawn
  // simply fails.
  p.m_pExplosionPool = new cExplosionPool();
  p.m_pFirePool = new cFirePool();
  p.m_pDamageSmokePool = new cDamageSmokePool();
}

namespace {
// Deletes a pool after g_MissionPools stops naming it.
template <class Pool>
void Delete(Pool*& named) {
  // The name is cleared before the destructor runs, so nothing can reach a half-destroyed pool
  // through g_MissionPools. A null pointer passes through without effect.
  Pool* pool = named;
  named = nullptr;
  delete pool;
}
}  // namespace

cGroundFogPool* CreateGroundFog(float fogHeight) {
  Delete(g_MissionPools.m_pGroundFogPool);
  // A height within 1 unit of zero means no fog: 0.5 removes the old fog and returns null, while
  // -20 creates a new one.
  if (std::fabs(fogHeight) >= 1.0f) g_MissionPools.m_pGroundFogPool = new cGroundFogPool(fogHeight);
  return g_MissionPools.m_pGroundFogPool;
}

// Covers the fog too, although CreateMissionPools doesn't build it. A second call does nothing, as
// the pointers are already null.
void DeleteMissionPools() {
  cMissionPools& p = g_MissionPools;
  Delete(p.m_pSmokePool);
  Delete(p.m_pMuzzleFlashPool);
  Delete(p.m_pExplosionPool);
  Delete(p.m_pDamageSmokePool);
  Delete(p.m_pFirePool);
  Delete(p.m_pSparklePool);
  Delete(p.m_pRocketSmokePool);
  Delete(p.m_pSprayPool);
  Delete(p.m_pDustPool);
  Delete(p.m_pGroundFogPool);
}
