#include "platform/base/allocation_meter.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>

// What the calling thread allocates inside a scope counts against its
// meter; the allocation past the limit is refused, by exception or by a
// null from the nothrow forms, and nothing counts outside the scope.
TEST(AllocationMeter, CountsTheScopesAllocationsAndRefusesThePastTheLimit) {
  cAllocationMeter outer(1 << 20);
  cAllocationMeter inner(1000);
  {
    const cAllocationMeterScope counting(&outer);
    auto kept = std::make_unique<char[]>(4096);
    EXPECT_GE(outer.Taken(), 4096u);
    {
      const cAllocationMeterScope nested(&inner);
      const std::size_t outerBefore = outer.Taken();
      auto small = std::make_unique<char[]>(600);
      EXPECT_EQ(inner.Taken(), 600u);
      EXPECT_THROW(std::string(600, 'x'), std::bad_alloc);
      EXPECT_EQ(new (std::nothrow) char[600], nullptr);
      EXPECT_TRUE(inner.Refused());
      EXPECT_EQ(outer.Taken(), outerBefore) << "only the innermost scope counts";
    }
    // Back to the outer meter once the nested scope ends.
    const std::size_t before = outer.Taken();
    auto more = std::make_unique<char[]>(100);
    EXPECT_EQ(outer.Taken(), before + 100);
    EXPECT_FALSE(outer.Refused());
  }
  const std::size_t after = outer.Taken();
  auto unmetered = std::make_unique<char[]>(2 << 20);
  EXPECT_EQ(outer.Taken(), after);

  inner.Reset();
  EXPECT_EQ(inner.Taken(), 0u);
  EXPECT_FALSE(inner.Refused());
}
