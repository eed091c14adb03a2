/*
 * Runs the player's helicopter: it gathers the model's bones, rockets, winch and damage textures
 * at init, then moves and animates them each unpaused frame. Commands mostly set targets or flags,
 * such as the control target or the firing flag, which ThinkFunction turns into motion, sound and
 * effects. ThinkFunction calls FlightStep once the attitude is set, because the ground clearance
 * depends on the lean. Winch and rockets are held by entity number and looked up at each use. The
 * gun set, clock, tracer counter and class ids are shared by the whole class and cleared by
 * ResetClassState.
 */
#include "game/player/player_helicopter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "game/entities/mission_env.h"
#include "game/entities/world_queries.h"
#include "game/app/app_globals.h"
#include "game/entities/bind_entity.h"
#include "game/entities/entities_env.h"
#include "game/entities/entity_classes.h"
#include "game/entities/entity_messages.h"
#include "game/entities/terrain_object_instance.h"
#include "game/player/cable_winch.h"
#include "game/player/helicopter_rocket_entity.h"
#include "game/player/player_effects.h"
#include "game/player/player_env.h"
#include "platform/engine/game.h"
#include "platform/engine/model.h"
#include "platform/engine/physics.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/vis_math.h"
#include "platform/engine/vision.h"
#include "platform/win32/crt_rand.h"

namespace {

// Class-wide: one player helicopter exists at a time.
int g_GunSet = -1;
// Seconds of unpaused thinking; it times the small yaw shake while firing.
float g_Clock = 0.0f;
// Goes up once per tracer; its remainder by the barrel count picks the barrel.
int g_TracerCounter = 0;
// -2 means not looked up yet, which keeps it apart from a negative answer of the lookup itself.
int g_ConvoyClassId = -2;
int g_PowerUpClassId = -2;

// Going from rest to full control takes half a second, from full one way to full the other a whole
// second.
constexpr float kControlRate = 2.0f;   // control units per second
// A full turn, facing 0 to 1, takes about 0.75 seconds.
constexpr float kTurnRate = 1.33f;     // facing per second
constexpr float kTurnStart = 0.9f;     // sideways control that starts a turn
constexpr float kBaseSpeed = 1300.0f;  // units per second at full control
constexpr float kEscortRange = 4000.0f;
constexpr float kPlayfieldX = -500.0f;
const VisVector_cl kNoWinchHook(0.0f, 0.0f, 1000000.0f);

// Joint rotations below are (yaw, pitch, roll) of the bone: the rotors and
// gun barrels spin about their bone's own z axis (the model data points
// each spinning bone's z along its axle), the root turns the helicopter
// about its up axis to face the other way and pitches it with the
// sideways control.
float R(float a, float b) { return g_App.m_Random.RandomFloat(a, b); }

float FrameTime() { return static_cast<float>(g_App.m_Timer.GetFrameTime()); }

// Moves value towards target by at most maxStep.
float Ease(float value, float target, float maxStep) {
  // The step is cut to the remaining distance, so the value lands on the target and never swings
  // past it: 0.9 towards 1.0 with a step of 0.2 gives exactly the target.
  const float d = value - target;
  if (d == 0.0f) return value;
  const float step = std::min(std::fabs(d), maxStep);
  return d > 0.0f ? value - step : value + step;
}

VisVector_cl BonePosition(const VisBone_cl& bone) {
  VisMatrix4x4_cl m;
  bone.GetGlobalBoneMatrix(m);
  return m.GetTranslation();
}

int ClassId(int& cache, const char* name) {
  // Whatever the lookup answers is kept, a failure too, until ResetClassState; callers therefore
  // test for an id of at least 0.
  if (cache == -2) cache = VisGame_cl::GetClassID(name);
  return cache;
}

PlayerEnv::Services& Env() { return PlayerEnv::Get(); }
MissionEnv::Services& Mission() { return MissionEnv::Get(); }

}  // namespace

int cPlayerHelicopterEntity::GetGunSet() { return g_GunSet; }

// Only forgets the numbers: a gun loop still playing is not stopped here, and a later
// SetMachineGun(false) would no longer know which one to stop.
void cPlayerHelicopterEntity::ResetClassState() {
  g_GunSet = -1;
  g_Clock = 0.0f;
  g_TracerCounter = 0;
  g_ConvoyClassId = -2;
  g_PowerUpClassId = -2;
}

cPlayerHelicopterEntity::cPlayerHelicopterEntity() = default;
cPlayerHelicopterEntity::~cPlayerHelicopterEntity() = default;

VisBaseEntity_cl* cPlayerHelicopterEntity::Entity(int number) const {
  // Number 0 stands for no entity, which is what the winch and rocket fields hold when empty.
  if (number == 0 || !GetGame()) return nullptr;
  return GetGame()->GetEntityByNumber(number);
}

