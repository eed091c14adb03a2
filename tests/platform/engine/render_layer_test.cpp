/*
 * Exercises the engine's drawing layer through its public calls: vertex layouts, mesh buffers and
 * the objects that place them, textures, effects, shader callbacks, sky, glare, fog, listeners,
 * the frame timer and render contexts. No test looks at a rendered image; they read back getters,
 * return values, reference counts and the text entries of the render journal. Much of that state
 * belongs to the whole process, so the fixture clears the journal and resets the shaders, while
 * tests that change other globals put them back by hand. Scopes and smart pointer resets are
 * placed with care, because the reference counts are read on both sides of them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/mesh_buffer.h"
#include "platform/engine/render_journal_testing.h"
#include "platform/engine/scene_settings.h"
#include "platform/engine/shader_effects_testing.h"
#include "platform/engine/texture.h"
#include "platform/engine/vision.h"
#include "tests/support/engine_log_file.h"
#include "tests/support/global_state.h"
#include "tests/support/temp_dir.h"

namespace {
// Matches a whole entry anywhere in the journal, so an assertion does not depend on what was
// recorded before or after it. Entries of different objects are told apart by the ids that tests
// put in the expected text.
bool Journaled(const std::string& entry) {
  const auto& e = render_journal::Entries();
  return std::find(e.begin(), e.end(), entry) != e.end();
}

// Shaders are reset on both sides of a test: before it, so nothing is inherited from an earlier
// one, and after it, so requested effect failures do not reach tests without this fixture. The
// journal needs clearing before the test alone, since that is when a clean start matters.
class RenderLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    render_journal::Clear();
    shader_faults::ResetShaders();
  }
  void TearDown() override { shader_faults::ResetShaders(); }
};

// The fields fill the 44 bytes without a gap: position 0 to 11, normal 12 to 23, second coordinate
// set 24 to 31, first set 32 to 39, colour 40 to 43. Since nothing is spare, a field moved just
// past its last fitting offset makes the layout invalid.
VisMBVertexDescriptor_t TerrainLayout() {
  VisMBVertexDescriptor_t d;
  d.m_iStride = 44;
  d.m_iPosOfs = 0;
  d.m_iNormalOfs = 12;
  d.m_iTexCoordOfs[0] = 32;
  d.m_iTexCoordOfs[1] = 24;
  d.m_iColorOfs = 40;
  return d;
}
}  // namespace

TEST_F(RenderLayerTest, VertexLayoutsMustFitTheirStride) {
  EXPECT_TRUE(TerrainLayout().IsValid());
  EXPECT_TRUE(VisMBSimpleVertex_t::VertexDescriptor.IsValid());
  EXPECT_EQ(VisMBSimpleVertex_t::VertexDescriptor.m_iStride, 24);
  EXPECT_EQ(VisMBSimpleVertex_t::VertexDescriptor.m_iColorOfs, 12);
  EXPECT_EQ(VisMBSimpleVertex_t::VertexDescriptor.m_iTexCoordOfs[0], 16);

  // Each row breaks one rule of a layout that is otherwise valid, so a failure names the rule. The
  // changes capture nothing, which lets them convert to plain function pointers.
  struct Case {
    const char* what;
    void (*change)(VisMBVertexDescriptor_t&);
  } bad[] = {
      {"no stride", [](VisMBVertexDescriptor_t& d) { d.m_iStride = 0; }},
      {"no position", [](VisMBVertexDescriptor_t& d) { d.m_iPosOfs = -1; }},
      {"colour past the end", [](VisMBVertexDescriptor_t& d) { d.m_iColorOfs = 41; }},
      {"normal past the end", [](VisMBVertexDescriptor_t& d) { d.m_iNormalOfs = 33; }},
      {"coordinates past the end", [](VisMBVertexDescriptor_t& d) { d.m_iTexCoordOfs[3] = 37; }},
  };
  for (const auto& c : bad) {
    VisMBVertexDescriptor_t d = TerrainLayout();
    c.change(d);
    EXPECT_FALSE(d.IsValid()) << c.what;
    // The buffer has to refuse the same layouts as IsValid and stay empty, rather than allocate
    // vertices whose fields would be read across the end of the data.
    VisMeshBuffer_cl mb;
    EXPECT_FALSE(mb.AllocateVertices(d, 4)) << c.what;
    EXPECT_EQ(mb.GetVertexCount(), 0);
  }
}

TEST_F(RenderLayerTest, MeshBuffersKeepTheirDataForReadBack) {
  VSmartPtr<VisMeshBuffer_cl> mb(new VisMeshBuffer_cl(1));
  ASSERT_TRUE(mb->AllocateVertices(TerrainLayout(), 4));
  ASSERT_TRUE(mb->AllocateIndexList(6));
  EXPECT_EQ(mb->GetVertexDescriptor(), TerrainLayout());
  auto* v = static_cast<uint8_t*>(mb->LockVertices());
  float p[3] = {1.5f, -2.0f, 300.0f};
  // Vertex 3 starts at byte 3 * 44 = 132, and its position offset is 0, so the three floats go
  // right there. Copying bytes avoids writing floats through a byte pointer of unknown alignment.
  std::memcpy(v + 44 * 3, p, sizeof p);
  mb->UnLockVertices();
  uint16_t* idx = mb->LockIndices();
  const uint16_t tri[6] = {3, 2, 0, 1, 3, 0};
  std::copy(tri, tri + 6, idx);
  mb->UnLockIndices();

  EXPECT_EQ(mb->GetVertexPosition(3).x, 1.5f);
  EXPECT_EQ(mb->GetVertexPosition(3).z, 300.0f);
  EXPECT_EQ(mb->GetVertexPosition(4).x, 0.0f);  // outside: a zero vector, no read
  EXPECT_EQ(mb->GetIndex(0), 3);
  // An index of 0 is valid data, so a read outside the list is reported as -1 instead.
  EXPECT_EQ(mb->GetIndex(6), -1);
  // The size counts the object itself plus 4 * 44 = 176 bytes of vertices and 6 * 2 = 12 bytes of
  // 16-bit indices.
  EXPECT_EQ(mb->GetMemSize(), static_cast<int64_t>(sizeof(VisMeshBuffer_cl) + 4 * 44 + 6 * 2));
  // Four matches one count for each of the two allocations and one for each of the two lock and
  // unlock pairs.
  EXPECT_EQ(mb->GetUpdateCount(), 4);

  // With 0x7FFFFFFF vertices of 44 bytes the byte size no longer fits in 32 bits. A refused call
  // must leave the earlier allocation in place, which is why the counts below are still 4 and 6.
  EXPECT_FALSE(mb->AllocateVertices(TerrainLayout(), -1));
  EXPECT_FALSE(mb->AllocateVertices(TerrainLayout(), 0x7FFFFFFF));  // above the size cap
  EXPECT_FALSE(mb->AllocateIndexList(-5));
  EXPECT_EQ(mb->GetVertexCount(), 4);
  EXPECT_EQ(mb->GetIndexCount(), 6);

  // This constructor allocates vertices and indices in one step; 96 indices make 32 triangles in
  // an indexed list. The creation entry is looked up by id, since the journal also holds the entry
  // of the first buffer.
  VisMeshBuffer_cl water(VisMBSimpleVertex_t::VertexDescriptor, 25, MB_PRIMTYPE_INDEXED_TRILIST, 96, -1, 1, 2);
  EXPECT_EQ(water.GetVertexCount(), 25);
  EXPECT_EQ(water.GetIndexCount(), 96);
  EXPECT_EQ(water.GetPrimitiveType(), MB_PRIMTYPE_INDEXED_TRILIST);
  EXPECT_TRUE(Journaled("mb-create " + std::to_string(water.GetId())));
}

TEST_F(RenderLayerTest, MeshBuffersHoldTheirTexturesAndEffect) {
  VSmartPtr<VisTextureObject_cl> tex(Vision::TextureManager.CreateEmpty2DTextureObject("macrotex_0x0", 4, 4));
  VisEffect_cl* effect = Vision::Shaders.CreateEffect("terrain");
  ASSERT_NE(effect, nullptr);
  {
    VisMeshBuffer_cl mb;
    // Slots 0 to 3 are the valid ones. Giving all four the same texture makes each slot take its
    // own reference, and the two refused slots below must take none.
    for (int slot = 0; slot < 4; ++slot) EXPECT_TRUE(mb.SetChannelTexture(tex.Get(), slot));
    EXPECT_FALSE(mb.SetChannelTexture(tex.Get(), 4));
    EXPECT_FALSE(mb.SetChannelTexture(tex.Get(), -1));
    // One reference belongs to the test's smart pointer and four to the slots.
    EXPECT_EQ(tex->GetRefCount(), 5);
    EXPECT_EQ(mb.GetBaseTexture(), tex.Get());
    mb.SetEffect(effect);
    mb.SetTransparency(VIS_MB_TRANSP_ALPHA);
    EXPECT_EQ(mb.GetEffect(), effect);
    EXPECT_EQ(mb.GetTransparency(), 2);
    mb.SetBaseTexture("WaterSurface.tex");  // not on disk: the name stays, no texture
    EXPECT_STREQ(mb.GetBaseTextureName(), "WaterSurface.tex");
    // A failed load still replaces the texture held before, so a getter cannot hand out the old
    // picture under the new name.
    EXPECT_EQ(mb.GetBaseTexture(), nullptr);
    // The buffer's reference keeps the effect through the shader system's purge.
    Vision::Shaders.DeleteAllEffects();
    // The raw pointer may still be read here because the buffer holds the last reference. After
    // the closing brace it points to a destroyed effect and must not be used.
    EXPECT_EQ(effect->GetRefCount(), 1);
    EXPECT_STREQ(effect->GetName(), "terrain");
  }
  // Destroying the buffer gave back its slot references and the last reference to the effect. The
  // live count covers the whole process, so an effect left behind by anything else would fail the
  // next check.
  EXPECT_EQ(tex->GetRefCount(), 1);
  EXPECT_EQ(VisEffect_cl::GetLiveCount(), 0);
}

TEST_F(RenderLayerTest, MeshBufferObjectsRecordPlacementAndSortForDrawing) {
  VSmartPtr<VisMeshBuffer_cl> ground(new VisMeshBuffer_cl(1));
  VSmartPtr<VisMeshBuffer_cl> water(new VisMeshBuffer_cl(1));
  VSmartPtr<VisMeshBufferObject_cl> w(new VisMeshBufferObject_cl(water.Get()));
  // Created without a mesh buffer, which is why its creation entry reads mb=0 even though
  // SetMeshBuffer follows.
  VSmartPtr<VisMeshBufferObject_cl> g(new VisMeshBufferObject_cl(nullptr));
  VSmartPtr<VisMeshBufferObject_cl> hidden(new VisMeshBufferObject_cl(ground.Get()));
  g->SetMeshBuffer(ground.Get());
  // The second number is the order within the first. The buffer's own order is 0 here, hence the
  // entry ending in "8 0".
  g->SetOrder(8, ground->GetOrder());
  g->SetRenderRange(96, 192);
  // The water object was created first but has the higher order, 0x8000 against 8, so the sorted
  // list has to put it second.
  w->SetOrder(0x8000);
  w->SetPosition(0, 0, -1400.0f);
  // A negative count is stored as -1 whatever its size, so -7 reads back as -1 below.
  w->SetRenderRange(0, -7);
  // An empty bitmask keeps the object out of GetVisible, but it stays alive and goes on holding
  // its buffer.
  hidden->SetVisibleBitmask(0);

  // The three references are the test's own pointer, g and hidden.
  EXPECT_EQ(ground->GetRefCount(), 3);
  EXPECT_EQ(g->GetRenderRangeFirst(), 96);
  EXPECT_EQ(g->GetRenderRangeCount(), 192);
  EXPECT_EQ(w->GetRenderRangeCount(), -1);
  EXPECT_EQ(w->GetPosition().z, -1400.0f);
  auto visible = VisMeshBufferObject_cl::GetVisible();
  ASSERT_EQ(visible.size(), 2u);
  EXPECT_EQ(visible[0], g.Get());
  EXPECT_EQ(visible[1], w.Get());
  // The id is turned into text now because g is gone by the time its deletion entry is checked.
  std::string id = std::to_string(g->GetId());
  EXPECT_TRUE(Journaled("mbo-create " + id + " mb=0"));
  EXPECT_TRUE(Journaled("mbo-order " + id + " 8 0"));
  EXPECT_TRUE(Journaled("mbo-range " + id + " 96 192"));
  EXPECT_TRUE(Journaled("mbo-visible " + std::to_string(hidden->GetId()) + " 0"));

  size_t before = VisMeshBufferObject_cl::GetAll().size();
  // This drops the last reference, so the object is destroyed at once: it leaves the list of all
  // objects, records its deletion and gives back the mesh buffer, taking that count from 3 to 2.
  // The list size is compared with an earlier reading, as it covers objects from elsewhere too.
  g.Reset();
  EXPECT_EQ(VisMeshBufferObject_cl::GetAll().size(), before - 1);
  EXPECT_TRUE(Journaled("mbo-delete " + id));
  EXPECT_EQ(ground->GetRefCount(), 2);
}

TEST_F(RenderLayerTest, ColourMapUploadsCheckSizeAndFormat) {
  VSmartPtr<VisTextureObject_cl> tex(Vision::TextureManager.CreateEmpty2DTextureObject("macrotex_3x5", 2, 2));
  ASSERT_TRUE(tex);
  // Two by two pixels at four bytes each give 16 bytes, and a new texture starts with all of them
  // zero.
  EXPECT_EQ(tex->GetPixels(), std::vector<uint8_t>(16, 0));
  Vision::TextureManager.SetTextureClamping(tex.Get(), true, true);
  EXPECT_TRUE(tex->IsClampedU() && tex->IsClampedV());

  const uint8_t rgba[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  VisTextureUpload_t info;
  // The call fills in the texture and its size; the caller adds the source, the bits per pixel and
  // the source format before uploading.
  ASSERT_TRUE(Vision::TextureManager.GetInfoFromTextureObject(tex.Get(), info));
  EXPECT_EQ(info.m_iWidth, 2);
  info.m_iBitsPerPixel = 32;
  info.m_pSource = rgba;
  // The OpenGL value for RGBA; the 6407 used further down is the one for RGB.
  info.m_iSourceFormat = 0x1908;

  struct Bad {
    const char* what;
    void (*change)(VisTextureUpload_t&);
  } bad[] = {
      {"no source", [](VisTextureUpload_t& i) { i.m_pSource = nullptr; }},
      {"no texture", [](VisTextureUpload_t& i) { i.m_pTexture = nullptr; }},
      {"wider than the texture", [](VisTextureUpload_t& i) { i.m_iWidth = 3; }},
      {"24 bits for RGBA", [](VisTextureUpload_t& i) { i.m_iBitsPerPixel = 24; }},
      {"unknown format", [](VisTextureUpload_t& i) { i.m_iSourceFormat = 0x1234; }},
  };
  for (const auto& b : bad) {
    // Working on a copy keeps the good record intact, both for the next row and for the upload
    // that must succeed afterwards.
    VisTextureUpload_t copy = info;
    b.change(copy);
    EXPECT_FALSE(Vision::TextureManager.UpdateColorMap(copy)) << b.what;
  }
  // A refused upload must not count as one, so a caller can tell from the counter whether the
  // pixels changed.
  EXPECT_EQ(tex->GetUploadCount(), 0);
  ASSERT_TRUE(Vision::TextureManager.UpdateColorMap(info));
  EXPECT_EQ(tex->GetPixels(), std::vector<uint8_t>(rgba, rgba + 16));
  EXPECT_TRUE(Journaled("tex-update macrotex_3x5 2 2"));

  const uint8_t rgb[3] = {200, 201, 202};
  // Pixel (1, 1) starts at byte (1 * 2 + 1) * 4 = 12. The source has no alpha, so 255 is stored as
  // the fourth byte.
  EXPECT_TRUE(Vision::TextureManager.UploadTexture2DSub(tex.Get(), 1, 1, 1, 1, 6407, rgb));
  EXPECT_EQ(std::vector<uint8_t>(tex->GetPixels().begin() + 12, tex->GetPixels().end()),
            (std::vector<uint8_t>{200, 201, 202, 255}));
  // In order: 1 + 2 = 3 runs past the width of 2, row 2 lies below the last row, column -1 lies
  // left of the first, and a width of 0 is empty. None may write, so the upload count stays at 2.
  for (auto [x, y, w, h] : {std::array<int, 4>{1, 1, 2, 1}, {0, 2, 1, 1}, {-1, 0, 1, 1}, {0, 0, 0, 1}})
    EXPECT_FALSE(Vision::TextureManager.UploadTexture2DSub(tex.Get(), x, y, w, h, 6407, rgb)) << x << y << w << h;
  EXPECT_EQ(tex->GetUploadCount(), 2);
  // RGBA rows land at their offset in each row: the right column, both rows.
  const uint8_t column[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_TRUE(Vision::TextureManager.UploadTexture2DSub(tex.Get(), 1, 0, 1, 2, 0x1908, column));
  // The two source pixels go to bytes 4 to 7 and 12 to 15. The second overwrites the RGB pixel
  // stored before, so the expected picture can start from the plain rgba data.
  std::vector<uint8_t> expected(rgba, rgba + 16);
  std::copy(column, column + 4, expected.begin() + 4);
  std::copy(column + 4, column + 8, expected.begin() + 12);
  EXPECT_EQ(tex->GetPixels(), expected);

  Vision::TextureManager.DiscardTexture(tex.Get());
  EXPECT_TRUE(tex->IsDiscarded());
  EXPECT_EQ(tex->GetDiscardCount(), 1);
  // Discarding marks the contents as lost and keeps the texture itself; a full upload makes them
  // valid again and clears the mark.
  EXPECT_TRUE(Vision::TextureManager.UpdateColorMap(info));
  EXPECT_FALSE(tex->IsDiscarded());
  EXPECT_EQ(Vision::TextureManager.CreateEmpty2DTextureObject("x", 0, 4), nullptr);
  EXPECT_EQ(Vision::TextureManager.CreateEmpty2DTextureObject("x", 4, 100000), nullptr);
}

// A library names the per-primitive callback of each technique. One of up
// to 1 MiB is read; a larger one is not, and is named in vision.log (its
// techniques are still drawn, without the callbacks it names).
TEST_F(RenderLayerTest, AShaderLibraryOverOneMebibyteIsNamedAndNotRead) {
  TempDir dir{"velmora-shaderlib"};
  // Data directories are shared by the process. Removing them first stops another directory from
  // supplying these file names, and removing them at the end drops the path of the temporary one.
  Vision::File.RemoveAllDataDirectories();
  Vision::File.AddDataDirectory(dir.path.c_str());
  // The sizes sit on either side of the limit: 1048576 bytes is still read, 1048577 is not.
  for (const auto& [file, size] : {std::pair{"fit", size_t{1} << 20}, std::pair{"big", (size_t{1} << 20) + 1}}) {
    std::string text = std::string("@technique ") + file + "\n@primitive On_" + file + "\n";
    // The padding goes after the two lines that matter, so the file that is read still names its
    // callback.
    text.resize(size, '#');
    std::ofstream(dir.File(file + std::string(".vsf")), std::ios::binary) << text;
  }
  EngineLogFile log;
  // The log has to stay empty up to the check below, so the accepted library is loaded before the
  // refused one.
  ASSERT_NE(Vision::Shaders.LoadShaderFXLibFile("fit.vsf"), nullptr);
  VSmartPtr<VisEffect_cl> read(Vision::Shaders.CreateEffect("fit"));
  ASSERT_TRUE(read);
  EXPECT_STREQ(read->GetPrimitiveCallback(), "On_fit");
  EXPECT_EQ(log.Text(), "");

  // A refused library still yields an object, so callers see no failure here. Asking again with
  // other capitals must not log the refusal twice, as the count of 1 below checks.
  ASSERT_NE(Vision::Shaders.LoadShaderFXLibFile("big.vsf"), nullptr);
  ASSERT_NE(Vision::Shaders.LoadShaderFXLibFile("BIG.vsf"), nullptr);
  VSmartPtr<VisEffect_cl> unread(Vision::Shaders.CreateEffect("big"));
  ASSERT_TRUE(unread);
  EXPECT_STREQ(unread->GetPrimitiveCallback(), "");
  EXPECT_EQ(log.Count("Shader library \"" + dir.File("big.vsf") +
                      "\" is refused: it is 1048577 bytes, more than the 1 MiB a library may have; its techniques "
                      "are drawn without the callbacks it names"),
            1)
      << log.Text();
  Vision::File.RemoveAllDataDirectories();
}

TEST_F(RenderLayerTest, EffectsFailOnDemandAndHeldOnesSurviveDeleteAll) {
  ASSERT_NE(Vision::Shaders.LoadShaderFXLibFile2("Shader\\water", "Shader", 0), nullptr);
  // Names are compared without regard to case or to the kind of slash, so the next request returns
  // this same library and the count stays at two. The stored name keeps the capitals of the first
  // request but uses forward slashes.
  VisShaderFXLib_cl* terrainLib = Vision::Shaders.LoadShaderFXLibFile2("Shader\\terrain", "Shader", 0);
  EXPECT_EQ(Vision::Shaders.LoadShaderFXLibFile2("shader/TERRAIN", "Shader", 0), terrainLib);
  EXPECT_EQ(Vision::Shaders.GetLoadedLibraryCount(), 2);
  EXPECT_STREQ(terrainLib->GetName(), "Shader/terrain");

  // The name to fail is matched without case, so "Terrain" blocks "terrain" while "water" can
  // still be created. The later "*" blocks all names until the failures are cleared.
  shader_faults::FailEffect("Terrain");
  EXPECT_EQ(Vision::Shaders.CreateEffect("terrain", nullptr, 1, nullptr), nullptr);
  VSmartPtr<VisEffect_cl> water(Vision::Shaders.CreateEffect("water", nullptr, 1, nullptr));
  ASSERT_TRUE(water);
  EXPECT_EQ(Vision::Shaders.CreateEffect("", nullptr, 1, nullptr), nullptr);
  shader_faults::FailEffect("*");
  EXPECT_EQ(Vision::Shaders.CreateEffect("water"), nullptr);
  shader_faults::ClearEffectFailures();
  // Held by a raw pointer on purpose: the shader system alone owns this effect, so
  // DeleteAllEffects destroys it and loose must not be read after that.
  VisEffect_cl* loose = Vision::Shaders.CreateEffect("terrain", "Param=1;");
  ASSERT_NE(loose, nullptr);
  EXPECT_TRUE(Journaled("fx-create terrain Param=1;"));
  EXPECT_EQ(Vision::Shaders.GetEffectCount(), 2);
  EXPECT_EQ(VisEffect_cl::GetLiveCount(), 2);

  Vision::Shaders.DeleteAllEffects();
  EXPECT_EQ(Vision::Shaders.GetEffectCount(), 0);
  EXPECT_EQ(Vision::Shaders.GetLoadedLibraryCount(), 0);
  EXPECT_EQ(VisEffect_cl::GetLiveCount(), 1);  // the held one
  EXPECT_STREQ(water->GetName(), "water");

  Vision::Shaders.SetShaderExclusionTagString("noDepthShadows;");
  EXPECT_STREQ(Vision::Shaders.GetShaderExclusionTagString(), "noDepthShadows;");
  // Null is turned into an empty string, so the getter can be used without a null check.
  Vision::Shaders.SetShaderExclusionTagString(nullptr);
  EXPECT_STREQ(Vision::Shaders.GetShaderExclusionTagString(), "");
}

namespace {
// The two tick callbacks add 1 and 10, so the sum tells which of them ran: 10 is the second alone,
// 11 would be both.
int g_calls = 0;
void TickA(VisShaderPass_cl*) { g_calls += 1; }
void TickB(VisShaderPass_cl*) { g_calls += 10; }
// Stores the entity number it was given in the pass, which lets the test see that the argument
// arrived and that the right pass was used.
int Primitive(int, int entity, VisShaderPass_cl* pass) {
  pass->m_fMarker = static_cast<float>(entity);
  return 0;
}
void Scene(VisShaderPass_cl* pass, VisRenderContext_cl*) { pass->m_Constants[0][0] = 1.0f; }
}  // namespace

TEST_F(RenderLayerTest, ShaderCallbacksAreOnePerName) {
  using K = VisShaderCallbackKind;
  EXPECT_TRUE(Vision::Shaders.RegisterShaderCallbackPerTick("cDirectionalLight", TickA));
  // Registering a name again succeeds and replaces the function, so the per-tick count below is
  // still 1.
  EXPECT_TRUE(Vision::Shaders.RegisterShaderCallbackPerTick("cDirectionalLight", TickB));
  EXPECT_TRUE(Vision::Shaders.RegisterShaderCallbackPerPrimitive("cDirectionalLightObject", Primitive));
  EXPECT_TRUE(Vision::Shaders.RegisterShaderCallbackPerFrame("TimeOfDayShaderUpdate", TickA));
  EXPECT_TRUE(Vision::Shaders.RegisterShaderCallbackPerRenderScene("DepthTestUpdate", Scene));
  EXPECT_FALSE(Vision::Shaders.RegisterShaderCallbackPerTick("", TickA));
  EXPECT_FALSE(Vision::Shaders.RegisterShaderCallbackPerTick("x", nullptr));
  EXPECT_EQ(Vision::Shaders.GetShaderCallbackCount(K::PerTick), 1);
  EXPECT_EQ(Vision::Shaders.GetShaderCallbackCount(K::PerPrimitive), 1);
  EXPECT_EQ(Vision::Shaders.GetShaderCallbackCount(K::PerFrame), 1);
  EXPECT_EQ(Vision::Shaders.GetShaderCallbackCount(K::PerRenderScene), 1);

  VSingleShader shader;
  shader.m_Technique = "DepthFillSolid";
  shader.m_fAlphaTestThreshold = Vision::Renderer.GetGlobalAlphaTestThreshold();
  shader.m_iStages = 2;
  VSmartPtr<VisShaderPass_cl> pass(Vision::Shaders.CreateShaderInstance(shader, nullptr, 0, 0));
  EXPECT_EQ(pass->m_Technique, "DepthFillSolid");
  EXPECT_EQ(pass->m_Stages.size(), 2u);

  g_calls = 0;
  // The lookup returns the function itself and the test calls it directly. It gives null for an
  // unknown name, as the checks further down show, so other callers have to test the result first.
  Vision::Shaders.FindShaderCallbackPerTick("cDirectionalLight")(pass.Get());
  EXPECT_EQ(g_calls, 10);  // the second registration replaced the first
  Vision::Shaders.FindShaderCallbackPerPrimitive("cDirectionalLightObject")(VIS_PRIMITIVE_ENTITY, 7, pass.Get());
  EXPECT_EQ(pass->m_fMarker, 7.0f);
  Vision::Shaders.FindShaderCallbackPerRenderScene("DepthTestUpdate")(pass.Get(), nullptr);
  EXPECT_EQ(pass->m_Constants[0][0], 1.0f);
  // The kinds do not share names: this one is registered per tick and so is not found per frame.
  EXPECT_EQ(Vision::Shaders.FindShaderCallbackPerFrame("cDirectionalLight"), nullptr);

  EXPECT_TRUE(Vision::Shaders.UnregisterShaderCallback(K::PerTick, "cDirectionalLight"));
  EXPECT_FALSE(Vision::Shaders.UnregisterShaderCallback(K::PerTick, "cDirectionalLight"));
  EXPECT_EQ(Vision::Shaders.FindShaderCallbackPerTick("cDirectionalLight"), nullptr);
}

TEST_F(RenderLayerTest, SkyGlareAndFogKeepTheirSettings) {
  {
    VSmartPtr<VisSkyLayer_cl> layer(new VisSkyLayer_cl);
    // The first name is the right face, the fifth the top and the last the bottom. An empty name
    // is kept as it is and does not affect the other faces.
    layer->SetCubemapTextures("sky\\r.tex", "sky\\l.tex", "sky\\f.tex", "sky\\b.tex", "sky\\t.tex", "");
    layer->SetLayerSettings(0, 2);
    EXPECT_STREQ(layer->GetFaceName(VisSkyLayer_cl::Right), "sky\\r.tex");
    EXPECT_STREQ(layer->GetFaceName(VisSkyLayer_cl::Bottom), "");
    EXPECT_EQ(layer->GetFaceTexture(VisSkyLayer_cl::Top), nullptr);  // not on disk
    EXPECT_EQ(layer->GetLayerSetting(1), 2);

    int live = VisSky_cl::GetLiveCount();
    // Three layers give the valid indices 0 to 2; index 3 and index -1 are refused below.
    auto* sky = new VisSky_cl(nullptr, 3);
    EXPECT_TRUE(sky->SetLayer(1, layer.Get()));
    EXPECT_FALSE(sky->SetLayer(3, layer.Get()));
    EXPECT_TRUE(sky->SetLayerIntensity(2, 0.25f));
    EXPECT_FALSE(sky->SetLayerIntensity(-1, 0.25f));
    EXPECT_EQ(sky->GetLayerIntensity(2), 0.25f);
    sky->SetAlwaysVisible(true);
    sky->Activate();
    EXPECT_EQ(VisSky_cl::GetActiveSky(), sky);
    EXPECT_EQ(layer->GetRefCount(), 2);
    // Deleting the active sky must also clear the active pointer, or GetActiveSky would return a
    // dead object. It gives back the layer reference too, from 2 to 1.
    delete sky;
    EXPECT_EQ(VisSky_cl::GetActiveSky(), nullptr);
    EXPECT_EQ(VisSky_cl::GetLiveCount(), live);
    EXPECT_EQ(layer->GetRefCount(), 1);
  }

  // The packed colour is read as alpha, red, green, blue from the top byte down: 00, B4, D2, FF.
  VisVolumetricGlare_cl glare(30, 64, 700, 92, VisVector_cl(0, 0, 1), VColorRef::FromPacked(0x00B4D2FF));
  EXPECT_TRUE(glare.IsActive());
  EXPECT_EQ(glare.GetColor(), VColorRef(0xB4, 0xD2, 0xFF, 0));
  EXPECT_EQ(glare.GetShapeValue(2), 700.0f);
  glare.SetDirection(VisVector_cl(-0.5f, 0, 0));
  EXPECT_EQ(glare.GetDirection().x, -0.5f);
  glare.DeActivate();
  EXPECT_FALSE(glare.IsActive());
  EXPECT_TRUE(Journaled("glare-deactivate"));

  Vision::World.EnableLinearDepthFog(5000, 20000, VColorRef(180, 220, 255, 255));
  EXPECT_TRUE(Vision::World.IsDepthFogEnabled());
  EXPECT_EQ(Vision::World.GetFogEnd(), 20000);
  // The journal writes the colour in that same byte order, so 180, 220, 255 with alpha 255 becomes
  // FFB4DCFF.
  EXPECT_TRUE(Journaled("fog-linear 5000 20000 color=FFB4DCFF"));
  // Start and end are equal, which leaves no distance to blend over, so the call turns the fog
  // off.
  Vision::World.EnableLinearDepthFog(100, 100, VColorRef());
  EXPECT_FALSE(Vision::World.IsDepthFogEnabled());
  // Fog belongs to the shared world and the fixture does not reset it, so it is done here.
  Vision::World.Reset();
}

namespace {
// Can remove another listener from inside its own tick, which changes the list while the engine is
// walking through it.
struct CountingListener : VisGlobalListener_cl {
  int ticks = 0;
  VisGlobalListener_cl* removeOnTick = nullptr;
  void OnTick() override {
    ++ticks;
    if (removeOnTick) Vision::Game.RemoveGlobalListener(removeOnTick);
  }
};
}  // namespace

TEST(GlobalListeners, AddedOnceTickedEachFrameAndRemovedSafely) {
  CountingListener a, b;
  Vision::Game.RemoveGlobalListener(&a);  // never added: harmless
  // Other code may have listeners registered already, so the counts are compared with this reading
  // and not with fixed numbers.
  int before = Vision::Game.GetGlobalListenerCount();
  Vision::Game.AddGlobalListener(&a);
  // Adding the same listener again has no effect; otherwise it would be ticked twice in a frame
  // and the count would be before + 3.
  Vision::Game.AddGlobalListener(&a);
  Vision::Game.AddGlobalListener(&b);
  EXPECT_EQ(Vision::Game.GetGlobalListenerCount(), before + 2);
  Vision::Game.TickGlobalListeners();
  EXPECT_EQ(a.ticks, 1);
  EXPECT_EQ(b.ticks, 1);

  // b was added after a, so it is taken out before its turn comes and its count stays at 1.
  a.removeOnTick = &b;  // a listener taken out during the tick is not ticked
  Vision::Game.TickGlobalListeners();
  EXPECT_EQ(a.ticks, 2);
  EXPECT_EQ(b.ticks, 1);
  {
    CountingListener gone;
    Vision::Game.AddGlobalListener(&gone);
  }
  a.removeOnTick = nullptr;
  Vision::Game.TickGlobalListeners();  // the destroyed one left the list
  EXPECT_EQ(a.ticks, 3);
  Vision::Game.RemoveGlobalListener(&a);
  EXPECT_EQ(Vision::Game.GetGlobalListenerCount(), before);
}

namespace {
// Keeps each event as "status percentage text", cutting the percentage to a whole number and
// taking null text as empty.
struct ProgressApp : IVisApp_cl {
  std::vector<std::string> events;
  void OnEngineEvent(int status, float percentage, const char* text) override {
    events.push_back(std::to_string(status) + " " + std::to_string(static_cast<int>(percentage)) + " " +
                     (text ? text : ""));
  }
};
}  // namespace

TEST(EngineEvents, ProgressReachesTheApplication) {
  ProgressApp app;
  IVisApp_cl* old = Vision::GetApplication();
  Vision::SetApplication(&app);
  Vision::GetApplication()->OnEngineEvent(3, 50.0f, "Loading terrain");
  // The application is a local object, so the old one goes back before the test ends and the
  // engine never keeps a pointer to a dead one.
  Vision::SetApplication(old);
  EXPECT_EQ(app.events, (std::vector<std::string>{"3 50 Loading terrain"}));
}

TEST(FatalErrors, TestsCanTrapTheFatalHandler) {
  // Throwing is what lets the test continue after a fatal error. The handler receives the finished
  // text, with the file name already inserted, and runtime_error keeps its own copy of it.
  VisError_cl::SetFatalHandler([](const char* text) { throw std::runtime_error(text); });
  try {
    Vision::Error.FatalError("Could not load heightmap file '%s'", "heightmap.tex");
    // Reached if FatalError comes back without the handler having thrown.
    ADD_FAILURE() << "returned";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Could not load heightmap file 'heightmap.tex'");
  }
  VisError_cl::SetFatalHandler(nullptr);
}

TEST(FrameTimer, TimeDifferenceIsNeverNegativeAndFollowsAForcedRate) {
  struct Case {
    float set;
    int forced;
    float expected;
  } cases[] = {{0.02f, 0, 0.02f}, {-1.0f, 0, 0.0f}, {std::nanf(""), 0, 0.0f}, {0.02f, 50, 0.02f}, {0.5f, 10, 0.1f}};
  for (const auto& c : cases) {
    Vision::Timer.SetTimeDifference(c.set);
    Vision::Timer.ForceFrameRate(c.forced);
    EXPECT_FLOAT_EQ(Vision::Timer.GetTimeDifference(), c.expected) << c.set << " " << c.forced;
  }
  // The timer is shared by the process, so the forced rate is switched off again for later tests.
  Vision::Timer.ForceFrameRate(0);
  Vision::Timer.SetTimeDifference(0);
}

TEST(RenderContextSettings, KeptForTheRendererAndUserDataHeld) {
  VSmartPtr<VisTextureObject_cl> target(Vision::TextureManager.CreateEmpty2DTextureObject("shadow", 8, 8));
  auto* data = new VRefCounter;
  // This reference is the test's own. It makes the count 2 while the context holds the data, and
  // keeps the object readable after the context is gone.
  data->AddRef();
  {
    VisRenderContext_cl context("shadow");
    context.SetRenderTarget(target.Get());
    context.SetViewport(0, 0, 1024, 768);
    context.SetFOV(60.0f, 45.0f);
    context.SetClipPlanes(10.0f, 40000.0f);
    context.SetRenderFlags(0x3D08);
    context.SetUserData(data);
    context.SetUserData(data);  // setting the same again keeps one reference
    EXPECT_EQ(context.GetRenderTarget(), target.Get());
    EXPECT_EQ(context.GetViewport()[2], 1024);
    EXPECT_EQ(context.GetViewport()[3], 768);
    EXPECT_EQ(context.GetFOVY(), 45.0f);
    EXPECT_EQ(context.GetFarClipDistance(), 40000.0f);
    EXPECT_EQ(context.GetRenderFlags(), 0x3D08u);
    EXPECT_EQ(data->GetRefCount(), 2);
  }
  EXPECT_EQ(data->GetRefCount(), 1);  // the context gave its reference back
  data->Release();
}

// The effect failures a test asks for are cleared before the next test.
TEST(ShaderResets, TheEffectFailureResetResolves) {
  // Searching backwards from position 0 can match at the very start alone, so this is a prefix
  // test: no name listed as unresolved may begin with shader_faults::.
  for (const std::string& name : UnresolvedGlobalStateResets())
    EXPECT_EQ(name.rfind("shader_faults::", 0), std::string::npos) << name;
}
