#pragma once
// The 3-D part of a frame: for each screen context of the engine's context
// table (a camera, no render target) the sky, the mesh-buffer objects, the
// visible entities' models with their bone-driven parts, the particle groups,
// and the frame's 3-D lines and texts, with depth, the directional light and
// linear depth fog.
#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/resource.h"
#include "platform/engine/shader_effects.h"
#include "platform/engine/texture.h"
#include "platform/gl/gl_counters.h"
#include "platform/gl/gl_math.h"
#include "platform/gl/gl_program.h"
#include "platform/gl/gl_particles.h"
#include "platform/gl/gl_screen_box.h"

class VisRenderContext_cl;
class VisMeshBuffer_cl;
class VisMeshBufferObject_cl;
class VisBaseEntity_cl;
class VisModelInterface_cl;
struct VisRenderStep_t;

namespace gl_scene {

// The GL texture of an engine texture (0: none could be made).
using TextureFn = std::function<GLuint(const VisTextureObject_cl*)>;

struct SceneVertex {
  float pos[3];
  float normal[3];
  float uv[2];
  std::uint8_t color[4];
};

// A vertex of a model's own buffer (see the skinned vertex shader): the
// three corners of its triangle in the rest shape, its texture
// coordinates, and the matrix slot of each corner and which corner it is.
struct ModelVertex {
  float corner[3][3];
  float uv[2];
  std::uint16_t slots[4];
};

// A vertex of the ground program: the cluster's and the detail
// coordinates, as the ground's own buffers carry them.
struct GroundVertex {
  float pos[3];
  float normal[3];
  float cluster[2];
  std::uint8_t color[4];
  float detail[2];
};

// The ground's edge pulled outwards: for each ground buffer, the run of its
// vertices on the outline (the bounding rectangle) of all the ground shown
// drawn again as a flat strip reaching `reach` beyond it (and the corners
// filled), each vertex keeping its height, normal, colour and cluster
// coordinates and carrying its detail coordinates on at the rate they
// change across the buffer. Each piece holds one source's strips, drawn
// with that source's textures; positions include each object's offset.
struct ApronSource {
  const VisMeshBuffer_cl* buffer = nullptr;
  float offset[3] = {0, 0, 0};
};
// Where a piece of ground reads its colour map (the range of its cluster
// coordinates), and whether that map is zero there and round it, so that
// the map weighs the first ground layer alone: worked out once for each
// upload of the map.
struct ColorMapRange {
  bool valid = false;
  float lo[2] = {0, 0}, hi[2] = {0, 0};
  void Add(const float uv[2]);
  bool FirstLayerOnly(const VisTextureObject_cl* map);
  // The map is going: what was worked out for it no longer holds.
  void Forget(const VisTextureObject_cl* map);

 private:
  bool m_bKnown = false;
  const VisTextureObject_cl* m_pChecked = nullptr;
  int m_iUploads = -1;
  bool m_bFirstOnly = false;
  bool m_bUnreadable = false;
};

struct ApronPiece {
  size_t source = 0;
  size_t first = 0, count = 0;
  // The box around the piece's positions.
  float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  ColorMapRange colorMap;
};
void BuildApron(const std::vector<ApronSource>& sources, float reach, std::vector<GroundVertex>& vertices,
                std::vector<ApronPiece>& pieces);

class Scene {
 public:
  Scene() = default;
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  ~Scene() = default;