cCableWinchEntity* cPlayerHelicopterEntity::GetWinch() const {
  // The cast also answers null when the number belongs to an entity of another class.
  return dynamic_cast<cCableWinchEntity*>(Entity(m_iWinch));
}
VisBaseEntity_cl* cPlayerHelicopterEntity::GetRackRocket(int i) const {
  return (i >= 0 && i < kRocketPairs) ? Entity(m_RackRockets[i]) : nullptr;
}
VisBaseEntity_cl* cPlayerHelicopterEntity::GetFlyingRocket(int i) const {
  return (i >= 0 && i < kRocketPairs) ? Entity(m_FlyingRockets[i]) : nullptr;
}

// The caller owns the bone returned. A model without the named bone gives null, so every use of a
// bone has to check for it.
VisBone_cl* cPlayerHelicopterEntity::MakeBone(const char* name, int flags) {
  VisModelInterface_cl* model = GetModel();
  if (!model || model->GetBoneIndex(name) < 0) return nullptr;
  return new VisBone_cl(this, name, flags);
}

void cPlayerHelicopterEntity::OnModelChanged() {
  if (VisModelInterface_cl* model = GetModel()) model->SetAlphaThreshold(1.0f / 128.0f);
}

// --- init and teardown ------------------------------------------------------

void cPlayerHelicopterEntity::InitFunction() {
  // All state is cleared before anything is created, because the steps below count up from zero
  // and fill in only what the model offers.
  SetEntityKey("PLAYER");
  for (DamageTexture& d : m_DamageTextures) d = DamageTexture();
  m_iDamageTextureCount = 0;
  for (int i = 0; i < kRocketPairs; ++i) m_RackRockets[i] = m_FlyingRockets[i] = 0;
  m_pRoot.reset();
  m_pRotorRear.reset();
  m_pRotor.reset();
  m_pCable.reset();
  for (int i = 0; i < kGunSlots; ++i) {
    m_pBarrel[i].reset();
    m_pMuzzle[i].reset();
    m_BarrelPositions[i] = m_BarrelDirections[i] = VisVector_cl();
  }
  m_fMainRotorSpeed = m_fRearRotorSpeed = 0.0f;
  m_bFiring = false;
  m_fBarrelSpin = 0.0f;
  m_iBarrelCount = 0;
  m_fControlX = m_fControlY = 0.0f;
  m_bTurnEnabled = false;
  m_iTurnDirection = 0;
  m_vRootRotation = VisVector_cl();

  SetBlockCoronas(1, 7);
  SetReceivesNoWorldShadows(true);
  SetCastShadows(true);
  SetTraceAccuracy(7);

  // Pairs with DeleteBulletPool in DeInitFunction.
  m_pBulletPool = PlayerEffects::Get().CreateBulletPool();

  // Children are created through the engine's global game when the entity has none of its own;
  // Entity() has no such fallback.
  VisGame_cl* game = GetGame() ? GetGame() : &Vision::Game;
  if (VisBaseEntity_cl* winch = game->CreateEntity("cCableWinchEntity", VisVector_cl(0, 0, 0), this))
    m_iWinch = winch->GetNumber();

  PlayerArmorScale(0.0f, 0.0f);

  VisModelInterface_cl* model = GetModel();
  if (model) {
    const std::string rocketModel = EntitiesEnv::Get().InstallPath("gfx/helicopter/rocket");
    for (int i = 1; i <= kRocketPairs; ++i) {
      char bone[16];
      // Bones count from 1 and the arrays from 0, so "rocket01" is pair 0. A pair without its bone
      // keeps number 0 and is passed over by AddRockets and FireRocket.
      std::snprintf(bone, sizeof bone, "rocket%02i", i);
      if (model->GetBoneIndex(bone) < 0) continue;
      VisBaseEntity_cl* rack =
          game->CreateEntity("cHelicopterRocketEntity", VisVector_cl(0, 0, 0), this, rocketModel.c_str());
      if (!rack) continue;
      if (auto* bind = dynamic_cast<VisBindEntity_cl*>(rack)) bind->AttachToBoneKeepTransform(this, bone, 0);
      // Visibility doubles as the load state: a hidden rack rocket is an empty rack, so the
      // helicopter starts unarmed until AddRockets shows some.
      rack->SetVisibleBitmask(0);
      m_RackRockets[i - 1] = rack->GetNumber();
      if (VisBaseEntity_cl* flying =
              game->CreateEntity("cHelicopterRocketEntity", VisVector_cl(0, 0, 0), this, rocketModel.c_str())) {
        // A hidden flying rocket is one that is free to be launched.
        flying->SetVisibleBitmask(0);
        m_FlyingRockets[i - 1] = flying->GetNumber();
      }
    }

    m_pRoot.reset(MakeBone("root", 8));
    m_pRotorRear.reset(MakeBone("rotor_rear", 8));
    m_pRotor.reset(MakeBone("rotor", 0));
    // The bones found are packed from slot 0: a model with only the two "gunbarrel" bones has them
    // in slots 0 and 1 and a count of 2.
    for (const char* name : {"barrel", "gunbarrel1", "gunbarrel2"})
      if (VisBone_cl* b = MakeBone(name, 8)) m_pBarrel[m_iBarrelCount++].reset(b);
    // Muzzles are packed the same way and paired with barrels by slot alone, so the order of both
    // name lists must match.
    int muzzles = 0;
    for (const char* name : {"muzzle", "l_vulcan_fire_end", "r_vulcan_fire_end"})
      if (VisBone_cl* b = MakeBone(name, 0)) m_pMuzzle[muzzles++].reset(b);
    m_pCable.reset(MakeBone("cable", 0));
    // Without a "cable" bone the winch still exists but is not attached.
    if (m_pCable)
      if (cCableWinchEntity* winch = GetWinch())
        winch->AttachToBone(this, "cable", VisMatrix3x3_cl(), VisVector_cl(2.4f, 5.0f, 6.5f), 0);
  }

  // -1 makes the first ThinkFunction call load the sounds.
  m_iRotorSound = -1;
  for (int i = 0; i < 3; ++i) m_GunLoops[i] = m_GunReleases[i] = -1;

  if (model && EntitiesEnv::Get().LightEffect(false, false)) {
    // Each surface picks the light's variant for its blending; the model
    // carries one effect, so the last surface's choice stays.
    for (int s = 0; s < model->GetSurfaceCount(); ++s)
      if (const VisSurface_cl* surface = model->GetSurface(s))
        if (VisEffect_cl* effect =
                EntitiesEnv::Get().LightEffect(surface->GetTransparencyType() == VIS_TRANSP_ALPHA, false))
          Vision::Shaders.AssignFXToEntity(this, nullptr, effect);
  }
  // A surface whose texture name contains "01." starts a damage series: for "body01.dds" the files
  // body01, body02 and so on are loaded until one is missing or kMaxFrames is reached. Frame 0 is
  // the undamaged look.
  if (model) {
    for (int s = 0; s < model->GetSurfaceCount() && m_iDamageTextureCount < kMaxDamageTextures; ++s) {
      VisSurface_cl* surface = model->GetSurface(s);
      if (!surface) continue;
      std::string name = surface->GetBaseTexture();
      const size_t at = name.find("01.");
      if (name.empty() || at == std::string::npos) continue;
      // The cut can remove the digits found above; the loop's test of at + 1 against the size then
      // keeps the digit writes inside the name.
      if (name.size() > 259) name.resize(259);
      {
        // The name comes from the model: one leading out of the install is
        // named with the model and never probed.
        const VisFileNamingScope naming(model->GetModelFileName());
        if (!Vision::File.Admit(EntitiesEnv::Get().InstallPath(name.c_str()).c_str())) continue;
      }
      // The record is used up even when no file is found. It then has zero frames, and both the
      // damage step and SetDamageFrame pass over it.
      DamageTexture& record = m_DamageTextures[m_iDamageTextureCount++];
      record.m_iSurface = s;
      record.m_SurfaceName = name;
      while (record.m_iFrames < kMaxFrames && at + 1 < name.size() &&
             EntitiesEnv::Get().FileExists(EntitiesEnv::Get().InstallPath(name.c_str()).c_str())) {
        record.m_FrameNames[record.m_iFrames] = name;
        record.m_Frames[record.m_iFrames].Reset(Vision::TextureManager.Load2DTexture(name.c_str(), 0));
        ++record.m_iFrames;
        // File numbers run one ahead of frame indexes: after frame 0 is stored the count is 1, so
        // the digits become "02".
        const int next = record.m_iFrames + 1;
        name[at] = static_cast<char>('0' + next / 10);
        name[at + 1] = static_cast<char>('0' + next % 10);
      }
      if (record.m_iFrames > 0) surface->SetBaseTexture(record.m_FrameNames[0].c_str());
    }
  }

  CreatePhysicsObject(false);
  if (VisionPhysicsObject_cl* physics = GetEntityPhysics()) physics->SetCollision(0, 7, 0);

  // With an empty history the averaged frame time starts at 0, so the helicopter gathers speed
  // over its first frames.
  for (float& t : m_FrameTimes) t = 0.0f;
  m_iFrameCounter = 0;
}

