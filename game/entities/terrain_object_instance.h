#pragma once
// A placed object of the terrain: model, class and parameters, transform,
// and the state that outlives its live entity. Realised as a live entity
// while something wants one (reference-counted).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/byte_io.h"
#include "platform/engine/math.h"
#include "platform/engine/model.h"

class cDecorationModel;
class cTerrainObjectInstance;
class cWorldQueries;
class cEntityInterface;
class cEntityState;
class VisBaseEntity_cl;
using byte_io::ByteReader;
using byte_io::ByteWriter;

// The terrain's tiles as the record sees them: which tile holds a world
// position, the grid size, and the tile lists the record joins and leaves.
class cTileGridInterface {
 public:
  virtual ~cTileGridInterface() = default;
  virtual void WorldToTile(float x, float y, int& column, int& row) const = 0;
  virtual int GetColumnCount() const = 0;
  virtual int GetRowCount() const = 0;
  virtual void AddToTile(int column, int row, cTerrainObjectInstance* record) = 0;
  virtual void DropFromTile(int column, int row, cTerrainObjectInstance* record) = 0;
};

class cTerrainObjectInstance {
 public:
  static constexpr size_t kClassNameMax = 255;
  static constexpr size_t kParamsMax = 1023;
  static constexpr size_t kNameMax = 127;

  cTerrainObjectInstance() = default;
  ~cTerrainObjectInstance();
  cTerrainObjectInstance(const cTerrainObjectInstance&) = delete;
  cTerrainObjectInstance& operator=(const cTerrainObjectInstance&) = delete;

  // The placed-object entry of the terrain file. The model goes by its
  // index in the decoration model manager; reading fails with "Invalid
  // object model" when the index names no model.
  bool Write(ByteWriter& out) const;
  bool Read(ByteReader& in, std::string* error);

  // Sets the height from the ground under the position (the model's bottom
  // on the ground), optionally tilting the object onto the slope. The
  // ground is the world's (its ground traces and normals): the running
  // world's, or a terrain's own while it places its objects.
  bool PlaceOnGround(cWorldQueries& ground, bool align);
  // The axis-aligned world box of the model box after scale, orientation
  // and position; a point box without a model.
  bool GetWorldBoundingBox(VisBoundingBox_cl& out) const;
  void GetTransformMatrix(VisMatrix3x3_cl& out, bool withScale) const;

  // Model from the decoration model manager (by file name; none clears
  // it); false when the model cannot load. The record's scale stays.
  bool SetModel(const char* fileName);
  void SetModel(cDecorationModel* model);
  cDecorationModel* GetDecorationModel() const { return m_pModel; }
  // The loaded engine model, none without one.
  VisModelInterface_cl* GetModel() const;
  const char* GetModelName() const;

  void SetClassName(const char* name);
  const std::string& GetClassName() const { return m_ClassName; }
  int GetClassId() const { return m_iClassId; }
  void SetParameters(const char* params);
  const std::string& GetParameters() const { return m_Params; }
  void SetName(const char* name);
  const std::string& GetName() const { return m_Name; }

  uint32_t GetFlags() const { return m_iFlags; }
  void SetFlags(uint32_t flags) { m_iFlags = flags; }
  uint32_t GetBorderId() const { return m_iBorderId; }
  void SetBorderId(uint32_t id) { m_iBorderId = id; }
  bool IsTraceable() const { return m_bTraceable; }
  // True the first time a trace of the given number reaches the record, so
  // a record listed in several tiles is tested once per trace without a
  // set built for every trace. Trace numbers only grow.
  bool MarkTraced(std::uint64_t trace) const {
    if (m_uTraceMark == trace) return false;
    m_uTraceMark = trace;
    return true;
  }
  void SetTraceable(bool on) { m_bTraceable = on; }
  void SetHealthPercent(int percent) { m_iHealthPercent = percent; }
  // The stored percentage, then -1 until the entity hands over another.
  int TakeHealthPercent();

  const VisVector_cl& GetPosition() const { return m_vPosition; }
  const VisVector_cl& GetOrientation() const { return m_vOrientation; }
  float GetScale() const { return m_fScale; }
  void SetPosition(float x, float y, float z);
  void IncPosition(float dx, float dy, float dz);
  void SetOrientation(float yaw, float pitch, float roll);
  void SetScale(float scale);
  // Pushes the transform to the realised entity.
  void ApplyTransform();
  // Copies the entity's position, orientation and mean scale, then enters
  // the record in the tiles of the running terrain where it now stands.
  // The moving entity calls this from its own think or message handling:
  // when it walks out of every shown tile, its release waits until the
  // entities' thinks are over (FlushDeferredReleases), so it is never
  // handed back to its cache while its own code still runs.
  void SetTransformFromEntity(const VisBaseEntity_cl& entity);
  // The tile registration in the running terrain's grid, for a record its
  // tiles have entered.
  void UpdateTileRegistration();
  // Gives back the entities whose release waited; once per frame after the
  // entities' thinks (a listener of the game does it).
  static void FlushDeferredReleases();
  bool IsReleaseDeferred() const { return m_bReleaseDeferred; }

