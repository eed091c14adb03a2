// The renderer's capture of a chosen frame: the triangles it drew, with
// the pass that drew each, in world positions the frame's matrix takes to
// where the picture shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/engine/context.h"
#include "platform/engine/entity.h"
#include "platform/engine/game.h"
#include "platform/engine/mesh_buffer.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/render_loop.h"
#include "platform/engine/texture.h"
#include "platform/engine/vis_math.h"
#include "platform/engine/vision.h"
#include "platform/gl/gl_counters.h"
#include "platform/gl/gl_font.h"
#include "platform/gl/gl_math.h"
#include "tests/platform/gl/gl_frame_work_test_base.h"
#include "tests/platform/gl/gl_test_sprites.h"
#include "tests/support/temp_dir.h"

namespace {

using gl_test::BoxModelXml;
using gl_test::GlFrameWorkTest;
using gl_test::kHeight;
using gl_test::kWidth;

// The renderer with the capture switch on, choosing the second frame.
class GlCaptureTest : public GlFrameWorkTest {
 protected:
  void SetUp() override {
    setenv("VELMORA_GL_CAPTURE", m_Path.c_str(), 1);
    setenv("VELMORA_GL_CAPTURE_FRAME", "2", 1);
    GlFrameWorkTest::SetUp();
  }
  void TearDown() override {
    GlFrameWorkTest::TearDown();
    unsetenv("VELMORA_GL_CAPTURE");
    unsetenv("VELMORA_GL_CAPTURE_FRAME");
  }
  TempDir m_Dir{"velmora-gl-capture"};
  const std::string m_Path = m_Dir.File("frame.tri");
};

// The chosen frame's triangles as drawn go to the file: the ground's
// indexed list, a strip placed by its object's position and a model's
// box placed by its entity, in world positions the frame's matrix takes
// to the screen, and a text drawn over the view without a depth test, at
// its place on the screen but at the far plane, and two sprites after all
// the rest; the frames before and after leave the file alone.
TEST_F(GlCaptureTest, TheChosenFramesTrianglesAreWrittenAsDrawn) {
  VisBaseEntity_cl* box = Entity(BoxModelXml(0, 0, 0, 30, 30, 30, -1, ""), {500, 0, -100});
  ASSERT_NE(box, nullptr);
  Draw();  // the first frame: the box alone

  // A ground of 3 x 3 quads (18 triangles) under the view.
  VSmartPtr<VisMeshBuffer_cl> ground(
      new VisMeshBuffer_cl(VisMBSimpleVertex_t::VertexDescriptor, 16, MB_PRIMTYPE_INDEXED_TRILIST, 54));
  auto* v = static_cast<VisMBSimpleVertex_t*>(ground->LockVertices());
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      VisMBSimpleVertex_t& p = v[j * 4 + i];
      p = VisMBSimpleVertex_t{};
      p.pos[0] = 100.0f + 300.0f * i;
      p.pos[1] = -450.0f + 300.0f * j;
      p.pos[2] = -200.0f;
      p.texcoord[0] = static_cast<float>(i);
      p.texcoord[1] = static_cast<float>(j);
      std::memset(p.color, 200, sizeof p.color);
    }
  ground->UnLockVertices();
  std::uint16_t* idx = ground->LockIndices();
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      const auto a = static_cast<std::uint16_t>(j * 4 + i), b = static_cast<std::uint16_t>(a + 1),
                 c = static_cast<std::uint16_t>(a + 4), d = static_cast<std::uint16_t>(c + 1);
      for (std::uint16_t k : {a, b, d, a, d, c}) *idx++ = k;
    }
  ground->UnLockIndices();
  // A strip of two triangles around its object's position, up in the view.
  VSmartPtr<VisMeshBuffer_cl> sign(
      new VisMeshBuffer_cl(VisMBSimpleVertex_t::VertexDescriptor, 4, MB_PRIMTYPE_TRISTRIP, 0));
  auto* w = static_cast<VisMBSimpleVertex_t*>(sign->LockVertices());
  const float corners[4][2] = {{-50, -50}, {50, -50}, {-50, 50}, {50, 50}};
  for (int i = 0; i < 4; ++i) {
    w[i] = VisMBSimpleVertex_t{};
    w[i].pos[1] = corners[i][0];
    w[i].pos[2] = corners[i][1];
    std::memset(w[i].color, 255, sizeof w[i].color);
  }
  sign->UnLockVertices();
  {
    VSmartPtr<VisMeshBufferObject_cl> groundObject(new VisMeshBufferObject_cl(ground.Get()));
    VSmartPtr<VisMeshBufferObject_cl> signObject(new VisMeshBufferObject_cl(sign.Get()));
    signObject->SetPosition(800, 0, 200);
    Vision::Message.DrawMessage3D("I", VisVector_cl(500, 0, 100));
    auto sprites = gl_test::Group(VIS_TRANSP_ADDITIVE, nullptr,
                                  {{{600, -60, 0}, 40, {90, 90, 90, 255}}, {{600, 60, 0}, 40, {90, 90, 90, 255}}});
    Draw();  // the second frame: the chosen one
  }
  Draw();  // the third: the box alone again

  std::ifstream in(m_Path, std::ios::binary);
  ASSERT_TRUE(in) << "no capture at " << m_Path;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  gl_counters::CapturedFrame frame;
  ASSERT_TRUE(gl_counters::ReadCapturedFrame(bytes, frame)) << "not a whole capture: " << bytes.size() << " bytes";
  EXPECT_EQ(frame.width, kWidth);
  EXPECT_EQ(frame.height, kHeight);
  ASSERT_EQ(frame.spriteVertices, 12u) << "two sprites of two triangles each";
  ASSERT_GE(frame.vertices.size() / 6, frame.spriteVertices);
  const auto vertices = static_cast<std::uint32_t>(frame.vertices.size() / 6 - frame.spriteVertices);
  int textCells = 0;
  for (const char* g = gl_font::Glyph('I'); *g; ++g) textCells += *g == '#';
  ASSERT_GT(textCells, 0);
  EXPECT_EQ(vertices / 3, 12u + 18u + 2u + 2u * static_cast<unsigned>(textCells))
      << "the box, the ground, the strip and the text";
  // Each with the pass that drew it: the text the view's own, the two
  // sprites drawn whole, the rest the opaque world's.
  using gl_counters::Pass;
  auto passTriangles = [&](Pass p) { return frame.passVertices[static_cast<int>(p)] / 3; };
  EXPECT_EQ(passTriangles(Pass::Other), 2u * static_cast<unsigned>(textCells));
  EXPECT_EQ(passTriangles(Pass::Particles), 4u);
  EXPECT_EQ(passTriangles(Pass::ParticleLayer), 0u);
  EXPECT_EQ(passTriangles(Pass::Opaque) + passTriangles(Pass::AlphaTested), 12u + 18u + 2u);
  EXPECT_EQ(frame.FirstOf(Pass::Particles), vertices) << "the sprites come last";

  gl_math::Mat4 viewProj;
  for (int i = 0; i < 16; ++i) viewProj.m[i] = frame.viewProj[i];
  // A point through the frame's matrix: screen pixels and depth (-1..1).
  auto toScreen = [&](const float p[4], float out[3]) {
    float clip[4];
    for (int r = 0; r < 4; ++r)
      clip[r] =
          viewProj.at(r, 0) * p[0] + viewProj.at(r, 1) * p[1] + viewProj.at(r, 2) * p[2] + viewProj.at(r, 3) * p[3];
    out[0] = (clip[0] / clip[3] + 1) * 0.5f * kWidth;
    out[1] = (1 - clip[1] / clip[3]) * 0.5f * kHeight;
    out[2] = clip[2] / clip[3];
  };
  bool boxSeen = false, stripSeen = false, groundSeen = false;
  int textVertices = 0;
  for (std::uint32_t i = 0; i < vertices; ++i) {
    const float* v = &frame.vertices[i * 6u];
    const float p[4] = {v[0], v[1], v[2], v[3]};
    float screen[3];
    toScreen(p, screen);
    if (screen[2] > 0.9999f) {
      // The text, over the point it names (the middle, 24 pixels up).
      ++textVertices;
      EXPECT_NEAR(screen[0], kWidth / 2, 12);
      EXPECT_NEAR(screen[1], kHeight / 2 - 24, 12);
      continue;
    }
    EXPECT_EQ(p[3], 1.0f);
    boxSeen = boxSeen || (p[0] >= 470 && p[0] <= 530 && p[2] >= -130 && p[2] <= -70);
    stripSeen = stripSeen || (p[0] == 800 && p[2] >= 150 && p[2] <= 250);
    groundSeen = groundSeen || (p[2] == -200 && v[4] == 3.0f && v[5] == 3.0f && p[0] == 1000);
  }
  EXPECT_TRUE(boxSeen && stripSeen && groundSeen)
      << "box " << boxSeen << " strip " << stripSeen << " ground " << groundSeen;
  EXPECT_EQ(textVertices, 6 * textCells) << "the text is not at the far plane";
  // The sprites' corners, last, around their centres in the plane facing
  // the camera.
  int left = 0, right = 0;
  for (std::size_t i = vertices; i < frame.vertices.size() / 6; ++i) {
    const float* v = &frame.vertices[i * 6];
    EXPECT_NEAR(v[0], 600, 1e-3) << "vertex " << i;
    EXPECT_NEAR(v[2], 0, 21) << "vertex " << i;
    EXPECT_EQ(v[3], 1.0f);
    left += std::abs(v[1] + 60) <= 21;
    right += std::abs(v[1] - 60) <= 21;
  }
  EXPECT_EQ(left, 6);
  EXPECT_EQ(right, 6);
  // The frame's matrix takes the box's centre to the middle of the screen's
  // lower half, where the frame shows it.
  const float centre[4] = {500, 0, -100, 1};
  float screen[3];
  toScreen(centre, screen);
  const int sx = static_cast<int>(screen[0]), sy = static_cast<int>(screen[1]);
  EXPECT_NEAR(sx, kWidth / 2, 1);
  EXPECT_NEAR(sy, kHeight / 2 + 24, 1);
  EXPECT_TRUE(Lit(At(sx, sy)));
}