void cPlayerHelicopterEntity::DeInitFunction() {
  // The textures were swapped on the model's surfaces, so the first frame is put back while the
  // model can still be reached.
  for (int i = 0; i < m_iDamageTextureCount; ++i) SetDamageFrame(m_DamageTextures[i], 0);
  DeletePhysicsObject();
  if (m_pBulletPool) PlayerEffects::Get().DeleteBulletPool(m_pBulletPool);
  m_pBulletPool = nullptr;
  if (cCableWinchEntity* winch = GetWinch()) winch->Remove();
  m_iWinch = 0;
  m_pRoot.reset();
  m_pRotorRear.reset();
  m_pRotor.reset();
  m_pCable.reset();
  for (int i = 0; i < kGunSlots; ++i) {
    m_pBarrel[i].reset();
    m_pMuzzle[i].reset();
  }
  // The rockets go the engine's way: whatever still refers to them sees
  // them removed instead of freed under its feet.
  for (int i = 0; i < kRocketPairs; ++i) {
    if (VisBaseEntity_cl* r = GetRackRocket(i)) r->Remove();
    if (VisBaseEntity_cl* r = GetFlyingRocket(i)) r->Remove();
    m_RackRockets[i] = m_FlyingRockets[i] = 0;
  }
}

void cPlayerHelicopterEntity::SetDamageFrame(DamageTexture& record, int frame) {
  // Also covers a record without frames, for which every index is out of range.
  if (frame < 0 || frame >= record.m_iFrames) return;
  record.m_iShown = frame;
  if (VisModelInterface_cl* model = GetModel())
    if (VisSurface_cl* surface = model->GetSurface(record.m_iSurface))
      surface->SetBaseTexture(record.m_FrameNames[frame].c_str());
}

