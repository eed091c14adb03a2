/*
 * Ties an engine entity to its terrain record and runs the damage, target, script and idle
 * behaviour of placed objects. Lasting data sit in the record's state block: Init creates it and
 * reads the properties, Deactivate saves the animation there and Activate restores it. Hits arrive
 * in MessageFunction and pass through Damage and SetHealth to OnDestroyed, while PreThinkFunction
 * does the work of each frame. Scripts and messages can take the record or its block away, so
 * several steps test both again after such calls. The senders at the end address records by
 * pointer, name or distance.
 */
#include "game/entities/base_entity.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "game/app/app_globals.h"
#include "game/entities/base_enemy_entity.h"
#include "game/entities/entities_env.h"
#include "game/entities/mission_env.h"
#include "game/entities/entity_messages.h"
#include "game/entities/entity_script.h"
#include "game/entities/entity_state.h"
#include "game/entities/terrain_object_instance.h"
#include "game/entities/world_queries.h"
#include "platform/base/case_fold.h"
#include "platform/engine/animation.h"
#include "platform/engine/game.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/texture.h"
#include "platform/engine/vision.h"
#include "platform/win32/crt_rand.h"

namespace {

int g_BaseClassId = -1;

int BaseClassId() {
  // The id is looked up once and kept; a lookup that gives -1 is repeated at the next call.
  if (g_BaseClassId == -1) g_BaseClassId = VisGame_cl::GetClassID("cBaseEntity");
  return g_BaseClassId;
}

// model file name -> sequence name (exact) -> id
std::map<std::string, std::map<std::string, int>>& SequenceCache() {
  // One cache serves all entities. It is created at the first call, and after ClearSequenceCache
  // the ids are fetched from the models again.
  static std::map<std::string, std::map<std::string, int>> cache;
  return cache;
}

// atoi without its undefined overflow: leading digits, held within the
// health an object may have, so its score at death stays in range.
int ParseHealth(const char* text) {
  errno = 0;
  // strtol stops at the limits of long on overflow and the clamp then narrows the result. "250abc"
  // gives 250, and text without leading digits gives 0.
  const long v = std::strtol(text, nullptr, 10);
  return static_cast<int>(std::clamp<long>(v, -cBaseEntity::kMaxHealth, cBaseEntity::kMaxHealth));
}

// The "health" value a script's init is given, read as atof reads it and
// held within the same bounds; NaN is no health.
float ScriptHealth(const char* text) {
  const double v = std::atof(text);
  if (std::isnan(v)) return 0.0f;
  return static_cast<float>(std::clamp<double>(v, -cBaseEntity::kMaxHealth, cBaseEntity::kMaxHealth));
}

// Overwrites two characters in place, so the length of the name never changes: 7 is written as
// "07". It does nothing when the position lies beyond the end, as it may after a long path has
// been cut.
void PutTwoDigits(std::string& s, size_t at, int value) {
  if (at + 1 >= s.size()) return;
  s[at] = static_cast<char>('0' + (value / 10) % 10);
  s[at + 1] = static_cast<char>('0' + value % 10);
}

// Integer part of a float, rounding toward zero, without the undefined
// conversion of NaN or of values past the int range.
int TruncToInt(float v, int fallback) {
  if (!std::isfinite(v)) return fallback;
  // As a float, 2147483647 rounds up to 2147483648, the first value an int cannot hold, so the
  // comparison has to include equality.
  if (v >= 2147483647.0f) return INT_MAX;
  if (v <= -2147483648.0f) return INT_MIN;
  return static_cast<int>(v);
}

// The model's name as the broken variants extend it: without the ".v3o"
// extension and without a leading "gfx/terrain/", which the probe puts in
// front again ("models/house.v3o" -> "models/house", probed as
// "gfx/terrain/models/house_broken.v3o").
std::string DamageModelStem(const char* file) {
  std::string m = file ? file : "";
  for (char& c : m)
    if (c == '\\') c = '/';
  // The lower-case copy serves only the two tests; the stem keeps the case of the model's name.
  const std::string lower = case_fold::AsciiLower(m);
  if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".v3o") == 0) m.resize(m.size() - 4);
  if (lower.rfind("gfx/terrain/", 0) == 0) m.erase(0, 12);
  return m;
}

float FrameTime() { return static_cast<float>(g_App.m_Timer.GetFrameTime()); }
float GameTime() { return static_cast<float>(g_App.m_Timer.GetTime()); }

// Where the player helicopter is; false while none flies.
bool PlayerPosition(VisVector_cl& out) {
  const VisBaseEntity_cl* player = WorldQueries::Get().Player();
  if (!player) return false;
  out = player->GetPosition();
  return true;
}

}  // namespace

VisVector_cl cBaseEntity::BoxCenter(const VisBoundingBox_cl& box) { return (box.m_vMin + box.m_vMax) * 0.5f; }

float cBaseEntity::BoxRadius(const VisBoundingBox_cl& box) {
  const float x = box.GetSizeX(), y = box.GetSizeY(), z = box.GetSizeZ();
  // Half the space diagonal, which is the radius of the sphere around the box: sides of 3, 4 and
  // 12 give 6.5.
  return 0.5f * std::sqrt(x * x + y * y + z * z);
}

void cBaseEntity::ClearSequenceCache() { SequenceCache().clear(); }

bool cBaseEntity::RecordValid(int lo, int hi) const {
  // The pointer may outlast the record, so it is checked with IsLive before it is followed.
  if (!cTerrainObjectInstance::IsLive(m_pInstance)) return false;
  const int id = m_pInstance->GetClassId();
  return id >= lo && id <= hi;
}

cEntityState* cBaseEntity::RecordState() const {
  if (!cTerrainObjectInstance::IsLive(m_pInstance)) return nullptr;
  return m_pInstance->GetEntityState();
}

const char* cBaseEntity::GetProperty(const cEntityState* block, const char* key) {
  return block ? block->GetProperty(key) : nullptr;
}

bool cBaseEntity::HasProperty(const cEntityState* block, const char* key) {
  return GetProperty(block, key) != nullptr;
}

// --- state block -----------------------------------------------------------

