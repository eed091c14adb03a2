#pragma once
// Particle groups: one texture, a fixed array of particle records and a
// per-frame update that subclasses provide. The engine keeps every live
// group and ticks them once per frame in creation order, after the frame
// that shows what the entities' think pass spawned was drawn: a particle
// that lives one tick is seen in one frame.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/engine/object3d.h"
#include "platform/engine/resource.h"
#include "platform/engine/texture.h"
#include "platform/engine/transparency.h"

// Object flag: the group holds no live particle and is not drawn.
constexpr uint32_t VIS_OBJECTFLAG_PARTICLES_EMPTY = 0x8000;

class VisParticleGroup_cl : public VisObject3D_cl {
 public:
  // The record size a group uses until SetParticleStride changes it.
  static constexpr int kDefaultStride = 64;

  VisParticleGroup_cl();
  ~VisParticleGroup_cl() override;
  VisParticleGroup_cl(const VisParticleGroup_cl&) = delete;
  VisParticleGroup_cl& operator=(const VisParticleGroup_cl&) = delete;

  // Connects the group to its container (none leaves it free), keeps the
  // render order and allocates 'capacity' zeroed records of the current
  // stride. A negative capacity counts as 0.
  void Init(VisObject3D_cl* container, int order, int capacity);

  void SetTransparency(VIS_TransparencyType type);
  VIS_TransparencyType GetTransparency() const { return m_eTransparency; }
  // None clears the texture.
  void SetTexture(VisTextureObject_cl* texture);
  VisTextureObject_cl* GetTexture() const { return m_spTexture.Get(); }
  // The texture as an atlas of columns x rows cells, numbered row by row;
  // 1 x 1 (no atlas) for anything below 1.
  void SetAnimationSubdivisions(int columns, int rows);
  int GetAtlasColumns() const { return m_iAtlasColumns; }
  int GetAtlasRows() const { return m_iAtlasRows; }
  // Bytes per record and the offset of the record inside it; the record
  // array is zeroed for the capacity (allocated anew when its size
  // changes). A stride below 1 or an offset outside the stride is refused
  // (false).
  bool SetParticleStride(int stride, int offset);
  int GetParticleStride() const { return m_iStride; }
  int GetParticleOffset() const { return m_iOffset; }

  int GetOrder() const { return m_iOrder; }
  int GetCapacity() const { return m_iCapacity; }
  // capacity x stride bytes, zeroed at allocation; none for capacity 0.
  void* GetParticleData() { return m_Records.get(); }
  const void* GetParticleData() const { return m_Records.get(); }

  uint32_t GetObjectFlags() const { return m_iObjectFlags; }
  void SetObjectFlag(uint32_t flag, bool on);

  int GetId() const { return m_iId; }

  // The per-frame update; the engine's own does nothing.
  virtual void Tick() {}

 private:
  int m_iId = 0;
  int m_iOrder = 0;
  int m_iCapacity = 0;
  int m_iStride = kDefaultStride;
  int m_iOffset = 0;
  int m_iAtlasColumns = 1;
  int m_iAtlasRows = 1;
  VIS_TransparencyType m_eTransparency = VIS_TRANSP_NONE;
  VSmartPtr<VisTextureObject_cl> m_spTexture;
  std::unique_ptr<std::byte[]> m_Records;
  size_t m_iRecordBytes = 0;
  uint32_t m_iObjectFlags = VIS_OBJECTFLAG_PARTICLES_EMPTY;
};

namespace particle_groups {
// The live groups, oldest first.
int Count();
VisParticleGroup_cl* At(int index);
// The group's live particles: the records whose valid byte is set (all of
// them for a layout too short to carry the byte).
int LiveCount(const VisParticleGroup_cl& group);
// Every live group's Tick (a group deleted by another's Tick is skipped;
// one made during the pass starts next frame).
void TickEach();
// A journal entry "particles <id> order=<o> texture=<name> transp=<t>
// atlas=<c>x<r> stride=<s> count=<n>" for each group without the empty
// flag, in render order, n being the records whose valid byte (offset 60
// of the 64-byte layout) is set: the groups a frame drawn now shows.
void RecordDrawn();
// TickEach, then RecordDrawn.
void TickAll();
}  // namespace particle_groups
