/*
 * Exercises the life of game entities: creation by registered class name, think passes, deferred
 * removal, messages, connected children, bounds, visibility, render calls and projection. The
 * probe entities write each callback into one shared list, and tests compare that list with the
 * exact order they expect. Each test gets its own game object, but the call list, the class
 * registrations and the Vision globals outlive a test, so they are reset or set up again where a
 * test depends on them. Removal has two steps throughout: Remove marks an entity, and
 * FreeRemovedEntities later runs DeInitFunction and frees it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/game.h"
#include "platform/engine/model.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/render_journal.h"
#include "platform/engine/render_journal_testing.h"
#include "platform/engine/video.h"
#include "platform/engine/vision.h"

namespace {
// Every call of every entity in one list, in order.
std::vector<std::string>& Calls() {
  // One list for the whole process, so calls from different probes keep their relative order. It
  // also outlives each test, which is why SetUp empties it.
  static std::vector<std::string> calls;
  return calls;
}

// An entity that logs its callbacks under its tag and can, on request, remove or create entities
// in the middle of a think pass.
struct Probe : VisBaseEntity_cl {
  std::string tag;
  void InitFunction() override {
    // The tag comes from the creation parameters, so it is right only if CreateEntity stores them
    // before it calls InitFunction. The model and parent suffixes check the same order for those
    // two.
    tag = GetCreationParams();
    Calls().push_back("init " + tag + (GetModel() ? " model" : "") + (GetParentEntity() ? " parent" : ""));
  }
  void DeInitFunction() override { Calls().push_back("deinit " + tag); }
  void PreThinkFunction() override { Calls().push_back("pre " + tag); }
  void ThinkFunction() override {
    Calls().push_back("think " + tag);
    // The log entry comes first, so whatever the removal or the spawn logs lands after "think".
    // Neither field is reset: a further pass would remove and spawn again.
    if (removeInThink) removeInThink->Remove();
    if (spawnInThink) GetGame()->CreateEntity("cProbe", VisVector_cl(), nullptr, nullptr, "spawned");
  }
  void MessageFunction(int id, intptr_t a, intptr_t b) override {
    Calls().push_back("msg " + tag + " " + std::to_string(id));
    // Kept at full width so that a test can turn the value back into a pointer.
    lastA = a;
    lastB = b;
  }
  VisBaseEntity_cl* removeInThink = nullptr;
  bool spawnInThink = false;
  intptr_t lastA = 0, lastB = 0;
};

// A listener that is no entity itself; it notes what its parent tells it, in order.
struct Child : VisModuleSystemChild_cl {
  std::vector<std::string> heard;
  void ModSysNotifyFunctionParentAltered(int) override { heard.push_back("altered"); }
  void ModSysNotifyFunctionParentDestroyed() override {
    // Asks for the parent from inside the callback, which shows whether the link was already
    // dropped when the notice came.
    heard.push_back(ModSysGetParent() ? "destroyed-linked" : "destroyed");
  }
  void ModSysNotifyFunctionCommand(int c) override { heard.push_back("command " + std::to_string(c)); }
};

class EntityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Calls().clear();
    // Runs before each test; registering the same name again keeps its id, so the repetition does
    // no harm.
    VisGame_cl::RegisterEntityClass("cProbe", [] { return new Probe(); });
  }
  Probe* Make(const char* tag) {
    // The cast is unchecked and holds only because the factory registered for "cProbe" makes a
    // Probe.
    return static_cast<Probe*>(game.CreateEntity("cProbe", VisVector_cl(), nullptr, nullptr, tag));
  }
  VisGame_cl game;
};
}  // namespace

TEST_F(EntityTest, ClassIdsAreSmallStableAndWalkableFromZero) {
  VisGame_cl::RegisterEntityClass("cIdA", [] { return new VisBaseEntity_cl(); });
  VisGame_cl::RegisterEntityClass("cIdB", [] { return new VisBaseEntity_cl(); });
  const int a = VisGame_cl::GetClassID("cIdA");
  // Looked up in another case than it was registered in; both spellings must give the same id.
  const int b = VisGame_cl::GetClassID("CIDB");
  EXPECT_EQ(VisGame_cl::GetClassID("VisBaseEntity_cl"), 0);
  EXPECT_GE(a, 1);
  EXPECT_LE(b, 128);
  // The two classes were registered one straight after the other, so their ids are neighbours.
  EXPECT_EQ(b, a + 1);
  // Registering again keeps the id.
  VisGame_cl::RegisterEntityClass("cIdA", [] { return new VisBaseEntity_cl(); });
  EXPECT_EQ(VisGame_cl::GetClassID("cIdA"), a);
  EXPECT_EQ(VisGame_cl::GetClassID("cNoSuchClass"), -1);
  EXPECT_EQ(VisGame_cl::GetClassID(nullptr), -1);
  // The walk stops at the first id without a name. Ending beyond b proves there is no gap from 0
  // up to b.
  int id = 0;
  while (VisGame_cl::GetClassNameFromID(id)) ++id;
  EXPECT_GT(id, b);
  EXPECT_STREQ(VisGame_cl::GetClassNameFromID(a), "cIdA");
  EXPECT_EQ(VisGame_cl::GetClassNameFromID(-1), nullptr);

  VisBaseEntity_cl* e = game.CreateEntity("cidb", VisVector_cl(1, 2, 3));
  ASSERT_NE(e, nullptr);
  // The entity carries the id of its class, and its type name is the registered spelling, not the
  // "cidb" it was asked for by.
  EXPECT_EQ(e->GetClassIdField(), b);
  EXPECT_EQ(e->GetTypeName(), "cIdB");
}

TEST_F(EntityTest, CreationSetsModelParentAndParamsBeforeInit) {
  Probe* parent = Make("p");
  ASSERT_NE(parent, nullptr);
  Probe* child = static_cast<Probe*>(game.CreateEntity("cProbe", VisVector_cl(5, 0, 0), parent, nullptr, "c"));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->GetParentEntity(), parent);
  EXPECT_EQ(child->GetPosition().x, 5.0f);
  // A model that cannot be loaded leaves none; the entity is still made.
  Probe* noModel = static_cast<Probe*>(game.CreateEntity("cProbe", VisVector_cl(), nullptr, "no/such/model.v3o", "m"));
  ASSERT_NE(noModel, nullptr);
  EXPECT_EQ(noModel->GetModel(), nullptr);
  // No entry says "model", and "parent" appears only for c, so both were settled by the time
  // InitFunction ran.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"init p", "init c parent", "init m"}));
  EXPECT_EQ(game.CreateEntity("cUnknown", VisVector_cl()), nullptr);
  EXPECT_EQ(game.CreateEntity(nullptr, VisVector_cl()), nullptr);
  // A factory may return null; creation then fails and nothing is added. The count stays at p, c
  // and m.
  VisGame_cl::RegisterEntityClass("cFailing", [] { return static_cast<VisBaseEntity_cl*>(nullptr); });
  EXPECT_EQ(game.CreateEntity("cFailing", VisVector_cl()), nullptr);
  EXPECT_EQ(game.GetEntityCount(), 3);
}

TEST_F(EntityTest, PreThinkRunsForAllBeforeThinkAndFlagsSwitchThemOff) {
  Probe* a = Make("a");
  Probe* b = Make("b");
  Probe* c = Make("c");
  b->SetPreThinkFunctionStatus(false);
  c->SetThinkFunctionStatus(false);
  EXPECT_EQ(b->GetStatusFlags() & VIS_ENTITYSTATUS_NOPRETHINKFUNCTION, VIS_ENTITYSTATUS_NOPRETHINKFUNCTION);
  EXPECT_EQ(c->GetStatusFlags() & VIS_ENTITYSTATUS_NOTHINKFUNCTION, VIS_ENTITYSTATUS_NOTHINKFUNCTION);
  EXPECT_TRUE(a->GetThinkFunctionStatus());
  Calls().clear();
  game.RunThinkFunctions();
  // All the pre-think calls come before the first think. b is missing from the first half and c
  // from the second, each by its own flag.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"pre a", "pre c", "think a", "think b"}));
  c->SetThinkFunctionStatus(true);
  // c had only its think function switched off, so switching it on again clears the whole flag
  // word.
  EXPECT_EQ(c->GetStatusFlags(), 0u);
}

TEST_F(EntityTest, RemovalIsDeferredAndFreesWithDeInit) {
  Probe* a = Make("a");
  Probe* b = Make("b");
  Probe* c = static_cast<Probe*>(game.CreateEntity("cProbe", VisVector_cl(), b, nullptr, "c"));
  // Read now, because b is freed before the number is last used.
  const int numberB = b->GetNumber();
  // a removes c during think: c is not called after that, the entity made
  // during the pass waits for the next one, and nothing is freed before
  // FreeRemovedEntities.
  a->removeInThink = c;
  a->spawnInThink = true;
  // Marked before the pass starts, so b gets neither a pre-think nor a think call.
  b->Remove();
  Calls().clear();
  game.RunThinkFunctions();
  // c still shows its pre-think, since that half was over when a removed it. "init spawned"
  // follows at once because creation runs InitFunction inside a's think.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"pre a", "pre c", "think a", "init spawned"}));
  // Marked entities still count until they are freed: a, b, c and the spawned one.
  EXPECT_EQ(game.GetEntityCount(), 4);
  EXPECT_EQ(game.GetEntityByNumber(numberB), nullptr);
  // b is only marked here, so the pointer still leads to an object, but messages to it are
  // refused.
  EXPECT_FALSE(game.SendMsg(b, 7, 0, 0));
  Calls().clear();
  EXPECT_EQ(game.FreeRemovedEntities(), 2);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"deinit b", "deinit c"}));
  EXPECT_EQ(game.GetEntityCount(), 2);
  EXPECT_EQ(game.FreeRemovedEntities(), 0);
  // Numbers are never reused.
  Probe* d = Make("d");
  EXPECT_GT(d->GetNumber(), numberB + 1);
  EXPECT_EQ(game.GetEntityByNumber(d->GetNumber()), d);
}

TEST_F(EntityTest, LookupByNumberFindsEveryLiveEntityAmongFreedOnes) {
  // Every third entity freed, every fifth only marked: the lookup must find
  // exactly the live ones, the first and the last included.
  std::vector<Probe*> made;
  for (int i = 0; i < 40; ++i) made.push_back(Make("e"));
  std::vector<int> numbers;
  // Numbers are copied out while all the probes exist; the freed ones cannot be asked later.
  for (Probe* p : made) numbers.push_back(p->GetNumber());
  for (size_t i = 0; i < made.size(); i += 3) made[i]->Remove();
  game.FreeRemovedEntities();
  // Starts at 1 and steps by 5. Indices 6, 21 and 36 are also multiples of three and already
  // freed, so the check below must skip them: calling Remove there would touch freed memory. That
  // leaves 1, 11, 16, 26 and 31 marked.
  for (size_t i = 1; i < made.size(); i += 5)
    if (i % 3 != 0) made[i]->Remove();
  for (size_t i = 0; i < made.size(); ++i) {
    const bool freed = i % 3 == 0;
    const bool marked = !freed && i % 5 == 1;
    // For a freed entity the expected value is null and made[i] is not dereferenced.
    EXPECT_EQ(game.GetEntityByNumber(numbers[i]), freed || marked ? nullptr : made[i]) << "entity " << i;
  }
  EXPECT_EQ(game.GetEntityByNumber(0), nullptr);
  EXPECT_EQ(game.GetEntityByNumber(numbers.back() + 1), nullptr);
  // A walk in number order with one hint, also with a hint left stale by a
  // table that shrank under it, finds the same.
  for (size_t start : {size_t{0}, size_t{1000}}) {
    // 1000 lies far past the forty entities made here, which gives the stale hint.
    size_t hint = start;
    for (size_t i = 0; i < made.size(); ++i)
      EXPECT_EQ(game.FindEntityByNumber(numbers[i], hint), game.GetEntityByNumber(numbers[i])) << "entity " << i;
  }
}

TEST_F(EntityTest, FreeingAParentClearsTheCreationLinks) {
  Probe* parent = Make("p");
  Probe* child = static_cast<Probe*>(game.CreateEntity("cProbe", VisVector_cl(), parent, nullptr, "c"));
  parent->Remove();
  game.FreeRemovedEntities();
  // The child outlives its parent and must hold null, not a pointer to the freed entity.
  EXPECT_EQ(child->GetParentEntity(), nullptr);
}

TEST_F(EntityTest, DeInitMayRemoveOthersInTheSameFree) {
  struct Chain : VisBaseEntity_cl {
    VisBaseEntity_cl* next = nullptr;
    void DeInitFunction() override {
      // Marks another entity while FreeRemovedEntities is still running. The count of 2 below
      // shows that the same call picks it up as well.
      if (next) next->Remove();
    }
  };
  VisGame_cl::RegisterEntityClass("cChain", [] { return new Chain(); });
  auto* first = static_cast<Chain*>(game.CreateEntity("cChain", VisVector_cl()));
  auto* second = static_cast<Chain*>(game.CreateEntity("cChain", VisVector_cl()));
  first->next = second;
  first->Remove();
  EXPECT_EQ(game.FreeRemovedEntities(), 2);
  EXPECT_EQ(game.GetEntityCount(), 0);
}

TEST_F(EntityTest, MessagesCarryPointerSizedParameters) {
  Probe* a = Make("a");
  int target = 0;
  // The address of a local makes the round trip through the message, which works only if no step
  // narrows it to an int. The -1 checks that the sign survives.
  EXPECT_TRUE(game.SendMsg(a, 1200, reinterpret_cast<intptr_t>(&target), -1));
  EXPECT_EQ(reinterpret_cast<int*>(a->lastA), &target);
  EXPECT_EQ(a->lastB, -1);
  EXPECT_FALSE(game.SendMsg(nullptr, 1, 0, 0));
}

TEST_F(EntityTest, ChildrenHearMovesCommandsAndTheParentsEndAtOnce) {
  Probe* parent = Make("p");
  Child child, other;
  child.ModSysConnect(parent);
  other.ModSysConnect(parent);
  // Disconnected before the first move, so this child must hear nothing at all.
  other.ModSysDisConnect();
  parent->SetPosition(1, 2, 3);
  parent->IncOrientation(90, 0, 0);
  parent->SetScaling(2.0f);
  parent->ModSysSendCommand(VIS_MODSYSCMD_RECOMPUTEVISIBILITY);
  // Position, orientation and scaling each give one notice, and the command follows in the order
  // it was sent.
  EXPECT_EQ(child.heard, (std::vector<std::string>{"altered", "altered", "altered", "command 1"}));
  EXPECT_TRUE(other.heard.empty());
  child.heard.clear();
  parent->Remove();
  game.FreeRemovedEntities();
  // Told once, with the link already dropped.
  EXPECT_EQ(child.heard, (std::vector<std::string>{"destroyed"}));
  EXPECT_EQ(child.ModSysGetParent(), nullptr);
}

TEST_F(EntityTest, AChildGoingFirstLeavesNoLinkBehind) {
  Probe* parent = Make("p");
  {
    // The inner scope destroys the child while the parent lives on; its end must take it off the
    // parent's list, and the count goes from 1 to 0.
    Child child;
    child.ModSysConnect(parent);
    EXPECT_EQ(parent->ModSysGetChildCount(), 1);
  }
  EXPECT_EQ(parent->ModSysGetChildCount(), 0);
  parent->SetPosition(1, 1, 1);  // would reach a dead child otherwise
}

TEST_F(EntityTest, VisibleBoxFollowsModelPlacementAndScale) {
  std::string error;
  VSmartPtr<VisModelInterface_cl> model(Vision::ModelManager.ParseModel(
      "box", "<model version=\"1\"><box min=\"-1 -2 0\" max=\"1 2 4\"/></model>", &error));
  ASSERT_TRUE(model) << error;
  Probe* e = Make("e");
  e->SetModel(model.Get());
  e->SetPosition(10, 20, 30);
  e->SetOrientation(90, 0, 0);
  e->SetScaling(2.0f);
  VisBoundingBox_cl box;
  // Scale comes first, then the turn, then the position. The model's y of -2 to 2 becomes -4 to 4,
  // is turned onto x and moved by 10: 6 to 14. Its x of -1 to 1 becomes -2 to 2 on y, moved by 20:
  // 18 to 22. Its z of 0 to 4 becomes 0 to 8, moved by 30: 30 to 38.
  ASSERT_TRUE(e->GetCurrentVisBoundingBox(box));
  // Turned by 90 degrees about z: x extent comes from the model's y.
  EXPECT_NEAR(box.m_vMin.x, 6.0f, 1e-4);
  EXPECT_NEAR(box.m_vMax.x, 14.0f, 1e-4);
  EXPECT_NEAR(box.m_vMin.y, 18.0f, 1e-4);
  EXPECT_NEAR(box.m_vMax.y, 22.0f, 1e-4);
  EXPECT_NEAR(box.m_vMin.z, 30.0f, 1e-4);
  EXPECT_NEAR(box.m_vMax.z, 38.0f, 1e-4);
  // Changing the model keeps the scale.
  e->SetModel(static_cast<VisModelInterface_cl*>(nullptr));
  EXPECT_EQ(e->GetScaling().x, 2.0f);
}

TEST_F(EntityTest, VisibilityComesFromTheCameraTest) {
  std::string error;
  VSmartPtr<VisModelInterface_cl> model(Vision::ModelManager.ParseModel(
      "box", "<model version=\"1\"><box min=\"-1 -1 -1\" max=\"1 1 1\"/></model>", &error));
  struct Case {
    const char* what;
    VisVector_cl pos;
    uint32_t mask;
    bool visible;
  };
  const Case cases[] = {
      {"ahead", {50, 0, 0}, 0xFFFFFFFF, true},
      {"behind", {-50, 0, 0}, 0xFFFFFFFF, false},
      {"beyond the far distance", {500, 0, 0}, 0xFFFFFFFF, false},
      {"outside the field", {10, 40, 0}, 0xFFFFFFFF, false},
      {"at the edge, box reaching in", {50, 50.5f, 0}, 0xFFFFFFFF, true},
      {"hidden by its mask", {50, 0, 0}, 0, false},
  };
  // The camera sits at the origin looking along +x, 90 degrees wide and 100 deep, so the side edge
  // runs where y equals x. At (10, 40) the box spans y 39 to 41 against x 9 to 11 and stays
  // outside. At (50, 50.5) the centre is outside, but the corner at x 51, y 49.5 is within.
  game.SetViewCamera(VisVector_cl(0, 0, 0), VisMatrix3x3_cl(), 90.0f, 100.0f);
  for (const auto& c : cases) {
    Probe* e = Make("v");
    e->SetModel(model.Get());
    e->SetPosition(c.pos);
    e->SetVisibleBitmask(c.mask);
    game.UpdateVisibility();
    EXPECT_EQ(e->WasVisibleLastFrame(), c.visible) << c.what;
    // Each case has the game to itself: its entity is gone before the next is made.
    e->Remove();
    game.FreeRemovedEntities();
  }
}

TEST_F(EntityTest, RenderOnlyCallsAreJournaled) {
  render_journal::Clear();
  Probe* e = Make("e");
  const std::string n = std::to_string(e->GetNumber());
  // An address with no object behind it. It serves only as a handle whose value shows up in the
  // journal and must not be dereferenced.
  auto* effect = reinterpret_cast<VisEffect_cl*>(uintptr_t{0x1000});
  EXPECT_EQ(Vision::Shaders.AssignFXToEntity(e, "skin01", effect), 1);
  // A null surface name stands for the whole entity and is journaled as "*". A null effect, as in
  // the next call, assigns nothing, returns 0 and leaves no journal line.
  EXPECT_EQ(Vision::Shaders.AssignFXToEntity(e, nullptr, effect), 1);
  EXPECT_EQ(Vision::Shaders.AssignFXToEntity(e, "skin01", nullptr), 0);
  ASSERT_EQ(Vision::Shaders.GetAssignedEffects(e).size(), 2u);
  EXPECT_EQ(Vision::Shaders.RemoveFXFromEntity(e, "skin01", 0), 1);
  EXPECT_EQ(Vision::Shaders.GetAssignedEffects(e).size(), 1u);
  EXPECT_EQ(Vision::Shaders.RemoveFXFromEntity(e, nullptr, 1), 1);
  EXPECT_TRUE(Vision::Shaders.GetAssignedEffects(e).empty());
  e->SetBlockCoronas(1, 7);
  Vision::Message.DrawMessage3D("250", VisVector_cl(1, 2, 203), 1);
  game.DrawSingleLine(VisVector_cl(0, 0, 0), VisVector_cl(1, 2, 3), 0xFF7F7F7F, 1.0f);
  Vision::Message.Print(0, 16, "DIFF   ~ 0.020");
  Vision::Message.ClearPendingTexts2D();
  const std::vector<std::string> expected = {
      "fx-assign entity=" + n + " surface=skin01 effect=0x1000",
      "fx-assign entity=" + n + " surface=* effect=0x1000",
      "fx-remove entity=" + n + " surface=skin01",
      "fx-remove entity=" + n + " surface=*",
      "coronas entity=" + n + " block=1 mask=7",
      "text3d 1 2 203 mode=1 250",
      "line3d 0 0 0 1 2 3 color=FF7F7F7F width=1",
      "print 0 16 DIFF   ~ 0.020",
  };
  // The whole journal is compared, so an extra line fails the test as much as a missing one.
  EXPECT_EQ(render_journal::Entries(), expected);
}

TEST_F(EntityTest, LinesAndTextsWaitForTheNextFrameWithinABound) {
  // These queues belong to the Vision globals, and earlier tests may have left something in them;
  // the counts below need them empty.
  Vision::Game.ClearPendingLines();
  Vision::Message.ClearPendingTexts3D();
  Vision::Game.DrawSingleLine(VisVector_cl(0, 0, 0), VisVector_cl(1, 2, 3), 0xFF00FF00, 2.0f);
  Vision::Game.DrawSingleLine2D(4, 5, 6, 7, 0x80FF0000);
  Vision::Message.DrawMessage3D("250", VisVector_cl(1, 2, 203), 1);
  // A reference to the live queue, not a snapshot: its size is read again after the loops have
  // filled it.
  const auto& lines = Vision::Game.GetPendingLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FALSE(lines[0].screen);
  EXPECT_EQ(lines[0].end.z, 3.0f);
  EXPECT_EQ(lines[0].width, 2.0f);
  EXPECT_TRUE(lines[1].screen);
  EXPECT_EQ(lines[1].end.y, 7.0f);
  EXPECT_EQ(lines[1].argb, 0x80FF0000u);
  ASSERT_EQ(Vision::Message.GetPendingTexts3D().size(), 1u);
  EXPECT_EQ(Vision::Message.GetPendingTexts3D()[0].text, "250");

  // A frame that never gets presented cannot grow them without end.
  for (size_t i = 0; i < VisGame_cl::kMaxPendingLines + 10; ++i)
    Vision::Game.DrawSingleLine(VisVector_cl(0, 0, 0), VisVector_cl(1, 1, 1), 0xFFFFFFFF);
  // Offers ten more than the bound on top of the text already waiting, so the limit is certainly
  // reached.
  for (size_t i = 0; i < VisMessage_cl::kMaxPendingTexts + 10; ++i) Vision::Message.DrawMessage3D("x", {}, 1);
  // Screen texts are kept the same way.
  Vision::Message.ClearPendingTexts2D();
  Vision::Message.Print(0, 48, "AVGFPS");
  ASSERT_EQ(Vision::Message.GetPendingTexts2D().size(), 1u);
  EXPECT_EQ(Vision::Message.GetPendingTexts2D()[0].y, 48);
  for (size_t i = 0; i < VisMessage_cl::kMaxPendingTexts + 10; ++i) Vision::Message.Print(0, 0, "x");
  EXPECT_EQ(lines.size(), VisGame_cl::kMaxPendingLines);
  EXPECT_EQ(Vision::Message.GetPendingTexts3D().size(), VisMessage_cl::kMaxPendingTexts);
  EXPECT_EQ(Vision::Message.GetPendingTexts2D().size(), VisMessage_cl::kMaxPendingTexts);

  // Presenting a frame is what empties all three queues.
  Vision::Video.UpdateScreen();
  EXPECT_TRUE(Vision::Game.GetPendingLines().empty());
  EXPECT_TRUE(Vision::Message.GetPendingTexts3D().empty());
  EXPECT_TRUE(Vision::Message.GetPendingTexts2D().empty());
}

TEST_F(EntityTest, ProjectionPutsTheViewAxisInTheScreenMiddle) {
  // Vision::Video is shared by all tests, so it is shut down before its backend is exchanged.
  Vision::Video.DeInit();
  Vision::Video.SetBackend(CreateNullVideoBackend(-1));
  ASSERT_TRUE(Vision::Video.Init("", "", nullptr));
  // The size fixes the expected numbers: the middle of 800 by 600 is (400, 300).
  ASSERT_TRUE(Vision::Video.SetMode(VVideoConfig(800, 600)));
  game.SetViewCamera(VisVector_cl(0, 0, 0), VisMatrix3x3_cl(), 90.0f, 1000.0f);
  struct Case {
    const char* what;
    VisVector_cl world;
    bool inFront;
    float x, y;
  };
  // Forward is +x, left +y, up +z; with 90 degrees the edge of the field
  // lies at 45 degrees.
  const Case cases[] = {
      {"on the axis", {100, 0, 0}, true, 400, 300},   {"left edge", {100, 100, 0}, true, 0, 300},
      {"right edge", {100, -100, 0}, true, 800, 300}, {"above", {100, 0, 50}, true, 400, 100},
      {"behind", {-100, 0, 0}, false, 0, 0},
  };
  for (const auto& c : cases) {
    float x = -1, y = -1;
    EXPECT_EQ(game.Project2D(c.world, x, y), c.inFront) << c.what;
    // For a point behind the camera only the return value counts; the coordinates are not looked
    // at.
    if (!c.inFront) continue;
    // Half the width, 400, is the scale on both axes: x is 400 - 400 * left / forward, y is 300 -
    // 400 * up / forward. The point (100, 0, 50) gives y = 300 - 200 = 100, and (100, 100, 0)
    // gives x = 0.
    EXPECT_NEAR(x, c.x, 1e-2) << c.what;
    EXPECT_NEAR(y, c.y, 1e-2) << c.what;
  }
  // Takes down the mode and backend set above, so that later tests do not inherit them.
  Vision::Video.DeInit();
  Vision::Video.SetBackend(nullptr);
}