bool cBaseEntity::AllocState() {
  // Fails when the record already has a block and leaves m_pState null in that case; GetState is
  // the call that picks up an existing block.
  m_pState = nullptr;
  if (!m_pInstance || m_pInstance->GetEntityState()) return false;
  m_pState = new cEntityState();
  m_pInstance->SetEntityState(m_pState);
  return true;
}

bool cBaseEntity::GetState() {
  m_pState = m_pInstance ? m_pInstance->GetEntityState() : nullptr;
  return m_pState != nullptr;
}

// The block is fetched from the record again instead of relying on m_pState, and the pointer is
// cleared after the deletion so that it does not dangle.
bool cBaseEntity::FreeState() {
  m_pState = nullptr;
  if (!GetState()) return false;
  m_pInstance->DeleteEntityState();
  m_pState = nullptr;
  return true;
}

// --- set-up ----------------------------------------------------------------

void cBaseEntity::EnableInRangeCallout() {
  if (cEntityState* block = RecordState()) block->m_bTargetActive = true;
}

void cBaseEntity::Init() {
  const int baseId = BaseClassId();
  EnableInRangeCallout();
  if (!m_pInstance) return;
  // Tracing starts switched off. ReadProperties switches it on for destroyable objects and for
  // those with a health value, so this line has to come before it.
  m_pInstance->SetTraceable(false);
  // Derived classes stop here. Only objects of the plain base class get their block, properties,
  // script and idle animation from this function.
  if (GetClassIdField() != baseId) return;
  cEntityState* block = m_pInstance->GetEntityState();
  // A record that was set up before still has its block, and with it the health and damage state.
  if (!block) {
    block = new cEntityState();
    m_pInstance->SetEntityState(block);
  }
  // The marker tells DeInit that this block was set up here. Scripts get messages only through a
  // marked block.
  block->m_iMarker = cEntityState::kMarker;
  ReadProperties(block);
  block->m_bHasScript = HasProperty(block, "script");
  if (block->m_bHasScript) {
    // The name comes from the terrain's object record: a refused one is
    // named with the terrain file.
    const VisFileNamingScope naming(cTerrainObjectInstance::SourceFile().c_str());
    // Unlike the properties, the script is created and loaded anew at every Init.
    LoadScript(block, GetProperty(block, "script"));
  }
  // The call at the top has no effect while the record has no block. This one reaches the block
  // that was just created, so primary and secondary targets become active at their first Init too.
  if (m_pInstance->GetFlags() & (kFlagPrimary | kFlagSecondary)) EnableInRangeCallout();
  if (CanStartIdle()) StartIdleAnimation();
}

void cBaseEntity::ReadProperties(cEntityState* block) {
  // Runs once per block. A second pass would append the properties again, repeat the list
  // registrations and put the health back to its starting value.
  if (!m_pInstance || !block || block->m_bPropertiesRead) return;
  block->m_bPropertiesRead = true;
  cTerrainObjectInstance* rec = m_pInstance;
  auto& lists = g_App.m_EntityLists;
  const uint32_t flags = rec->GetFlags();

  // 1. Damage variants.
  if ((flags & kFlagDestroyable) && GetModel()) {
    // The intact variant is the model as loaded; the stem only names the
    // broken ones.
    const std::string intact = GetModel()->GetModelFileName();
    std::string m = DamageModelStem(intact.c_str());
    if (m.size() > 259) m.resize(259);
    const std::string d = EntitiesEnv::Get().InstallPath("gfx/terrain/");
    // Three forms of damage are tried in turn: one model ending in "_broken", a numbered series
    // from "_broken01", and a numbered series of textures. The first form found is used, so
    // textures count only when there is no broken model.
    std::string p = d + m + "_broken.v3o";
    if (EntitiesEnv::Get().FileExists(p.c_str())) {
      // Only the name is kept. The model is loaded here already, and ApplyModelVariant sets it by
      // that name later.
      Vision::Game.LoadModelFile(p.c_str(), 1);
      block->m_DamageModels[0] = intact;
      block->m_DamageModels[1] = p;
      block->m_iDamageModelCount = 2;
    } else {
      p = d + m + "_broken01.v3o";
      // "_broken" has seven characters, so this is the index of the first digit of "01".
      const size_t digits = d.size() + m.size() + 7;
      if (EntitiesEnv::Get().FileExists(p.c_str())) {
        block->m_DamageModels[0] = intact;
        block->m_iDamageModelCount = 1;
        // The intact model takes one of the places, so the series can add one model fewer than
        // kMaxDamageVariants.
        while (block->m_iDamageModelCount < cEntityState::kMaxDamageVariants &&
               EntitiesEnv::Get().FileExists(p.c_str())) {
          Vision::Game.LoadModelFile(p.c_str(), 1);
          block->m_DamageModels[block->m_iDamageModelCount++] = p;
          // The intact model is counted too, so the count is already the next file number: after
          // "_broken01" it is 2 and "_broken02" is probed. The series ends at the first number
          // without a file.
          PutTwoDigits(p, digits, block->m_iDamageModelCount);
        }
      } else {
        VisModelInterface_cl* model = GetModel();
        // Surfaces are tried in order until one yields textures, so only one surface of a model
        // shows damage by texture.
        for (int s = 0; s < model->GetSurfaceCount() && block->m_iDamageTextureCount == 0; ++s) {
          VisSurface_cl* surface = model->GetSurface(s);
          if (!surface) continue;
          // Named from the install folder or from the terrain folder alike,
          // as the models name them: the probe puts the terrain folder in
          // front once.
          std::string tex = surface->GetBaseTexture();
          for (char& ch : tex)
            if (ch == '\\') ch = '/';
          if (case_fold::AsciiLower(tex).rfind("gfx/terrain/", 0) == 0) tex.erase(0, 12);
          // The series has to start at 01: "wall01.dds" qualifies with its digits at index 4,
          // while "wall.dds" is passed over.
          const size_t at = tex.find("01.");
          if (tex.empty() || at == std::string::npos) continue;
          std::string tp = d + tex;
          if (tp.size() > 259) tp.resize(259);
          {
            // The name comes from the model: one leading out of the install
            // is named with the model and never probed.
            const VisFileNamingScope naming(intact.c_str());
            if (!Vision::File.Admit(tp.c_str())) continue;
          }
          const size_t digitsAt = d.size() + at;
          // At most eight textures: a ninth file is not even probed.
          while (block->m_iDamageTextureCount < cEntityState::kMaxDamageVariants &&
                 EntitiesEnv::Get().FileExists(tp.c_str())) {
            block->m_DamageTextures[block->m_iDamageTextureCount++].Reset(
                Vision::TextureManager.Load2DTexture(tp.c_str(), 0));
            // No intact entry is counted here, so the next number is the count plus one: after
            // "wall01" the count is 1 and "wall02" follows.
            PutTwoDigits(tp, digitsAt, block->m_iDamageTextureCount + 1);
          }
          std::string name = surface->GetName();
          if (name.size() > 255) name.resize(255);
          block->m_DamageTextureSurface = name;
        }
      }
    }
  }

  // 2. Parameter string.
  const std::string& params = rec->GetParameters();
  if (!params.empty()) {
    size_t start = 0;
    // Splits at semicolons and drops empty pieces. "name=gate;health=50;script" gives two pairs
    // and a key "script" with empty text. Only the first equals sign divides a piece, so a value
    // may contain more of them. The last piece sets start to one past the size, which ends the
    // loop.
    while (start <= params.size()) {
      size_t end = params.find(';', start);
      if (end == std::string::npos) end = params.size();
      const std::string piece = params.substr(start, end - start);
      if (!piece.empty()) {
        const size_t eq = piece.find('=');
        if (eq == std::string::npos)
          block->m_Properties.push_back({piece, std::string()});
        else
          block->m_Properties.push_back({piece.substr(0, eq), piece.substr(eq + 1)});
      }
      start = end + 1;
    }
    // Loaded ahead of time, because OnDestroyed switches to this model in the middle of play.
    if (const char* destroyed = block->GetProperty("destroyed")) Vision::Game.LoadModelFile(destroyed, 1);
    if (const char* name = block->GetProperty("name")) {
      rec->SetName(name);
      lists.m_NamedList.Add(rec);
    }
    if (const char* health = block->GetProperty("health")) {
      // The starting health is also the maximum, so the object begins at a ratio of 1 and shows
      // its intact variant.
      const float h = static_cast<float>(ParseHealth(health));
      block->m_fHealth = h;
      block->m_fMaxHealth = h;
      lists.m_DestroyableList.Add(rec);
      rec->SetTraceable(true);
    }
  }

  // 3. Record flags.
  if (flags & kFlagPrimary) lists.m_PrimaryTargetList.Add(rec);
  if (flags & kFlagSecondary) lists.m_SecondaryTargetList.Add(rec);
  if (flags & kFlagDestroyable) {
    lists.m_DestroyableList.Add(rec);
    rec->SetTraceable(true);
  }
  if (flags & kFlagFriend) lists.m_FriendList.Add(rec);
  if (flags & kFlagSmokeOnHit) lists.m_SmokeOnHitList.Add(rec);
  if (flags & kFlagBurning) block->m_bBurning = true;
  if (flags & kFlagCarrier) lists.m_CarrierList.Add(rec);
  if (flags & kFlagCarried) lists.m_CarriedList.Add(rec);
  if (flags & kFlagSpecialForce) {
    lists.m_SpecialForceTargetList.Add(rec);
    // Damage ignores objects without a positive maximum. One point of health lets a hit of 1
    // destroy such a target.
    if (!(block->m_fMaxHealth > 0.0f)) {
      block->m_fHealth = 1.0f;
      block->m_fMaxHealth = 1.0f;
    }
  }
}

