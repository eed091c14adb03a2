#pragma once
// Managed resources: objects that a resource manager keeps at a numbered
// position, that can be resident (loaded) or evicted (unloaded) and are
// reference counted by their holders.
//
// - A resource joins its manager at the first free position (holes left by
//   deleted resources are reused), which is its number.
// - Holders keep references (AddRef/Release or VSmartPtr). A managed
//   resource whose count falls to 0 stays in its manager, unused, until the
//   manager purges it; a resource without a manager is deleted at 0.
// - EnsureLoaded calls Reload when the resource is not resident; Purge calls
//   Unload when it is. Eviction is the manager's EvictResource (the engine
//   decides when; tests call it directly).
#include <cstdint>
#include <string>
#include <vector>

// A plain reference count; the object deletes itself when the last
// reference goes.
class VRefCounter {
 public:
  VRefCounter() = default;
  VRefCounter(const VRefCounter&) = delete;
  VRefCounter& operator=(const VRefCounter&) = delete;
  virtual ~VRefCounter() = default;

  void AddRef() { ++m_iRefCount; }
  // Drops one reference; returns the references left.
  virtual int Release() {
    int left = --m_iRefCount;
    if (left <= 0) delete this;
    return left;
  }
  int GetRefCount() const { return m_iRefCount; }

 protected:
  int m_iRefCount = 0;
};

class VResourceManager;

class VResource : public VRefCounter {
 public:
  // Joins the manager (none: an unmanaged resource).
  explicit VResource(VResourceManager* manager);
  ~VResource() override;

  // At 0 the resource stays with its manager until a purge.
  int Release() override;

  // The position in the manager; -1 without a manager.
  int GetNumber() const { return m_iNumber; }
  VResourceManager* GetParentManager() const { return m_pManager; }
  const char* GetFilename() const { return m_Filename.c_str(); }
  void SetFilename(const char* name) { m_Filename = name ? name : ""; }

  void SetResourceFlag(uint32_t flags) { m_iFlags |= flags; }
  void RemoveResourceFlag(uint32_t flags) { m_iFlags &= ~flags; }
  // True when every bit of flags is set.
  bool IsResourceFlagSet(uint32_t flags) const { return (m_iFlags & flags) == flags; }
  uint32_t GetResourceFlags() const { return m_iFlags; }

  // Makes the resource resident: calls Reload when it is not loaded. True
  // when it is loaded afterwards.
  bool EnsureLoaded();
  // Marks the resource resident without calling Reload (its data came from
  // elsewhere).
  void FlagAsLoaded() { m_bLoaded = true; }
  bool IsLoaded() const { return m_bLoaded; }
  // Evicts the resource: calls Unload when it is loaded; it is unloaded
  // afterwards whatever Unload returns.
  void Purge();

  void SetNewMemSize(int64_t bytes) { m_iMemSize = bytes; }
  int64_t GetMemSize() const { return m_iMemSize; }
  // How often Reload and Unload ran.
  int GetReloadCount() const { return m_iReloads; }
  int GetUnloadCount() const { return m_iUnloads; }

 protected:
  // Builds the resource's data; false leaves it unloaded.
  virtual bool Reload() { return true; }
  // Frees the resource's data.
  virtual bool Unload() { return true; }

 private:
  friend class VResourceManager;
  VResourceManager* m_pManager = nullptr;
  int m_iNumber = -1;
  uint32_t m_iFlags = 0;
  bool m_bLoaded = false;
  int64_t m_iMemSize = 0;
  int m_iReloads = 0, m_iUnloads = 0;
  std::string m_Filename;
};

class VManagedResource : public VResource {
 public:
  using VResource::VResource;
};
using VStreamResource = VResource;

class VResourceManager {
 public:
  VResourceManager(const char* name, int flags, int64_t memoryLimit);
  VResourceManager(const VResourceManager&) = delete;
  VResourceManager& operator=(const VResourceManager&) = delete;
  // Unloads and frees the unused resources; those still held leave the
  // manager and are freed by their last holder.
  virtual ~VResourceManager();

  const char* GetManagerName() const { return m_Name.c_str(); }
  int GetFlags() const { return m_iFlags; }
  int64_t GetMemoryLimit() const { return m_iMemoryLimit; }

  // Positions, holes included.
  int GetResourceCount() const { return static_cast<int>(m_Slots.size()); }
  // The resource at a position; none for a hole or outside.
  VResource* GetResourceByIndex(int index) const;
  // Resources somebody holds (reference count above 0).
  int GetUsedResourceCount() const;
  // Resources present, used or not.
  int GetPresentResourceCount() const;
  int GetLoadedResourceCount() const;
  int64_t GetMemSize() const;

  // Unloads and frees every resource nobody holds; returns how many.
  int PurgeUnusedResources();
  // Unloads every resource and frees those nobody holds; held ones leave
  // the manager (their holders keep working objects).
  void DeleteAllResources();

  // Forced eviction: unloads a loaded resource of this manager now. False
  // when it is not this manager's or not loaded.
  bool EvictResource(VResource* resource);
  // Evicts every loaded resource nobody holds (with includeUsed, the held
  // ones too). Returns how many were evicted.
  int EvictAll(bool includeUsed);

 private:
  friend class VResource;
  void Add(VResource* resource);
  void Remove(VResource* resource);
  std::string m_Name;
  int m_iFlags;
  int64_t m_iMemoryLimit;
  std::vector<VResource*> m_Slots;
};

// The engine's name for a manager made by the game.
class VisResourceManager_cl : public VResourceManager {
 public:
  using VResourceManager::VResourceManager;
};
