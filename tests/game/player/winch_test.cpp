/*
 * Drives a cable winch one frame at a time and checks the shape of its rope, how fast it reels and
 * what happens to the object on its hook. SetSpeed only picks the direction; the extension, a
 * share of the full length between 0.01 and 1, changes as ThinkFunction runs, so a test sets a
 * speed and then runs frames. SetAttachedObject places the previous load at once, while collecting
 * and releasing happen in the next ThinkFunction. The last test goes through the helicopter's own
 * calls to the same winch. Frames last 0.05 s unless a test sets the timer itself.
 */
#include "game/entities/entity_messages.h"
#include "tests/game/player/player_test_support.h"

using namespace player_test;

namespace {

class Winch : public PlayerFixture {
 protected:
  // The rope must be laid out by the time this returns, since the first test reads node heights
  // before any ThinkFunction. A gtest ASSERT cannot be used in a function that returns a value, so
  // a failed cast is reported and the null pointer is handed back.
  cCableWinchEntity* NewWinch(const VisVector_cl& at = VisVector_cl(-500, 0, 1000)) {
    auto* w = dynamic_cast<cCableWinchEntity*>(Vision::Game.CreateEntity("cCableWinchEntity", at));
    EXPECT_NE(w, nullptr);
    if (w) w->PreThinkFunction();
    return w;
  }
  cListener* NewListener() {
    return dynamic_cast<cListener*>(Vision::Game.CreateEntity("TestListener", VisVector_cl(0, 0, 0)));
  }
  static void Run(cCableWinchEntity* w, int frames) {
    for (int i = 0; i < frames; ++i) w->ThinkFunction();
  }
  // Seconds until the extension first reaches the value.
  static float TimeTo(cCableWinchEntity* w, float speed, float value, float dt) {
    // The sign of the speed picks the comparison, so the value must lie in the direction of
    // travel. A value never reached ends after 99999 frames with -1, which fails the caller's
    // EXPECT_NEAR instead of hanging the test.
    w->SetSpeed(speed);
    for (int i = 1; i < 100000; ++i) {
      w->ThinkFunction();
      if (speed > 0 ? w->GetExtension() >= value : w->GetExtension() <= value) return static_cast<float>(i) * dt;
    }
    return -1.0f;
  }
};

}  // namespace

TEST_F(Winch, StartsShortAndPaysOutFullyInAboutOnePointFiveSeconds) {
  g_App.m_Timer.SetFixedFrameTime(0.001);
  cCableWinchEntity* w = NewWinch();
  EXPECT_FLOAT_EQ(w->GetExtension(), 0.01f);
  EXPECT_FLOAT_EQ(w->GetNode(50).z, -750.0f);  // nodes start at their full-length rest heights
  // The full range takes 1.5 s, and the rope starts at 0.01, so (1 - 0.01) x 1.5 = 1.485 s remain.
  // The short frame keeps the rounding to whole frames inside the 0.002 tolerance.
  EXPECT_NEAR(TimeTo(w, 1.0f, 1.0f, 0.001f), 1.485f, 0.002f);
  // Another 100 frames would add 0.1 / 1.5, about 0.067, if the extension were not held at 1. The
  // same run after winding in checks the lower end.
  Run(w, 100);
  EXPECT_FLOAT_EQ(w->GetExtension(), 1.0f);
  EXPECT_NEAR(TimeTo(w, -1.0f, 0.01f, 0.001f), 1.485f, 0.002f);
  Run(w, 100);
  EXPECT_FLOAT_EQ(w->GetExtension(), 0.01f);
}