// --- commands -----------------------------------------------------------------

void cPlayerHelicopterEntity::MessageFunction(int id, intptr_t a, intptr_t) {
  if (id != OBJ_MSG_HIT) return;
  // Lowers only the mission's energy; the next ThinkFunction notices the drop and shows the
  // damage.
  Mission().DamagePlayer(static_cast<double>(a));
}

// Fills empty racks from the lowest pair up. Rockets beyond the free racks are dropped.
void cPlayerHelicopterEntity::AddRockets(int n) {
  for (int i = 0; i < kRocketPairs && n > 0; ++i) {
    VisBaseEntity_cl* rack = GetRackRocket(i);
    if (!rack || rack->GetVisibleBitmask() != 0) continue;
    rack->SetVisibleBitmask(0xFFFFFFFFu);
    --n;
  }
}

void cPlayerHelicopterEntity::FireRocket() {
  for (int i = 0; i < kRocketPairs; ++i) {
    VisBaseEntity_cl* rack = GetRackRocket(i);
    VisBaseEntity_cl* flying = GetFlyingRocket(i);
    // A pair is ready only with a loaded rack and an idle flying rocket, so a pair whose last
    // rocket is still visible is skipped. The first ready pair fires and ends the call; with none
    // ready nothing happens.
    if (!rack || !flying || rack->GetVisibleBitmask() == 0 || flying->GetVisibleBitmask() != 0) continue;
    cPlayerEffects& fx = PlayerEffects::Get();
    fx.LaunchRocket(flying, kRocketLifetime, rack);
    // Showing the rocket is not enough: it must fly from the rack.
    if (auto* rocket = dynamic_cast<cHelicopterRocketEntity*>(flying)) rocket->LaunchFromRack(kRocketLifetime, rack);
    MissionEnv::Services& mission = Mission();
    if (mission.HasPool(MissionEnv::POOL_DAMAGE_SMOKE)) mission.DamageSmoke(rack->GetPosition(), 0.5f);
    return;
  }
}

void cPlayerHelicopterEntity::SetMachineGun(bool on) {
  // A model without a muzzle cannot fire, and the firing flag stays as it was.
  if (!m_pMuzzle[0]) return;
  MissionEnv::Services& sound = Mission();
  if (on) {
    // Switching on while already firing stops the old loop first, so a repeated call moves the
    // sound to the set of the current power-up.
    if (g_GunSet >= 0) sound.Stop(m_GunLoops[g_GunSet]);
    // An extra count of 0, 3 or 6 gives set 0, 1 or 2.
    const int set = std::clamp(Env().PowerUp().m_iExtra / 3, 0, 2);
    g_GunSet = set;
    if (m_GunLoops[set] < 0) {
      // The gun still fires, but silently; with no set noted, switching off plays no release sound
      // either.
      g_GunSet = -1;
    } else {
      sound.Play(m_GunLoops[set], true);
    }
  } else if (g_GunSet >= 0) {
    sound.Stop(m_GunLoops[g_GunSet]);
    sound.Play(m_GunReleases[g_GunSet], false);
    g_GunSet = -1;
  }
  m_bFiring = on;
}

void cPlayerHelicopterEntity::PlayGunRelease(int which) {
  // The remainder of a negative number is negative in C++, so 3 is added before the second one: -1
  // becomes 2.
  const int i = ((which % 3) + 3) % 3;
  if (m_GunReleases[i] >= 0) Mission().Play(m_GunReleases[i], false);
}

void cPlayerHelicopterEntity::PlayerArmorScale(float x, float y) {
  double energy = 0.0, shown = 0.0, maximum = 0.0;
  Env().GetEnergy(energy, shown, maximum);
  const double fraction = maximum > 0.0 ? energy / maximum : 0.0;
  // Damage takes up to a tenth off the controls: full energy gives 1.0, half gives 0.95, none 0.9.
  // A maximum of 0 counts as no energy.
  const float k = static_cast<float>(1.0 - (1.0 - fraction) * 0.1);
  // Only the targets change here; ThinkFunction eases the real controls towards them.
  m_fTargetX = x * k;
  m_fTargetY = y * k;
}

