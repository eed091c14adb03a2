#pragma once
// An allocator whose containers grow without clearing what they add: for
// buffers that are read or written over whole before anything reads them
// (a file's bytes, a heightfield's samples), where clearing first would
// touch every byte twice.
#include <memory>
#include <new>
#include <utility>

template <class T>
struct UnclearedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnclearedAllocator<U>;
  };
  UnclearedAllocator() = default;
  template <class U>
  UnclearedAllocator(const UnclearedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