TEST_F(Winch, StillRopeHangsWithinOneSegmentOfItsRestAndDrawsFiftyLines) {
  cCableWinchEntity* w = NewWinch();
  w->SetSpeed(1.0f);
  // 40 frames of 0.05 s are 2 s, more than the 1.485 s needed, so the rope is fully out before it
  // is left to settle.
  Run(w, 40);
  w->SetSpeed(0.0f);
  Run(w, 200);
  // The length of one segment at this extension. Node i may be one segment off its rest height of
  // -i * t: at full length node 10 has to lie between -165 and -135.
  const float t = 15.0f * w->GetExtension();
  for (int i = 0; i < cCableWinchEntity::kNodes; ++i) {
    EXPECT_EQ(w->GetNode(i).x, 0.0f);
    EXPECT_LE(w->GetNode(i).z, -(i - 1) * t + 1e-3f) << i;
    EXPECT_GE(w->GetNode(i).z, -(i + 1) * t - 1e-3f) << i;
  }
  EXPECT_EQ(w->GetNode(0).z, 0.0f);
  EXPECT_NEAR(w->GetHookPosition().z, 1000.0f - 750.0f, 15.0f);
  // Cleared so that the journal holds the lines of a single frame. The 50 segments between
  // neighbouring nodes give one line each.
  render_journal::Clear();
  w->ThinkFunction();
  int lines = 0;
  for (const std::string& e : render_journal::Entries())
    if (e.rfind("line3d", 0) == 0) {
      ++lines;
      EXPECT_NE(e.find("color=FF7F7F7F"), std::string::npos) << e;
    }
  EXPECT_EQ(lines, 50);
}

TEST_F(Winch, RopeRestsOnTerrainAndFloatsUnderWater) {
  // The full rope would reach down to 1000 - 750 = 250, so with the ground at 600 its lower part
  // has to lie on the terrain. Node heights are relative to the winch, hence the sum with its
  // position.
  World().m_fGround = 600.0f;
  cCableWinchEntity* w = NewWinch();
  w->SetSpeed(1.0f);
  Run(w, 200);
  for (int i = 0; i < cCableWinchEntity::kNodes; ++i)
    EXPECT_GE(w->GetPosition().z + w->GetNode(i).z, 600.0f - 1e-3f) << i;
  EXPECT_NEAR(w->GetHookPosition().z, 600.0f, 1e-3f);

  // The ground drops out of reach so that only the water acts. Its surface at 500 is above the
  // hook's rest height of 250, which leaves the lower nodes submerged.
  World().m_fGround = -5000.0f;
  World().m_fWater = 500.0f;
  Run(w, 200);
  const float t = 15.0f * w->GetExtension();
  for (int i = 0; i < cCableWinchEntity::kNodes; ++i) {
    const float z = w->GetNode(i).z;
    EXPECT_GE(z, -(i + 1) * t - 1e-3f);
    EXPECT_LE(z, -(i - 1) * t + 1e-3f);
  }
  // The hook under the surface floats above its rest height.
  EXPECT_GT(w->GetNode(50).z, -50.0f * t);
}

TEST_F(Winch, HookedObjectIsCollectedOnceWoundIn) {
  cCableWinchEntity* w = NewWinch();
  cListener* l = NewListener();
  w->SetAttachedObject(l);
  EXPECT_EQ(Snd().Count("play"), 1);
  EXPECT_EQ(w->GetAttachedObject(), l);
  // The object is moved to the hook as well as told, which the position check below relies on.
  // Collecting also empties the hook, so the message comes once.
  w->ThinkFunction();  // extension 0.01: wound in
  EXPECT_EQ(l->Count(OBJ_MSG_COLLECTED), 1);
  EXPECT_EQ(l->Count(OBJ_MSG_PLACED), 0);
  EXPECT_EQ(w->GetAttachedObject(), nullptr);
  EXPECT_NEAR(l->GetPosition().z, w->GetHookPosition().z, 1e-3f);
}

