#pragma once
// The 3-D part of a frame: for each screen context of the engine's context
// table (a camera, no render target) the sky, the mesh-buffer objects, the
// visible entities' models with their bone-driven parts, the particle groups,
// and the frame's 3-D lines and texts, with depth, the directional light and
// linear depth fog.
#include <epoxy/gl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/resource.h"
#include "platform/engine/texture.h"
#include "platform/gl/gl_math.h"

class VisRenderContext_cl;
class VisMeshBuffer_cl;
class VisBaseEntity_cl;

namespace gl_scene {

// The GL texture of an engine texture (0: none could be made).
using TextureFn = std::function<GLuint(const VisTextureObject_cl*)>;

struct SceneVertex {
  float pos[3];
  float normal[3];
  float uv[2];
  std::uint8_t color[4];
};

class Scene {
 public:
  Scene() = default;
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  ~Scene() = default;

  // Needs the renderer's GL context current.
  bool Init();
  void Release();
  // Draws every screen context into the bound frame of the given size;
  // false when there was none (the frame stays as it was cleared).
  bool Draw(int frameWidth, int frameHeight, const TextureFn& textureOf);

 private:
  struct Camera {
    gl_math::Mat4 view, viewProj, skyViewProj;
    VisVector_cl position;
    int viewportW = 0, viewportH = 0;
  };
  struct MeshCopy {
    GLuint vao = 0, vbo = 0, ibo = 0;
    int updates = -1;
    int vertexCount = 0, indexCount = 0;
    bool indicesValid = true;
    std::uint64_t lastFrame = 0;
  };
  struct Batch {
    std::vector<SceneVertex> vertices;
    const VisTextureObject_cl* texture = nullptr;
    int transparency = 0;
  };

  bool CameraOf(const VisRenderContext_cl& context, int viewportW, int viewportH, Camera& out) const;
  void DrawContext(const Camera& camera, const TextureFn& textureOf);
  void DrawSky(const Camera& camera, const TextureFn& textureOf);
  void DrawMeshBuffers(const Camera& camera, const TextureFn& textureOf, bool translucent);
  void CollectEntity(const VisBaseEntity_cl& entity);
  void DrawBatches(const TextureFn& textureOf, bool translucent);
  void DrawParticles(const Camera& camera, const TextureFn& textureOf);
  void DrawLines();
  void DrawTexts(const Camera& camera);
  void DrawStream(const std::vector<SceneVertex>& vertices, GLenum mode);
  MeshCopy* CopyOf(VisMeshBuffer_cl* buffer);
  const VisTextureObject_cl* NamedTexture(const std::string& name);
  void SetFog(bool on, bool towardsBlack);
  void BindTexture(GLuint name, bool repeat);

  GLuint m_Program = 0;
  GLint m_uViewProj = -1, m_uView = -1, m_uOffset = -1, m_uLit = -1, m_uLightDir = -1, m_uLightColor = -1,
        m_uAmbient = -1, m_uFog = -1, m_uFogRange = -1, m_uFogColor = -1;
  GLuint m_StreamVao = 0, m_StreamVbo = 0;
  GLuint m_White = 0;
  std::uint64_t m_iFrame = 0;
  std::unordered_map<int, MeshCopy> m_Meshes;  // by mesh-buffer id
  std::unordered_map<std::string, VSmartPtr<VisTextureObject_cl>> m_NamedTextures;
  std::vector<Batch> m_Batches;
  std::vector<SceneVertex> m_ParticleVertices;  // kept to spare a per-frame allocation
  bool m_bFogOn = false;
};

}  // namespace gl_scene