bool cBaseEntity::CanStartIdle() const {
  VisModelInterface_cl* model = GetModel();
  return model && model->DoesSequenceExist(1, "idle");
}

void cBaseEntity::StartIdleAnimation() {
  VisModelInterface_cl* model = GetModel();
  if (!model) return;
  // A sequence the model already has loaded is used again; only otherwise is it fetched by name.
  int seq = model->GetSequenceByName(1, "idle");
  if (seq < 0) seq = model->GetSequence(1, "idle", 1, g_App.m_Random.RandomFloat(0.98f, 1.02f), 0, 1.0f, 0);
  VisAnimation_cl* anim = CreateAnimComponent(0, 1);
  if (!anim || seq < 0) return;
  // The random speed, within two percent of normal, and the random first step keep equal objects
  // standing side by side from moving in unison.
  anim->Start(seq, 1, g_App.m_Random.RandomFloat(0.98f, 1.02f), -1.0f, -1.0f);
  anim->Step(g_App.m_Random.RandomFloat(0.0f, 1.0f), 1);
}

bool cBaseEntity::Activate(cTerrainObjectInstance* record) {
  DecorationEntity_cl::Activate(record);
  if (!record) return true;
  const uint32_t flags = record->GetFlags();
  if (flags & kFlagSubmission0) SetVisible(EntitiesEnv::Get().SubmissionIndex() == 0);
  if (flags & kFlagSubmission1) SetVisible(EntitiesEnv::Get().SubmissionIndex() == 1);
  cEntityState* block = record->GetEntityState();
  if (!block) return true;
  // The effects are applied on the next line whether or not the variant changes, so the variant
  // step is told to leave them out.
  ApplyModelVariant(block, false);
  ApplyLightEffects(block);
  // The idle sequence goes before the saved one, so an object that has it starts it afresh and
  // ignores the saved phase.
  if (CanStartIdle()) {
    StartIdleAnimation();
    return true;
  }
  // Deactivate stores kind 0 when no sequence was set, and then there is nothing to restore.
  if (block->m_iSavedKind != 0) {
    VisAnimation_cl* anim = CreateAnimComponent(0, block->m_iSavedKind);
    if (anim) {
      // The engine's third value is the speed: the sequence plays on at its
      // normal speed from the saved phase.
      anim->Start(block->m_iSavedSequence, block->m_iSavedFlags, -1.0f, -1.0f, -1.0f);
      anim->SetCurrentPhase(block->m_fSavedPhase, 1);
    }
  }
  return true;
}

