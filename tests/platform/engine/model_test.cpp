/*
 * Builds models from short XML texts and checks what the engine makes of them, from parsing
 * through the shared model cache to bones, Euler angles and animation on entities. Most tests feed
 * one text to Parse, which bypasses files, and hold the result in a smart pointer; the cache tests
 * write files to a temporary directory and go through LoadModel instead. The model manager and the
 * data directories are global, so tests that load files reset both before they start and again at
 * the end, or their counts and lookups would depend on what ran earlier.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/engine/animation.h"
#include "platform/engine/bone.h"
#include "platform/engine/game.h"
#include "platform/engine/model.h"
#include "platform/engine/vis_file.h"
#include "platform/engine/vis_math.h"
#include "platform/engine/vision.h"
#include "tests/support/engine_log_file.h"
#include "tests/support/temp_dir.h"

namespace {
// Shared by the parse, cache, bone and animation tests, so a changed number here shifts
// expectations far below. The hand sits 5 along x from the arm, which sits 10 above the root, and
// is itself turned by 90 degrees. Two sequences share the name "idle" and differ in kind and
// length, which makes lookups by name and kind distinguishable.
constexpr const char* kArm = R"(<model version="1">
  <box min="-1 -1 -1" max="1 1 1"/>
  <surface name="skin01" texture="gfx/skin01.png"/>
  <surface name="glass" texture="gfx/glass.png" transparency="alpha" effect="Shine=1"/>
  <bone name="root" pos="0 0 0"/>
  <bone name="arm" parent="root" pos="0 0 10"/>
  <bone name="hand" parent="arm" pos="5 0 0" rot="90 0 0"/>
  <sequence name="idle" length="2" kind="1"/>
  <sequence name="idle" length="4" kind="2"/>
  <vertices>0 0 0  1 0 0  0 1 0  0 0 1</vertices>
  <triangles surface="1">0 2 1  0 1 3</triangles>
</model>)";

// Returns a raw pointer, or null on a load error with the reason in error. A caller that gets a
// model must take a reference to it, as the smart pointers below do.
VisModelInterface_cl* Parse(const char* text, std::string* error = nullptr) {
  return Vision::ModelManager.ParseModel("test", text, error);
}

// The tolerance of 1e-3 absorbs float rounding from chained rotations; what names the table row in
// a failure message.
void ExpectNear(const VisVector_cl& v, float x, float y, float z, const char* what) {
  EXPECT_NEAR(v.x, x, 1e-3) << what;
  EXPECT_NEAR(v.y, y, 1e-3) << what;
  EXPECT_NEAR(v.z, z, 1e-3) << what;
}
}  // namespace

TEST(Model, ADescriptionGivesBoxSurfacesBonesSequencesAndTriangles) {
  std::string error;
  VSmartPtr<VisModelInterface_cl> m(Parse(kArm, &error));
  ASSERT_TRUE(m) << error;
  EXPECT_EQ(m->GetModelBoundingBox().m_vMax.z, 1.0f);
  ASSERT_EQ(m->GetSurfaceCount(), 2);
  EXPECT_STREQ(m->GetSurface(0)->GetBaseTexture(), "gfx/skin01.png");
  EXPECT_EQ(m->GetSurface(0)->GetTransparencyType(), VIS_TRANSP_NONE);
  // Surface lookup ignores case, so "GLASS" finds "glass". Bone lookup further down does not.
  EXPECT_EQ(m->GetSurfaceByName("GLASS")->GetTransparencyType(), VIS_TRANSP_ALPHA);
  EXPECT_STREQ(m->GetSurface(1)->GetEffectParams(), "Shine=1");
  EXPECT_TRUE(m->HasTranslucentSurfaces());
  // The name passed in replaces the texture read from the description, and the getter must report
  // the new one at once.
  m->GetSurface(0)->SetBaseTexture("gfx/skin02.png");
  EXPECT_STREQ(m->GetSurface(0)->GetBaseTexture(), "gfx/skin02.png");
  // Two surfaces give the indices 0 and 1, so 2 is the first one out of range and yields null.
  EXPECT_EQ(m->GetSurface(2), nullptr);

  EXPECT_EQ(m->GetBoneCount(), 3);
  EXPECT_EQ(m->GetBoneIndex("hand"), 2);
  EXPECT_EQ(m->GetBone(2)->parent, 1);
  EXPECT_EQ(m->GetBoneIndex("Hand"), -1);  // bone names are exact

  EXPECT_TRUE(m->DoesSequenceExist(1, "idle"));
  EXPECT_FALSE(m->DoesSequenceExist(3, "idle"));
  // Sequence names ignore case, but the kind must match: kind 2 picks the four-second "idle", not
  // the two-second one declared before it.
  const int idle2 = m->GetSequenceByName(2, "IDLE");
  ASSERT_GE(idle2, 0);
  EXPECT_EQ(m->GetSequenceByID(idle2)->GetLength(), 4.0f);
  // GetSequence finds before it creates. "idle" of kind 2 exists, so its ID comes back; "walk"
  // does not, so it is added after IDs 0 and 1 as ID 2, and the next free ID becomes 3.
  EXPECT_EQ(m->GetSequence(2, "idle", 1, 1.0f, 0, 1.0f, 0), idle2);
  const int made = m->GetSequence(1, "walk", 1, 1.0f, 0, 1.0f, 0);
  EXPECT_EQ(made, 2);
  EXPECT_EQ(m->GetAvailableSequenceID(), 3);

  // A null destination asks for the count alone: twelve numbers make 4 vertices, six indices make
  // 2 triangles. Callers can size their buffer from that before copying.
  EXPECT_EQ(m->CopyCompactModelVertices(nullptr, -1), 4);
  EXPECT_EQ(m->CopyCompactModelTriangles(nullptr, -1), 2);
  // Two triangles of three indices fill exactly six slots. From "0 2 1  0 1 3", slot 1 holds 2 and
  // slot 5 holds 3, which shows that the winding order is kept as written.
  uint16_t tris[6] = {};
  EXPECT_EQ(m->CopyCompactModelTriangles(tris, -1), 2);
  EXPECT_EQ(tris[1], 2);
  EXPECT_EQ(tris[5], 3);
  // The surface attribute is a zero-based index into the declared surfaces, so 1 means "glass".
  EXPECT_EQ(m->GetTriangleSurfaces()[0], 1);
}

TEST(Model, BadDescriptionsAreLoadErrors) {
  struct Case {
    const char* what;
    const char* text;
  };
  // Each text should break a single rule, so that a refusal can be pinned to it. The rows with
  // vertices leave out the box on purpose: vertices alone are enough for a model, as the vertex
  // bone test below shows, while having neither is an error. In the vertex bone rows -1 is a legal
  // value, so "0 0 -1" for two vertices is refused for its count.
  const Case cases[] = {
      {"not XML", "<model"},
      {"wrong root", R"(<mesh version="1"><box min="0 0 0" max="1 1 1"/></mesh>)"},
      {"no version", R"(<model><box min="0 0 0" max="1 1 1"/></model>)"},
      {"other version", R"(<model version="2"><box min="0 0 0" max="1 1 1"/></model>)"},
      {"no box, no vertices", R"(<model version="1"/>)"},
      {"inverted box", R"(<model version="1"><box min="0 0 0" max="-1 1 1"/></model>)"},
      {"box with two values", R"(<model version="1"><box min="0 0" max="1 1 1"/></model>)"},
      {"NaN in box", R"(<model version="1"><box min="nan 0 0" max="1 1 1"/></model>)"},
      {"surface without name", R"(<model version="1"><box min="0 0 0" max="1 1 1"/><surface/></model>)"},
      {"unknown transparency",
       R"(<model version="1"><box min="0 0 0" max="1 1 1"/><surface name="a" transparency="glow"/></model>)"},
      {"bone parent later",
       R"(<model version="1"><box min="0 0 0" max="1 1 1"/><bone name="a" parent="b"/><bone name="b"/></model>)"},
      {"bone twice", R"(<model version="1"><box min="0 0 0" max="1 1 1"/><bone name="a"/><bone name="a"/></model>)"},
      {"zero length", R"(<model version="1"><box min="0 0 0" max="1 1 1"/><sequence name="a" length="0"/></model>)"},
      {"vertices not in threes", R"(<model version="1"><vertices>0 0 0 1</vertices></model>)"},
      {"vertex text", R"(<model version="1"><vertices>0 0 zero</vertices></model>)"},
      {"index past vertices",
       R"(<model version="1"><vertices>0 0 0 1 0 0 0 1 0</vertices><triangles>0 1 3</triangles></model>)"},
      {"negative index",
       R"(<model version="1"><vertices>0 0 0 1 0 0 0 1 0</vertices><triangles>0 1 -1</triangles></model>)"},
      {"fractional index",
       R"(<model version="1"><vertices>0 0 0 1 0 0 0 1 0</vertices><triangles>0 1 1.5</triangles></model>)"},
      {"triangle surface missing",
       R"(<model version="1"><vertices>0 0 0 1 0 0 0 1 0</vertices><triangles surface="0">0 1 2</triangles></model>)"},
      {"unknown element", R"(<model version="1"><box min="0 0 0" max="1 1 1"/><lod/></model>)"},
      {"vertex bone not declared",
       R"(<model version="1"><bone name="a"/><vertices>0 0 0 1 0 0</vertices><vertexbones>0 1</vertexbones></model>)"},
      {"vertex bone below -1",
       R"(<model version="1"><bone name="a"/><vertices>0 0 0 1 0 0</vertices><vertexbones>0 -2</vertexbones></model>)"},
      {"vertex bone fractional",
       R"(<model version="1"><bone name="a"/><vertices>0 0 0 1 0 0</vertices><vertexbones>0 0.5</vertexbones></model>)"},
      {"fewer vertex bones than vertices",
       R"(<model version="1"><bone name="a"/><vertices>0 0 0 1 0 0</vertices><vertexbones>0</vertexbones></model>)"},
      {"more vertex bones than vertices",
       R"(<model version="1"><bone name="a"/><vertices>0 0 0 1 0 0</vertices><vertexbones>0 0 -1</vertexbones></model>)"},
  };
  for (const auto& c : cases) {
    std::string error;
    VisModelInterface_cl* m = Parse(c.text, &error);
    EXPECT_EQ(m, nullptr) << c.what;
    // A null result is not enough; the parser must also say why.
    EXPECT_FALSE(error.empty()) << c.what;
    // Reached when a bad text was accepted. Taking a reference and dropping it again disposes of
    // the model nobody else holds, and the loop goes on to the next row.
    if (m) m->AddRef(), m->Release();
  }
}

TEST(Model, VertexBonesAreOptionalAndAppendAcrossElements) {
  std::string error;
  VSmartPtr<VisModelInterface_cl> plain(Parse(kArm, &error));
  ASSERT_TRUE(plain) << error;
  EXPECT_TRUE(plain->GetVertexBones().empty());  // files without them load as before

  // Elements of the same kind append in document order: three vertices then one, and "-1 1 1" then
  // "0", give four entries for four vertices. The values index the bones, 0 for "root" and 1 for
  // "rotor", and -1 ties a vertex to no bone. The model has no box and still loads.
  VSmartPtr<VisModelInterface_cl> m(Parse(R"(<model version="1">
    <bone name="root"/><bone name="rotor" parent="root" pos="0 0 10"/>
    <vertices>0 0 0  1 0 0  0 1 0</vertices>
    <vertexbones>-1 1 1</vertexbones>
    <vertices>0 0 1</vertices>
    <vertexbones>0</vertexbones>
  </model>)",
                                          &error));
  ASSERT_TRUE(m) << error;
  EXPECT_EQ(m->GetVertexBones(), (std::vector<int>{-1, 1, 1, 0}));
}

TEST(Model, TooManyVerticesIsALoadErrorNotAnAllocation) {
  std::string text = R"(<model version="1"><vertices>)";
  // One vertex more than the limit, so the text is well formed and its length is the sole reason
  // to refuse it.
  for (int i = 0; i < VisModelManager_cl::kMaxVertices + 1; ++i) text += "0 0 0 ";
  text += "</vertices></model>";
  std::string error;
  EXPECT_EQ(Parse(text.c_str(), &error), nullptr);
}

TEST(Model, DeeplyNestedTextIsALoadErrorNotAStackOverflow) {
  std::string text = R"(<model version="1">)";
  // The elements are never closed and "lod" is not a known element, so this text would be refused
  // anyway. That is why the message is checked as well: it shows that the depth limit stopped the
  // parse, not one of the other errors.
  for (int i = 0; i < 100000; ++i) text += "<lod>";
  std::string error;
  EXPECT_EQ(Parse(text.c_str(), &error), nullptr);
  EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;
}

TEST(Model, LoadsAreSharedCountedAndEvictable) {
  TempDir dir;
  std::filesystem::create_directories(dir.path / "gfx");
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before anything loads it. Its name has a capital letter that the requests below leave out.
  std::ofstream(dir.path / "gfx/Arm.v3o") << kArm;
  std::ofstream(dir.path / "gfx/broken.v3o") << "<model version=\"1\"><box/></model>";
  Vision::File.RemoveAllDataDirectories();
  Vision::File.AddDataDirectory(dir.path.c_str());
  VisModelManager_cl& mm = Vision::ModelManager;
  // Starts from an empty cache, since the counts below are exact.
  mm.EvictAll();

  // A backslash and a different case still reach gfx/Arm.v3o; the cache has to treat the spellings
  // used below as one model.
  VisModelInterface_cl* a = mm.LoadModel("gfx\\arm.v3o");
  ASSERT_NE(a, nullptr) << mm.GetLastError();
  // Without an extension ".v3o" is tried; the same object comes back.
  EXPECT_EQ(mm.LoadModel("gfx/arm"), a);
  // LoadModel adds no reference for its caller. Code that keeps the pointer must take its own, or
  // a purge can free the model under it.
  EXPECT_EQ(a->GetRefCount(), 1);  // the cache's own
  {
    // The inner scope ends the game, and with it both entities, before the final purge is checked.
    VisGame_cl game;
    VisBaseEntity_cl* e1 = game.CreateEntity("VisBaseEntity_cl", VisVector_cl(), nullptr, "gfx/arm.v3o");
    VisBaseEntity_cl* e2 = game.CreateEntity("VisBaseEntity_cl", VisVector_cl(), nullptr, "GFX/ARM.V3O");
    EXPECT_EQ(e1->GetModel(), a);
    EXPECT_EQ(e2->GetModel(), a);
    // One reference from the cache and one from each of the two entities. A purge drops models
    // that the cache alone holds, so it finds none here.
    EXPECT_EQ(a->GetRefCount(), 3);
    EXPECT_EQ(mm.PurgeUnusedModels(), 0);
    // Forced eviction: holders keep their object, the next load is new.
    EXPECT_TRUE(mm.EvictModel("gfx/arm.v3o"));
    // Eviction gives up the cache's reference, 3 to 2, and leaves the entities' references alone.
    EXPECT_EQ(a->GetRefCount(), 2);
    VisModelInterface_cl* again = mm.LoadModel("gfx/arm.v3o");
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, a);
    EXPECT_EQ(e1->GetModel(), a);
    EXPECT_EQ(mm.GetCachedCount(), 1);
  }
  // With the entities gone, the model loaded after the eviction is held by the cache alone, so
  // exactly one is purged. The pointer a must not be used from here on, as its last holders are
  // gone too.
  EXPECT_EQ(mm.PurgeUnusedModels(), 1);
  EXPECT_EQ(mm.GetCachedCount(), 0);
  EXPECT_FALSE(mm.EvictModel("gfx/arm.v3o"));

  EXPECT_EQ(mm.LoadModel("gfx/broken.v3o"), nullptr);
  EXPECT_NE(mm.GetLastError().find("gfx/broken.v3o"), std::string::npos);
  EXPECT_EQ(mm.LoadModel("gfx/missing.v3o"), nullptr);
  EXPECT_EQ(mm.LoadModel(""), nullptr);
  // Failed loads leave no entry behind, so a later request starts afresh.
  EXPECT_EQ(mm.GetCachedCount(), 0);
  Vision::File.RemoveAllDataDirectories();
}

// A model file that is there but refused (empty, cut, not XML, not a
// model) leaves its entity without a model: it is named in vision.log with
// what was wrong, once however often it is asked for. A missing one is the
// caller's to judge and gets no line here.
TEST(Model, ARefusedFileIsNamedOnceWithWhatWasWrong) {
  TempDir dir;
  std::filesystem::create_directories(dir.path / "gfx");
  const std::string arm = kArm;
  const struct Case {
    const char* file;
    std::string text;
    // The start of the expected reason, not all of it: the "text.v3o" row stops before the closing
    // bracket.
    std::string why;
  } cases[] = {
      {"empty.v3o", "", "it is empty"},
      {"cut.v3o", arm.substr(0, arm.size() / 2), "it is not well-formed XML (Error parsing Element., line 6)"},
      {"text.v3o", "a helicopter, drawn by hand", "it is not well-formed XML (Error document empty."},
      {"mesh.v3o", "<mesh version=\"1\"/>", "the root element is not <model>"},
  };
  for (const Case& c : cases) std::ofstream(dir.path / "gfx" / c.file) << c.text;
  Vision::File.RemoveAllDataDirectories();
  Vision::File.AddDataDirectory(dir.path.c_str());
  VisModelManager_cl& mm = Vision::ModelManager;
  mm.EvictAll();
  EngineLogFile log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string name = std::string("gfx/") + c.file;
    // Three requests for the same file must all fail, yet add a single line to the log.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(mm.LoadModel(name.c_str()), nullptr);
    // rfind with position 0 matches at the very start or not at all, so this is a prefix test. The
    // last error carries the name as requested, whereas the log line below carries the path that
    // FindExisting resolves.
    EXPECT_EQ(mm.GetLastError().rfind(name + ": " + c.why, 0), 0u) << mm.GetLastError();
    const std::string line = "Model \"" + Vision::File.FindExisting(name.c_str()) + "\" is refused: " + c.why;
    EXPECT_EQ(log.Count(line), 1) << log.Text();
  }
  EXPECT_EQ(mm.LoadModel("gfx/missing.v3o"), nullptr);
  EXPECT_EQ(log.Count("missing.v3o"), 0) << log.Text();
  mm.EvictAll();
  Vision::File.RemoveAllDataDirectories();
}

TEST(Bones, WorldMatricesFollowPlacementBindAndJointRotations) {
  VSmartPtr<VisModelInterface_cl> m(Parse(kArm));
  ASSERT_TRUE(m);
  VisGame_cl game;
  VisBaseEntity_cl* e = game.CreateEntity("VisBaseEntity_cl", VisVector_cl(100, 0, 0));
  e->SetModel(m.Get());
  // Bones are looked up by name in the entity's model, so SetModel has to come first. "tail" is
  // not in the model, which gives an invalid bone whose matrix queries return false.
  VisBone_cl hand(e, "hand", 0), arm(e, "arm", 8), none(e, "tail", 0);
  ASSERT_TRUE(hand.IsValid());
  EXPECT_FALSE(none.IsValid());
  VisMatrix4x4_cl out;
  EXPECT_FALSE(none.GetGlobalBoneMatrix(out));

  struct Case {
    const char* what;
    VisVector_cl orientation;
    float scale;
    VisVector_cl armJoint;
    VisVector_cl hand;       // expected world position
    VisVector_cl handXAxis;  // expected world direction of the hand's x axis
  };
  // At rest the hand is at 100 + 5 along x and 10 up, with its own 90 degrees turning its x axis
  // to y. Turning the entity by 90 swings the 5 onto y and makes the total 180, so the axis points
  // to -x. Scale 2 doubles both offsets to 10 and 20. Pitching the arm by 90 drops the 5 straight
  // down, 10 - 5 = 5, and leaves the axis alone because it lies along the pitch axis.
  const Case cases[] = {
      {"rest", {0, 0, 0}, 1, {0, 0, 0}, {105, 0, 10}, {0, 1, 0}},
      {"entity turned", {90, 0, 0}, 1, {0, 0, 0}, {100, 5, 10}, {-1, 0, 0}},
      {"entity scaled", {0, 0, 0}, 2, {0, 0, 0}, {110, 0, 20}, {0, 1, 0}},
      {"arm joint turned", {0, 0, 0}, 1, {90, 0, 0}, {100, 5, 10}, {-1, 0, 0}},
      {"arm pitched down", {0, 0, 0}, 1, {0, 90, 0}, {100, 0, 5}, {0, 1, 0}},
  };
  for (const auto& c : cases) {
    // Every row sets orientation, scale and arm joint, so nothing carries over from the row
    // before.
    e->SetOrientation(c.orientation);
    e->SetScaling(c.scale);
    arm.SetJointRotation(c.armJoint.x, c.armJoint.y, c.armJoint.z, 0);
    ASSERT_TRUE(hand.GetNormalizedGlobalBoneMatrix(out));
    ExpectNear(out.GetTranslation(), c.hand.x, c.hand.y, c.hand.z, c.what);
    // Elements 0, 4 and 8 are the image of the x axis. In the normalised matrix it has unit length
    // even at scale 2, while the translation still includes the scale.
    ExpectNear(VisVector_cl(out.m[0], out.m[4], out.m[8]), c.handXAxis.x, c.handXAxis.y, c.handXAxis.z, c.what);
    ASSERT_TRUE(hand.GetGlobalBoneMatrix(out));
    ExpectNear(out.GetTranslation(), c.hand.x, c.hand.y, c.hand.z, c.what);
    // The unnormalised matrix carries the scale in its axes.
    EXPECT_NEAR(VisVector_cl(out.m[0], out.m[4], out.m[8]).GetLength(), c.scale, 1e-3) << c.what;
  }
  // Joint rotations add up, and a new model resets them.
  e->SetOrientation(0, 0, 0);
  e->SetScaling(1.0f);
  arm.SetJointRotation(0, 0, 0);
  arm.IncJointRotation(45, 0, 0);
  arm.IncJointRotation(45, 0, 0);
  // 45 + 45 gives the same place as the single turn by 90 in the table.
  ExpectNear(hand.GetGlobalPosition(), 100, 5, 10, "two increments");
  // Setting the very same model again is enough to clear the joint rotations, and the hand object
  // keeps working across the call.
  e->SetModel(m.Get());
  ExpectNear(hand.GetGlobalPosition(), 105, 0, 10, "after SetModel");
}

TEST(Euler, MatrixAndAnglesAgree) {
  const VisVector_cl angles[] = {{0, 0, 0}, {30, 0, 0}, {0, 45, 0}, {0, 0, 60}, {-120, 30, 170}, {90, -80, -45}};
  for (const auto& a : angles) {
    const VisMatrix3x3_cl m = VisMath_cl::EulerToMatrix(a);
    const VisVector_cl back = VisMath_cl::MatrixToEuler(m);
    // Different angle triples can describe one rotation, so the matrices are compared after the
    // round trip, not the angles.
    const VisMatrix3x3_cl again = VisMath_cl::EulerToMatrix(back);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.m[i], again.m[i], 1e-4);
  }
  // Yaw 90 turns the forward axis (x) to y.
  const VisVector_cl f = VisMath_cl::EulerToMatrix(VisVector_cl(90, 0, 0)) * VisVector_cl(1, 0, 0);
  ExpectNear(f, 0, 1, 0, "yaw 90");
  // Straight down is the awkward direction, as it leaves the yaw undetermined. The forward axis
  // must still land on (0, 0, -1).
  const VisMatrix3x3_cl look = VisMath_cl::MatrixLookAt(VisVector_cl(0, 0, 0), VisVector_cl(0, 0, -5));
  ExpectNear(look * VisVector_cl(1, 0, 0), 0, 0, -1, "look down");
}

TEST(Animation, StartStepAndPhase) {
  VSmartPtr<VisModelInterface_cl> m(Parse(kArm));
  VisGame_cl game;
  VisBaseEntity_cl* e = game.CreateEntity("VisBaseEntity_cl", VisVector_cl());
  e->SetModel(m.Get());
  EXPECT_EQ(e->GetAnimComponent(0), nullptr);
  VisAnimation_cl* anim = e->CreateAnimComponent(0, 1);
  ASSERT_NE(anim, nullptr);
  // Asking again for slot 0 returns the existing component, while slot 8 is refused with null.
  EXPECT_EQ(e->CreateAnimComponent(0, 1), anim);
  EXPECT_EQ(e->CreateAnimComponent(8, 1), nullptr);
  const int idle = m->GetSequenceByName(1, "idle");  // 2 seconds
  EXPECT_FALSE(anim->Start(99, VIS_ANIM_LOOPED, 1.0f, -1.0f, -1.0f));
  // Phase runs from 0 to 1 over the sequence and advances by time * speed / length. At speed 2
  // over 2 seconds, 0.25 s adds 0.25; two steps of 0.5 s lead to 0.75 and then 1.25, which wraps
  // to 0.25.
  ASSERT_TRUE(anim->Start(idle, VIS_ANIM_LOOPED, 2.0f, -1.0f, -1.0f));
  anim->Step(0.25f, 1);
  EXPECT_NEAR(anim->GetCurrentPhase(1), 0.25f, 1e-5);
  anim->Step(0.5f, 1);
  EXPECT_NEAR(anim->GetCurrentPhase(1), 0.75f, 1e-5);
  anim->Step(0.5f, 1);  // wraps past 1
  EXPECT_NEAR(anim->GetCurrentPhase(1), 0.25f, 1e-5);
  EXPECT_TRUE(anim->IsRunning());
  EXPECT_EQ(anim->GetSequence(1), idle);
  anim->SetCurrentPhase(0.5f, 1);
  EXPECT_EQ(anim->GetCurrentPhase(1), 0.5f);
  // Not looped: stops at the end.
  ASSERT_TRUE(anim->Start(idle, 0, 1.0f, -1.0f, -1.0f));
  // Three seconds overrun the two-second sequence. Without looping the phase is held at 1 and the
  // animation stops.
  anim->Step(3.0f, 1);
  EXPECT_EQ(anim->GetCurrentPhase(1), 1.0f);
  EXPECT_FALSE(anim->IsRunning());
}

TEST(GeneratedModels, HelicoptersHaveEveryBoneAndPropsTheirVariants) {
  Vision::File.RemoveAllDataDirectories();
  // Reads the real model files from the stage directory, so they must be in place before this test
  // runs.
  Vision::File.AddDataDirectory(VELMORA_STAGE_DIR);
  // Bone names are matched exactly, so renaming one in a model file breaks this list.
  const char* bones[] = {"root",
                         "rotor",
                         "rotor_rear",
                         "barrel",
                         "gunbarrel1",
                         "gunbarrel2",
                         "muzzle",
                         "l_vulcan_fire_end",
                         "r_vulcan_fire_end",
                         "cable",
                         "rocket01",
                         "rocket02",
                         "rocket03",
                         "rocket04",
                         "rocket05",
                         "rocket06",
                         "rocket07",
                         "rocket08"};
  for (const char* name : {"gfx/helicopter/huey.v3o", "gfx/helicopter/blackhawk.v3o"}) {
    VisModelInterface_cl* m = Vision::ModelManager.LoadModel(name);
    ASSERT_NE(m, nullptr) << Vision::ModelManager.GetLastError();
    for (const char* bone : bones) EXPECT_GE(m->GetBoneIndex(bone), 0) << name << " " << bone;
    EXPECT_TRUE(m->DoesSequenceExist(1, "idle")) << name;
    ASSERT_NE(m->GetSurfaceByName("skin01"), nullptr) << name;
    EXPECT_NE(std::string(m->GetSurfaceByName("skin01")->GetBaseTexture()).find("01."), std::string::npos);
    EXPECT_GT(m->GetTriangleCount(), 0);
    // The rotors move with their bones, the cabin with the root bone (so it
    // leans and turns round with the helicopter's attitude); nothing stays
    // fixed to the model.
    const auto& vb = m->GetVertexBones();
    // One bone index per vertex; the counts below rely on the list being complete.
    ASSERT_EQ(vb.size(), static_cast<size_t>(m->GetVertexCount())) << name;
    for (const char* bone : {"rotor", "rotor_rear", "root"})
      EXPECT_GT(std::count(vb.begin(), vb.end(), m->GetBoneIndex(bone)), 0) << name << " " << bone;
    EXPECT_EQ(std::count(vb.begin(), vb.end(), -1), 0) << name;
  }
  // Names without an extension rely on LoadModel trying ".v3o".
  for (const char* name :
       {"gfx/helicopter/rocket", "gfx/terrain/models/rocket", "gfx/terrain/models/crate",
        "gfx/terrain/models/crate_broken.v3o", "gfx/terrain/models/barrel_broken01.v3o",
        "gfx/terrain/models/barrel_broken02.v3o", "gfx/terrain/models/house", "gfx/terrain/models/tank"})
    EXPECT_NE(Vision::ModelManager.LoadModel(name), nullptr) << Vision::ModelManager.GetLastError();
  Vision::ModelManager.EvictAll();
  Vision::File.RemoveAllDataDirectories();
}