// The hook hands over what it carries once the rope is wound in below a
// twentieth of its length, and not before.
TEST_F(Winch, WoundInBelowOneTwentiethCollects) {
  // One frame changes the extension by 0.001 / 1.5, about 0.0007, so the 0.048 case stops short of
  // 0.05. With 0.05 s frames the steps would be 0.033 and the rope would jump from 0.043 to 0.077,
  // past the limit under test.
  g_App.m_Timer.SetFixedFrameTime(0.001);
  const struct {
    float extension;
    bool collected;
  } kCases[] = {{0.03f, true}, {0.048f, true}, {0.053f, false}, {0.2f, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.extension);
    cCableWinchEntity* w = NewWinch();
    w->SetSpeed(1.0f);
    while (w->GetExtension() < c.extension) w->ThinkFunction();
    w->SetSpeed(0.0f);
    cListener* l = NewListener();
    w->SetAttachedObject(l);
    w->ThinkFunction();
    EXPECT_EQ(l->Count(OBJ_MSG_COLLECTED), c.collected ? 1 : 0);
    EXPECT_EQ(w->GetAttachedObject() == nullptr, c.collected);
    Vision::Game.RemoveAllEntities();
  }
}

// A winch on the move pulls its rope partly against the motion: the hook
// of a rope flown sideways hangs higher than that of a still one.
TEST_F(Winch, ARopeFlownSidewaysHangsHigherThanAStillOne) {
  cCableWinchEntity* still = NewWinch(VisVector_cl(-500, 0, 1000));
  cCableWinchEntity* flown = NewWinch(VisVector_cl(-500, 5000, 1000));
  for (cCableWinchEntity* w : {still, flown}) {
    w->SetSpeed(1.0f);
    Run(w, 200);
  }
  for (int i = 0; i < 100; ++i) {
    // 20 units per 0.05 s frame is 400 units a second. Both ropes run the same number of frames,
    // so the motion is the one difference between them, and each hook is measured from its own
    // winch.
    flown->IncPosition(VisVector_cl(0, 20, 0));
    flown->ThinkFunction();
    still->ThinkFunction();
  }
  EXPECT_GT(flown->GetHookPosition().z - flown->GetPosition().z,
            still->GetHookPosition().z - still->GetPosition().z + 10.0f);
}

// The rope's nodes are pulled towards one segment length apart every
// frame, so a still rope hangs as an even line: no segment sags to twice
// its length under its own weight, at full length and after winding in.
TEST_F(Winch, AStillRopeKeepsItsSegmentsAtTheirLength) {
  g_App.m_Timer.SetFixedFrameTime(1.0 / 60.0);
  for (const float extension : {1.0f, 0.4f}) {
    SCOPED_TRACE(extension);
    cCableWinchEntity* w = NewWinch();
    w->SetSpeed(1.0f);
    Run(w, 120);
    // At 1.0 the loop below does not run, because the extension is already held at exactly 1. For
    // 0.4 it may stop up to one step of 0.011 lower, so the segment length is taken from the
    // extension really reached.
    w->SetSpeed(-1.0f);
    while (w->GetExtension() > extension) w->ThinkFunction();
    w->SetSpeed(0.0f);
    Run(w, 300);
    const float t = cCableWinchEntity::kSegment * w->GetExtension();
    for (int i = 0; i + 1 < cCableWinchEntity::kNodes; ++i)
      EXPECT_NEAR((w->GetNode(i + 1) - w->GetNode(i)).GetLength(), t, 0.05f * t) << i;
    EXPECT_NEAR(w->GetNode(cCableWinchEntity::kNodes - 1).z, -50.0f * t, 0.5f * t);
    Vision::Game.RemoveAllEntities();
  }
}

TEST_F(Winch, ReleaseAtLengthPlacesTheObjectAndWindsIn) {
  cCableWinchEntity* w = NewWinch();
  w->SetSpeed(1.0f);
  // The result, about 0.077, is above one twentieth. Below that the hook would collect the object
  // instead of placing it.
  Run(w, 2);  // 0.01 + 2 x 0.05 / 1.5
  ASSERT_GE(w->GetExtension(), 0.05f);
  // Releasing with nothing hooked changes nothing.
  w->SetRelease(true);
  w->ThinkFunction();
  EXPECT_EQ(w->GetSpeed(), 1.0f);

  cListener* l = NewListener();
  w->SetAttachedObject(l);
  // SetRelease is not called again: the request made while the hook was empty still stands and
  // takes effect on the object hooked since.
  w->ThinkFunction();
  EXPECT_EQ(l->Count(OBJ_MSG_PLACED), 1);
  EXPECT_EQ(l->Count(OBJ_MSG_COLLECTED), 0);
  EXPECT_EQ(w->GetSpeed(), -1.0f);
  EXPECT_EQ(w->GetAttachedObject(), nullptr);
}