// A picture a view draws behind its world (a sky's backdrop, through a
// render hook's overlay quad) is kept in the sky's pass, at its place on
// the screen and at the far plane, where the frame drew it.
TEST_F(GlCaptureTest, QuadsBehindTheWorldAreKeptAtTheFarPlane) {
  VSmartPtr<VisTextureObject_cl> picture(Vision::TextureManager.CreateEmpty2DTextureObject("backdrop.tex", 4, 4));
  const std::vector<std::uint8_t> blue(4 * 4 * 3, 200);
  ASSERT_TRUE(Vision::TextureManager.UploadTexture2DSub(picture.Get(), 0, 0, 4, 4, V_TEXFORMAT_RGB, blue.data()));
  const int handler = Vision::Callbacks.OnRenderHook.AddHandler([&](int hook) {
    if (hook != 0x2) return;
    VisRenderLoopHelper_cl& helper = Vision::RenderLoopHelper;
    helper.BeginOverlayRendering();
    helper.RenderOverlayQuad(picture.Get(), 0, 0, kWidth / 2.0f, kHeight, 0, 0, 1, 1, VColorRef(255, 255, 255),
                             VIS_TRANSP_NONE);
    helper.EndOverlayRendering();
  });
  // The engine's own loop over the view runs its render hooks.
  IVisRenderLoop_cl engineLoop;
  for (int frame = 1; frame <= 2; ++frame) {  // the second is the chosen one
    m_Context.Activate();
    engineLoop.OnDoRenderLoop(nullptr);
    Draw();
  }
  Vision::Callbacks.OnRenderHook.RemoveHandler(handler);

  std::ifstream in(m_Path, std::ios::binary);
  ASSERT_TRUE(in) << "no capture at " << m_Path;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  gl_counters::CapturedFrame frame;
  ASSERT_TRUE(gl_counters::ReadCapturedFrame(bytes, frame));
  using gl_counters::Pass;
  ASSERT_EQ(frame.passVertices[static_cast<int>(Pass::Sky)], 6u) << "the quad's two triangles";
  gl_math::Mat4 viewProj;
  for (int i = 0; i < 16; ++i) viewProj.m[i] = frame.viewProj[i];
  float left = kWidth, right = 0;
  for (std::size_t i = frame.FirstOf(Pass::Sky); i < frame.FirstOf(Pass::Sky) + 6; ++i) {
    const float* v = &frame.vertices[i * 6];
    float clip[4];
    for (int r = 0; r < 4; ++r)
      clip[r] = viewProj.at(r, 0) * v[0] + viewProj.at(r, 1) * v[1] + viewProj.at(r, 2) * v[2] + viewProj.at(r, 3) * v[3];
    EXPECT_NEAR(clip[2] / clip[3], 1.0f, 1e-3f) << "vertex " << i << " is not at the far plane";
    const float x = (clip[0] / clip[3] + 1) * 0.5f * kWidth;
    left = std::min(left, x);
    right = std::max(right, x);
  }
  EXPECT_NEAR(left, 0, 0.5f);
  EXPECT_NEAR(right, kWidth / 2.0f, 0.5f);
}

}  // namespace
