/*
 * Checks how a bound child entity derives its world position and rotation from a parent entity, or
 * from one bone of the parent's model. Each test attaches the child, moves or turns the parent,
 * and reads the child back at once, so the link has to be current without a frame being run.
 * Refused calls are checked as well: they return false, and a failed bone attach leaves the
 * earlier link working. The fixture gives each test a fresh parent at (100, 0, 0) and a child at
 * the origin.
 */
#include "game/entities/bind_entity.h"

#include <gtest/gtest.h>

#include "game/entities/entity_classes.h"
#include "platform/engine/game.h"
#include "platform/engine/model.h"
#include "platform/engine/vis_math.h"
#include "platform/engine/vision.h"

namespace {
// With the parent unturned at (100, 0, 0) the cable bone sits at (100, 0, -50), which the expected
// positions of the bone test build on.
constexpr const char* kHeli = R"(<model version="1">
  <box min="-1 -1 -1" max="1 1 1"/>
  <bone name="root" pos="0 0 0"/>
  <bone name="cable" parent="root" pos="0 0 -50"/>
</model>)";

class BindEntity : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterEntityClasses();
    parent = Vision::Game.CreateEntity("VisBaseEntity_cl", VisVector_cl(100, 0, 0));
    child = static_cast<VisBindEntity_cl*>(Vision::Game.CreateEntity("VisBindEntity_cl", VisVector_cl(0, 0, 0)));
    // A fatal failure here keeps the test body from running with a null child.
    ASSERT_NE(child, nullptr);
  }
  void TearDown() override { Vision::Game.RemoveAllEntities(); }
  static void Near(const VisVector_cl& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-3);
    EXPECT_NEAR(v.y, y, 1e-3);
    EXPECT_NEAR(v.z, z, 1e-3);
  }
  VisBaseEntity_cl* parent = nullptr;
  VisBindEntity_cl* child = nullptr;
  const VisVector_cl offset{2.4f, 5.0f, 6.5f};
};
}  // namespace

