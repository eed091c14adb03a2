/*
 * Binds the operations of the script type Object to entities, world queries and the game's entity
 * lists. RegisterScriptObjectWorld hands the script engine a table of free functions that take the
 * script's arguments first and the object reference last. Those that need the entity resolve it
 * through EntityOf on each call, and a missing one is a handled case with a fixed fallback.
 * Functions that move the entity refresh its lane limits afterwards, and message numbers chosen by
 * a script pass ScriptMaySend before Send delivers them.
 */
#include "game/entities/script_object_world.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "game/app/app_globals.h"
#include "game/app/scripts/script_object.h"
#include "game/app/scripts/script_registration.h"
#include "game/app/service_slot.h"
#include "game/entities/base_entity.h"
#include "game/entities/entities_env.h"
#include "game/entities/entity_messages.h"
#include "game/entities/entity_state.h"
#include "game/entities/world_queries.h"
#include "platform/engine/animation.h"
#include "platform/engine/entity.h"

using namespace AngelScript;

namespace ScriptObjectWorld {
namespace {

constexpr char kArea[] = "ScriptObjectWorld";

class cUnconnected final : public tUnconnected<Services, kArea> {
 public:
  // The comma expression reports the call under its function name first and then yields a default
  // vector as the answer.
  VisVector_cl BulletImpact() override { return Unconnected(__func__), VisVector_cl(); }
};

// Must stay above g_Slot, which is constructed from it: globals of one source file are initialised
// in the order they are written.
cUnconnected g_Unconnected;
tServiceSlot<Services> g_Slot(g_Unconnected);

}  // namespace

void Install(Services* services) { g_Slot.Install(services); }
Services& Get() { return g_Slot.Get(); }
bool Installed() { return g_Slot.Installed(); }
void Reset() { g_Slot.Reset(); }

}  // namespace ScriptObjectWorld