TEST_F(Winch, HookingAgainPlacesWhatWasHooked) {
  cCableWinchEntity* w = NewWinch();
  cListener* a = NewListener();
  cListener* b = NewListener();
  w->SetAttachedObject(a);
  // Hooking the same object again counts as letting it go and grabbing it anew, so it gets a
  // placed message and the grab sound plays a second time. Hooking null places the load without a
  // sound.
  w->SetAttachedObject(a);
  EXPECT_EQ(a->Count(OBJ_MSG_PLACED), 1);
  EXPECT_EQ(w->GetAttachedObject(), a);
  w->SetAttachedObject(b);
  EXPECT_EQ(a->Count(OBJ_MSG_PLACED), 2);
  EXPECT_EQ(b->Count(OBJ_MSG_PLACED), 0);
  w->SetAttachedObject(nullptr);
  EXPECT_EQ(b->Count(OBJ_MSG_PLACED), 1);
  EXPECT_EQ(Snd().Count("play"), 3);  // a grab for each entity hooked
}

TEST_F(Winch, AHookedEntityFreedElsewhereIsForgotten) {
  cCableWinchEntity* w = NewWinch();
  w->SetSpeed(1.0f);
  Run(w, 5);
  cListener* l = NewListener();
  w->SetAttachedObject(l);
  l->Remove();
  // Remove alone leaves the entity to be freed by this call. Afterwards the winch has to report an
  // empty hook, and neither the release nor the final SetAttachedObject may reach the freed
  // object.
  Vision::Game.FreeRemovedEntities();
  EXPECT_EQ(w->GetAttachedObject(), nullptr);
  w->SetRelease(true);
  w->ThinkFunction();
  EXPECT_EQ(w->GetSpeed(), 1.0f);
  w->SetAttachedObject(nullptr);
}

TEST_F(Winch, SoundsLoadOnceAndRegisterTheirSlots) {
  NewWinch();
  NewWinch();
  // Two winches still give four handles in all, so the second one adds none.
  EXPECT_EQ(Snd().m_Handles.size(), 4u);
  for (const char* n :
       {"helicopter/winch_in", "helicopter/winch_out", "helicopter/winch_grab_0", "helicopter/winch_grab_1"})
    EXPECT_GE(Snd().SlotOf(n), 0) << n;
}

TEST_F(Winch, TheHelicopterCarriesTheWinchAndReachesIt) {
  cPlayerHelicopterEntity* h = Heli(HeliSpec(), VisVector_cl(-480, 0, 1000));
  cListener* l = NewListener();
  h->SetWinchSpeed(1.0f);
  Frame(h, 40);
  h->SetWinchTarget(l);
  EXPECT_EQ(h->GetWinchTarget(), l);
  Frame(h);
  EXPECT_NEAR(l->GetPosition().z, h->GetWinchHookPosition().z, 1e-3f);
  h->SetWinchRelease(true);
  Frame(h);
  EXPECT_EQ(l->Count(OBJ_MSG_PLACED), 1);
  EXPECT_EQ(h->GetWinchTarget(), nullptr);

  // Without a winch the hook is far above.
  h->GetWinch()->Remove();
  // With the winch gone, the helicopter's winch calls have to cope with having none: the target
  // reads as null, and setting one and running a frame must pass without a crash.
  Vision::Game.FreeRemovedEntities();
  EXPECT_EQ(h->GetWinchTarget(), nullptr);
  EXPECT_EQ(h->GetWinchHookPosition().z, 1000000.0f);
  h->SetWinchTarget(l);
  Frame(h);
}