bool cBaseEntity::Deactivate() {
  // The animation is read before the base call at the end and stored in the block, which stays
  // with the record for the next Activate.
  if (cEntityState* block = RecordState()) {
    VisAnimation_cl* anim = GetAnimComponent(0);
    const int seq = anim ? anim->GetSequence(1) : -1;
    if (anim && seq >= 0) {
      // The kind is the sequence's own; the flags the script gave (only
      // the flags: AnimationStart writes nothing else) hold while the
      // sequence still runs.
      const VisModelInterface_cl* model = GetModel();
      const VisAnimSequence_cl* sequence = model ? model->GetSequenceByID(seq) : nullptr;
      block->m_iSavedKind = sequence ? sequence->GetKind() : anim->GetKind();
      block->m_iSavedSequence = seq;
      block->m_fSavedPhase = anim->GetCurrentPhase(1);
      if (!anim->IsRunning()) block->m_iSavedFlags = 0x400;
      if (block->m_iSavedKind != 2) block->m_iSavedFlags |= 1;
    } else {
      block->m_iSavedKind = 0;
    }
  }
  return DecorationEntity_cl::Deactivate();
}

void cBaseEntity::DeInit() {
  cEntityState* block = RecordState();
  // Without the marker the block was not set up by Init, so there is neither a script to end nor a
  // registration to undo here.
  if (!block || block->m_iMarker != cEntityState::kMarker) return;
  if (block->m_bHasScript) ScriptDeInit(block);
  UnregisterFromLists(block);
}

// --- validity and transform -----------------------------------------------

bool cBaseEntity::IsInstanceValid() {
  // An entity without a record counts as valid. One whose record is gone removes itself, so the
  // caller must not go on using it after a false result.
  if (!m_pInstance) return true;
  if (!cTerrainObjectInstance::IsLive(m_pInstance)) {
    VisBaseEntity_cl::Remove();
    return false;
  }
  const int id = m_pInstance->GetClassId();
  return id >= 1 && id <= 128;
}

void cBaseEntity::UpdateInstanceTransform() {
  if (!m_pInstance) return;
  if (!RecordValid(1, 127)) {
    VisBaseEntity_cl::Remove();
    return;
  }
  // The offset has to be taken before the record follows the entity below. With the record at x
  // 100 and the entity at x 103, each live linked record moves by 3; taken afterwards, the offset
  // would be zero.
  const VisVector_cl d = GetPosition() - m_pInstance->GetPosition();
  // A copy: a carried record that leaves the shown tiles is released, and
  // its entity's deactivation must not change the walk.
  const std::vector<cTerrainObjectInstance*> linked = m_pInstance->GetLinkedInstances();
  for (cTerrainObjectInstance* carried : linked) {
    if (!cTerrainObjectInstance::IsLive(carried)) continue;
    carried->IncPosition(d.x, d.y, d.z);
    carried->UpdateTileRegistration();
  }
  m_pInstance->SetTransformFromEntity(*this);
}

// --- lists -----------------------------------------------------------------

void cBaseEntity::AddToList(cEntityList& list) {
  if (m_pInstance) list.Add(m_pInstance);
}

void cBaseEntity::RemoveFromOneList(cEntityList& list) {
  if (m_pInstance) list.RemoveFirst(m_pInstance);
}

void cBaseEntity::RemoveFromList(cEntityListPair& pair) {
  if (m_pInstance) pair.Remove(m_pInstance);
}

// Takes the record out by the same properties and flags under which ReadProperties entered it, so
// a list added there with one of these conditions needs its counterpart here.
void cBaseEntity::UnregisterFromLists(cEntityState* block) {
  if (!m_pInstance) return;
  auto& l = g_App.m_EntityLists;
  const uint32_t flags = m_pInstance->GetFlags();
  if (HasProperty(block, "name")) RemoveFromList(l.m_NamedList);
  if (HasProperty(block, "health")) RemoveFromList(l.m_DestroyableList);
  if (flags & kFlagPrimary) {
    RemoveFromList(l.m_PrimaryTargetList);
    RemoveFromList(l.m_PlatformList);
  }
  if (flags & kFlagSecondary) {
    RemoveFromList(l.m_SecondaryTargetList);
    RemoveFromList(l.m_PlatformList);
  }
  if (flags & kFlagDestroyable) RemoveFromList(l.m_DestroyableList);
  if (flags & kFlagFriend) RemoveFromList(l.m_FriendList);
  if (flags & kFlagSmokeOnHit) RemoveFromList(l.m_SmokeOnHitList);
}

// --- messages --------------------------------------------------------------

void cBaseEntity::MessageFunction(int id, intptr_t a, intptr_t b) {
  // Handled before the block is looked up, because it needs only the model. The first parameter
  // carries the address of the sequence name and the second the address of the int that receives
  // the id.
  if (id == OBJ_MSG_ANIM_PREPARE) {
    PrepareSequence(reinterpret_cast<const char*>(a), reinterpret_cast<int*>(b));
    return;
  }
  cEntityState* block = RecordState();
  if (!block) return;
  // The parameter is an address, so this has to be answered before the script branch, which
  // narrows both parameters to int.
  if (id == OBJ_MSG_LIGHTING) {
    ChooseDamageTexture(block, reinterpret_cast<cShaderPassTexture*>(a));
    return;
  }
  // A script takes over the remaining messages completely: a hit on a scripted object does not
  // reach Damage from here, and a deactivate message does not unregister it.
  if (block->m_bHasScript) {
    // Scripts see 32-bit parameters; none of the forwarded ids carries an
    // address.
    if (block->m_iMarker == cEntityState::kMarker)
      ScriptOnMessage(block, id, static_cast<int>(a), static_cast<int>(b));
    return;
  }
  // For an object without a script, this ends its role as a target and its tracing. The entity
  // itself stays where it is.
  if (id == OBJ_MSG_DEACTIVATE) {
    UnregisterFromLists(block);
    m_pInstance->SetTraceable(false);
  } else if (id == OBJ_MSG_HIT) {
    Damage(block, static_cast<float>(a));
  }
}