  // Needs the renderer's GL context current; textures are bound through
  // the renderer's samplers, which outlive the scene's use of them.
  bool Init(gl_program::Samplers& samplers);
  void Release();
  // Called after each screen context's scene, with the frame's viewport
  // still set to the context's.
  using AfterContextFn = std::function<void(const VisRenderContext_cl* context)>;
  // Draws every screen context into the bound frame of the given size;
  // false when there was none (the frame stays as it was cleared).
  // behindScene draws for a context over its sky and behind its geometry:
  // it is called after the opaque world and the sky, with the context's
  // viewport set, a less-or-equal depth test and no depth writes, and must
  // draw on the far plane (depth 1). behindCovers answers, with the same
  // viewport set, whether that drawing will cover the whole viewport with
  // unblended pixels: the sky would not show anywhere and is not drawn.
  using CoversFn = std::function<bool(const VisRenderContext_cl* context)>;
  bool Draw(int frameWidth, int frameHeight, const TextureFn& textureOf, const AfterContextFn& afterContext = {},
            const AfterContextFn& behindScene = {}, const CoversFn& behindCovers = {});
  // The depth views of this frame's contexts that render into a target of
  // their own (the sun's shadow view): the casters their loops named and,
  // when asked, the opaque world geometry. Before Draw; binds frame 0 when
  // done, so the caller binds its frame again.
  void RenderDepthViews(const TextureFn& textureOf);
  // Draws the visible entities again with the last camera of a screen
  // context drawn this frame (a loop's pass over the glowing parts). When
  // asked, `drawn` gets the pixels of the current viewport they may cover
  // (from the boxes around their triangles; empty when nothing is drawn).
  void DrawEntitiesOf(const VisRenderContext_cl* context, const TextureFn& textureOf,
                      gl_screen_box::Box* drawn = nullptr);
  // A texture that went away: depth views made for it go too.
  void ForgetTexture(const VisTextureObject_cl* texture);

 private:
  struct Camera {
    gl_math::Mat4 view, viewProj, skyViewProj;
    VisVector_cl position;
    float nearPlane = 0, farPlane = 0;
    int viewportW = 0, viewportH = 0;
  };
  struct MeshCopy {
    GLuint vao = 0, vbo = 0, ibo = 0;
    int updates = -1;
    int vertexCount = 0, indexCount = 0;
    bool indicesValid = true;
    std::uint64_t lastFrame = 0;
    // The box around the buffer's finite positions (none: not known).
    bool hasBounds = false;
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    // Whether the box, moved by an object's offset, lies outside a view.
    bool OutsideView(const gl_math::Mat4& viewProj, const VisVector_cl& offset) const;
    // The elements an object draws of the copy of a buffer of the given
    // primitive type: through the indices or not, from where and how many;
    // false when it draws none (indices past the vertices, an empty range).
    bool DrawnRange(const VisMeshBufferObject_cl& object, int type, bool& indexed, int& first, int& count) const;
    // The range of the first texture coordinates (a ground tile's place in
    // its colour map), and whether the map read there weighs the first
    // layer alone, as last worked out for that map's upload.
    ColorMapRange colorMap;
    // A triangle list's elements (its indices, or its vertices when it has
    // none) in runs of a fixed length, each with the box around its
    // positions: the runs of a large buffer (a ground tile) outside the
    // view are left out as well.
    struct Chunk {
      bool hasBounds = false;
      float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    };
    std::vector<Chunk> chunks;
    bool chunksIndexed = false;
    // The steps of making the copy again from its buffer: the colour map's
    // range and the box read from the vertices, whether the indices stay
    // inside them, and the runs of a triangle list.
    void ReadBounds(const VisMeshBuffer_cl& buffer);
    void CheckIndices(const VisMeshBuffer_cl& buffer);
    void MakeChunks(const VisMeshBuffer_cl& buffer);
  };
  struct EntityCopy;
  struct Batch {
    std::vector<SceneVertex> vertices;  // while the entity's copy is made
    // The run of the entity's copy drawn for this batch.
    GLuint vao = 0;
    GLint first = 0;
    GLsizei count = 0;
    const VisTextureObject_cl* texture = nullptr;
    int transparency = 0;
    // Drawn from the model's own buffer: the entity whose matrices place it.
    const EntityCopy* pose = nullptr;
    // Shaded with the directional light's effect (the recorded light), and
    // how that effect treats the texture's alpha.
    bool directional = false;
    bool keepsAlpha = true;
  };
  // An entity's triangles in the world, kept in a buffer of its own with
  // what they were made from; made again only when that changes.
  struct EntityCopy {
    GLuint vao = 0, vbo = 0;
    const void* model = nullptr;
    const void* positions = nullptr;
    const void* indices = nullptr;
    size_t positionCount = 0, indexCount = 0;
    std::vector<float> key;                         // the world matrix and the bones' turns
    std::vector<std::pair<GLint, GLsizei>> ranges;  // per surface
    std::uint64_t lastFrame = 0;
    // Drawn from the model's buffer: the matrices of its slots (row by
    // row, 16 floats a slot) for the key they were made for.
    std::vector<float> slots;
    // The box around its triangles in the world, for the same key.
    bool hasBox = false;
    float lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
  };
  // A model's triangles in its rest shape, made once for every entity that
  // shows it and placed by the skinned vertex shader.
  struct ModelCopy {
    GLuint vao = 0, vbo = 0;
    const void* positions = nullptr;
    const void* indices = nullptr;
    size_t positionCount = 0, indexCount = 0;
    std::vector<std::pair<GLint, GLsizei>> ranges;  // per surface
    std::uint64_t lastFrame = 0;
    // The box around the rest-shape positions of each matrix slot (lo then
    // hi, six floats a slot; a slot no vertex follows holds lo above hi).
    std::vector<float> slotBoxes;
  };
  // The skinned program's uniforms (its fragment stage is the scene's).
  struct SkinnedUniforms {
    GLint viewProj = -1, view = -1, bones = -1, lit = -1, lightDir = -1, lightColor = -1, ambient = -1, fog = -1,
          fogRange = -1, fogColor = -1, opaque = -1;
  };
  // A depth view: the depth texture of a render target, and the matrix
  // from the world into its texture space (x, y, depth in 0..1).
  struct DepthView {
    GLuint fbo = 0, depth = 0;
    int size[2] = {0, 0};
    gl_math::Mat4 viewProj, toTexture;
    std::string name;
    bool valid = false;
  };
  struct GroundProgram {
    GLuint program = 0;
    GLint viewProj = -1, view = -1, offset = -1, shadowMatrix = -1, shadowOn = -1, lightDir = -1, lightColor = -1,
          ambient = -1, fog = -1, fogRange = -1, fogColor = -1;
    bool Link(const char* fragment);
    void Release();
  };