void cPlayerHelicopterEntity::SetWinchSpeed(float speed) {
  if (cCableWinchEntity* w = GetWinch()) w->SetSpeed(speed);
}
void cPlayerHelicopterEntity::SetWinchRelease(bool release) {
  if (cCableWinchEntity* w = GetWinch()) w->SetRelease(release);
}
void cPlayerHelicopterEntity::SetWinchTarget(VisBaseEntity_cl* entity) {
  if (cCableWinchEntity* w = GetWinch()) w->SetAttachedObject(entity);
}
VisBaseEntity_cl* cPlayerHelicopterEntity::GetWinchTarget() const {
  cCableWinchEntity* w = GetWinch();
  return w ? w->GetAttachedObject() : nullptr;
}
VisVector_cl cPlayerHelicopterEntity::GetWinchHookPosition() const {
  cCableWinchEntity* w = GetWinch();
  // Without a winch the hook is reported a million units up, a position callers can get and must
  // not take for a real hook.
  return w ? w->GetHookPosition() : kNoWinchHook;
}

bool cPlayerHelicopterEntity::GetBonePairMatrices(int pair, VisVector_cl& position, VisVector_cl& direction) {
  if (m_iBarrelCount <= 0) return false;
  // Wraps any number, negative ones too, into the barrel slots, so a running counter takes the
  // barrels in turn.
  const int i = ((pair % m_iBarrelCount) + m_iBarrelCount) % m_iBarrelCount;
  // Without both bones the stored values are answered, which are zero vectors after init.
  if (m_pBarrel[i] && m_pMuzzle[i]) {
    const VisVector_cl a = BonePosition(*m_pBarrel[i]);
    VisVector_cl d = BonePosition(*m_pMuzzle[i]) - a;
    // The direction is kept in the y-z plane the helicopter flies in; its unit length lets callers
    // scale it by a distance.
    d.x = 0.0f;
    d.Normalize();
    m_BarrelPositions[i] = a;
    m_BarrelDirections[i] = d;
  }
  position = m_BarrelPositions[i];
  direction = m_BarrelDirections[i];
  return true;
}

// --- think ----------------------------------------------------------------------

void cPlayerHelicopterEntity::LoadSounds() {
  PlayerEnv::Services& sound = Env();
  MissionEnv::Services& effects = Mission();
  // Any name without "huey" in it gets the blackhawk sounds.
  const bool huey = sound.HelicopterName().find("huey") != std::string::npos;
  const std::string p = huey ? "helicopter/huey_" : "helicopter/blackhawk_";
  m_iRotorSound = effects.GetEffect((p + "rotor_loop").c_str(), 4, 1);
  for (int i = 0; i < 3; ++i) {
    m_GunLoops[i] = effects.GetEffect((p + "mg_" + std::to_string(i) + "_loop").c_str(), 4, 2);
    m_GunReleases[i] = effects.GetEffect((p + "mg_" + std::to_string(i) + "_release").c_str(), 4, 2);
  }
  // While the rotor loop fails to load, its slot stays -1 and ThinkFunction calls this again on
  // the next frame.
  if (m_iRotorSound >= 0) {
    // The volume is set before the loop starts, at half the effect volume.
    sound.SetVolume(m_iRotorSound, g_App.m_fMediaEffectVolume * 0.5f);
    effects.Play(m_iRotorSound, true);
  }
  sound.SetGroupVolume(2, g_App.m_fMediaMusicVolume);
  sound.SetGroupVolume(1, g_App.m_fMediaEffectVolume);
}

bool cPlayerHelicopterEntity::RandomDamageSpot(VisVector_cl& out) {
  VisBone_cl* bones[3] = {m_pRotorRear.get(), m_pRotor.get(), m_pCable.get()};
  // One bone is drawn and a missing one is not replaced by another draw, so callers must handle
  // false, which leaves the output untouched.
  VisBone_cl* bone = bones[g_App.m_Random.Next() % 3];
  // A missing bone would put the effect at the world origin: skip it.
  if (!bone) return false;
  out = BonePosition(*bone);
  return true;
}

