/*
 * Keeps the placement of a terrain object and gives it an entity while someone holds it. Realize
 * and Release count the holds: the first takes an entity from the model, the last hands it back,
 * and the record's transform outlives both. Transforms run both ways: the record's setters push to
 * the entity through ApplyTransform, and the entity reports back through SetTransformFromEntity,
 * which also re-registers the tiles. A last release that falls due there waits in a shared list
 * for FlushDeferredReleases. A shared set of live records lets that flush recognise records
 * deleted meanwhile.
 */
#include "game/entities/terrain_object_instance.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <unordered_set>
#include <utility>

#include "game/app/app_globals.h"
#include "game/entities/decoration_entity.h"
#include "game/entities/decoration_model.h"
#include "game/entities/entities_env.h"
#include "game/entities/entity_state.h"
#include "game/entities/world_queries.h"
#include "platform/engine/game.h"
#include "platform/engine/vis_math.h"
#include "platform/engine/vision.h"

namespace {

// A local static is built on first use, so a record created while other globals are still being
// initialised finds a working set.
std::unordered_set<const cTerrainObjectInstance*>& LiveRecords() {
  static std::unordered_set<const cTerrainObjectInstance*> live;
  return live;
}

// Records whose last release waits for the end of the entities' thinks.
std::vector<cTerrainObjectInstance*>& DeferredReleases() {
  // Allocated once and never freed, so the list is still there for records destroyed late in the
  // program's exit.
  static auto* due = new std::vector<cTerrainObjectInstance*>;
  return *due;
}

// Ticked by the game after every entity has thought.
class cDeferredReleaseListener : public VisGlobalListener_cl {
 public:
  void OnTick() override { cTerrainObjectInstance::FlushDeferredReleases(); }
};

cDeferredReleaseListener& ReleaseListener() {
  static auto* listener = new cDeferredReleaseListener;
  return *listener;
}

// The counterpart of ReadText: an int32 length, then the bytes without a terminator. "abc" takes 4
// + 3 = 7 bytes.
void WriteText(ByteWriter& out, const std::string& text) {
  out.I32(static_cast<int32_t>(text.size()));
  out.Text(text);
}

// An int32 length and the bytes; a longer text is cut to maxKeep. False for
// a negative length or one past the end.
bool ReadText(ByteReader& in, std::string& out, size_t maxKeep) {
  out.clear();
  int32_t n = 0;
  // The length is checked against what is left before memory is reserved, so a damaged length
  // cannot ask for gigabytes.
  if (!in.I32(n) || n < 0 || static_cast<size_t>(n) > in.Remaining()) return false;
  // All n bytes are read even if the text is cut afterwards; otherwise the next field would be
  // read from the middle of this one.
  std::string all(static_cast<size_t>(n), '\0');
  if (n > 0 && !in.Bytes(all.data(), all.size())) return false;
  if (all.size() > maxKeep) all.resize(maxKeep);
  // The fields hold terminated texts: an embedded zero ends the text.
  out.assign(all.c_str());
  return true;
}

}  // namespace

// The record keeps the hold it took while re-registering; the listener
// gives it back.
void cTerrainObjectInstance::DeferRelease(cTerrainObjectInstance* record) {
  record->m_bReleaseDeferred = true;
  DeferredReleases().push_back(record);
  Vision::Game.AddGlobalListener(&ReleaseListener());
}

namespace {

std::string Cut(const char* text, size_t max) {
  if (!text) return {};
  std::string s(text);
  if (s.size() > max) s.resize(max);
  return s;
}

}  // namespace

bool cTerrainObjectInstance::RegisterLive(const cTerrainObjectInstance* record) {
  LiveRecords().insert(record);
  return true;
}

// Compares the address only and never looks into the record, so a pointer to a deleted record may
// be passed.
bool cTerrainObjectInstance::IsLive(const cTerrainObjectInstance* record) {
  return record && LiveRecords().count(record) != 0;
}

