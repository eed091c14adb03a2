// The active sky: its layers face by face on the far plane.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/engine/scene_settings.h"
#include "platform/gl/gl_scene_local.h"
#include "platform/gl/gl_shaders.h"

namespace gl_scene {

namespace {

// A unit cube around the eye, seen from inside: each face's centre, its
// right and its up as seen looking at it (z is up, x ahead).
struct FaceFrame {
  float c[3], r[3], u[3];
};
const FaceFrame kFaces[VisSkyLayer_cl::FaceCount] = {
    {{0, -1, 0}, {-1, 0, 0}, {0, 0, 1}},  // right
    {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},    // left
    {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}},   // front
    {{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}},   // back
    {{0, 0, 1}, {0, -1, 0}, {-1, 0, 0}},  // top
    {{0, 0, -1}, {0, -1, 0}, {1, 0, 0}},  // bottom
};
// Each face's layers in order: those with a texture there and some
// intensity. The first layer covers (when it is the sky's first at full
// intensity); the others lie over it by their texels' alpha times their
// intensity. One pass draws up to kSkyLayers of them; more go on in
// further passes over it.
struct FaceLayer {
  GLuint texture;
  float intensity;  // as a vertex colour would carry it
};
using FaceLayers = std::vector<FaceLayer>[VisSkyLayer_cl::FaceCount];

void CollectFaceLayers(const VisSky_cl* sky, const TextureFn& textureOf, FaceLayers& layers,
                       bool (&covers)[VisSkyLayer_cl::FaceCount]) {
  for (int layer = 0; layer < sky->GetLayerCount(); ++layer) {
    const VisSkyLayer_cl* l = sky->GetLayer(layer);
    const float intensity = std::clamp(sky->GetLayerIntensity(layer), 0.0f, 1.0f);
    if (!l || !(intensity > 0.0f)) continue;
    for (int face = 0; face < VisSkyLayer_cl::FaceCount; ++face) {
      const VisTextureObject_cl* texture = l->GetFaceTexture(face);
      const GLuint name = texture ? textureOf(texture) : 0;
      if (!name) continue;
      if (layers[face].empty()) covers[face] = layer == 0 && intensity >= 1.0f;
      layers[face].push_back({name, static_cast<float>(std::lround(intensity * 255.0f)) / 255.0f});
    }
  }
}

}  // namespace

void Scene::DrawSky(const Camera& camera, const TextureFn& textureOf) {
  const VisSky_cl* sky = VisSky_cl::GetActiveSky();
  if (!sky) return;
  FaceLayers layers;
  bool covers[VisSkyLayer_cl::FaceCount] = {};
  CollectFaceLayers(sky, textureOf, layers, covers);
  glUseProgram(m_SkyProgram);
  glUniformMatrix4fv(m_kViewProj, 1, GL_FALSE, camera.skyViewProj.m);
  glUniformMatrix4fv(m_kView, 1, GL_FALSE, camera.view.m);
  glUniform3f(m_kOffset, 0, 0, 0);
  // On the far plane behind the world's depth; writes none.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  std::vector<SceneVertex> quad;
  for (int face = 0; face < VisSkyLayer_cl::FaceCount; ++face) {
    const FaceFrame& f = kFaces[face];
    auto corner = [&](float su, float sv) {
      // su, sv in 0..1 across the texture, rows from the top.
      SceneVertex v{};
      for (int k = 0; k < 3; ++k) v.pos[k] = f.c[k] + f.r[k] * (2 * su - 1) + f.u[k] * (1 - 2 * sv);
      v.uv[0] = su;
      v.uv[1] = sv;
      std::memset(v.color, 255, sizeof v.color);
      return v;
    };
    quad = {corner(0, 0), corner(1, 0), corner(1, 1), corner(0, 0), corner(1, 1), corner(0, 1)};
    const std::vector<FaceLayer>& list = layers[face];
    for (size_t first = 0; first < list.size(); first += gl_shaders::kSkyLayers) {
      const int count = static_cast<int>(std::min<size_t>(gl_shaders::kSkyLayers, list.size() - first));
      float intensity[gl_shaders::kSkyLayers] = {};
      for (int i = 0; i < count; ++i) {
        m_pSamplers->Bind(i, list[first + static_cast<size_t>(i)].texture, true, false, false);
        intensity[i] = list[first + static_cast<size_t>(i)].intensity;
      }
      const bool cover = first == 0 && covers[face];
      glUniform1fv(m_kIntensity, gl_shaders::kSkyLayers, intensity);
      glUniform1i(m_kLayerCount, count);
      glUniform1i(m_kCovers, cover ? 1 : 0);
      if (cover) {
        glDisable(GL_BLEND);
      } else {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      }
      DrawStream(quad, GL_TRIANGLES);
    }
  }
  glActiveTexture(GL_TEXTURE0);
  glDisable(GL_BLEND);
  glUseProgram(m_Program);
}

}  // namespace gl_scene