void cPlayerHelicopterEntity::ThinkFunction() {
  if (g_App.m_Timer.IsPaused()) return;
  const float dt = FrameTime();
  PlayerEnv::Services& env = Env();
  cPlayerEffects& fx = PlayerEffects::Get();

  // 1. Sounds, until the rotor loop has loaded.
  if (m_iRotorSound == -1) LoadSounds();

  // 2. Easing.
  m_fControlX = Ease(m_fControlX, m_fTargetX, kControlRate * dt);
  m_fControlY = Ease(m_fControlY, m_fTargetY, kControlRate * dt);
  g_Clock += dt;

  // 3. Rotors.
  m_fMainRotorSpeed = std::clamp(m_fMainRotorSpeed + 10.0f * dt, 50.0f, 300.0f);
  // Both rotors jump to 50 on the first frame and then gain 10 a second, so the main rotor needs
  // about 25 seconds to reach 300.
  m_fRearRotorSpeed = std::clamp(m_fRearRotorSpeed + 10.0f * dt, 50.0f, 310.0f);
  if (m_pRotor) m_pRotor->IncJointRotation(m_fMainRotorSpeed * dt, 0.0f, 0.0f, 0);

  // 4. Damage frames, when a hit has lowered the energy below the shown value.
  float a = 1.0f;
  // Without a maximum the fraction stays 1, and FlightStep treats the helicopter as undamaged.
  double energy = 0.0, shown = 0.0, maximum = 0.0;
  env.GetEnergy(energy, shown, maximum);
  if (maximum > 0.0) {
    a = static_cast<float>(energy / maximum);
    const float b = static_cast<float>(shown / maximum);
    if (std::fabs(a - b) > 0.0001f && a < b) {
      bool changed = false;
      for (int i = 0; i < m_iDamageTextureCount; ++i) {
        DamageTexture& record = m_DamageTextures[i];
        // With 4 frames and 60% energy this is 0.4 * 4 = 1.6, so frame 1. At zero energy it
        // reaches 4, which is out of range, and the frame shown last stays.
        const float ff = (1.0f - a) * static_cast<float>(record.m_iFrames);
        if (!(ff >= 0.0f && ff < static_cast<float>(record.m_iFrames))) continue;
        const int f = static_cast<int>(ff);
        if (f == record.m_iShown) continue;
        SetDamageFrame(record, f);
        changed = true;
        VisVector_cl spot;
        if (RandomDamageSpot(spot) && Mission().HasPool(MissionEnv::POOL_EXPLOSION)) Mission().Explosion(spot, true);
      }
      // Each changed texture may set off its own explosion, but radio, shake and push come once
      // per frame however many changed.
      if (changed) {
        MissionEnv::Services& mission = Mission();
        mission.RequestRadio(MissionEnv::kRadioTakingDamage + crt_rand() % 6, 1.0f, 1);
        // Adds to the shake already running: at 60% energy 2.0 more.
        mission.SetCameraShake(mission.CameraShake() + (1.0f - a) * 5.0f);
        VisVector_cl push;
        push.x = R(-1.0f, 1.0f);
        push.y = R(-1.0f, 1.0f);
        push.z = R(-1.0f, 1.0f);
        env.AddHitPush(push);
      }
    }
  }

  // 5. Rear rotor.
  if (m_pRotorRear) m_pRotorRear->IncJointRotation(m_fRearRotorSpeed * dt, 0.0f, 0.0f, 0);

  // 6. Turning and attitude.
  const float c = m_fControlX;
  if (m_pRoot) {
    // A new turn starts only when none is running; once begun, it runs on to facing 0 or 1 even if
    // the control is let go.
    if (c != 0.0f && m_bTurnEnabled && m_iTurnDirection == 0) {
      if (c >= kTurnStart)
        m_iTurnDirection = 1;
      else if (c <= -kTurnStart)
        m_iTurnDirection = -1;
    }
    m_fFacing = std::clamp(m_fFacing + static_cast<float>(m_iTurnDirection) * dt * kTurnRate, 0.0f, 1.0f);
    if (m_fFacing <= 0.0f || m_fFacing >= 1.0f) m_iTurnDirection = 0;
    const float f = m_fFacing;
    m_vRootRotation.x = -17.0f * c;
    // The cubic starts and ends the turn gently: facing 0 gives -180, 0.25 about -152, 0.5 gives
    // -90 and 1 gives 0.
    m_vRootRotation.y = -180.0f + 180.0f * (3.0f * f * f - 2.0f * f * f * f);
    m_vRootRotation.z = 0.0f;
    if (m_bFiring) m_vRootRotation.y += std::sin(g_Clock * 30.0f * 3.1415f) * 0.1f;
    // The lean tips the body about the playfield's fixed pitch axis, after
    // the turn: tipped about the turned axis it would lift the nose in one
    // facing and dip it in the other. At the start facing (yaw -180) both
    // ways give the same attitude.
    const VisMatrix3x3_cl turn =
        VisMath_cl::EulerToMatrix(VisVector_cl(m_vRootRotation.y + 1.9f, 0.0f, m_vRootRotation.z + 2.1f));
    // With x at -17c the sum is -14c, so full control leans the body by 14. The stored x keeps its
    // -17c, from which FlightStep works out the clearance.
    const VisMatrix3x3_cl lean = VisMath_cl::EulerToMatrix(VisVector_cl(0.0f, -(3.0f * c + m_vRootRotation.x), 0.0f));
    const VisVector_cl joint = VisMath_cl::MatrixToEuler(lean * turn);
    m_pRoot->SetJointRotation(joint.x, joint.y, joint.z, 0);
  }

  // 7. Gun barrels and casings.
  if (m_fBarrelSpin > 0.0f)
    for (int i = 0; i < m_iBarrelCount; ++i)
      if (m_pBarrel[i]) m_pBarrel[i]->IncJointRotation(m_fBarrelSpin, 0.0f, 0.0f, 0);
  if (m_bFiring) {
    // Reaches 600 after 6 seconds of firing and runs down from there in 3.
    m_fBarrelSpin = std::min(m_fBarrelSpin + 100.0f * dt, 600.0f);
    VisVector_cl velocity;
    velocity.z = R(-15.0f, 1.0f);
    // The casings' sideways drift changes sign with the half of the turn the helicopter is in.
    velocity.y = m_fFacing > 0.5f ? R(0.0f, 5.0f) : R(-5.0f, 0.0f);
    if (m_pBulletPool) {
      // Counted per barrel and frame: detail 2 with two barrels spawns 20, detail 0 none.
      const int casings = g_App.m_iGraphicDetailWorld * 5;
      for (int i = 0; i < m_iBarrelCount; ++i) {
        if (!m_pBarrel[i]) continue;
        const VisVector_cl at = BonePosition(*m_pBarrel[i]);
        for (int k = 0; k < casings; ++k) fx.SpawnBullet(m_pBulletPool, at, velocity);
      }
    }
  } else {
    m_fBarrelSpin = std::max(m_fBarrelSpin - 200.0f * dt, 0.0f);
  }

  // 8. Flight.
  FlightStep(dt, a);

  // 9. Rotor pan.
  float sx = 0.0f, sy = 0.0f;
  // The pan runs from -0.25 at the left edge through 0 to 0.25 at the right: at width 800 and x
  // 800 it is 400 / 800 / 2. A failed projection leaves the last pan in place.
  const int width = Vision::Video.GetScreenWidth();
  if (m_iRotorSound >= 0 && width > 0 && GetGame() && GetGame()->Project2D(GetPosition(), sx, sy))
    env.SetPan(m_iRotorSound, ((sx - static_cast<float>(width / 2)) / static_cast<float>(width)) / 2.0f);

  // 10. Tracer.
  if (m_bFiring && Mission().HasPool(MissionEnv::POOL_MUZZLE_FLASH)) {
    ++g_TracerCounter;
    VisVector_cl pos, dir;
    if (GetBonePairMatrices(g_TracerCounter, pos, dir)) {
      const VisVector_cl start = pos + dir * 10.0f + VisVector_cl(-10.0f, 0.0f, 0.0f);
      const PlayerEnv::cPowerUpState power = env.PowerUp();
      int kind = 0;
      // A power-up that has run out, or one of another kind, draws the plain tracer, kind 0.
      if (power.m_fTimeLeft > 0.0f && (power.m_iKind == 1 || power.m_iKind == 2)) kind = power.m_iKind;
      Mission().MuzzleFlash(start, env.BulletAim(), 0.66f, static_cast<float>(g_TracerCounter), kind);
    }
  }
}