cTerrainObjectInstance::~cTerrainObjectInstance() {
  // The HUD's large energy bar must not keep showing a deleted record.
  if (g_App.m_pLargeEnergyRecord == this) g_App.m_pLargeEnergyRecord = nullptr;
  // The pending release is cancelled before the holds are dropped below, so the shared list never
  // keeps a pointer to this record.
  if (m_bReleaseDeferred) {
    auto& due = DeferredReleases();
    due.erase(std::remove(due.begin(), due.end(), this), due.end());
    m_bReleaseDeferred = false;
  }
  while (m_iRealizeCount > 0 && m_pEntity) Release();
  // An entity that still points here (realised without a count) lets go.
  if (m_pEntity) {
    if (auto* deco = dynamic_cast<DecorationEntity_cl*>(m_pEntity)) deco->SetInstance(nullptr);
    m_pEntity = nullptr;
  }
  delete m_pState;
  m_pState = nullptr;
  // Carrier links in both directions, and the lists, must not keep a
  // pointer to a record that is gone.
  if (m_pCarrier) {
    auto& v = m_pCarrier->m_Linked;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  // Carried records are not owned: they live on without a carrier. The check leaves alone a record
  // that has since been linked to another carrier.
  for (cTerrainObjectInstance* carried : m_Linked)
    if (carried->m_pCarrier == this) carried->m_pCarrier = nullptr;
  g_App.m_EntityLists.RemoveEverywhere(this);
  LiveRecords().erase(this);
}

// Writes the fields in exactly the order in which Read takes them, so the two must change
// together. The name, the health percentage and the links are not written.
bool cTerrainObjectInstance::Write(ByteWriter& out) const {
  out.I32(m_pModel ? m_pModel->GetIndex() : -1);
  WriteText(out, m_ClassName);
  // Two 16-bit halves share one word: flags 0x40005 with border id 3 become 0x00030005, which Read
  // splits into 5 and 3. Flag bits above the low 16 are therefore lost on saving.
  out.U32((m_iFlags & 0xFFFFu) | ((m_iBorderId & 0xFFFFu) << 16));
  WriteText(out, m_Params);
  out.F32(m_vPosition.x);
  out.F32(m_vPosition.y);
  out.F32(m_vPosition.z);
  out.F32(m_vOrientation.x);
  out.F32(m_vOrientation.y);
  out.F32(m_vOrientation.z);
  out.F32(m_fScale);
  return true;
}

// The texts, flags and transform are set only after the whole entry has been read. The model is
// set earlier, so an entry cut short after its index leaves the new model beside the old values.
bool cTerrainObjectInstance::Read(ByteReader& in, std::string* error) {
  auto fail = [&](const char* text) {
    if (error) *error = text;
    return false;
  };
  int32_t index = 0;
  if (!in.I32(index)) return fail("entry cut short");
  cDecorationModel* model = index >= 0 ? g_TerrainModels.FindModelByIndex(index) : nullptr;
  if (!model) {
    m_pModel = nullptr;
    // Only the index has been consumed at this point; the reader still stands before the rest of
    // the entry.
    return fail("Invalid object model");
  }
  m_pModel = model;
  std::string cls;
  std::string params;
  uint32_t flags = 0;
  if (!ReadText(in, cls, kClassNameMax) || !in.U32(flags) || !ReadText(in, params, kParamsMax))
    return fail("entry cut short");
  // Position, orientation and scale: seven little-endian floats, taken
  // in one piece.
  std::uint8_t tail[28];
  if (!in.Bytes(tail, sizeof(tail))) return fail("entry cut short");
  float v[7];
  for (int i = 0; i < 7; ++i) v[i] = std::bit_cast<float>(byte_io::LoadU32(tail + i * 4));
  // Both texts are cut to their limits and at a zero already.
  m_ClassName = std::move(cls);
  m_iClassId = VisGame_cl::GetClassID(m_ClassName.c_str());
  m_Params = std::move(params);
  m_iFlags = flags & 0xFFFFu;
  m_iBorderId = flags >> 16;
  m_vPosition = VisVector_cl(v[0], v[1], v[2]);
  m_vOrientation = VisVector_cl(v[3], v[4], v[5]);
  m_fScale = v[6];
  return true;
}

// A null or empty name removes the model and counts as success. Otherwise the result tells whether
// the model could be loaded; one that failed to load stays assigned.
bool cTerrainObjectInstance::SetModel(const char* fileName) {
  if (!fileName || !*fileName) {
    m_pModel = nullptr;
    return true;
  }
  m_pModel = g_TerrainModels.GetModel(0, fileName, 0);
  return m_pModel && m_pModel->EnsureLoaded();
}

void cTerrainObjectInstance::SetModel(cDecorationModel* model) { m_pModel = model; }

// Loads the model on demand, so the first call can be costly. The result may be null, and the
// geometry methods below check for that.
VisModelInterface_cl* cTerrainObjectInstance::GetModel() const {
  if (!m_pModel) return nullptr;
  m_pModel->EnsureLoaded();
  return m_pModel->GetEngineModel();
}

const char* cTerrainObjectInstance::GetModelName() const { return m_pModel ? m_pModel->GetFileName().c_str() : ""; }

void cTerrainObjectInstance::SetClassName(const char* name) {
  m_ClassName = Cut(name, kClassNameMax);
  // The class id is looked up from the shortened name; name and id must change together, as they
  // also do in Read.
  m_iClassId = VisGame_cl::GetClassID(m_ClassName.c_str());
}

void cTerrainObjectInstance::SetParameters(const char* params) { m_Params = Cut(params, kParamsMax); }
void cTerrainObjectInstance::SetName(const char* name) { m_Name = Cut(name, kNameMax); }

// Hands the value out once: it is reset to -1, so a second call answers -1 until someone sets it
// again.
int cTerrainObjectInstance::TakeHealthPercent() {
  const int value = m_iHealthPercent;
  m_iHealthPercent = -1;
  return value;
}

void cTerrainObjectInstance::GetTransformMatrix(VisMatrix3x3_cl& out, bool withScale) const {
  out = VisMath_cl::EulerToMatrix(m_vOrientation);
  if (withScale)
    for (float& e : out.m) e *= m_fScale;
}

// Turns and scales the model's eight box corners and encloses them in an upright box. For a turned
// object this is larger than the model itself. Without a model the box is just the record's
// position.
bool cTerrainObjectInstance::GetWorldBoundingBox(VisBoundingBox_cl& out) const {
  out.Reset();
  VisModelInterface_cl* model = GetModel();
  if (!model) {
    out.Add(m_vPosition);
    return true;
  }
  const VisBoundingBox_cl& box = model->GetModelBoundingBox();
  VisMatrix3x3_cl m;
  GetTransformMatrix(m, true);
  for (int i = 0; i < 8; ++i) {
    // Bits 0, 1 and 2 of i choose the maximum of x, y and z: i = 5 is binary 101 and gives max x,
    // min y, max z.
    const VisVector_cl corner((i & 1) ? box.m_vMax.x : box.m_vMin.x, (i & 2) ? box.m_vMax.y : box.m_vMin.y,
                              (i & 4) ? box.m_vMax.z : box.m_vMin.z);
    out.Add(m * corner + m_vPosition);
  }
  return true;
}

namespace {

// Where a vertical line from far above to far below meets the ground.
bool GroundHeight(cWorldQueries& ground, float x, float y, float& height) {
  VisTraceLineInfo_t hit;
  if (!ground.TraceLine(VisVector_cl(x, y, 100000.0f), VisVector_cl(x, y, -100000.0f), cWorldQueries::kTraceGround,
                        &hit, nullptr))
    return false;
  height = hit.touchPoint.z;
  return true;
}

}  // namespace

// Sets the record's z so that the model's lowest point rests on the ground, optionally tilting it
// to the slope, and passes the result to the entity. Without a model or ground below it returns
// false and changes nothing.
bool cTerrainObjectInstance::PlaceOnGround(cWorldQueries& ground, bool align) {
  VisModelInterface_cl* model = GetModel();
  if (!model) return false;
  float h = 0.0f;
  if (!GroundHeight(ground, m_vPosition.x, m_vPosition.y, h)) return false;
  const VisBoundingBox_cl& box = model->GetModelBoundingBox();
  // Ground at 100, a box bottom at -2 and scale 3 give 100 + 6 = 106: the origin is raised by the
  // part that reaches below it.
  float z = h - box.m_vMin.z * m_fScale;
  if (align) {
    VisMatrix3x3_cl m = VisMath_cl::EulerToMatrix(m_vOrientation);
    auto column = [&m](int c) { return VisVector_cl(m(0, c), m(1, c), m(2, c)); };
    auto cross = [](const VisVector_cl& a, const VisVector_cl& b) {
      return VisVector_cl(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    };
    VisVector_cl c0 = column(0);
    // Straight up is the starting value, so the object stands upright if the query leaves the
    // normal unwritten.
    VisVector_cl c2(0.0f, 0.0f, 1.0f);
    ground.TerrainNormal(m_vPosition.x, m_vPosition.y, c2);
    // Two cross products rebuild the axes around the normal: c1 is perpendicular to the normal and
    // the old first axis, and c0 to c1 and the normal. The object thus keeps its heading as far as
    // the slope allows.
    VisVector_cl c1 = cross(c2, c0);
    c0 = cross(c1, c2);
    c0.Normalize();
    c1.Normalize();
    const VisVector_cl cols[3] = {c0, c1, c2};
    for (int c = 0; c < 3; ++c) {
      m(0, c) = cols[c].x;
      m(1, c) = cols[c].y;
      m(2, c) = cols[c].z;
    }
    m_vOrientation = VisMath_cl::MatrixToEuler(m);
    const VisVector_cl pos(m_vPosition.x, m_vPosition.y, z);
    // On a slope the tilted bottom can hang above the ground. The largest gap below its four
    // corners is collected here, and the object is then lowered by it.
    float d = 0.0f;
    for (int i = 0; i < 4; ++i) {
      const VisVector_cl corner((i & 2) ? box.m_vMax.x : box.m_vMin.x, (i & 1) ? box.m_vMax.y : box.m_vMin.y,
                                box.m_vMin.z);
      const VisVector_cl w = m * (corner * m_fScale) + pos;
      float gh = 0.0f;
      // Corners already below the ground, without ground, or more than 100 above it do not count,
      // so a cliff edge cannot pull the object down. Gaps of 4, 12 and 150 lower it by 12.
      if (GroundHeight(ground, w.x, w.y, gh) && gh <= w.z && w.z - gh <= 100.0f) d = std::fmax(d, w.z - gh);
    }
    if (d > 0.0f) z -= d;
  }
  m_vPosition.z = z;
  ApplyTransform();
  return true;
}

// Moves the record from the tiles it covered to those it covers now and returns how many of the
// latter lie on the grid. The return value 0 also stands for an unchanged range, so it does not
// mean that the record is on no tile.
int cTerrainObjectInstance::UpdateTileRegistration(cTileGridInterface& tiles) {
  float r = 0.0f;
  if (VisModelInterface_cl* model = GetModel()) {
    const VisBoundingBox_cl& b = model->GetModelBoundingBox();
    // Half the box diagonal: sizes 6, 8 and 0 give 5. Being a radius, it does not depend on the
    // orientation, so turning on the spot never changes the tiles.
    r = 0.5f * std::sqrt(b.GetSizeX() * b.GetSizeX() + b.GetSizeY() * b.GetSizeY() + b.GetSizeZ() * b.GetSizeZ());
  }
  // The order is first column, last column, first row, last row, the same as in m_TileRange.
  int now[4];
  tiles.WorldToTile(m_vPosition.x - r, m_vPosition.y - r, now[0], now[2]);
  tiles.WorldToTile(m_vPosition.x + r, m_vPosition.y + r, now[1], now[3]);
  if (std::equal(now, now + 4, m_TileRange)) return 0;
  int old[4];
  // With all four stored values at -1 the old range equals the new one, so the pass only counts
  // tiles and neither adds nor drops any.
  for (int i = 0; i < 4; ++i) old[i] = m_TileRange[i] == -1 ? now[i] : m_TileRange[i];
  auto inside = [](const int* range, int c, int row) {
    return c >= range[0] && c <= range[1] && row >= range[2] && row <= range[3];
  };
  // The loop covers both ranges together, clipped to the grid. Going from columns 2..3 to 3..4 it
  // visits 2 to 4: column 2 is dropped, 4 is added, and 3 is only counted.
  const int c0 = std::max(std::min(old[0], now[0]), 0);
  const int c1 = std::min(std::max(old[1], now[1]), tiles.GetColumnCount() - 1);
  const int r0 = std::max(std::min(old[2], now[2]), 0);
  const int r1 = std::min(std::max(old[3], now[3]), tiles.GetRowCount() - 1);
  int count = 0;
  for (int c = c0; c <= c1; ++c)
    for (int row = r0; row <= r1; ++row) {
      const bool wasIn = inside(old, c, row);
      const bool isIn = inside(now, c, row);
      if (wasIn && !isIn) tiles.DropFromTile(c, row, this);
      if (isIn && !wasIn) tiles.AddToTile(c, row, this);
      if (isIn) ++count;
    }
  std::copy(now, now + 4, m_TileRange);
  return count;
}

// Like the other setters below, stores the value and pushes it to the entity if there is one. The
// tiles are not updated by the setter itself; UpdateTileRegistration does that.
void cTerrainObjectInstance::SetPosition(float x, float y, float z) {
  m_vPosition = VisVector_cl(x, y, z);
  ApplyTransform();
}

void cTerrainObjectInstance::IncPosition(float dx, float dy, float dz) {
  m_vPosition = m_vPosition + VisVector_cl(dx, dy, dz);
  ApplyTransform();
}

void cTerrainObjectInstance::SetOrientation(float yaw, float pitch, float roll) {
  m_vOrientation = VisVector_cl(yaw, pitch, roll);
  ApplyTransform();
}

void cTerrainObjectInstance::SetScale(float scale) {
  m_fScale = scale;
  ApplyTransform();
}

void cTerrainObjectInstance::ApplyTransform() {
  if (!m_pEntity) return;
  m_pEntity->SetPosition(m_vPosition.x, m_vPosition.y, m_vPosition.z);
  m_pEntity->SetOrientation(m_vOrientation.x, m_vOrientation.y, m_vOrientation.z, m_fScale);
}

void cTerrainObjectInstance::SetTransformFromEntity(const VisBaseEntity_cl& entity) {
  m_vPosition = entity.GetPosition();
  m_vOrientation = entity.GetOrientation();
  const VisVector_cl& s = entity.GetScaling();
  // The record has a single scale, so the entity's three are averaged: 1, 2 and 3 become 2.
  m_fScale = (s.x + s.y + s.z) / 3.0f;
  // Only a realised record that the tiles list moves with its entity; an
  // entity that is being bound or handed back only pushes the record's own
  // transform, and a record the tiles have not entered yet (the terrain
  // still loading) is entered where it stands by their bulk registration.
  cTileGridInterface* tiles = EntitiesEnv::Get().TileGrid();
  if (!tiles || !m_pEntity || m_iRealizeCount == 0 || m_iTileCount == 0) return;
  // One hold of our own while the tiles change: a tile the record leaves
  // may give up the last other one.
  ++m_iRealizeCount;
  UpdateTileRegistration(*tiles);
  // With one hold before, the count rises to 2 above. If a tile then lets go, it is 1, and that
  // last hold is left for the deferred release, so the entity is not handed back in the middle of
  // its own think. Otherwise the extra hold is simply taken off again.
  if (!m_pEntity || m_iRealizeCount == 0) return;
  if (m_iRealizeCount > 1)
    --m_iRealizeCount;
  else if (!m_bReleaseDeferred)
    DeferRelease(this);
}

void cTerrainObjectInstance::UpdateTileRegistration() {
  cTileGridInterface* tiles = EntitiesEnv::Get().TileGrid();
  if (tiles && m_iTileCount > 0) UpdateTileRegistration(*tiles);
}

void cTerrainObjectInstance::FlushDeferredReleases() {
  // Releases may move or realise other records: take the list first.
  std::vector<cTerrainObjectInstance*> due;
  due.swap(DeferredReleases());
  for (cTerrainObjectInstance* record : due) {
    // IsLive must come first: an earlier release in this loop may have deleted the record, and its
    // destructor clears only the shared list, not this local copy.
    if (!IsLive(record) || !record->m_bReleaseDeferred) continue;
    record->m_bReleaseDeferred = false;
    record->Release();
  }
  // Releases above may have deferred new ones; the listener then stays registered for the next
  // tick.
  if (DeferredReleases().empty()) Vision::Game.RemoveGlobalListener(&ReleaseListener());
}

void cTerrainObjectInstance::DeleteEntityState() {
  delete m_pState;
  m_pState = nullptr;
}

// Links with plain pointers in both directions and takes no ownership; whichever record is
// destroyed first cuts the link in its destructor.
void cTerrainObjectInstance::LinkCarried(cTerrainObjectInstance* carried) {
  if (!carried) return;
  m_Linked.push_back(carried);
  carried->m_pCarrier = this;
}

// False when the record is null or not in this one's list, in which case nothing changes.
bool cTerrainObjectInstance::UnlinkCarried(cTerrainObjectInstance* carried) {
  auto it = std::find(m_Linked.begin(), m_Linked.end(), carried);
  if (!carried || it == m_Linked.end()) return false;
  m_Linked.erase(it);
  if (carried->m_pCarrier == this) carried->m_pCarrier = nullptr;
  return true;
}

namespace {
// One text shared by all records, not a field of each; SetSourceFile with null empties it.
std::string& SourceFileText() {
  static std::string file;
  return file;
}
}  // namespace

void cTerrainObjectInstance::SetSourceFile(const char* file) { SourceFileText() = file ? file : ""; }

const std::string& cTerrainObjectInstance::SourceFile() { return SourceFileText(); }

// Takes one hold, to be matched by one Release. Only the step from 0 to 1 fetches an entity and
// uses the visible argument; later calls just count. On false no hold was taken, so no Release is
// due.
bool cTerrainObjectInstance::Realize(bool visible) {
  if (m_iRealizeCount == 0) {
    // An entity can be attached without a hold; it is removed and unlinked before a new one is
    // taken from the model.
    if (m_pEntity) {
      m_pEntity->Remove();
      if (auto* deco = dynamic_cast<DecorationEntity_cl*>(m_pEntity)) deco->SetInstance(nullptr);
      m_pEntity = nullptr;
    }
    // No model or no entity for the class: the record stays unrealised
    // rather than activating nothing.
    if (!m_pModel) return false;
    cEntityInterface* entity = m_pModel->ObtainEntity(this);
    if (!entity) return false;
    // Set before OnRealize so that the entity can be reached through its record there. The count
    // is still 0, which keeps SetTransformFromEntity from touching the tiles during the call.
    m_pEntity = entity;
    entity->OnRealize(visible);
  }
  ++m_iRealizeCount;
  return true;
}

// Surplus calls are ignored. The count is already 0 while the entity is handed back, so a nested
// Release returns at once and a transform reported meanwhile leaves the tiles alone.
void cTerrainObjectInstance::Release() {
  if (!m_pEntity || m_iRealizeCount == 0) return;
  if (--m_iRealizeCount > 0) return;
  cEntityInterface* entity = m_pEntity;
  if (m_pModel)
    m_pModel->ReturnEntity(entity);
  else
    entity->Deactivate();
  if (auto* deco = dynamic_cast<DecorationEntity_cl*>(entity)) deco->SetInstance(nullptr);
  m_pEntity = nullptr;
}

// Walks through every live record, realised or not, so the cost grows with their number.
bool cTerrainObjectInstance::IsModelInUse(const cDecorationModel* model) {
  for (const cTerrainObjectInstance* record : LiveRecords())
    if (record->m_pModel == model) return true;
  return false;
}

int cTerrainObjectInstance::CachedEntityCount() { return cDecorationModel::GetGlobalCachedCount(); }

// Wraps an angle in degrees into one turn: 725 becomes 5 and -90 becomes 270. Values already
// between 0 and 360 are returned unchanged.
float NormalizeAngle(float degrees) {
  if (degrees >= 360.0f) return std::fmod(degrees, 360.0f);
  if (degrees < 0.0f) {
    float a = std::fmod(degrees, 360.0f);
    while (a < 0.0f) a += 360.0f;
    // For -360 the remainder is negative zero, which the loop above does not raise; it is returned
    // as plain 0.
    return a == -0.0f ? 0.0f : a;
  }
  return degrees;
}
