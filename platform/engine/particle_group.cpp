#include "platform/engine/particle_group.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/engine/render_journal.h"

namespace {
// Never destroyed, so a group that outlives static teardown can still
// leave the list.
std::vector<VisParticleGroup_cl*>& Groups() {
  static auto* groups = new std::vector<VisParticleGroup_cl*>;
  return *groups;
}
int g_iNextId = 1;
unsigned g_iDeletions = 0;

bool IsLive(const VisParticleGroup_cl* g) { return std::find(Groups().begin(), Groups().end(), g) != Groups().end(); }

std::string Id(const VisParticleGroup_cl* g) { return std::to_string(g->GetId()); }

// Byte 60 of a 64-byte record marks a live particle; other layouts, and
// records that do not fit between their offset and the stride's end, count
// every record.
int CountValid(const VisParticleGroup_cl& g) {
  const auto* bytes = static_cast<const unsigned char*>(g.GetParticleData());
  if (!bytes) return 0;
  if (g.GetParticleStride() - g.GetParticleOffset() < 64) return g.GetCapacity();
  int n = 0;
  for (int i = 0; i < g.GetCapacity(); ++i)
    if (bytes[static_cast<size_t>(i) * static_cast<size_t>(g.GetParticleStride()) +
              static_cast<size_t>(g.GetParticleOffset()) + 60])
      ++n;
  return n;
}
}  // namespace

VisParticleGroup_cl::VisParticleGroup_cl() : m_iId(g_iNextId++) { Groups().push_back(this); }

VisParticleGroup_cl::~VisParticleGroup_cl() {
  ++g_iDeletions;
  Groups().erase(std::remove(Groups().begin(), Groups().end(), this), Groups().end());
  if (render_journal::Recording()) render_journal::Record("pgroup-delete " + Id(this));
}

void VisParticleGroup_cl::Init(VisObject3D_cl* container, int order, int capacity) {
  ModSysConnect(container);
  m_iOrder = order;
  m_iCapacity = std::max(capacity, 0);
  SetParticleStride(m_iStride, m_iOffset);
  if (render_journal::Recording())
    render_journal::Record("pgroup-init " + Id(this) + " order=" + std::to_string(m_iOrder) +
                           " capacity=" + std::to_string(m_iCapacity));
}

void VisParticleGroup_cl::SetTransparency(VIS_TransparencyType type) {
  m_eTransparency = type;
  if (render_journal::Recording())
    render_journal::Record("pgroup-transp " + Id(this) + " " + std::to_string(static_cast<int>(type)));
}

void VisParticleGroup_cl::SetTexture(VisTextureObject_cl* texture) {
  m_spTexture.Reset(texture);
  if (render_journal::Recording())
    render_journal::Record("pgroup-texture " + Id(this) + " " + (texture ? texture->GetFilename() : "none"));
}

void VisParticleGroup_cl::SetAnimationSubdivisions(int columns, int rows) {
  m_iAtlasColumns = std::max(columns, 1);
  m_iAtlasRows = std::max(rows, 1);
  if (render_journal::Recording())
    render_journal::Record("pgroup-atlas " + Id(this) + " " + std::to_string(m_iAtlasColumns) + " " +
                           std::to_string(m_iAtlasRows));
}

bool VisParticleGroup_cl::SetParticleStride(int stride, int offset) {
  if (stride < 1 || offset < 0 || offset >= stride) return false;
  m_iStride = stride;
  m_iOffset = offset;
  const size_t bytes = static_cast<size_t>(m_iCapacity) * static_cast<size_t>(stride);
  // An array of the same size is cleared where it stands: a large pool's
  // pages are already in memory, and a new array would have every one of
  // them faulted in and cleared again (every pool sets its stride right
  // after Init, which allocated at the default stride).
  if (bytes == m_iRecordBytes) {
    if (bytes) std::memset(m_Records.get(), 0, bytes);
    return true;
  }
  m_Records.reset();
  m_iRecordBytes = 0;
  m_Records.reset(bytes ? new std::byte[bytes]() : nullptr);
  m_iRecordBytes = bytes;
  return true;
}

void VisParticleGroup_cl::SetObjectFlag(uint32_t flag, bool on) {
  if (on)
    m_iObjectFlags |= flag;
  else
    m_iObjectFlags &= ~flag;
}

namespace particle_groups {

int Count() { return static_cast<int>(Groups().size()); }

int LiveCount(const VisParticleGroup_cl& group) { return CountValid(group); }

VisParticleGroup_cl* At(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  return Groups()[static_cast<size_t>(index)];
}

void TickEach() {
  const std::vector<VisParticleGroup_cl*> snapshot = Groups();
  // The list is searched only once a Tick has deleted a group.
  const unsigned deletions = g_iDeletions;
  for (VisParticleGroup_cl* g : snapshot)
    if (g_iDeletions == deletions || IsLive(g)) g->Tick();
}

void TickAll() {
  TickEach();
  RecordDrawn();
}

void RecordDrawn() {
  if (!render_journal::Recording()) return;
  std::vector<VisParticleGroup_cl*> drawn;
  for (VisParticleGroup_cl* g : Groups())
    if (!(g->GetObjectFlags() & VIS_OBJECTFLAG_PARTICLES_EMPTY)) drawn.push_back(g);
  std::stable_sort(drawn.begin(), drawn.end(), [](const VisParticleGroup_cl* a, const VisParticleGroup_cl* b) {
    return a->GetOrder() < b->GetOrder();
  });
  for (const VisParticleGroup_cl* g : drawn) {
    render_journal::Record("particles " + Id(g) + " order=" + std::to_string(g->GetOrder()) +
                           " texture=" + (g->GetTexture() ? g->GetTexture()->GetFilename() : "none") +
                           " transp=" + std::to_string(static_cast<int>(g->GetTransparency())) +
                           " atlas=" + std::to_string(g->GetAtlasColumns()) + "x" + std::to_string(g->GetAtlasRows()) +
                           " stride=" + std::to_string(g->GetParticleStride()) +
                           " count=" + std::to_string(CountValid(*g)));
  }
}

}  // namespace particle_groups
