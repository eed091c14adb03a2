#include "platform/base/allocation_meter.h"

#include <dlfcn.h>

#include <cstdlib>
#include <new>

namespace {

thread_local cAllocationMeter* t_pMeter = nullptr;

using NewFn = void* (*)(std::size_t);
using NothrowNewFn = void* (*)(std::size_t, const std::nothrow_t&);
using DeleteFn = void (*)(void*);

// The definitions these replace (the sanitizer's or the C++ library's).
// operator delete is replaced as well and hands each block to the next
// definition too, so a block always goes back to the allocator that made it,
// whichever one comes next in the link.
template <class Fn>
Fn Next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

bool Admit(std::size_t size) {
  cAllocationMeter* meter = t_pMeter;
  return !meter || meter->Take(size);
}

void* Allocate(NewFn next, std::size_t size) {
  if (!Admit(size)) throw std::bad_alloc();
  if (next) return next(size);
  // Without a next definition (a fully static link) the C++ library's own
  // operator delete releases with free.
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}

void* AllocateNothrow(NothrowNewFn next, std::size_t size, const std::nothrow_t& tag) noexcept {
  if (!Admit(size)) return nullptr;
  if (next) return next(size, tag);
  return std::malloc(size ? size : 1);
}

void Release(DeleteFn next, void* block) noexcept {
  if (next)
    next(block);
  else
    std::free(block);
}

}  // namespace

cAllocationMeterScope::cAllocationMeterScope(cAllocationMeter* meter) : m_pPrevious(t_pMeter) { t_pMeter = meter; }
cAllocationMeterScope::~cAllocationMeterScope() { t_pMeter = m_pPrevious; }

void* operator new(std::size_t size) {
  static const NewFn next = Next<NewFn>("_Znwm");
  return Allocate(next, size);
}
void* operator new[](std::size_t size) {
  static const NewFn next = Next<NewFn>("_Znam");
  return Allocate(next, size);
}
void* operator new(std::size_t size, const std::nothrow_t& tag) noexcept {
  static const NothrowNewFn next = Next<NothrowNewFn>("_ZnwmRKSt9nothrow_t");
  return AllocateNothrow(next, size, tag);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  static const NothrowNewFn next = Next<NothrowNewFn>("_ZnamRKSt9nothrow_t");
  return AllocateNothrow(next, size, tag);
}

void operator delete(void* block) noexcept {
  static const DeleteFn next = Next<DeleteFn>("_ZdlPv");
  Release(next, block);
}
void operator delete[](void* block) noexcept {
  static const DeleteFn next = Next<DeleteFn>("_ZdaPv");
  Release(next, block);
}
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { operator delete[](block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { operator delete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { operator delete[](block); }