TEST_F(BindEntity, OffsetsAndRotationsFollowTheFlags) {
  VisMatrix3x3_cl identity;
  const VisMatrix3x3_cl tilt = VisMath_cl::EulerToMatrix(VisVector_cl(0, 0, 30));
  const VisMatrix3x3_cl turn = VisMath_cl::EulerToMatrix(VisVector_cl(90, 0, 0));
  const VisVector_cl base(100, 0, 0);
  // With flag 1 the offset still turns with parent x relative rotation.
  const VisVector_cl tiltedBefore = base + tilt * offset;
  const VisVector_cl tiltedAfter = base + (turn * tilt) * offset;
  struct Case {
    int flags;
    VisMatrix3x3_cl relative;
    VisVector_cl before, afterTurn;  // after the parent turns by 90 degrees about z
    VisMatrix3x3_cl rotationAfter;
  };
  // Flag 0 turns the offset with the parent: (2.4, 5) becomes (-5, 2.4), so x goes from 102.4 to
  // 95. Flags 2 and 4 keep the offset on the world axes while the rotation still follows. Flag 1
  // keeps the child's rotation at the relative one.
  const Case cases[] = {
      {0, identity, VisVector_cl(102.4f, 5.0f, 6.5f), VisVector_cl(95.0f, 2.4f, 6.5f), turn},
      {2, identity, VisVector_cl(102.4f, 5.0f, 6.5f), VisVector_cl(102.4f, 5.0f, 6.5f), turn},
      {1, tilt, tiltedBefore, tiltedAfter, tilt},
      {4, identity, VisVector_cl(102.4f, 5.0f, 6.5f), VisVector_cl(102.4f, 5.0f, 6.5f), turn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // The previous case left the parent turned by 90 degrees, and the "before" position holds only
    // for an unturned one.
    parent->SetOrientation(0, 0, 0);
    child->SetRotationMatrix(identity);
    ASSERT_TRUE(child->AttachToParent(parent, c.relative, offset, c.flags));
    Near(child->GetPosition(), c.before.x, c.before.y, c.before.z);
    parent->SetOrientation(90, 0, 0);
    Near(child->GetPosition(), c.afterTurn.x, c.afterTurn.y, c.afterTurn.z);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(child->GetRotationMatrix().m[i], c.rotationAfter.m[i], 1e-4) << i;
  }
}

TEST_F(BindEntity, KeepTransformAttachDetachAndParentLoss) {
  child->SetPosition(VisVector_cl(130, 40, 10));
  child->SetOrientation(45, 0, 0);
  parent->SetOrientation(20, 0, 0);
  ASSERT_TRUE(child->AttachToParentKeepTransform(parent, 0));
  Near(child->GetPosition(), 130, 40, 10);
  EXPECT_NEAR(child->GetOrientation().x, 45.0f, 1e-3);
  // A kept transform is still a live link: the parent's rise of 100 takes z from 10 to 110.
  parent->IncPosition(VisVector_cl(0, 0, 100));
  Near(child->GetPosition(), 130, 40, 110);

  VisMatrix3x3_cl rot;
  VisVector_cl off;
  int flags = -1;
  EXPECT_TRUE(child->GetAttachment(rot, off, flags));
  const VisVector_cl moved(0, 0, 1);
  // Only the offset is passed. It lies along z, the axis of the parent's 20 degree turn, so the
  // child lands at 100 + 1 = 101.
  EXPECT_TRUE(child->SetAttachment(nullptr, &moved, nullptr));
  Near(child->GetPosition(), 100, 0, 101);

  EXPECT_TRUE(child->Detach());
  EXPECT_FALSE(child->Detach());
  EXPECT_FALSE(child->GetAttachment(rot, off, flags));
  EXPECT_FALSE(child->SetAttachment(nullptr, &moved, nullptr));
  // The parent climbs to 200 while the child stays at 101, which shows that the link is gone.
  parent->IncPosition(VisVector_cl(0, 0, 100));
  Near(child->GetPosition(), 100, 0, 101);
  EXPECT_FALSE(child->AttachToParent(nullptr, rot, off, 0));

  // The parent goes: the child is told, detaches and stays where it was.
  ASSERT_TRUE(child->AttachToParent(parent, VisMatrix3x3_cl(), offset, 0));
  parent->Remove();
  Vision::Game.FreeRemovedEntities();
  EXPECT_EQ(child->GetBindParent(), nullptr);
  EXPECT_EQ(child->GetBindMode(), 0);
  EXPECT_FALSE(child->GetAttachment(rot, off, flags));
}

TEST_F(BindEntity, BoneLinksFollowTheBoneAndUnknownBonesChangeNothing) {
  VSmartPtr<VisModelInterface_cl> model(Vision::ModelManager.ParseModel("heli", kHeli, nullptr));
  ASSERT_TRUE(model);
  parent->SetModel(model.Get());
  ASSERT_TRUE(child->AttachToBone(parent, "cable", VisMatrix3x3_cl(), VisVector_cl(0, 0, -1), 0));
  Near(child->GetPosition(), 100, 0, -51);
  EXPECT_EQ(child->GetBindMode(), 2);
  parent->SetOrientation(0, 90, 0);  // pitch: the cable swings
  const VisVector_cl swung = child->GetPosition();
  // The child hangs 51 below the parent's origin, so the swing must show in x; the sign is left
  // open.
  EXPECT_GT(std::fabs(swung.x - 100.0f), 1.0f);

  EXPECT_FALSE(child->AttachToBone(parent, "nosuchbone", VisMatrix3x3_cl(), VisVector_cl(), 0));
  EXPECT_FALSE(child->AttachToBone(parent, nullptr, VisMatrix3x3_cl(), VisVector_cl(), 0));
  EXPECT_EQ(child->GetBindMode(), 2);  // the old binding still works
  // The child itself is not moved here, so its return to -51 proves that the refused calls kept
  // the old link.
  parent->SetOrientation(0, 0, 0);
  Near(child->GetPosition(), 100, 0, -51);

  child->Detach();
  // This is 10 aside of and 10 above the cable bone, so the attach must work out a non-zero offset
  // to hold the child there.
  child->SetPosition(VisVector_cl(110, 0, -40));
  ASSERT_TRUE(child->AttachToBoneKeepTransform(parent, "cable", 0));
  Near(child->GetPosition(), 110, 0, -40);
  EXPECT_FALSE(child->AttachToBoneKeepTransform(parent, "nosuchbone", 0));
}
