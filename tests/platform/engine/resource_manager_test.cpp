/*
 * Exercises managed resources against a real manager: numbering, loading, eviction, purging, flags
 * and what happens when the manager goes first. The test resource writes its reloads and unloads
 * to a shared log, so a test can compare the exact sequence of calls, and it can report its own
 * destruction through a bool. Resources that must survive a purge are held by a smart pointer or
 * AddRef; bare ones are left to the manager. The fixture empties the log before each of its tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/resource_manager.h"
#include "platform/engine/vision.h"

namespace {
std::vector<std::string> g_log;

class TestResource : public VManagedResource {
 public:
  // The destructor writes through deleted, so the bool must outlive the resource; null means no
  // report.
  TestResource(VResourceManager* manager, std::string name, bool* deleted = nullptr)
      : VManagedResource(manager), m_Name(std::move(name)), m_pDeleted(deleted) {}
  ~TestResource() override {
    if (m_pDeleted) *m_pDeleted = true;
  }
  bool failReload = false;

 protected:
  bool Reload() override {
    // Logged before the failure check, so a failed attempt still leaves its "reload" entry.
    g_log.push_back("reload " + m_Name);
    if (failReload) return false;
    SetNewMemSize(100);
    return true;
  }
  bool Unload() override {
    g_log.push_back("unload " + m_Name);
    return true;
  }

 private:
  std::string m_Name;
  bool* m_pDeleted;
};

class ResourceManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { g_log.clear(); }
  // As a fixture member it outlives the smart pointers local to a test body, which therefore let
  // go while the manager still exists.
  VisResourceManager_cl manager{"Test", 4, 0};
};
}  // namespace

TEST_F(ResourceManagerTest, PositionsAreNumbersAndHolesAreReused) {
  auto* a = new TestResource(&manager, "a");
  auto* b = new TestResource(&manager, "b");
  auto* c = new TestResource(&manager, "c");
  // Holding a and c but not b makes b the only candidate for the purge, leaving a gap between two
  // live numbers.
  VSmartPtr<TestResource> holdA(a), holdC(c);
  EXPECT_EQ(a->GetNumber(), 0);
  EXPECT_EQ(b->GetNumber(), 1);
  EXPECT_EQ(c->GetNumber(), 2);
  EXPECT_EQ(manager.GetUsedResourceCount(), 2);

  EXPECT_EQ(manager.PurgeUnusedResources(), 1);  // b: nobody holds it
  EXPECT_EQ(manager.GetResourceCount(), 3);      // the hole stays counted
  EXPECT_EQ(manager.GetResourceByIndex(1), nullptr);
  EXPECT_EQ(manager.GetPresentResourceCount(), 2);

  // The new resource takes b's old number 1 rather than 3, so the count stays 3 and index 3 is
  // still out of range.
  auto* d = new TestResource(&manager, "d");
  EXPECT_EQ(d->GetNumber(), 1);
  EXPECT_EQ(manager.GetResourceByIndex(1), d);
  EXPECT_EQ(manager.GetResourceByIndex(-1), nullptr);
  EXPECT_EQ(manager.GetResourceByIndex(3), nullptr);
}

TEST_F(ResourceManagerTest, ReleasedResourcesWaitForThePurgeWhichUnloadsThem) {
  bool deleted = false;
  auto* r = new TestResource(&manager, "r", &deleted);
  r->AddRef();
  ASSERT_TRUE(r->EnsureLoaded());
  // Dropping to zero references does not delete a managed resource; it stays present until a
  // purge.
  EXPECT_EQ(r->Release(), 0);
  EXPECT_FALSE(deleted);
  EXPECT_EQ(manager.GetUsedResourceCount(), 0);
  EXPECT_EQ(manager.GetPresentResourceCount(), 1);
  EXPECT_EQ(manager.PurgeUnusedResources(), 1);
  EXPECT_TRUE(deleted);
  // The "unload r" entry shows that unloading came before destruction, since a base destructor can
  // no longer reach this class's Unload.
  EXPECT_EQ(g_log, (std::vector<std::string>{"reload r", "unload r"}));
  EXPECT_EQ(manager.GetResourceCount(), 0);
  EXPECT_EQ(manager.PurgeUnusedResources(), 0);
}

TEST_F(ResourceManagerTest, LoadingAndEvictionCallReloadAndUnloadOnlyOnChange) {
  VSmartPtr<TestResource> r(new TestResource(&manager, "r"));
  EXPECT_FALSE(r->IsLoaded());
  EXPECT_TRUE(r->EnsureLoaded());
  // The second call finds the data loaded, so it adds no entry to the log.
  EXPECT_TRUE(r->EnsureLoaded());
  EXPECT_EQ(r->GetMemSize(), 100);
  EXPECT_EQ(manager.GetLoadedResourceCount(), 1);
  EXPECT_TRUE(manager.EvictResource(r.Get()));
  EXPECT_FALSE(manager.EvictResource(r.Get()));  // already evicted
  EXPECT_FALSE(r->IsLoaded());
  EXPECT_EQ(r->GetMemSize(), 0);
  // Already evicted, so this must not unload a second time.
  r->Purge();
  r->FlagAsLoaded();  // data from elsewhere: no reload
  EXPECT_TRUE(r->IsLoaded());
  r->Purge();
  // One reload but two unloads: the first from the eviction, the second from purging data that was
  // only flagged as loaded.
  EXPECT_EQ(g_log, (std::vector<std::string>{"reload r", "unload r", "unload r"}));
  EXPECT_EQ(r->GetReloadCount(), 1);
  EXPECT_EQ(r->GetUnloadCount(), 2);

  // A manager refuses to evict a resource that belongs to another one and leaves it loaded.
  VisResourceManager_cl other("Other", 4, 0);
  r->EnsureLoaded();
  EXPECT_FALSE(other.EvictResource(r.Get()));
  EXPECT_TRUE(r->IsLoaded());
}

TEST_F(ResourceManagerTest, AFailedReloadLeavesTheResourceUnloaded) {
  VSmartPtr<TestResource> r(new TestResource(&manager, "r"));
  r->failReload = true;
  EXPECT_FALSE(r->EnsureLoaded());
  EXPECT_FALSE(r->IsLoaded());
  r->Purge();  // nothing to unload
  EXPECT_EQ(g_log, (std::vector<std::string>{"reload r"}));
}

TEST_F(ResourceManagerTest, EvictAllSparesHeldResourcesUnlessAsked) {
  VSmartPtr<TestResource> held(new TestResource(&manager, "held"));
  auto* loose = new TestResource(&manager, "loose");
  held->EnsureLoaded();
  loose->EnsureLoaded();
  EXPECT_EQ(manager.EvictAll(false), 1);
  EXPECT_TRUE(held->IsLoaded());
  // Counts 1 rather than 2, because loose was already evicted by the call before.
  EXPECT_EQ(manager.EvictAll(true), 1);
  EXPECT_FALSE(held->IsLoaded());
}

TEST_F(ResourceManagerTest, FlagsAreBitsTestedTogether) {
  VSmartPtr<TestResource> r(new TestResource(&manager, "r"));
  r->SetResourceFlag(0x300);
  EXPECT_TRUE(r->IsResourceFlagSet(0x100));
  EXPECT_TRUE(r->IsResourceFlagSet(0x300));
  EXPECT_FALSE(r->IsResourceFlagSet(0x10));
  // 0x310 is 0x300 plus 0x10; the missing 0x10 makes the whole test false, so every bit asked for
  // must be set.
  EXPECT_FALSE(r->IsResourceFlagSet(0x310));
  r->RemoveResourceFlag(0x100);
  EXPECT_EQ(r->GetResourceFlags(), 0x200u);
}

TEST(ResourceManagerLifetime, HeldResourcesOutliveTheirManager) {
  // Declared before held, so both bools still exist whenever a resource's destructor writes to
  // them.
  bool heldGone = false, looseGone = false;
  VSmartPtr<TestResource> held;
  {
    VisResourceManager_cl manager("Short", 4, 0);
    held.Reset(new TestResource(&manager, "held", &heldGone));
    new TestResource(&manager, "loose", &looseGone);
    held->EnsureLoaded();
  }
  EXPECT_TRUE(looseGone);
  EXPECT_FALSE(heldGone);
  EXPECT_EQ(held->GetParentManager(), nullptr);
  EXPECT_EQ(held->GetNumber(), -1);
  EXPECT_FALSE(held->IsLoaded());
  // With no manager left to purge it, the last release deletes the resource at once.
  held.Reset();
  EXPECT_TRUE(heldGone);
}

TEST(ResourceSystem, RegistrationIsOncePerManager) {
  VisResourceManager_cl a("A", 4, 0), b("B", 4, 0);
  // The system is global and may already hold managers, so counts are compared with this starting
  // value.
  int before = Vision::ResourceSystem.GetRegisteredManagerCount();
  Vision::ResourceSystem.RegisterResourceManager(&a, 0xFF00FF00u);
  Vision::ResourceSystem.RegisterResourceManager(&a, 0xFFFF0000u);
  Vision::ResourceSystem.RegisterResourceManager(&b, 0xFF0000FFu);
  EXPECT_EQ(Vision::ResourceSystem.GetRegisteredManagerCount(), before + 2);
  Vision::ResourceSystem.UnregisterResourceManager(&a);
  Vision::ResourceSystem.UnregisterResourceManager(&a);  // harmless twice
  EXPECT_FALSE(Vision::ResourceSystem.IsRegistered(&a));
  EXPECT_TRUE(Vision::ResourceSystem.IsRegistered(&b));
  Vision::ResourceSystem.UnregisterResourceManager(&b);
  EXPECT_EQ(Vision::ResourceSystem.GetRegisteredManagerCount(), before);
}