  // Live entity and state block.
  cEntityInterface* GetEntity() const { return m_pEntity; }
  cEntityState* GetEntityState() const { return m_pState; }
  void SetEntityState(cEntityState* state) { m_pState = state; }
  // Deletes the state block, if any.
  void DeleteEntityState();

  // Brings the tile lists in line with the current position: the tiles of
  // the square around the position (half the model box's diagonal) join,
  // tiles no longer covered drop the record. The number of tiles now
  // covered, or 0 when the range did not change. An unknown range counts
  // as the current square (the bulk registration after loading).
  int UpdateTileRegistration(cTileGridInterface& tiles);
  // The tile range: first column, last column, first row, last row.
  const int* GetTileRange() const { return m_TileRange; }
  // Stores the range the record was entered in by someone else (the
  // terrain's legacy object list enters the tiles itself).
  void SetTileRange(const int range[4]) {
    for (int i = 0; i < 4; ++i) m_TileRange[i] = range[i];
  }
  int GetTileCount() const { return m_iTileCount; }
  void AddTile() { ++m_iTileCount; }
  void DropTile() {
    if (m_iTileCount > 0) --m_iTileCount;
  }

  // Carrier links: the carried records of a carrier and the carrier of a
  // carried record. Each side clears the other when it goes away.
  const std::vector<cTerrainObjectInstance*>& GetLinkedInstances() const { return m_Linked; }
  cTerrainObjectInstance* GetCarrier() const { return m_pCarrier; }
  void LinkCarried(cTerrainObjectInstance* carried);
  // Drops one carried record from the links, both sides; false when it was
  // not linked here.
  bool UnlinkCarried(cTerrainObjectInstance* carried);

  // Reference-counted realisation: the first holder gets a live entity of
  // the record's class (from the class's cache, else a new one), the last
  // release hands it back. False when no entity could be had.
  bool Realize(bool visible = false);
  void Release();
  int GetRealizeCount() const { return m_iRealizeCount; }
  bool GetPreThinkEnabled() const { return m_bPreThink; }
  bool GetThinkEnabled() const { return m_bThink; }
  void SetThinkSwitches(bool preThink, bool think) {
    m_bPreThink = preThink;
    m_bThink = think;
  }

  // Whether this object is still a live record (false once destroyed):
  // entities keep a generation-checked view of their record.
  static bool IsLive(const cTerrainObjectInstance* record);

  // Whether a live record uses the model.
  static bool IsModelInUse(const cDecorationModel* model);

  // Entities waiting in the models' caches.
  static int CachedEntityCount();

  // The terrain file the records were read from (one terrain runs at a
  // time): a name in a record's parameters that is refused is named with
  // it. Empty when the records did not come from a named file.
  static void SetSourceFile(const char* file);
  static const std::string& SourceFile();

 private:
  friend class DecorationEntity_cl;
  static void DeferRelease(cTerrainObjectInstance* record);
  // The live entity is gone (freed by the engine): the record is no longer
  // realised and makes a new one for its next holder.
  void EntityGone() {
    m_pEntity = nullptr;
    m_iRealizeCount = 0;
    m_bReleaseDeferred = false;
  }

  // Owned by the decoration model manager, which outlives the records.
  cDecorationModel* m_pModel = nullptr;
  std::vector<cTerrainObjectInstance*> m_Linked;
  cTerrainObjectInstance* m_pCarrier = nullptr;
  int m_TileRange[4] = {-1, -1, -1, -1};
  uint16_t m_iRealizeCount = 0;
  uint16_t m_iTileCount = 0;
  float m_fScale = 1.0f;
  cEntityInterface* m_pEntity = nullptr;
  VisVector_cl m_vPosition;
  VisVector_cl m_vOrientation;
  uint32_t m_iBorderId = 0;
  uint32_t m_iFlags = 0;
  std::string m_Params;
  std::string m_ClassName;
  int m_iClassId = -1;
  std::string m_Name;
  bool m_bTraceable = true;
  mutable std::uint64_t m_uTraceMark = 0;
  cEntityState* m_pState = nullptr;
  int m_iHealthPercent = -1;
  bool m_bPreThink = true;
  bool m_bThink = true;
  bool m_bReleaseDeferred = false;
  bool m_bRegistered = RegisterLive(this);
  static bool RegisterLive(const cTerrainObjectInstance* record);
};

// Keeps angles in [0, 360): 370 -> 10, -10 -> 350, -720 -> 0.
float NormalizeAngle(float degrees);