namespace {

// Stands for "no such place" in the position queries below. Scripts get a vector in every case, so
// a missing target shows up as a very distant one instead of an error.
const VisVector_cl kFarAway(0.0f, 0.0f, 1000000.0f);

// Null when the reference is null, when it no longer leads to an object, or when the object has no
// entity. A non-null result therefore proves that self->Get() can be dereferenced, which
// SetPosition and GetPlayerPosition rely on.
VisBaseEntity_cl* EntityOf(const cScriptObjectRef* self) {
  return self && self->Get() ? self->Get()->m_pEntity : nullptr;
}
// Narrows to the game's own entity class; an engine entity of another class gives null, just as a
// missing one does.
cBaseEntity* GameEntityOf(const cScriptObjectRef* self) { return dynamic_cast<cBaseEntity*>(EntityOf(self)); }
VisBaseEntity_cl* Player() { return WorldQueries::Get().Player(); }

// Returns the position read back from the entity after the move, not the argument. The lane limits
// depend on the entity's y, so they are refreshed only once the new position is in place.
VisVector_cl SetPosition(const VisVector_cl& p, cScriptObjectRef* self) {
  VisBaseEntity_cl* e = EntityOf(self);
  if (!e) return VisVector_cl(0, 0, 0);
  e->SetPosition(p);
  UpdateScriptBarriers(*self->Get());
  return e->GetPosition();
}
// Goes through SetPosition so that the lane limits follow. Without an entity the sum is computed
// from the origin but dropped, because SetPosition then answers the origin.
VisVector_cl IncPosition(const VisVector_cl& d, cScriptObjectRef* self) {
  VisBaseEntity_cl* e = EntityOf(self);
  return SetPosition((e ? e->GetPosition() : VisVector_cl(0, 0, 0)) + d, self);
}
// Without a world the ground lies at 0.
float TerrainHeight(float x, float y) {
  float height = 0.0f;
  WorldQueries::Get().TerrainHeight(x, y, height);
  return height;
}

// The per-instance block of the entity's record, when it has one.
cEntityState* StateOf(cBaseEntity* e) {
  if (!e) return nullptr;
  cTerrainObjectInstance* record = e->GetInstance();
  return record ? record->GetEntityState() : nullptr;
}

void Send(VisBaseEntity_cl* e, int id, intptr_t a, intptr_t b) {
  if (e) e->MessageFunction(id, a, b);
}

// Squared distance, which orders points as the true distance does without a root. Limits compared
// with it must be squared too.
float Dist2(const VisVector_cl& a, const VisVector_cl& b) {
  const VisVector_cl d = a - b;
  return d.Dot(d);
}

// The nearest record of a list by squared distance, within 100000; far
// away when there is none.
VisVector_cl NearestOf(const cScriptObjectRef* self, const cEntityList& list) {
  VisBaseEntity_cl* e = EntityOf(self);
  if (!e) return kFarAway;
  // 1e10 is 100000 squared. The comparison below is strict, so of two equally near records the
  // earlier one in the list wins. The entity's own record is not left out: if it is in the list,
  // it can be the answer.
  float best = 1e10f;
  VisVector_cl result = kFarAway;
  for (cTerrainObjectInstance* r : list.Items()) {
    if (!r) continue;
    const float d = Dist2(r->GetPosition(), e->GetPosition());
    if (d < best) {
      best = d;
      result = r->GetPosition();
    }
  }
  return result;
}

std::string GetKey(const cScriptObjectRef* self) {
  VisBaseEntity_cl* e = EntityOf(self);
  return e ? std::string(e->GetEntityKey()) : std::string();
}

// Signs are dropped before the range check, so (-30, 100) sets 30 of 100. A health above the
// maximum is cut to it: (150, 100) sets 100 of 100.
void SetHealth(float health, float maximum, cScriptObjectRef* self) {
  cBaseEntity* e = GameEntityOf(self);
  if (!e) return;
  health = std::fabs(health);
  maximum = std::fabs(maximum);
  // Written as a negated comparison so that a NaN health, for which every comparison is false,
  // also becomes 0.
  if (!(health > 0.0f)) health = 0.0f;
  if (!(health < maximum)) health = maximum;
  e->SetHealth(health, maximum);
}

float GetTerrainHeight(float x, float y, cScriptObjectRef*) { return TerrainHeight(x, y); }
// Without a world the water lies at 0.
float GetWaterHeight(cScriptObjectRef*) {
  float height = 0.0f;
  WorldQueries::Get().WaterHeight(height);
  return height;
}
// Compares ground with ground: the terrain height at the point minus the terrain height below the
// entity. Ground at 50 there and 20 here gives 30, however high the entity itself flies.
float GetElevation(const VisVector_cl& at, cScriptObjectRef* self) {
  VisBaseEntity_cl* e = EntityOf(self);
  if (!e) return 0.0f;
  return TerrainHeight(at.x, at.y) - TerrainHeight(e->GetPosition().x, e->GetPosition().y);
}

void DropToFloor(bool align, cScriptObjectRef* self) {
  cBaseEntity* e = GameEntityOf(self);
  if (!e) return;
  cTerrainObjectInstance* record = e->GetInstance();
  // A record with flag bit 0x40000 set is left where it is.
  if (!record || (record->GetFlags() & 0x40000u)) return;
  // The entity's current transform goes into the record first, because PlaceOnGround works from
  // the record's x, y and orientation and then pushes the result back to the entity.
  e->UpdateInstanceTransform();
  // The transform write-back may have let go of a record that went away.
  if (e->GetInstance() != record) return;
  // Where there is no ground (no terrain, or off its edge) the record
  // stays put.
  record->PlaceOnGround(WorldQueries::Get(), align);
  if (self->Get()) UpdateScriptBarriers(*self->Get());
}

// The script engine hands over strings that live on its own stack at 4-byte
// alignment. Even a member call such as c_str() on such an object is
// undefined (and the sanitizer stops on it where the library's accessor is
// not inlined), so the text is read through an aligned copy of the object's
// bytes: the copy points at the same characters and is never destroyed.
int AnimationPrepare(const std::string& name, cScriptObjectRef* self) {
  alignas(std::string) unsigned char raw[sizeof(std::string)];
  std::memcpy(raw, static_cast<const void*>(&name), sizeof raw);
  const std::string& aligned = *std::launder(reinterpret_cast<const std::string*>(raw));
  const std::string text(aligned.data(), aligned.size());
  // The receiver gets the address of this local and may write the animation's id there. With no
  // entity, or a receiver that leaves it alone, the script sees -1, which AnimationStart ignores.
  int id = -1;
  Send(EntityOf(self), OBJ_MSG_ANIM_PREPARE, reinterpret_cast<intptr_t>(text.c_str()), reinterpret_cast<intptr_t>(&id));
  return id;
}

// Returns the animation component in slot 0. Only AnimationStart asks for it to be created;
// AnimationStop passes false, so stopping an entity that was never animated adds nothing to it.
VisAnimation_cl* Slot0(VisBaseEntity_cl* e, bool create) {
  if (!e) return nullptr;
  VisAnimation_cl* a = e->GetAnimComponent(0);
  if (!a && create) a = e->CreateAnimComponent(0, 1);
  return a;
}

void AnimationStop(cScriptObjectRef* self) {
  if (VisAnimation_cl* a = Slot0(EntityOf(self), false)) a->Stop();
}

void AnimationStart(int id, bool loop, float time, cScriptObjectRef* self) {
  VisBaseEntity_cl* e = EntityOf(self);
  if (!e || id < 0) return;
  VisAnimation_cl* a = Slot0(e, true);
  // The same sequence already running is left alone, so a script may call this on every think
  // without restarting the animation. In that case the new loop and time arguments are not applied
  // either.
  if (!a || (a->IsRunning() && a->GetCurrentSequenceID() == id)) return;
  const int flags = loop ? 1 : 0;
  a->Start(id, flags, -1.0f, -1.0f, -1.0f);
  // Steps the fresh animation forward by the given time, so that it can begin part of the way in.
  a->Step(time, 1);
  // The loop flag is also noted in the record's state block, if there is one. Aim writes the same
  // field, so the later of the two calls decides its value.
  if (cEntityState* s = StateOf(dynamic_cast<cBaseEntity*>(e))) s->m_iSavedFlags = flags;
}

// The message carries whole hundredths: 12.5 is sent as 1250, and anything finer is cut off
// towards zero.
void Aim(float angle, cScriptObjectRef* self) {
  VisBaseEntity_cl* e = EntityOf(self);
  const double scaled = static_cast<double>(angle) * 100.0;
  // A value past the int range has no integer part to send.
  const int a = (std::isfinite(scaled) && std::fabs(scaled) < 2147483647.0) ? static_cast<int>(scaled) : 0;
  Send(e, OBJ_MSG_AIM, a, 0);
  if (cEntityState* s = StateOf(dynamic_cast<cBaseEntity*>(e))) s->m_iSavedFlags = 0x400;
}

void Fire(cScriptObjectRef* self) { Send(EntityOf(self), OBJ_MSG_FIRE, 0, 0); }
void FireRocket(cScriptObjectRef* self) { Send(EntityOf(self), OBJ_MSG_FIRE_ROCKET, 0, 0); }
void Deactivate(cScriptObjectRef* self) { Send(EntityOf(self), OBJ_MSG_DEACTIVATE, 0, 0); }
// The animation-prepare and lighting messages carry addresses inside the
// program; a script only has numbers, so it may not send them.
bool ScriptMaySend(int id) {
  if (id != OBJ_MSG_ANIM_PREPARE && id != OBJ_MSG_LIGHTING) return true;
  const std::string line = "*** A script may not send message " + std::to_string(id) + "\n";
  EntitiesEnv::DebugOutput(line.c_str());
  return false;
}

// Registered as the three-argument SendMessage of the script type, while SendMessage1 is the
// overload that sends zeros for both values. A refused number is logged by ScriptMaySend and
// nothing is sent.
void SendMessage3(int id, int a, int b, cScriptObjectRef* self) {
  if (ScriptMaySend(id)) Send(EntityOf(self), id, a, b);
}
void SendMessage1(int id, cScriptObjectRef* self) {
  if (ScriptMaySend(id)) Send(EntityOf(self), id, 0, 0);
}

// Reaches the records of the enemy list that have an entity at this moment; unrealised ones are
// passed over. The second value sent is the sender's address, or 0 when the script's object has no
// entity.
void BroadcastMessage(int id, int a, cScriptObjectRef* self) {
  if (!ScriptMaySend(id)) return;
  VisBaseEntity_cl* sender = EntityOf(self);
  // A receiver may leave the list while it handles the message.
  const std::vector<cTerrainObjectInstance*> copy = g_App.m_EntityLists.m_EnemyList.m_List.Items();
  for (cTerrainObjectInstance* r : copy) {
    // The list is asked about the pointer before it is dereferenced, because an earlier receiver
    // may have caused this record to be deleted, and a deleted record takes itself out of the
    // lists.
    if (!r || !g_App.m_EntityLists.m_EnemyList.m_List.Contains(r)) continue;
    if (auto* e = dynamic_cast<VisBaseEntity_cl*>(r->GetEntity())) Send(e, id, a, reinterpret_cast<intptr_t>(sender));
  }
}

// Answers the nearest of the player and the records in the friend list. When a friend wins, its
// record is kept in m_pTargetInstance; when the player wins, that field stays null.
VisVector_cl GetPlayerPosition(cScriptObjectRef* self) {
  // Cleared before the early return below, so that a target from a former call never outlives this
  // one.
  if (self && self->Get()) self->Get()->m_pTargetInstance = nullptr;
  VisBaseEntity_cl* e = EntityOf(self);
  VisBaseEntity_cl* player = Player();
  VisVector_cl best = player ? player->GetPosition() : kFarAway;
  if (!e) return best;
  // With no player the starting point is kFarAway, so a friend at an ordinary distance still beats
  // it. A friend exactly as far away as the player does not.
  float bestDist = Dist2(best, e->GetPosition());
  for (cTerrainObjectInstance* r : g_App.m_EntityLists.m_FriendList.m_List.Items()) {
    if (!r) continue;
    const float d = Dist2(r->GetPosition(), e->GetPosition());
    if (d < bestDist) {
      bestDist = d;
      best = r->GetPosition();
      self->Get()->m_pTargetInstance = r;
    }
  }
  return best;
}

VisVector_cl GetPlayerOrientation(cScriptObjectRef*) {
  VisBaseEntity_cl* player = Player();
  return player ? player->GetOrientation() : VisVector_cl();
}

const cEntityList& SpecialTargets() { return g_App.m_EntityLists.m_SpecialForceTargetList; }

// An index out of range and an empty entry both answer kFarAway, so a script can loop over the
// indices without checking for gaps.
VisVector_cl GetSpecialForceTarget(int i, cScriptObjectRef*) {
  if (i < 0 || i >= SpecialTargets().GetSize() || !SpecialTargets().Get(i)) return kFarAway;
  return SpecialTargets().Get(i)->GetPosition();
}

int GetNearestSpecialForceTarget(cScriptObjectRef* self) {
  VisBaseEntity_cl* e = EntityOf(self);
  if (!e) return -1;
  // This limit is a plain distance, not a squared one, because the loop takes the root before
  // comparing. The result is an index for GetSpecialForceTarget, or -1 when no entry qualifies.
  float best = 1e8f;
  int result = -1;
  for (int i = 0; i < SpecialTargets().GetSize(); ++i) {
    if (!SpecialTargets().Get(i)) continue;
    const float d = std::sqrt(Dist2(SpecialTargets().Get(i)->GetPosition(), e->GetPosition()));
    if (d < best) {
      best = d;
      result = i;
    }
  }
  return result;
}

int GetSpecialForceTargetCount(cScriptObjectRef*) { return SpecialTargets().GetSize(); }

// Solves a target by sending its entity a hit of 1000 with the caller's y as the second value. A
// target without an entity is realised just for the message.
void SetSpecialForceTargetSolved(int i, cScriptObjectRef* self) {
  if (i < 0 || i >= SpecialTargets().GetSize()) return;
  cTerrainObjectInstance* r = SpecialTargets().Get(i);
  if (!r) return;
  VisBaseEntity_cl* caller = EntityOf(self);
  bool realisedHere = false;
  if (!r->GetEntity()) realisedHere = r->Realize(false);
  if (auto* target = dynamic_cast<VisBaseEntity_cl*>(r->GetEntity())) {
    const float y = caller ? caller->GetPosition().y : 0.0f;
    // A y that is NaN or too large for an int is sent as 0. As a float the limit rounds up to
    // 2147483648, and the strict comparison keeps the cast below it.
    const int b = (std::isfinite(y) && std::fabs(y) < 2147483647.0f) ? static_cast<int>(y) : 0;
    Send(target, OBJ_MSG_HIT, 1000, b);
  }
  // Gives back only the hold taken above; a target that already had an entity keeps its holds
  // unchanged. The entity is looked up again because handling the hit may have taken it away.
  if (realisedHere && r->GetEntity()) r->Release();
}

VisVector_cl GetPlayerWinchPosition(cScriptObjectRef*) {
  VisVector_cl hook;
  // The hook's position is used only when the query reports success; otherwise the script gets the
  // far-away point.
  if (WorldQueries::Get().WinchHook(hook)) return hook;
  return kFarAway;
}

bool GetPlayerWinchInUse(cScriptObjectRef*) { return WorldQueries::Get().WinchTarget() != nullptr; }

// With true, hangs this entity on the winch and tells it so. With false, lets go only if this
// entity is the one hanging there, so a script cannot drop another entity's load.
void SetPlayerWinchTagThis(bool tag, cScriptObjectRef* self) {
  VisBaseEntity_cl* e = EntityOf(self);
  cWorldQueries& world = WorldQueries::Get();
  // A helicopter without a winch has no hook to hang anything on.
  VisVector_cl hook;
  if (!e || !world.WinchHook(hook)) return;
  VisBaseEntity_cl* hooked = world.WinchTarget();
  if (tag) {
    // Already on the hook: returning here keeps a script that repeats the call from sending
    // OBJ_MSG_HOOKED each time.
    if (hooked == e) return;
    world.SetWinchTarget(e);
    Send(e, OBJ_MSG_HOOKED, 0, 0);
  } else if (hooked == e) {
    world.SetWinchTarget(nullptr);
  }
}

VisVector_cl GetPlayerBulletImpactPos(cScriptObjectRef*) { return ScriptObjectWorld::Get().BulletImpact(); }

VisVector_cl GetNearestPlayerEnemy(cScriptObjectRef* self) {
  return NearestOf(self, g_App.m_EntityLists.m_EnemyList.m_List);
}
VisVector_cl GetNearestPlayerFriend(cScriptObjectRef* self) {
  return NearestOf(self, g_App.m_EntityLists.m_FriendList.m_List);
}

void SetMarker(cScriptObjectRef* self) {
  if (cBaseEntity* e = GameEntityOf(self)) e->SetMarker();
}

// One row of the registration table: the declaration as scripts see it, and the function behind
// it. The two must agree in argument types and order, with the object reference as an extra last
// parameter.
struct Method {
  const char* decl;
  asSFuncPtr fn;
};

}  // namespace