  // The steps of Init: the programs with their uniforms' places and fixed
  // values, then the stream's vertex array and the one-texel textures.
  bool LinkSceneAndSky();
  bool LinkGroundAndDepth();
  void LinkSkinned();
  void MakeStreamAndFillTextures();
  bool CameraOf(const VisRenderContext_cl& context, int viewportW, int viewportH, Camera& out) const;
  void DrawContext(const Camera& camera, const TextureFn& textureOf, bool skyHidden,
                   const std::function<void()>& behindScene);
  void DrawSky(const Camera& camera, const TextureFn& textureOf);
  void DrawMeshBuffers(const Camera& camera, const TextureFn& textureOf, bool translucent);
  void DrawGroundApron(const Camera& camera, const TextureFn& textureOf);
  // Draws the elements [first, first + count) of a mesh copy, less its
  // runs wholly outside the camera's view.
  void DrawMeshRange(const MeshCopy& copy, const gl_math::Mat4& viewProj, const VisVector_cl& offset, GLenum mode,
                     bool indexed, int first, int count);
  // Binds the buffer's ground textures and sets the light, fog and shadow
  // of the current ground program.
  void SetGroundInputs(const GroundProgram& ground, const TextureFn& textureOf, const VisMeshBuffer_cl& buffer,
                       const DepthView* shadow);
  void SetLight(bool directional);
  void CollectEntities();
  const DepthView* ShadowView() const;
  // The steps of a depth view's frame: its target's depth texture (made
  // again at another size), its state and programs (answering where the
  // current program takes an object's offset), the opaque world and the
  // casters its loop named.
  DepthView& DepthViewOf(const VisTextureObject_cl* target, int w, int h);
  GLint BeginDepthView(const DepthView& view, const Camera& camera);
  void DrawWorldDepth(const Camera& camera, GLint offsetAt);
  void DrawCastersDepth(const std::vector<const VisRenderStep_t*>& casters, const Camera& camera,
                        const TextureFn& textureOf);
  void CollectEntity(const VisBaseEntity_cl& entity);
  void SetSurfaceBatches(const VisBaseEntity_cl& entity, size_t firstBatch, int surfaceCount);
  void BuildEntityVertices(const VisBaseEntity_cl& entity, const VisMatrix4x4_cl& world, size_t firstBatch,
                           int surfaceCount);
  void UploadEntity(EntityCopy& copy, size_t firstBatch);
  // The copy's box in the world: from its batches' vertices (placed on the
  // CPU), or from its model's slot boxes and its slots' matrices.
  void BoundVertices(size_t firstBatch, EntityCopy& copy) const;
  static void PlacedBox(const std::vector<float>& slotBoxes, const std::vector<float>& slots, EntityCopy& copy);
  // alphaTest: the threshold below which texels are cut (below 0: none).
  void DrawBatch(const Batch& batch, float alphaTest = -1.0f);
  // Runs a draw of the scene program's state through its variant that can
  // cut texels, with the same uniform values and the given threshold; the
  // scene program is current again afterwards.
  // A uniform by its locations in two programs built from the same vertex
  // shader, one with the fragment side that can cut texels.
  struct UniformLink {
    GLint from = -1, to = -1;
    GLenum type = 0;
  };
  template <class DrawFn>
  void DrawCutting(float alphaTest, const DrawFn& draw);
  // The same for any program and its cutting variant, whose uniforms the
  // links tie together; alphaTestAt is the threshold's place in `cutting`.
  template <class DrawFn>
  void DrawCutting(GLuint plain, GLuint cutting, const std::vector<UniformLink>& links, GLint alphaTestAt,
                   float alphaTest, const DrawFn& draw);
  // The model's buffer, made when missing; null when the model is drawn
  // from per-entity copies instead (over the slot budget, or no program).
  const ModelCopy* ModelCopyOf(const VisModelInterface_cl& model, int surfaceCount);
  // Makes the skinned program current with this camera; UseScene goes back.
  void UseSkinned(const Camera& camera);
  void UseScene();
  void DrawBatches(const Camera& camera, const TextureFn& textureOf, bool translucent);
  void DrawParticles(const Camera& camera, const TextureFn& textureOf);
  void DrawLines();
  void DrawTexts(const Camera& camera);
  void DrawStream(const std::vector<SceneVertex>& vertices, GLenum mode);
  MeshCopy* CopyOf(VisMeshBuffer_cl* buffer);
  const VisTextureObject_cl* NamedTexture(const std::string& name);
  void SetFog(bool on, bool towardsBlack);
  void BindTexture(GLuint name, bool repeat);
  // The pass the next draws count towards, unless one is fixed for them.
  void SetPass(gl_counters::Pass p);
  bool m_bPassFixed = false;

