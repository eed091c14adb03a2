/*
 * Keeps reference-counted objects in numbered slots and loads or unloads their data on demand. A
 * resource enters a slot when constructed with a manager and leaves it through its destructor, so
 * the slot list and the back pointer in the resource change together. Residency is separate from
 * lifetime: eviction drops the data but keeps the object in its slot, while a purge of unused
 * resources deletes it too. A second class lists managers with a colour each and doesn't own them.
 */
#include "platform/engine/resource_manager.h"

#include <algorithm>

#include "platform/engine/services.h"

VResource::VResource(VResourceManager* manager) {
  if (manager) manager->Add(this);
}

VResource::~VResource() {
  if (m_pManager) m_pManager->Remove(this);
}

int VResource::Release() {
  int left = --m_iRefCount;
  // A managed resource survives at 0 so it can be picked up again by number; PurgeUnusedResources
  // or DeleteAllResources deletes it later.
  if (left <= 0 && !m_pManager) delete this;
  return left;
}

bool VResource::EnsureLoaded() {
  if (m_bLoaded) return true;
  // Counts attempts, so a Reload that fails is included; the resource then stays unloaded and the
  // next call tries again.
  ++m_iReloads;
  m_bLoaded = Reload();
  return m_bLoaded;
}

void VResource::Purge() {
  if (!m_bLoaded) return;
  ++m_iUnloads;
  Unload();
  // Cleared after Unload, so IsLoaded still holds while Unload runs and a size set there is
  // overwritten with 0.
  m_bLoaded = false;
  m_iMemSize = 0;
}

VResourceManager::VResourceManager(const char* name, int flags, int64_t memoryLimit)
    : m_Name(name ? name : ""), m_iFlags(flags), m_iMemoryLimit(memoryLimit) {}

VResourceManager::~VResourceManager() { DeleteAllResources(); }

void VResourceManager::Add(VResource* resource) {
  // The first hole wins: with slots {A, hole, C} a new resource becomes number 1, and only a full
  // list grows.
  auto hole = std::find(m_Slots.begin(), m_Slots.end(), nullptr);
  if (hole == m_Slots.end()) hole = m_Slots.insert(m_Slots.end(), nullptr);
  *hole = resource;
  resource->m_pManager = this;
  resource->m_iNumber = static_cast<int>(hole - m_Slots.begin());
}

void VResourceManager::Remove(VResource* resource) {
  int n = resource->m_iNumber;
  // The slot is cleared only if it still holds this resource, so a stale number can't evict
  // another one.
  if (n >= 0 && n < GetResourceCount() && m_Slots[static_cast<size_t>(n)] == resource)
    m_Slots[static_cast<size_t>(n)] = nullptr;
  // Trailing holes are given back so the count does not only grow.
  while (!m_Slots.empty() && !m_Slots.back()) m_Slots.pop_back();
  resource->m_pManager = nullptr;
  resource->m_iNumber = -1;
}

VResource* VResourceManager::GetResourceByIndex(int index) const {
  return index >= 0 && index < GetResourceCount() ? m_Slots[static_cast<size_t>(index)] : nullptr;
}

int VResourceManager::GetUsedResourceCount() const {
  return static_cast<int>(std::count_if(m_Slots.begin(), m_Slots.end(), [](VResource* r) { return r && r->GetRefCount() > 0; }));
}

int VResourceManager::GetPresentResourceCount() const {
  return static_cast<int>(std::count_if(m_Slots.begin(), m_Slots.end(), [](VResource* r) { return r != nullptr; }));
}

int VResourceManager::GetLoadedResourceCount() const {
  return static_cast<int>(std::count_if(m_Slots.begin(), m_Slots.end(), [](VResource* r) { return r && r->IsLoaded(); }));
}

int64_t VResourceManager::GetMemSize() const {
  int64_t sum = 0;
  for (auto* r : m_Slots)
    if (r) sum += r->GetMemSize();
  return sum;
}

int VResourceManager::PurgeUnusedResources() {
  int freed = 0;
  // Unloading may release other resources of this manager, so walk by
  // position and look again each time.
  for (size_t i = 0; i < m_Slots.size(); ++i) {
    VResource* r = m_Slots[i];
    if (!r || r->GetRefCount() > 0) continue;
    r->Purge();
    // Unload may have deleted r or taken a reference to it. The slot is compared first because r
    // may be dangling; the delete then empties the slot through Remove, which can shorten the
    // list.
    if (i < m_Slots.size() && m_Slots[i] == r && r->GetRefCount() <= 0) {
      delete r;
      ++freed;
    }
  }
  return freed;
}

void VResourceManager::DeleteAllResources() {
  for (size_t i = 0; i < m_Slots.size(); ++i) {
    VResource* r = m_Slots[i];
    if (!r) continue;
    r->Purge();
    if (i >= m_Slots.size() || m_Slots[i] != r) continue;
    if (r->GetRefCount() <= 0) {
      delete r;
    } else {
      m_Slots[i] = nullptr;
      // Cutting the link lets the last Release delete the held resource and keeps its destructor
      // away from a manager that may be gone.
      r->m_pManager = nullptr;
      r->m_iNumber = -1;
    }
  }
  m_Slots.clear();
}

bool VResourceManager::EvictResource(VResource* resource) {
  if (!resource || resource->m_pManager != this || !resource->IsLoaded()) return false;
  resource->Purge();
  return true;
}

int VResourceManager::EvictAll(bool includeUsed) {
  int evicted = 0;
  for (size_t i = 0; i < m_Slots.size(); ++i) {
    VResource* r = m_Slots[i];
    if (!r || !r->IsLoaded() || (!includeUsed && r->GetRefCount() > 0)) continue;
    r->Purge();
    ++evicted;
  }
  return evicted;
}

void VisResourceSystem_cl::RegisterResourceManager(VResourceManager* manager, uint32_t colour) {
  if (!manager) return;
  for (auto& entry : m_Managers)
    if (entry.first == manager) {
      // Registering the same manager again only changes its colour; its place in the list stays.
      entry.second = colour;
      return;
    }
  m_Managers.emplace_back(manager, colour);
}

void VisResourceSystem_cl::UnregisterResourceManager(VResourceManager* manager) {
  m_Managers.erase(std::remove_if(m_Managers.begin(), m_Managers.end(), [&](const auto& e) { return e.first == manager; }),
                   m_Managers.end());
}

bool VisResourceSystem_cl::IsRegistered(const VResourceManager* manager) const {
  return std::any_of(m_Managers.begin(), m_Managers.end(), [&](const auto& e) { return e.first == manager; });
}