// Works out the wanted position in p and lets later steps overrule earlier ones: borders and
// ceiling come after ground clearance and convoy, so they win. The entity itself moves only at the
// end, after the collision check.
void cPlayerHelicopterEntity::FlightStep(float dt, float energyFraction) {
  cWorldQueries& world = WorldQueries::Get();

  // 1. A speed smoothed over the last frames, faster with fewer barrels.
  ++m_iFrameCounter;
  float sum = 0.0f;
  for (float t : m_FrameTimes) sum += t;
  // This frame's time is stored after the sum is taken, so a slow frame counts only from the next
  // one on and is spread over the whole history.
  const float average = sum / static_cast<float>(kFrameHistory);
  m_FrameTimes[m_iFrameCounter % kFrameHistory] = dt;
  // At a steady 0.02 seconds a frame this is 26 units. No barrels makes it 28.6 and two make it
  // 31.2; one barrel stays at 26.
  float step = kBaseSpeed * average;
  if (m_iBarrelCount == 0)
    step *= 1.1f;
  else if (m_iBarrelCount == 2)
    step *= 1.2f;

  // 2./3. The wanted position.
  VisVector_cl p = GetPosition();
  float minY = 0.0f, maxY = 0.0f;
  world.BorderLimits(minY, maxY);
  const float c = m_fControlX;
  const float v = m_fControlY;
  // At either end of the turn x is -480, and halfway through it dips to -500.
  p.x = std::fabs(1.0f - 2.0f * m_fFacing) * 20.0f + kPlayfieldX;
  p.y -= step * c;
  p.z -= step * v * 0.5f;

  // 4. Damage smoke shakes the helicopter.
  const int n = static_cast<int>(std::floor(energyFraction * 4.0f));
  // Smoke starts below 75% energy: 60% gives n = 2 and one puff, 30% gives 1 and two puffs, under
  // 25% gives 0 and all three. The shakes add up, to at most 60 units a second each way.
  if (n < 3) {
    VisVector_cl spot;
    // All puffs of a frame share this spot. The shaking goes on even without a spot or a pool.
    const bool haveSpot = RandomDamageSpot(spot);
    const bool pool = Mission().HasPool(MissionEnv::POOL_DAMAGE_SMOKE);
    const struct {
      int below;
      float r, scale;
    } kPuffs[] = {{3, 10.0f, 0.25f}, {2, 20.0f, 0.5f}, {1, 30.0f, 0.75f}};
    for (const auto& puff : kPuffs) {
      if (n >= puff.below) continue;
      p.y += R(-puff.r, puff.r) * dt;
      p.z += R(-puff.r, puff.r) * dt;
      if (haveSpot && pool) Mission().DamageSmoke(spot, puff.scale);
    }
  }

  // 5. Ground and water clearance: climb out at most one step a frame.
  if (world.HasWorld()) {
    float water = 0.0f;
    // Without water the level is the lowest float, so any ground hit lies above it and no floor
    // comes from the water.
    if (!world.WaterHeight(water)) water = -std::numeric_limits<float>::max();
    // The clearance grows with the lean, from 250 when level to 420 at full sideways control.
    const float h = std::fabs(m_vRootRotation.x * 10.0f) + 250.0f;
    float floorZ = water + h;
    // The ground alone: ahead, straight down and behind.
    const VisVector_cl from[3] = {{0, 5000, 1000}, {0, 0, 1000}, {0, -5000, 1000}};
    // The two slanted lines start 5000 to one side and 1000 up, pass through p itself and fall 1
    // in 5 on the other side, so a rising slope lifts the helicopter before it gets there.
    const VisVector_cl to[3] = {{0, -50000, -10000}, {0, 0, -10000}, {0, 50000, -10000}};
    VisTraceLineInfo_t hits[3];
    bool hit[3];
    for (int i = 0; i < 3; ++i)
      hit[i] = world.TraceLine(p + from[i], p + to[i], cWorldQueries::kTraceGround, &hits[i], nullptr);
    for (int i = 0; i < 3; ++i)
      if (hit[i] && hits[i].touchPoint.z + h > floorZ) floorZ = hits[i].touchPoint.z + h;
    // Only ever raises p: a floor 100 above with a step of 26 is reached in four frames.
    if (floorZ > p.z) p.z = std::min(p.z + step, floorZ);

    // 6. Rotor wash under the helicopter.
    if (hit[1]) {
      const VisVector_cl& down = hits[1].touchPoint;
      // Nothing from 1000 units up; at 600 it is 0.4, and from 500 down it stays at the cap of
      // 0.5.
      float k = std::clamp(1.0f - std::fabs(down.z - p.z) / 1000.0f, 0.0f, 0.5f);
      if (k > 0.0f) {
        VisVector_cl d(R(-10.0f, 10.0f), R(-10.0f, 10.0f), 1.0f);
        d.Normalize();
        // Where water covers the ground the effect sits just above its surface, and its strength
        // is worked out again from the water's depth instead of the flying height.
        if (water + 1.0f > down.z) {
          k = std::clamp(1.0f - std::fabs(water - down.z) / 1000.0f, 0.0f, 0.5f);
          if (Mission().HasPool(MissionEnv::POOL_DUST)) Mission().Dust(VisVector_cl(down.x, down.y, water + 1.0f), k * 5.0f);
        } else if (Mission().HasPool(MissionEnv::POOL_SPRAY)) {
          Mission().Spray(down + d * R(10.0f, 50.0f), d * 500.0f, k * 5.0f);
        }
      }
    }
  }

  // 7. Escort: stay near the convoy.
  const cEntityList& friends = g_App.m_EntityLists.m_FriendList.m_List;
  if (friends.GetSize() > 0) {
    const cTerrainObjectInstance* convoy = friends.Get(0);
    const int convoyId = ClassId(g_ConvoyClassId, "cFriendConvoyEntity");
    // Only the first friend is looked at, and it must be exactly the convoy class; a failed class
    // lookup leaves the helicopter free.
    if (convoy && convoyId >= 0 && convoy->GetClassId() == convoyId) {
      const float y = convoy->GetPosition().y;
      p.y = std::clamp(p.y, y - kEscortRange, y + kEscortRange);
    }
  }

  // 8./9. Borders and ceiling.
  p.y = std::min(p.y, maxY);
  p.y = std::max(p.y, minY);
  p.z = std::min(p.z, kCeiling);

  // 10. Collision: power-ups are flown through, anything else bumps the
  // helicopter up and off.
  VisVector_cl move = p - GetPosition();
  VisCollisionInfo_t info;
  VisionPhysicsObject_cl* physics = GetEntityPhysics();
  // Without a physics object no move counts as blocked.
  const bool blocked = physics && physics->CheckMove(move, info);
  const int powerUpId = ClassId(g_PowerUpClassId, "cPowerUpEntity");
  if (!blocked ||
      (info.m_pCollidedEntity && powerUpId >= 0 && info.m_pCollidedEntity->GetClassIdField() == powerUpId)) {
    SetPosition(p);
  } else {
    // A blocked move keeps 8% of its length and gains 20 upwards: 26 units sideways become about 2
    // sideways and 20 up.
    move = move * 0.08f;
    move.z += 20.0f;
    SetPosition(GetPosition() + move);
  }
}

// --- registration -----------------------------------------------------------------

void ProvidePlayerClasses() {
  // Has to run before a helicopter is created by name, and before its InitFunction, which asks for
  // the winch by class name.
  SetEntityClassFactory("cPlayerHelicopterEntity",
                        [] { return static_cast<VisBaseEntity_cl*>(new cPlayerHelicopterEntity()); });
  SetEntityClassFactory("cCableWinchEntity", [] { return static_cast<VisBaseEntity_cl*>(new cCableWinchEntity()); });
}