void cBaseEntity::PrepareSequence(const char* name, int* id) {
  VisModelInterface_cl* model = GetModel();
  if (!model || !name || !id) return;
  const char* file = model->GetModelFileName();
  // Up to here the caller's id is left untouched. From the next step on it is -1 unless a sequence
  // is found.
  if (!file || !*file) return;
  *id = -1;
  auto& inner = SequenceCache()[file];
  auto it = inner.find(name);
  if (it == inner.end()) {
    // A missing sequence is not cached, so each request for it searches the model and writes the
    // message again.
    if (!model->DoesSequenceExist(2, name)) {
      EntitiesEnv::DebugOutput("*** Sequence [");
      EntitiesEnv::DebugOutput(name);
      EntitiesEnv::DebugOutput("] in Model [");
      EntitiesEnv::DebugOutput(file);
      EntitiesEnv::DebugOutput("] not found!\n");
      return;
    }
    const int want = model->GetAvailableSequenceID();
    const int got = model->GetSequence(2, name, want, 1.0f, 0, 1.0f, 0);
    if (got < 0) return;
    it = inner.emplace(name, got).first;
  }
  *id = it->second;
}

void cBaseEntity::ChooseDamageTexture(cEntityState* block, cShaderPassTexture* pass) {
  if (!pass) return;
  const int n = block->m_iDamageTextureCount;
  // When there are broken models they show the damage, and no damage texture is supplied.
  if (n == 0 || block->m_iDamageModelCount > 0) {
    pass->m_iTextureType = 1;
    pass->m_pTexture = nullptr;
    return;
  }
  // Without a maximum the ratio is undefined: show the intact texture.
  const bool hasRatio = block->m_fMaxHealth != 0.0f;
  // The lost share of health selects the step. With four textures and a maximum of 100, health 100
  // gives 0.04 and step 0, health 50 gives 2.04 and step 2, and health 0 gives 4.04, which is
  // limited to 3 below. The extra 0.01 keeps exact fractions from falling just short of their
  // step.
  int v = hasRatio ? TruncToInt((1.01f - block->m_fHealth / block->m_fMaxHealth) * static_cast<float>(n), 0) : 0;
  // The step is compared and stored before it is limited, so the burst plays once per change of
  // step, including the change to the step past the last texture.
  if (v != block->m_iTextureVariant) {
    block->m_iTextureVariant = v;
    VisBoundingBox_cl box;
    GetCurrentVisBoundingBox(box);
    MissionEnv::Get().ExplosionBurst(BoxCenter(box), BoxRadius(box) * 0.33f, TruncToInt(FrameTime() * 200.0f, 0),
                                      true);
  }
  // A destroyed object has -1 for both values. Their ratio is 1 and would select the intact
  // texture, so the last one is chosen explicitly.
  if (block->m_fHealth < 0.0f || block->m_fMaxHealth < 0.0f) v = n - 1;
  if (v < 0) v = 0;
  if (v > n - 1) v = n - 1;
  pass->m_iTextureType = 5;
  pass->m_pTexture = block->m_DamageTextures[v].Get();
}

void cBaseEntity::ApplyLightEffects(const cEntityState* block) {
  SetModelEffect(EntitiesEnv::Get().LightEffect(false, false));
  if (block->m_DamageTextureSurface.empty()) return;
  const char* surface = block->m_DamageTextureSurface.c_str();
  // The old effect is removed first so that repeated calls do not pile effects onto the surface.
  Vision::Shaders.RemoveFXFromEntity(this, surface, 0);
  if (VisEffect_cl* effect = EntitiesEnv::Get().LightEffect(false, true))
    Vision::Shaders.AssignFXToEntity(this, surface, effect);
}

void cBaseEntity::ApplyModelVariant(cEntityState* block, bool refreshEffects) {
  const int m = block->m_iDamageModelCount;
  if (m <= 0) return;
  int v;
  // A destroyed object has health -1 and maximum -1, whose ratio would look intact, so it is sent
  // straight to the last variant. Otherwise the lost share is spread over the steps: with three
  // models and a maximum of 100, health 60 gives 0.8 and variant 0, health 40 gives 1.2 and
  // variant 1, and health 0 gives variant 2.
  if (block->m_fHealth == -1.0f || block->m_fMaxHealth == 0.0f)
    v = m - 1;
  else
    v = TruncToInt((1.0f - block->m_fHealth / block->m_fMaxHealth) * static_cast<float>(m - 1), m - 1);
  if (v < 0) v = 0;
  if (v > m - 1) v = m - 1;
  // Hits that stay within one step end here, so the model is exchanged only when the variant
  // changes.
  if (v == block->m_iModelVariant) return;
  block->m_iModelVariant = v;
  const char* name = block->m_DamageModels[v].c_str();
  if (m_pInstance) {
    // The placed scale stays: the model change is not a re-placement.
    m_pInstance->SetModel(name);
    m_pInstance->ApplyTransform();
  }
  VisBaseEntity_cl::SetModel(name);
  if (refreshEffects) ApplyLightEffects(block);
}

void cBaseEntity::Damage(cEntityState* block, float amount) {
  // Objects without a positive maximum cannot be damaged, and negative health means the object is
  // already destroyed. The negated comparison also stops a NaN maximum.
  if (!(block->m_fMaxHealth > 0.0f) || block->m_fHealth < 0.0f) return;
  // Only a single hit of more than 10 sets the object on fire; smaller hits do not add up towards
  // it.
  if (amount > 10.0f && m_pInstance && (m_pInstance->GetFlags() & kFlagSmokeOnHit) && !block->m_bBurning) {
    block->m_bBurning = true;
    block->m_fNextSmokeTime = GameTime() + g_App.m_Random.RandomFloat(1.0f, 2.0f);
    // Burn waits until the timer passes 0.5, so starting at -1 delays the first flames by about
    // one and a half seconds.
    block->m_fFireTimer = -1.0f;
  }
  block->m_fHealth -= amount;
  if (block->m_fHealth <= 0.0f) {
    block->m_fHealth = 0.0f;
    block->m_iDyingState = 2;
    block->m_fFallSpeed = g_App.m_Random.RandomFloat(1.0f, 3.0f);
    // When OnDestroyed runs to its end it sets both values to -1, so the SetHealth call below
    // finds no positive maximum and does not destroy the object a second time.
    OnDestroyed();
  }
  SetHealth(block->m_fHealth, block->m_fMaxHealth);
}

