#pragma once
// What the renderer's scene tests share: a colour, the ground's vertex
// layout, a one-colour texture, and the fixture of a 320 x 240 window with
// one screen context at the origin looking along +x (90 degrees each way,
// clip planes from 1), a data folder of the test's own and the frame read
// back through the screenshot path.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/engine/context.h"
#include "platform/engine/entity.h"
#include "platform/engine/game.h"
#include "platform/engine/mesh_buffer.h"
#include "platform/engine/model.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/scene_settings.h"
#include "platform/engine/shader_effects.h"
#include "platform/engine/texture.h"
#include "platform/engine/video.h"
#include "platform/engine/vis_file.h"
#include "platform/engine/vis_math.h"
#include "platform/engine/vision.h"
#include "tests/support/gl_window_fixture.h"
#include "tests/support/temp_dir.h"

struct Rgb {
  int r, g, b;
};

namespace gl_test {

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 240;

// The ground's 44-byte vertex: position, normal, detail and cluster
// texture coordinates, colour.
struct GroundVertex {
  float pos[3];
  float normal[3];
  float detail[2];
  float cluster[2];
  std::uint8_t color[4];
};
static_assert(sizeof(GroundVertex) == 44);

inline VisMBVertexDescriptor_t GroundLayout() {
  VisMBVertexDescriptor_t d;
  d.m_iStride = 44;
  d.m_iPosOfs = 0;
  d.m_iNormalOfs = 12;
  d.m_iTexCoordOfs[1] = 24;
  d.m_iTexCoordOfs[0] = 32;
  d.m_iColorOfs = 40;
  return d;
}

// Uploads RGBA pixels of the texture's size into it.
inline void Upload(VisTextureObject_cl* texture, const std::vector<std::uint8_t>& pixels) {
  VisTextureUpload_t info;
  Vision::TextureManager.GetInfoFromTextureObject(texture, info);
  info.m_iBitsPerPixel = 32;
  info.m_pSource = pixels.data();
  info.m_iSourceFormat = V_TEXFORMAT_RGBA;
  Vision::TextureManager.UpdateColorMap(info);
}

// A 4 x 4 texture of one RGBA colour, made the way the clusters make theirs.
inline VisTextureObject_cl* Solid(const char* name, std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                  std::uint8_t a = 255) {
  constexpr int kSide = 4;
  VisTextureObject_cl* texture = Vision::TextureManager.CreateEmpty2DTextureObject(name, kSide, kSide);
  std::vector<std::uint8_t> pixels;
  for (int i = 0; i < kSide * kSide; ++i) pixels.insert(pixels.end(), {r, g, b, a});
  Upload(texture, pixels);
  return texture;
}

class GlSceneTestBase : public GlWindowTest {
 protected:
  // title: the window's and the context's; folder: the prefix of the
  // test's data folder.
  GlSceneTestBase(const char* title, const char* folder, float farPlane = 10000.0f)
      : GlWindowTest(title, kWidth, kHeight), m_Dir(folder), m_Context(title), m_fFarPlane(farPlane) {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(GlWindowTest::SetUp());
    Vision::File.RemoveAllDataDirectories();
    Vision::File.AddDataDirectory(m_Dir.path.string().c_str());
    m_Context.SetCamera(&m_Camera);
    m_Context.SetFOV(90.0f, 90.0f);
    m_Context.SetClipPlanes(1.0f, m_fFarPlane);
    Vision::Contexts.SetContext(0, &m_Context);
    Vision::Contexts.SetActiveMask(0xFFFFFFFFu);
    Look({0, 0, 0}, {1, 0, 0});
  }
  void TearDown() override {
    for (VisBaseEntity_cl* e : Vision::Game.GetEntities()) e->Remove();
    Vision::Game.FreeRemovedEntities();
    Vision::Shaders.ClearAssignments();
    Vision::Renderer.ClearDirectionalLight();
    Vision::Contexts.Clear();
    Vision::Contexts.SetActiveMask(0xFFFFFFFFu);
    Vision::World.DisableDepthFog();
    GlWindowTest::TearDown();
    Vision::TextureManager.PurgeUnusedTextures();
    Vision::File.RemoveAllDataDirectories();
  }

  void Look(const VisVector_cl& from, const VisVector_cl& to) {
    m_Camera.SetPosition(from);
    m_Camera.GetRotationRef() = VisMath_cl::MatrixLookAt(from, to);
  }

  // An entity at a place, wearing the model the XML describes.
  VisBaseEntity_cl* ModelEntity(const std::string& xml, const VisVector_cl& at) {
    std::string error;
    VisModelInterface_cl* model = Vision::ModelManager.ParseModel("test", xml.c_str(), &error);
    EXPECT_NE(model, nullptr) << error;
    VisBaseEntity_cl* e = Vision::Game.CreateEntity("VisBaseEntity_cl", at);
    EXPECT_NE(e, nullptr);
    if (e && model) e->SetModel(model);
    return e;
  }

  // Presents a frame and reads it back through the screenshot path.
  void Draw() {
    Vision::Video.UpdateScreen();
    ReadFrame();
  }
  void ReadFrame() {
    m_Frame.assign(static_cast<size_t>(kWidth) * kHeight * 3, 7);
    ASSERT_TRUE(Vision::Game.WriteScreenToBuffer(0, 0, kWidth, kHeight, m_Frame.data()));
  }
  // The mean colour of a rectangle of the last frame, and of the square
  // of 2 half + 1 pixels a side round a pixel.
  Rgb Mean(int x, int y, int w, int h) const {
    long sum[3] = {0, 0, 0};
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i)
        for (int k = 0; k < 3; ++k) sum[k] += m_Frame[(static_cast<size_t>(j) * kWidth + i) * 3 + k];
    const long n = static_cast<long>(w) * h;
    return {static_cast<int>(sum[0] / n), static_cast<int>(sum[1] / n), static_cast<int>(sum[2] / n)};
  }
  Rgb MeanAround(int cx, int cy, int half) const { return Mean(cx - half, cy - half, 2 * half + 1, 2 * half + 1); }

  TempDir m_Dir;
  VisContextCamera_cl m_Camera;
  VisRenderContext_cl m_Context;
  std::vector<std::uint8_t> m_Frame;

 private:
  float m_fFarPlane;
};

// The geometry of a box of the given half sizes around a centre: its
// vertices, each face as two triangles (winding does not matter to the
// tests) and every vertex moving with 'bone' (-1: with the model).
inline std::string BoxXml(float cx, float cy, float cz, float hx, float hy, float hz, int bone) {
  std::string v, t, b;
  for (int i = 0; i < 8; ++i) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%g %g %g  ", cx + ((i & 1) ? hx : -hx), cy + ((i & 2) ? hy : -hy),
                  cz + ((i & 4) ? hz : -hz));
    v += buf;
    b += std::to_string(bone) + " ";
  }
  static const int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : kFaces)
    for (int k : {f[0], f[1], f[2], f[0], f[2], f[3]}) t += std::to_string(k) + " ";
  return "<vertices>" + v + "</vertices><triangles>" + t + "</triangles><vertexbones>" + b + "</vertexbones>";
}

}  // namespace gl_test
