#include "game/gui/resource_ptr.h"

#include <gtest/gtest.h>

namespace {
int g_alive = 0;
class Counted : public VisResource_cl {
 public:
  Counted() : VisResource_cl("counted") { ++g_alive; }
  ~Counted() override { --g_alive; }
};
}  // namespace

TEST(ResourcePtr, HoldsOneReferenceAndMovesItOnAssignment) {
  {
    cResourcePtr empty;
    EXPECT_FALSE(empty);
    auto* a = new Counted;
    auto* b = new Counted;
    a->AddRef();  // the test's own hold on a
    cResourcePtr p(a);
    EXPECT_EQ(a->GetRefCount(), 2);
    p = b;  // a released, b taken
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 1);
    p = b;  // the same one again keeps it alive
    EXPECT_EQ(b->GetRefCount(), 1);
    cResourcePtr copy = p;
    EXPECT_EQ(b->GetRefCount(), 2);
    a->Release();  // a gone
    EXPECT_EQ(g_alive, 1);
  }
  EXPECT_EQ(g_alive, 0);  // b released by both holders
}
