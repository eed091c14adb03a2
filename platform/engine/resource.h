#pragma once
// The base of the engine's shared resources (textures, bitmaps): a name and
// a reference count. Whoever holds a resource holds one reference; the
// object deletes itself when the last one is released.
#include <string>

class VisResource_cl {
 public:
  explicit VisResource_cl(std::string name) : m_Name(std::move(name)) {}
  VisResource_cl(const VisResource_cl&) = delete;
  VisResource_cl& operator=(const VisResource_cl&) = delete;

  void AddRef() { ++m_iRefCount; }
  // Drops one reference; returns the references left (0: the object is gone).
  int Release() {
    int left = --m_iRefCount;
    if (left <= 0) delete this;
    return left;
  }
  int GetRefCount() const { return m_iRefCount; }
  const char* GetFilename() const { return m_Name.c_str(); }
  // Engine-defined flag bits kept for the renderer (0x200: a render target
  // whose contents the engine must not reload).
  void SetResourceFlag(int flag) { m_iFlags |= flag; }
  bool IsResourceFlagSet(int flag) const { return (m_iFlags & flag) == flag; }

 protected:
  virtual ~VisResource_cl() = default;

 private:
  std::string m_Name;
  int m_iRefCount = 0;
  int m_iFlags = 0;
};

// Holds one reference to a resource for as long as it lives.
template <class T>
class VSmartPtr {
 public:
  VSmartPtr() = default;
  VSmartPtr(T* p) : m_p(p) { if (m_p) m_p->AddRef(); }  // NOLINT: implicit like the engine's
  VSmartPtr(const VSmartPtr& o) : VSmartPtr(o.m_p) {}
  VSmartPtr& operator=(const VSmartPtr& o) { Reset(o.m_p); return *this; }
  ~VSmartPtr() { if (m_p) m_p->Release(); }
  void Reset(T* p = nullptr) {
    if (p) p->AddRef();
    if (m_p) m_p->Release();
    m_p = p;
  }
  T* Get() const { return m_p; }
  T* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

 private:
  T* m_p = nullptr;
};