void cBaseEntity::SetHealth(float health, float maximum) {
  if (cEntityState* block = RecordState()) {
    block->m_fHealth = health;
    block->m_fMaxHealth = maximum;
    // Health set directly, without a hit, can destroy the object as well. The positive maximum is
    // required because a destroyed object holds -1.
    if (maximum > 0.0f && health <= 0.0f) OnDestroyed();
    if (cTerrainObjectInstance::IsLive(m_pInstance))
      m_pInstance->SetHealthPercent(
          maximum == 0.0f ? 0 : TruncToInt(100.0f * block->m_fHealth / block->m_fMaxHealth, 0));
    if (block->m_iDamageModelCount > 0) ApplyModelVariant(block, true);
  }
  if (health <= 0.0f && m_pInstance) RemoveFromList(g_App.m_EntityLists.m_EnemyList);
}

void cBaseEntity::OnDestroyed() {
  // Done before the block is looked up, so the global pointer is dropped even when the record has
  // no block.
  if (m_pInstance && g_App.m_pLargeEnergyRecord == m_pInstance) g_App.m_pLargeEnergyRecord = nullptr;
  cEntityState* block = RecordState();
  if (!block) return;
  cTerrainObjectInstance* rec = m_pInstance;
  rec->SetTraceable(false);
  if (const char* destroyed = block->GetProperty("destroyed")) {
    // The record and the live entity both change to the destroyed model.
    rec->SetModel(destroyed);
    rec->ApplyTransform();
    VisBaseEntity_cl::SetModel(destroyed);
  }
  if (const char* action = block->GetProperty("ondestroy")) {
    std::string value(action);
    if (value.size() > 519) value.resize(519);
    const size_t colon = value.find(':');
    // The property has the form verb, colon, name: "activate:gate" sends the activate message to
    // the records named "gate". Text without a colon and other verbs have no effect.
    if (colon != std::string::npos) {
      const std::string verb = value.substr(0, colon);
      const std::string target = value.substr(colon + 1);
      if (case_fold::CompareCp1252NoCase(verb, "activate") == 0)
        SendMessageToName(target.c_str(), OBJ_MSG_ACTIVATE, 0, 0);
      else if (case_fold::CompareCp1252NoCase(verb, "deactivate") == 0)
        SendMessageToName(target.c_str(), OBJ_MSG_DEACTIVATE, 0, 0);
    }
  }
  // The entity may have lost its record during the messages above.
  if (!cTerrainObjectInstance::IsLive(rec) || rec->GetEntityState() != block) return;
  // The score is a tenth of the maximum, rounded down: 255 gives 25. It has to be read before the
  // maximum is overwritten below.
  if (block->m_fMaxHealth > 0.0f) MissionEnv::Get().AddScore(TruncToInt(block->m_fMaxHealth / 10.0f, 0));
  // The value -1 in both fields marks the object as destroyed. Damage, the self-destruct test and
  // the choice of variants all rely on it.
  block->m_fHealth = -1.0f;
  block->m_fMaxHealth = -1.0f;
  auto& l = g_App.m_EntityLists;
  const uint32_t flags = rec->GetFlags();
  // Enemies report their own dead when they are deactivated; a plain target
  // is reported here, once, as it leaves its target list.
  const auto listed = [rec](const cEntityListPair& pair) {
    return pair.m_List.Contains(rec) || pair.m_Companion.Contains(rec);
  };
  // Determined before the removals below, after which the lists would no longer contain the
  // record.
  const bool listedTarget = ((flags & kFlagPrimary) && listed(l.m_PrimaryTargetList)) ||
                            ((flags & kFlagSecondary) && listed(l.m_SecondaryTargetList));
  if (listedTarget && !dynamic_cast<cBaseEnemyEntity*>(this))
    EntitiesEnv::Get().TargetDestroyed(rec->GetClassName().c_str());
  if (flags & kFlagPrimary) l.m_PrimaryTargetList.Remove(rec);
  if (flags & kFlagSecondary) l.m_SecondaryTargetList.Remove(rec);
  if (flags & kFlagDestroyable) l.m_DestroyableList.Remove(rec);
  if (flags & kFlagFriend) l.m_FriendList.Remove(rec);
  if (flags & kFlagCarrier) {
    // Each live carried object is hit for 1000 points, with the carrier's height as the second
    // parameter.
    const intptr_t y = TruncToInt(GetPosition().y, 0);
    // A copy: a hit carried object may change the links.
    const std::vector<cTerrainObjectInstance*> carried = rec->GetLinkedInstances();
    for (cTerrainObjectInstance* c : carried)
      if (cTerrainObjectInstance::IsLive(c)) SendMessageToRecord(c, OBJ_MSG_HIT, 1000, y);
  }
  if (flags & kFlagSpecialForce) l.m_SpecialForceTargetList.RemoveFirst(rec);
  // PreThinkFunction then makes no more radio calls and draws no more brackets for this target.
  block->m_bTargetActive = false;
}

// --- per frame -------------------------------------------------------------

void cBaseEntity::Burn(cEntityState* block) {
  if (!block->m_bBurning) return;
  block->m_fFireTimer += FrameTime();
  // Frame times add up until half a second has passed, and then one burst is made. Its third
  // argument grows with the object: a radius of 650 gives 6, and a radius below 200 gives 1.
  if (block->m_fFireTimer > 0.5f) {
    VisBoundingBox_cl box;
    GetCurrentVisBoundingBox(box);
    const float radius = BoxRadius(box);
    MissionEnv::Get().FireBurst(BoxCenter(box), radius * 0.33f, TruncToInt(std::fmax(1.0f, radius / 100.0f), 1));
    block->m_fFireTimer = 0.0f;
  }
  if (GameTime() >= block->m_fNextSmokeTime) {
    ++block->m_iSmokeCounter;
    // Nineteen rounds of hits go out to the smoke-on-hit objects nearby, and then they stop. The
    // flames above continue for as long as the object burns.
    if (block->m_iSmokeCounter < 20) {
      VisBoundingBox_cl box;
      GetCurrentVisBoundingBox(box);
      SendMessageInRadius(g_App.m_EntityLists.m_SmokeOnHitList.m_List, GetPosition(), BoxRadius(box) * 5.0f,
                          OBJ_MSG_HIT, static_cast<intptr_t>(g_App.m_Random.RandomInt(0, 1)),
                          TruncToInt(GetPosition().y, 0));
      block->m_fNextSmokeTime = GameTime() + g_App.m_Random.RandomFloat(0.8f, 1.5f);
    }
  }
}