  gl_program::Samplers* m_pSamplers = nullptr;
  // m_Program and m_DepthProgram never discard, so the driver tests depth
  // before their shaders run; the *AlphaProgram variants cut texels below
  // an alpha-test threshold and draw only what asks for that.
  GLuint m_Program = 0, m_DepthProgram = 0;
  // The ground's programs: with the shadow taps and the three layers, and
  // the variants without the taps (kSunlit: for ground the sun's depth view
  // does not reach) and with the first layer only (kFirstLayer: for ground
  // whose colour map is zero wherever it is read).
  static constexpr int kSunlit = 1, kFirstLayer = 2;
  GroundProgram m_Ground[4];
  // The ground program for a buffer with this effect whose box (moved by
  // the object's offset) is [lo, hi], made current with the camera's
  // matrices and the offset, and the shadow view it reads (none: none).
  const GroundProgram& UseGround(const Camera& camera, const VisEffect_cl* effect, const float lo[3], const float hi[3],
                                 const float offset[3], bool firstLayer, const DepthView*& shadow);
  GLuint m_AlphaProgram = 0, m_DepthAlphaProgram = 0;
  // The sky's layers of a face in one pass.
  GLuint m_SkyProgram = 0;
  GLint m_kViewProj = -1, m_kView = -1, m_kOffset = -1, m_kIntensity = -1, m_kLayerCount = -1, m_kCovers = -1;
  GLint m_aAlphaTest = -1, m_uOpaque = -1;
  // The uniforms of m_AlphaProgram by their locations in it and in
  // m_Program, so it takes the values m_Program was given.
  std::vector<UniformLink> m_AlphaUniforms;
  static std::vector<UniformLink> LinkUniforms(GLuint from, GLuint to);
  // The linked uniforms' values in 'from' into the current program.
  static void CopyUniforms(GLuint from, const std::vector<UniformLink>& links);
  GLint m_dViewProj = -1, m_dOffset = -1, m_daViewProj = -1, m_daOffset = -1, m_daAlphaTest = -1;
  // Models placed on the GPU: the scene's and the depth view's programs
  // with the skinned vertex shader (0: models are placed on the CPU).
  GLuint m_SkinnedProgram = 0, m_SkinnedDepthProgram = 0;
  // Their variants that cut texels, for what alpha-tests.
  GLuint m_SkinnedAlphaProgram = 0, m_SkinnedDepthAlphaProgram = 0;
  SkinnedUniforms m_Skin;
  GLint m_sdViewProj = -1, m_sdBones = -1;
  GLint m_saBones = -1, m_saAlphaTest = -1, m_sdaViewProj = -1, m_sdaBones = -1, m_sdaAlphaTest = -1;
  std::vector<UniformLink> m_SkinnedAlphaUniforms;
  bool m_bSkinnedActive = false;                // whether SetFog and SetLight go to it
  std::unordered_map<int, ModelCopy> m_Models;  // by model number
  std::vector<ModelVertex> m_ModelVertices;
  std::unordered_map<const VisTextureObject_cl*, DepthView> m_DepthViews;
  std::unordered_map<const VisRenderContext_cl*, Camera> m_Cameras;  // this frame's
  bool m_bFogTowardsBlack = false;
  GLint m_uViewProj = -1, m_uView = -1, m_uOffset = -1, m_uLit = -1, m_uLightDir = -1, m_uLightColor = -1,
        m_uAmbient = -1, m_uFog = -1, m_uFogRange = -1, m_uFogColor = -1;
  GLuint m_StreamVao = 0, m_StreamVbo = 0;
  // The ground's apron, made again when the ground's buffers change.
  GLuint m_ApronVao = 0, m_ApronVbo = 0;
  std::vector<ApronPiece> m_ApronPieces;
  struct ApronKey {
    int id = 0, updates = 0;
    float offset[3] = {0, 0, 0};
    bool operator==(const ApronKey&) const = default;
  };
  std::vector<ApronKey> m_ApronKey;
  GLuint m_White = 0, m_Zero = 0;
  std::uint64_t m_iFrame = 0;
  std::unordered_map<int, MeshCopy> m_Meshes;  // by mesh-buffer id
  // By entity: a new entity at a freed one's address finds a copy made
  // from another model or place and makes its own.
  std::unordered_map<const VisBaseEntity_cl*, EntityCopy> m_Entities;
  std::vector<float> m_EntityKey;  // spares per-entity allocations
  // The copies of the entities collected last, in order.
  std::vector<const EntityCopy*> m_Collected;
  // The pass an object's per-primitive callback fills in as it is drawn.
  VisShaderPass_cl m_ObjectPass;
  std::vector<SceneVertex> m_EntityVertices;
  std::unordered_map<std::string, VSmartPtr<VisTextureObject_cl>> m_NamedTextures;
  std::vector<Batch> m_Batches;
  gl_particles::Pass m_Particles;
  std::vector<gl_particles::Vertex> m_ParticleVertices;  // kept to spare a per-frame allocation
  bool m_bFogOn = false;
};

}  // namespace gl_scene
