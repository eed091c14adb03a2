#pragma once
// A counted reference to an engine resource: empty, or holding one
// reference that assignment moves to the new resource and destruction
// gives back.
#include "platform/engine/resource.h"

class cResourcePtr : public VSmartPtr<VisResource_cl> {
 public:
  cResourcePtr() = default;
  cResourcePtr(VisResource_cl* resource) : VSmartPtr<VisResource_cl>(resource) {}  // NOLINT: implicit by design
  cResourcePtr& operator=(VisResource_cl* resource) {
    Reset(resource);
    return *this;
  }
};