// Passes both limits of the object as outputs for the world to fill in. They hold for the entity's
// y at the time of the call, so code that moves an entity has to call this again.
void UpdateScriptBarriers(cScriptObject& object) {
  if (VisBaseEntity_cl* e = object.m_pEntity)
    WorldQueries::Get().LaneLimits(e, e->GetPosition().y, object.m_fBarrierLeft, object.m_fBarrierRight);
}

bool RegisterScriptObjectWorld(asIScriptEngine* engine) {
  if (!engine) return false;
  static const Method kMethods[] = {
      {"Vector IncPosition(Vector &in)", asFUNCTION(IncPosition)},
      {"Vector SetPosition(Vector &in)", asFUNCTION(SetPosition)},
      {"string\tGetKey()", asFUNCTION(GetKey)},
      {"void\tSetHealth(float,float)", asFUNCTION(SetHealth)},
      {"float\tGetTerrainHeight(float,float)", asFUNCTION(GetTerrainHeight)},
      {"float\tGetWaterHeight()", asFUNCTION(GetWaterHeight)},
      {"float\tGetElevation(Vector &in)", asFUNCTION(GetElevation)},
      {"void\tDropToFloor(bool)", asFUNCTION(DropToFloor)},
      {"int\tAnimationPrepare(string&in)", asFUNCTION(AnimationPrepare)},
      {"void\tAnimationStop()", asFUNCTION(AnimationStop)},
      {"void\tAnimationStart(int,bool,float)", asFUNCTION(AnimationStart)},
      {"void\tAim(float)", asFUNCTION(Aim)},
      {"void\tFire()", asFUNCTION(Fire)},
      {"void\tFireRocket()", asFUNCTION(FireRocket)},
      {"void\tDeactivate()", asFUNCTION(Deactivate)},
      {"void\tSendMessage(int,int,int)", asFUNCTION(SendMessage3)},
      {"void\tSendMessage(int)", asFUNCTION(SendMessage1)},
      {"void\tBroadcastMessage(int,int)", asFUNCTION(BroadcastMessage)},
      {"Vector GetPlayerPosition()", asFUNCTION(GetPlayerPosition)},
      {"Vector GetPlayerOrientation()", asFUNCTION(GetPlayerOrientation)},
      {"Vector\tGetSpecialForceTarget(int)", asFUNCTION(GetSpecialForceTarget)},
      {"int\tGetNearestSpecialForceTarget()", asFUNCTION(GetNearestSpecialForceTarget)},
      {"int    GetSpecialForceTargetCount()", asFUNCTION(GetSpecialForceTargetCount)},
      {"void   SetSpecialForceTargetSolved(int)", asFUNCTION(SetSpecialForceTargetSolved)},
      {"Vector GetPlayerWinchPosition()", asFUNCTION(GetPlayerWinchPosition)},
      {"bool   GetPlayerWinchInUse()", asFUNCTION(GetPlayerWinchInUse)},
      {"void   SetPlayerWinchTagThis(bool)", asFUNCTION(SetPlayerWinchTagThis)},
      {"Vector GetPlayerBulletImpactPos()", asFUNCTION(GetPlayerBulletImpactPos)},
      {"Vector GetNearestPlayerEnemy()", asFUNCTION(GetNearestPlayerEnemy)},
      {"Vector GetNearestPlayerFriend()", asFUNCTION(GetNearestPlayerFriend)},
      {"void SetMarker()", asFUNCTION(SetMarker)},
  };
  bool ok = true;
  for (const Method& m : kMethods) {
    const std::string what = std::string("Object: ") + m.decl;
    // The engine call stands before "&& ok", so it is made for every row even after one has
    // failed. Each refusal is thus reported under its own declaration, and ok stays false once it
    // has become false.
    ok = script_registration::Check(engine->RegisterObjectMethod("Object", m.decl, m.fn, asCALL_CDECL_OBJLAST),
                                    what.c_str()) >= 0 &&
         ok;
  }
  return ok;
}