void cBaseEntity::DrawHealthBar(const cEntityState* block, float halfLength, uint32_t background, uint32_t fill) {
  VisBoundingBox_cl box;
  GetCurrentVisBoundingBox(box);
  const float cx = 0.5f * (box.m_vMin.x + box.m_vMax.x);
  const float cy = 0.5f * (box.m_vMin.y + box.m_vMax.y);
  const float z = box.m_vMax.z;
  const float top = cy + halfLength;
  // The bar runs from halfLength beyond the box centre back to the centre, and the fill covers the
  // share of health left: with halfLength 100 and health 25 of 100 it is 25 long. A zero maximum
  // gives an empty fill instead of a division by zero.
  const float f = block->m_fMaxHealth != 0.0f ? block->m_fHealth / block->m_fMaxHealth : 0.0f;
  Vision::Game.DrawSingleLine(VisVector_cl(cx, top, z), VisVector_cl(cx, top - halfLength, z), background, 2.5f);
  Vision::Game.DrawSingleLine(VisVector_cl(cx, top, z), VisVector_cl(cx, top - halfLength * f, z), fill, 2.5f);
}

void cBaseEntity::CalloutAndMarker(cEntityState* block) {
  // Near the player a target asks for an in-range call every frame; the
  // radio keeps one pending call, so one plays every 10 to 20 seconds.
  VisVector_cl player;
  if (PlayerPosition(player) && (player - GetPosition()).GetLength() < kCalloutDistance)
    MissionEnv::Get().RequestRadio(kTargetInRangeRadio + crt_rand() % 3, g_App.m_Random.RandomFloat(10.0f, 20.0f), 1);
  if (!EntitiesEnv::Get().MarkerFree()) return;
  VisBoundingBox_cl box;
  GetCurrentVisBoundingBox(box);
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // Both corners must project onto the screen. Otherwise nothing is drawn and the timer does not
  // advance in this frame.
  if (!Vision::Game.Project2D(box.m_vMax, x1, y1) || !Vision::Game.Project2D(box.m_vMin, x0, y0)) return;
  // The bracket closes onto the target for three seconds after it came
  // into view, opens again for two and is then no longer drawn.
  block->m_fMarkerTimer -= FrameTime();
  const float t = block->m_fMarkerTimer;
  // The margin around the target is 90 on each side at 3 seconds, 0 when the timer reaches zero,
  // and grows to 40 by -2.
  const float s = 10.0f * t * t;
  if (t > -2.0f)
    EntitiesEnv::Get().ShowMarker(x1 - s, y1 - s, std::fabs(x0 - x1) + 2.0f * s, std::fabs(y0 - y1) + 2.0f * s);
}

void cBaseEntity::PreThinkFunction() {
  if (g_App.m_Timer.IsPaused()) return;
  // An entity that never had a record is left alone, while one whose record is gone or out of
  // range is removed.
  if (!RecordValid(0, 127)) {
    if (m_pInstance) VisBaseEntity_cl::Remove();
    return;
  }
  cEntityState* block = m_pInstance->GetEntityState();
  if (!block) return;
  const uint32_t flags = m_pInstance->GetFlags();
  if (flags & (kFlagPrimary | kFlagSecondary)) {
    // The timer is held at 3 while the target is out of view, so the bracket closes in again each
    // time it reappears.
    if (!WasVisibleLastFrame()) block->m_fMarkerTimer = 3.0f;
    if (block->m_bTargetActive) CalloutAndMarker(block);
  }
  // Script, debug text and burning belong to the plain base class. Derived classes pass over them
  // and still get the target marker, self-destruction and health bar.
  if (GetClassIdField() == BaseClassId()) {
    if (block->m_bHasScript) {
      // An object whose script is absent or invalid is removed, since without it nothing would
      // drive the object.
      if (block->m_pScript && block->m_pScript->IsValid()) {
        ScriptUpdate(block, FrameTime());
      } else {
        VisBaseEntity_cl::Remove();
        return;
      }
    } else if (g_App.m_bDebugMode && block->m_fHealth > 0.0f) {
      char text[32];
      std::snprintf(text, sizeof text, "%i", TruncToInt(block->m_fHealth, 0));
      Vision::Message.DrawMessage3D(text, GetPosition() + VisVector_cl(0, 0, 200), 1);
    }
    if (WasVisibleLastFrame()) Burn(block);
    // The script or the burst of hits may have released the record or replaced its block. The
    // local pointer would then dangle, so this frame ends here.
    if (!cTerrainObjectInstance::IsLive(m_pInstance) || m_pInstance->GetEntityState() != block) return;
  }
  // Self-destruct near the player: once. A destroyed object has maximum -1
  // and is not destroyed again every frame.
  VisVector_cl player;
  if ((flags & kFlagSelfDestruct) && block->m_fMaxHealth != -1.0f && PlayerPosition(player)) {
    const VisVector_cl d = player - GetPosition();
    // Measured from the entity's position in all three axes, not from its box.
    if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) < 1000.0f) {
      block->m_fHealth = 0.0f;
      OnDestroyed();
      if (!cTerrainObjectInstance::IsLive(m_pInstance) || m_pInstance->GetEntityState() != block) return;
    }
  }
  VisBoundingBox_cl box;
  GetCurrentVisBoundingBox(box);
  if (g_App.m_bDebugMode) {
    for (cTerrainObjectInstance* linked : m_pInstance->GetLinkedInstances())
      Vision::Game.DrawSingleLine(GetPosition(), linked->GetPosition(), 0xFFFF00FFu, 1.0f);
    if (block->m_fHealth > 0.0f) {
      // The debug bar is capped at 1000 so that very long objects do not get an oversized one; the
      // normal bar below has no cap.
      const float l = std::fmin(0.5f * box.GetSizeY(), 1000.0f);
      if (flags & kFlagHealthBar)
        DrawHealthBar(block, l, 0xFF0000FFu, 0xFF00FF00u);
      else
        DrawHealthBar(block, l, 0xFF000000u, 0xFFFFFFFFu);
    }
    if (flags & kFlagPrimary) Vision::Message.DrawMessage3D("<primary>", GetPosition() + VisVector_cl(0, 0, 150), 1);
    if (flags & kFlagSecondary)
      Vision::Message.DrawMessage3D("<secondary>", GetPosition() + VisVector_cl(0, 0, 150), 1);
  } else if ((flags & kFlagHealthBar) && block->m_fHealth > 0.0f) {
    DrawHealthBar(block, 0.5f * box.GetSizeY(), 0xFF0000FFu, 0xFF00FF00u);
  }
}

// --- scripts ---------------------------------------------------------------

void cBaseEntity::LoadScript(cEntityState* block, const char* path) {
  if (!block) return;
  // The block owns its script, so the previous one is deleted before the pointer is overwritten.
  delete block->m_pScript;
  block->m_pScript = EntitiesEnv::Get().CreateScript(this);
  if (!path || !block->m_pScript) return;
  // A script that fails to load stays attached to the block without being initialised.
  // PreThinkFunction decides by IsValid what becomes of the object.
  if (!block->m_pScript->Load(path)) return;
  const char* health = block->GetProperty("health");
  block->m_pScript->Bind(this);
  // The value -1 tells the script that the object has no health property.
  block->m_pScript->CallInit(health ? ScriptHealth(health) : -1.0f);
}

void cBaseEntity::ScriptUpdate(cEntityState* block, float /*frameTime*/) {
  if (g_App.m_Timer.IsPaused()) return;
  // A held object skips its script for now. The test comes before the validity check, so holding
  // an object never removes it.
  if (block && block->m_bHeld) return;
  if (!block || !block->m_pScript || !block->m_pScript->IsValid()) {
    VisBaseEntity_cl::Remove();
    return;
  }
  // The script lives in the block and may have served an earlier entity of the same record, so it
  // is bound to this one before each call.
  block->m_pScript->Bind(this);
  // The record follows the entity, and linked records with it, only when the script call reports
  // true.
  if (block->m_pScript->CallUpdate(FrameTime())) UpdateInstanceTransform();
}

void cBaseEntity::ScriptOnMessage(cEntityState* block, int id, int a, int b) {
  if (!block || !block->m_pScript) return;
  block->m_pScript->Bind(this);
  if (block->m_pScript->CallOnMessage(id, a, b)) UpdateInstanceTransform();
}

void cBaseEntity::ScriptDeInit(cEntityState* block) {
  if (!block) return;
  // An exception from the script's own clean-up is swallowed, so the script is still deleted and
  // DeInit goes on to unregister the record.
  try {
    if (block->m_pScript) {
      block->m_pScript->Bind(this);
      block->m_pScript->CallDeInit();
    }
  } catch (...) {
  }
  delete block->m_pScript;
  block->m_pScript = nullptr;
}

// --- senders ---------------------------------------------------------------

void SendMessageToRecord(cTerrainObjectInstance* record, int id, intptr_t a, intptr_t b) {
  if (!cTerrainObjectInstance::IsLive(record)) return;
  // A record that already has an entity gets the message directly and is not released, because
  // that realisation belongs to someone else.
  if (cEntityInterface* e = record->GetEntity()) {
    if (VisBaseEntity_cl* engine = e->GetEngineEntity()) engine->MessageFunction(id, a, b);
    return;
  }
  // Otherwise the record is realised just for this message and released afterwards.
  if (!record->Realize(false)) return;
  if (cEntityInterface* e = record->GetEntity())
    if (VisBaseEntity_cl* engine = e->GetEngineEntity()) engine->MessageFunction(id, a, b);
  // The receiver may have destroyed its record while handling the message, so it is checked again
  // before the release.
  if (cTerrainObjectInstance::IsLive(record)) record->Release();
}

void SendMessageToName(const char* name, int id, intptr_t a, intptr_t b) {
  if (!name) return;
  auto& named = g_App.m_EntityLists.m_NamedList;
  // Walk copies: a receiver that leaves the list (deactivate) must not make
  // the walk skip the record after it. A record that has left the list
  // meanwhile is not addressed any more.
  for (cEntityList* list : {&named.m_List, &named.m_Companion}) {
    const std::vector<cTerrainObjectInstance*> copy = list->Items();
    for (cTerrainObjectInstance* r : copy) {
      if (!cTerrainObjectInstance::IsLive(r) || !list->Contains(r)) continue;
      if (case_fold::CompareCp1252NoCase(r->GetName(), name) == 0) SendMessageToRecord(r, id, a, b);
    }
  }
}

void SendMessageInRadius(const cEntityList& list, const VisVector_cl& position, float radius, int id, intptr_t a,
                         intptr_t b) {
  // The walk uses a copy because a receiver may leave the list while it handles the message.
  const std::vector<cTerrainObjectInstance*> copy = list.Items();
  for (cTerrainObjectInstance* r : copy) {
    if (!cTerrainObjectInstance::IsLive(r)) continue;
    VisBoundingBox_cl box;
    r->GetWorldBoundingBox(box);
    // The position is tested against the box widened by the radius on each axis, which is not a
    // true distance. With radius 5, a point 4 beyond a corner on all three axes is about 6.9 away
    // and still counts.
    if (position.x >= box.m_vMin.x - radius && position.x <= box.m_vMax.x + radius &&
        position.y >= box.m_vMin.y - radius && position.y <= box.m_vMax.y + radius &&
        position.z >= box.m_vMin.z - radius && position.z <= box.m_vMax.z + radius)
      SendMessageToRecord(r, id, a, b);
  }
}

// The same widened-box test for one engine entity. The pointer has to be null or refer to an
// existing entity, and the result says only whether the message was sent.
bool SendMessageIfInRadius(VisBaseEntity_cl* entity, const VisVector_cl& position, float radius, int id, intptr_t a,
                           intptr_t b) {
  if (!entity) return false;
  VisBoundingBox_cl box;
  entity->GetCurrentVisBoundingBox(box);
  if (position.x >= box.m_vMin.x - radius && position.x <= box.m_vMax.x + radius &&
      position.y >= box.m_vMin.y - radius && position.y <= box.m_vMax.y + radius &&
      position.z >= box.m_vMin.z - radius && position.z <= box.m_vMax.z + radius) {
    entity->MessageFunction(id, a, b);
    return true;
  }
  return false;
}
