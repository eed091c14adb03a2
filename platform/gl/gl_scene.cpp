/*
 * Draws the world through each active context that has a camera and no render target of its own,
 * into the framebuffer bound by the caller. Init links the programs and must succeed before Draw,
 * which works out a camera for each context, clears its viewport and lets DrawContext draw opaque
 * things, sky, translucent things, lines and texts in that order. Copies of geometry are kept
 * between frames and given back by age. SetFog and SetLight write to the program in use, and
 * m_bSkinnedActive has to name the same one.
 */
#include "platform/gl/gl_scene.h"
#include "platform/gl/gl_scene_testing.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/engine/context.h"
#include "platform/engine/scene_settings.h"
#include "platform/engine/vision.h"
#include "platform/gl/gl_counters.h"
#include "platform/gl/gl_program.h"
#include "platform/gl/gl_scene_local.h"
#include "platform/gl/gl_shaders.h"

namespace gl_scene {
namespace {

constexpr float kPi = 3.14159265358979f;
// The sun when nothing else says where the light comes from, as a
// direction towards the light: high up, from behind the game's camera
// (which looks along +x) and a little from its right, so the faces the
// player sees are lit and the sides and tops still shade apart.
constexpr float kSunDirection[3] = {-0.45f, -0.35f, 0.82f};
constexpr float kAmbient = 0.35f;
constexpr float kDiffuse = 0.75f;
// Mesh copies not drawn for this many frames are given back.
constexpr std::uint64_t kMeshIdleFrames = 300;

}  // namespace

// Test equipment: every draw through the variants that can cut texels.
bool g_bOneProgram = false;

void SetOneProgramForTesting(bool on) { g_bOneProgram = on; }

// The active uniforms of 'to' (each element of an array) that 'from' has
// too, by their locations in both: uniform values belong to a program, so
// a variant is given its sibling's before it draws in its place.
std::vector<Scene::UniformLink> Scene::LinkUniforms(GLuint from, GLuint to) {
  std::vector<UniformLink> links;
  GLint count = 0;
  glGetProgramiv(to, GL_ACTIVE_UNIFORMS, &count);
  for (GLint i = 0; i < count; ++i) {
    char name[256] = {};
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(to, static_cast<GLuint>(i), sizeof name, &length, &size, &type, name);
    std::string base(name, static_cast<size_t>(std::max<GLsizei>(length, 0)));
    // GL reports an array by its first element, "uName[0]" with its size. The ending is cut off so
    // that the loop can build "uName[0]", "uName[1]" and so on; an array of size 1 is looked up by
    // its bare name, which GL takes as element 0.
    if (base.size() > 3 && base.compare(base.size() - 3, 3, "[0]") == 0) base.resize(base.size() - 3);
    for (GLint e = 0; e < std::max(size, 1); ++e) {
      const std::string element = size > 1 ? base + "[" + std::to_string(e) + "]" : base;
      const GLint a = glGetUniformLocation(from, element.c_str()), b = glGetUniformLocation(to, element.c_str());
      // A location of -1 on either side means that program does not use the uniform, so there is
      // nothing to carry over.
      if (a >= 0 && b >= 0) links.push_back({a, b, type});
    }
  }
  return links;
}

// Reads each value back from 'from' and writes it to the program in use, so the receiving program
// must be made current first. The links must have been made by LinkUniforms for this same pair,
// because locations mean nothing in another program.
void Scene::CopyUniforms(GLuint from, const std::vector<UniformLink>& links) {
  for (const UniformLink& link : links) {
    GLfloat f[16] = {};
    GLint i[4] = {};
    // A type without a case of its own is copied as a single int, so a shader uniform of a new
    // type needs a case here.
    switch (link.type) {
      case GL_FLOAT:
        glGetUniformfv(from, link.from, f);
        glUniform1fv(link.to, 1, f);
        break;
      case GL_FLOAT_VEC2:
        glGetUniformfv(from, link.from, f);
        glUniform2fv(link.to, 1, f);
        break;
      case GL_FLOAT_VEC3:
        glGetUniformfv(from, link.from, f);
        glUniform3fv(link.to, 1, f);
        break;
      case GL_FLOAT_VEC4:
        glGetUniformfv(from, link.from, f);
        glUniform4fv(link.to, 1, f);
        break;
      case GL_FLOAT_MAT3:
        glGetUniformfv(from, link.from, f);
        glUniformMatrix3fv(link.to, 1, GL_FALSE, f);
        break;
      case GL_FLOAT_MAT4:
        glGetUniformfv(from, link.from, f);
        glUniformMatrix4fv(link.to, 1, GL_FALSE, f);
        break;
      case GL_INT_VEC2:
      case GL_BOOL_VEC2:
        glGetUniformiv(from, link.from, i);
        glUniform2iv(link.to, 1, i);
        break;
      case GL_INT_VEC3:
      case GL_BOOL_VEC3:
        glGetUniformiv(from, link.from, i);
        glUniform3iv(link.to, 1, i);
        break;
      case GL_INT_VEC4:
      case GL_BOOL_VEC4:
        glGetUniformiv(from, link.from, i);
        glUniform4iv(link.to, 1, i);
        break;
      default:  // int, bool and the samplers' units
        glGetUniformiv(from, link.from, i);
        glUniform1iv(link.to, 1, i);
        break;
    }
  }
}

// Returns false as soon as a required program fails; what was made until then keeps its names for
// Release. The skinned programs are optional, so their failure does not count. Only a pointer to
// 'samplers' is kept, so it has to outlive the scene.
bool Scene::Init(gl_program::Samplers& samplers) {
  m_pSamplers = &samplers;
  if (!LinkSceneAndSky() || !LinkGroundAndDepth()) return false;
  if (!m_Particles.Init()) return false;
  LinkSkinned();
  // LinkSkinned may leave one of its own programs in use.
  glUseProgram(m_Program);
  MakeStreamAndFillTextures();
  return true;
}

// Links the scene program, its texel-cutting variant and the sky program, and looks up their
// locations: the m_k members belong to the sky, the m_u ones to the scene. The two sets are not
// interchangeable, even where the uniforms share a name.
bool Scene::LinkSceneAndSky() {
  m_Program = gl_program::Link(gl_shaders::kSceneVertex, gl_shaders::kSceneFragment);
  const std::string alphaFragment = gl_shaders::WithDefine(gl_shaders::kSceneFragment, "ALPHA_TEST");
  m_AlphaProgram = gl_program::Link(gl_shaders::kSceneVertex, alphaFragment.c_str());
  if (!m_Program || !m_AlphaProgram) return false;
  m_SkyProgram = gl_program::Link(gl_shaders::kSceneVertex, gl_shaders::kSkyFragment);
  if (!m_SkyProgram) return false;
  m_kViewProj = glGetUniformLocation(m_SkyProgram, "uViewProj");
  m_kView = glGetUniformLocation(m_SkyProgram, "uView");
  m_kOffset = glGetUniformLocation(m_SkyProgram, "uOffset");
  m_kIntensity = glGetUniformLocation(m_SkyProgram, "uIntensity");
  m_kLayerCount = glGetUniformLocation(m_SkyProgram, "uLayerCount");
  m_kCovers = glGetUniformLocation(m_SkyProgram, "uCovers");
  glUseProgram(m_SkyProgram);
  // Each sky layer's sampler reads the texture unit of the same number. Uniform values stay with a
  // program once linked, so setting this once is enough.
  for (int i = 0; i < gl_shaders::kSkyLayers; ++i)
    glUniform1i(glGetUniformLocation(m_SkyProgram, ("uLayer" + std::to_string(i)).c_str()), i);
  m_uViewProj = glGetUniformLocation(m_Program, "uViewProj");
  m_uView = glGetUniformLocation(m_Program, "uView");
  m_uOffset = glGetUniformLocation(m_Program, "uOffset");
  m_uLit = glGetUniformLocation(m_Program, "uLit");
  m_uLightDir = glGetUniformLocation(m_Program, "uLightDir");
  m_uLightColor = glGetUniformLocation(m_Program, "uLightColor");
  m_uAmbient = glGetUniformLocation(m_Program, "uAmbient");
  m_uFog = glGetUniformLocation(m_Program, "uFog");
  m_uFogRange = glGetUniformLocation(m_Program, "uFogRange");
  m_uFogColor = glGetUniformLocation(m_Program, "uFogColor");
  m_uOpaque = glGetUniformLocation(m_Program, "uOpaque");
  glUseProgram(m_Program);
  glUniform1i(glGetUniformLocation(m_Program, "uTexture"), 0);
  glUniform1i(m_uOpaque, 0);
  m_aAlphaTest = glGetUniformLocation(m_AlphaProgram, "uAlphaTest");
  // Both programs must be linked by now. The variant takes its shared values over these links, so
  // only uAlphaTest gets a location of its own here.
  m_AlphaUniforms = LinkUniforms(m_Program, m_AlphaProgram);
  return true;
}

bool Scene::LinkGroundAndDepth() {
  std::string groundFragments[4];
  // The index is a set of flags: kSunlit and kFirstLayer each add their define, and variant 0 is
  // the plain shader. m_Ground is filled by the same index, so whoever picks a program from it has
  // to combine the flags the same way.
  for (int variant = 0; variant < 4; ++variant) {
    groundFragments[variant] = gl_shaders::kTerrainFragment;
    if (variant & kSunlit)
      groundFragments[variant] = gl_shaders::WithDefine(groundFragments[variant].c_str(), "SUNLIT");
    if (variant & kFirstLayer)
      groundFragments[variant] = gl_shaders::WithDefine(groundFragments[variant].c_str(), "FIRST_LAYER");
  }
  m_DepthProgram = gl_program::Link(gl_shaders::kDepthVertex, gl_shaders::kDepthFragment);
  const std::string depthAlphaFragment = gl_shaders::WithDefine(gl_shaders::kDepthFragment, "ALPHA_TEST");
  m_DepthAlphaProgram = gl_program::Link(gl_shaders::kDepthVertex, depthAlphaFragment.c_str());
  for (int variant = 0; variant < 4; ++variant)
    if (!m_Ground[variant].Link(groundFragments[variant].c_str())) return false;
  if (!m_DepthProgram || !m_DepthAlphaProgram) return false;
  m_dViewProj = glGetUniformLocation(m_DepthProgram, "uViewProj");
  m_dOffset = glGetUniformLocation(m_DepthProgram, "uOffset");
  m_daViewProj = glGetUniformLocation(m_DepthAlphaProgram, "uViewProj");
  m_daOffset = glGetUniformLocation(m_DepthAlphaProgram, "uOffset");
  m_daAlphaTest = glGetUniformLocation(m_DepthAlphaProgram, "uAlphaTest");
  // glUniform1i has no program argument, so the program must be in use before its sampler is set.
  glUseProgram(m_DepthAlphaProgram);
  glUniform1i(glGetUniformLocation(m_DepthAlphaProgram, "uTexture"), 0);
  return true;
}

// Without the skinned programs models are placed on the CPU, as they are
// when they have more bones than the program has slots. Like the others
// they come without and with the fragment side that can cut texels.
void Scene::LinkSkinned() {
  const std::string alphaFragment = gl_shaders::WithDefine(gl_shaders::kSceneFragment, "ALPHA_TEST");
  const std::string depthAlphaFragment = gl_shaders::WithDefine(gl_shaders::kDepthFragment, "ALPHA_TEST");
  m_SkinnedProgram = gl_program::Link(gl_shaders::kSkinnedVertex, gl_shaders::kSceneFragment);
  m_SkinnedAlphaProgram = gl_program::Link(gl_shaders::kSkinnedVertex, alphaFragment.c_str());
  m_SkinnedDepthProgram = gl_program::Link(gl_shaders::kSkinnedVertex, gl_shaders::kDepthFragment);
  m_SkinnedDepthAlphaProgram = gl_program::Link(gl_shaders::kSkinnedVertex, depthAlphaFragment.c_str());
  // It is all four or none: a single failure drops the others too, so a non-zero m_SkinnedProgram
  // means that its siblings exist as well.
  if (!m_SkinnedProgram || !m_SkinnedAlphaProgram || !m_SkinnedDepthProgram || !m_SkinnedDepthAlphaProgram) {
    for (GLuint program : {m_SkinnedProgram, m_SkinnedAlphaProgram, m_SkinnedDepthProgram, m_SkinnedDepthAlphaProgram})
      if (program) glDeleteProgram(program);
    m_SkinnedProgram = m_SkinnedAlphaProgram = m_SkinnedDepthProgram = m_SkinnedDepthAlphaProgram = 0;
  } else {
    const GLuint p = m_SkinnedProgram;
    m_Skin.viewProj = glGetUniformLocation(p, "uViewProj");
    m_Skin.view = glGetUniformLocation(p, "uView");
    m_Skin.bones = glGetUniformLocation(p, "uBones");
    m_Skin.lit = glGetUniformLocation(p, "uLit");
    m_Skin.lightDir = glGetUniformLocation(p, "uLightDir");
    m_Skin.lightColor = glGetUniformLocation(p, "uLightColor");
    m_Skin.ambient = glGetUniformLocation(p, "uAmbient");
    m_Skin.fog = glGetUniformLocation(p, "uFog");
    m_Skin.fogRange = glGetUniformLocation(p, "uFogRange");
    m_Skin.fogColor = glGetUniformLocation(p, "uFogColor");
    m_Skin.opaque = glGetUniformLocation(p, "uOpaque");
    glUseProgram(p);
    glUniform1i(glGetUniformLocation(p, "uTexture"), 0);
    glUniform1i(m_Skin.opaque, 0);
    m_sdViewProj = glGetUniformLocation(m_SkinnedDepthProgram, "uViewProj");
    m_sdBones = glGetUniformLocation(m_SkinnedDepthProgram, "uBones");
    glUseProgram(m_SkinnedDepthProgram);
    glUniform1i(glGetUniformLocation(m_SkinnedDepthProgram, "uTexture"), 0);
    m_saBones = glGetUniformLocation(m_SkinnedAlphaProgram, "uBones");
    m_saAlphaTest = glGetUniformLocation(m_SkinnedAlphaProgram, "uAlphaTest");
    m_SkinnedAlphaUniforms = LinkUniforms(m_SkinnedProgram, m_SkinnedAlphaProgram);
    glUseProgram(m_SkinnedAlphaProgram);
    glUniform1i(glGetUniformLocation(m_SkinnedAlphaProgram, "uTexture"), 0);
    m_sdaViewProj = glGetUniformLocation(m_SkinnedDepthAlphaProgram, "uViewProj");
    m_sdaBones = glGetUniformLocation(m_SkinnedDepthAlphaProgram, "uBones");
    m_sdaAlphaTest = glGetUniformLocation(m_SkinnedDepthAlphaProgram, "uAlphaTest");
    glUseProgram(m_SkinnedDepthAlphaProgram);
    glUniform1i(glGetUniformLocation(m_SkinnedDepthAlphaProgram, "uTexture"), 0);
  }
}

// The vertex array remembers both the layout and the buffer, so DrawStream only has to bind it and
// refill the buffer. The two textures of a single texel are fillers: BindTexture uses the white
// one when it is given no name.
void Scene::MakeStreamAndFillTextures() {
  glGenVertexArrays(1, &m_StreamVao);
  glGenBuffers(1, &m_StreamVbo);
  glBindVertexArray(m_StreamVao);
  glBindBuffer(GL_ARRAY_BUFFER, m_StreamVbo);
  gl_program::ApplyLayout(kSceneVertexLayout, sizeof(SceneVertex));
  // Unbound so that later attribute calls do not change the stream's layout by accident.
  glBindVertexArray(0);

  const std::uint8_t white[4] = {255, 255, 255, 255}, zero[4] = {0, 0, 0, 0};
  glGenTextures(1, &m_White);
  glBindTexture(GL_TEXTURE_2D, m_White);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glGenTextures(1, &m_Zero);
  glBindTexture(GL_TEXTURE_2D, m_Zero);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, zero);
}

// Gives back all GL objects the scene holds, so the GL context must still be current. Names are
// set to 0 and the tables emptied, because later code takes a name that is not 0 for a living
// object.
void Scene::Release() {
  m_Particles.Release();
  for (auto& [id, copy] : m_Meshes) {
    glDeleteVertexArrays(1, &copy.vao);
    glDeleteBuffers(1, &copy.vbo);
    if (copy.ibo) glDeleteBuffers(1, &copy.ibo);
  }
  m_Meshes.clear();
  for (auto& [entity, copy] : m_Entities) {
    if (copy.vao) glDeleteVertexArrays(1, &copy.vao);
    if (copy.vbo) glDeleteBuffers(1, &copy.vbo);
  }
  m_Entities.clear();
  for (auto& [number, copy] : m_Models) {
    glDeleteVertexArrays(1, &copy.vao);
    glDeleteBuffers(1, &copy.vbo);
  }
  m_Models.clear();
  m_NamedTextures.clear();
  m_Batches.clear();
  if (m_ApronVbo) glDeleteBuffers(1, &m_ApronVbo);
  if (m_ApronVao) glDeleteVertexArrays(1, &m_ApronVao);
  m_ApronVbo = m_ApronVao = 0;
  m_ApronPieces.clear();
  // The key goes together with the pieces and buffers deleted here, so that it cannot vouch for
  // geometry that is gone.
  m_ApronKey.clear();
  if (m_StreamVbo) glDeleteBuffers(1, &m_StreamVbo);
  if (m_StreamVao) glDeleteVertexArrays(1, &m_StreamVao);
  if (m_White) glDeleteTextures(1, &m_White);
  if (m_Zero) glDeleteTextures(1, &m_Zero);
  m_Zero = 0;
  for (auto& [texture, view] : m_DepthViews) {
    if (view.fbo) glDeleteFramebuffers(1, &view.fbo);
    if (view.depth) glDeleteTextures(1, &view.depth);
  }
  m_DepthViews.clear();
  m_Cameras.clear();
  if (m_Program) glDeleteProgram(m_Program);
  for (GroundProgram& ground : m_Ground) ground.Release();
  if (m_DepthProgram) glDeleteProgram(m_DepthProgram);
  if (m_AlphaProgram) glDeleteProgram(m_AlphaProgram);
  if (m_SkyProgram) glDeleteProgram(m_SkyProgram);
  m_SkyProgram = 0;
  if (m_DepthAlphaProgram) glDeleteProgram(m_DepthAlphaProgram);
  for (GLuint program : {m_SkinnedProgram, m_SkinnedAlphaProgram, m_SkinnedDepthProgram, m_SkinnedDepthAlphaProgram})
    if (program) glDeleteProgram(program);
  m_SkinnedProgram = m_SkinnedAlphaProgram = m_SkinnedDepthProgram = m_SkinnedDepthAlphaProgram = 0;
  m_SkinnedAlphaUniforms.clear();
  m_StreamVbo = m_StreamVao = m_White = m_Program = m_DepthProgram = 0;
  m_AlphaProgram = m_DepthAlphaProgram = 0;
  m_AlphaUniforms.clear();
}

// Works out the view and projection for a viewport of the given size. Without a camera or with an
// empty viewport it returns false and leaves 'out' untouched. Field of view and clip distances
// come from the context, else from the renderer, else from fixed values, so the matrices are built
// from usable numbers.
bool Scene::CameraOf(const VisRenderContext_cl& context, int viewportW, int viewportH, Camera& out) const {
  VisContextCamera_cl* camera = context.GetCamera();
  if (!camera || viewportW <= 0 || viewportH <= 0) return false;
  // A context left at the engine's default view takes the renderer's,
  // which the game sets for the whole program.
  float fovX = context.GetFOVX(), fovY = context.GetFOVY();
  // Both values have to match: a context with 90 across and 60 down has been set on purpose and
  // keeps its own.
  if (fovX == 90.0f && fovY == 0.0f) {
    fovX = Vision::Renderer.m_fFovX;
    fovY = Vision::Renderer.m_fFovY;
  }
  float nearPlane = context.GetNearClipDistance(), farPlane = context.GetFarClipDistance();
  if (nearPlane == 5.0f && farPlane == 32000.0f) {
    nearPlane = Vision::Renderer.m_fNearClip;
    farPlane = Vision::Renderer.m_fFarClip;
  }
  // The tests are written as negations so that NaN, which fails every comparison, also ends up at
  // the fallback. A far plane that is unusable beside a near plane of 5 becomes 50000.
  if (!(fovX > 0.0f && fovX < 179.0f)) fovX = 90.0f;
  if (!(nearPlane > 0.0f) || !std::isfinite(nearPlane)) nearPlane = 5.0f;
  if (!(farPlane > nearPlane) || !std::isfinite(farPlane)) farPlane = nearPlane * 10000.0f;
  // Half the angle gives the half width at distance 1. For 90 degrees that is 1, and a viewport of
  // 1024 by 768 then gives a tanY of 0.75, about 74 degrees from top to bottom.
  const float tanX = std::tan(fovX * 0.5f * kPi / 180.0f);
  float tanY = tanX * static_cast<float>(viewportH) / static_cast<float>(viewportW);
  // A vertical angle of its own takes precedence over the one that follows from the viewport's
  // shape.
  if (fovY > 0.0f && fovY < 179.0f) tanY = std::tan(fovY * 0.5f * kPi / 180.0f);

  out.viewportW = viewportW;
  out.viewportH = viewportH;
  out.nearPlane = nearPlane;
  out.farPlane = farPlane;
  out.position = camera->GetPosition();
  const VisMatrix3x3_cl& rotation = camera->GetRotationRef();
  out.view = gl_math::ViewMatrix(out.position, rotation);
  out.viewProj = gl_math::Perspective(tanX, tanY, nearPlane, farPlane) * out.view;
  // The near and far distances only enter the depth row of a perspective matrix, and the loop
  // below replaces that row, so 0.1 and 10 do not affect where the sky appears.
  out.skyViewProj = gl_math::Perspective(tanX, tanY, 0.1f, 10.0f) * gl_math::ViewMatrix(out.position, rotation, false);
  // The sky lies on the far plane (depth w / w = 1): drawn after the opaque
  // world with a depth test, it fills only what the world left uncovered.
  for (int col = 0; col < 4; ++col) out.skyViewProj.at(2, col) = out.skyViewProj.at(3, col);
  return true;
}

// Returns whether a context was drawn; if none was, the frame has not been cleared either. For
// each context, behindCovers is asked first, behindScene runs in the middle of DrawContext, and
// afterContext runs at the end, with the viewport and scissor still set. Afterwards, copies not
// drawn for a while are given back and the common GL state is restored for the next one to draw.
bool Scene::Draw(int frameWidth, int frameHeight, const TextureFn& textureOf, const AfterContextFn& afterContext,
                 const AfterContextFn& behindScene, const CoversFn& behindCovers) {
  ++m_iFrame;
  m_Cameras.clear();
  std::vector<VisRenderContext_cl*> contexts;
  const uint32_t active = Vision::Contexts.GetActiveMask();
  for (int i = 0; i < VisContextTable_cl::kSlots; ++i) {
    // The order matters where viewports overlap, because a later context clears and draws over an
    // earlier one.
    const int slot = Vision::Contexts.IsReverseOrder() ? VisContextTable_cl::kSlots - 1 - i : i;
    VisRenderContext_cl* c = Vision::Contexts.GetContext(slot);
    if (c && (active & (1u << slot)) && c->GetCamera() && !c->GetRenderTarget()) contexts.push_back(c);
  }
  bool drawn = false;
  for (VisRenderContext_cl* context : contexts) {
    const int* vp = context->GetViewport();
    int x = vp[0], y = vp[1], w = vp[2], h = vp[3];
    if (w <= 0 || h <= 0) x = y = 0, w = frameWidth, h = frameHeight;
    // The viewport counts from the top left; keep it inside the frame.
    x = std::clamp(x, 0, frameWidth);
    y = std::clamp(y, 0, frameHeight);
    w = std::min(w, frameWidth - x);
    h = std::min(h, frameHeight - y);
    Camera camera;
    if (!CameraOf(*context, w, h, camera)) continue;
    // GL counts from the bottom: in a frame 768 high, a viewport 200 high that starts at y = 100
    // begins at row 768 - 100 - 200 = 468.
    glViewport(x, frameHeight - y - h, w, h);
    // glClear ignores the viewport, so without the scissor it would wipe the other contexts'
    // pictures as well.
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, frameHeight - y - h, w, h);
    const VColorRef fog = Vision::World.GetFogColor();
    if (Vision::World.IsDepthFogEnabled())
      glClearColor(fog.r / 255.0f, fog.g / 255.0f, fog.b / 255.0f, 1.0f);
    else
      glClearColor(0, 0, 0, 1);
    // With depth writes off, glClear would leave the old depth values standing.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl_counters::g_capture.BeginView(camera.viewProj.m, frameWidth, frameHeight);
    // The sky is left out only if something will be drawn behind the scene and covers the whole
    // view; without behindScene the question is not even asked.
    DrawContext(camera, textureOf, behindScene && behindCovers && behindCovers(context), [&] {
      if (behindScene) behindScene(context);
    });
    // Stored before afterContext runs, so that steps drawn from that callback can use the same
    // camera.
    m_Cameras[context] = camera;
    if (afterContext) afterContext(context);
    gl_counters::g_capture.EndView();
    glDisable(GL_SCISSOR_TEST);
    drawn = true;
  }
  // Give back copies of mesh buffers that were not drawn for a while (or
  // went away: their ids are never reused).
  for (auto it = m_Meshes.begin(); it != m_Meshes.end();) {
    // A copy last drawn in frame 100 is kept through frame 400 and goes in frame 401, when the
    // difference of 301 first exceeds the limit.
    if (m_iFrame - it->second.lastFrame > kMeshIdleFrames) {
      glDeleteVertexArrays(1, &it->second.vao);
      glDeleteBuffers(1, &it->second.vbo);
      if (it->second.ibo) glDeleteBuffers(1, &it->second.ibo);
      it = m_Meshes.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = m_Entities.begin(); it != m_Entities.end();) {
    if (m_iFrame - it->second.lastFrame > kMeshIdleFrames) {
      if (it->second.vao) glDeleteVertexArrays(1, &it->second.vao);
      if (it->second.vbo) glDeleteBuffers(1, &it->second.vbo);
      it = m_Entities.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = m_Models.begin(); it != m_Models.end();) {
    if (m_iFrame - it->second.lastFrame > kMeshIdleFrames) {
      glDeleteVertexArrays(1, &it->second.vao);
      glDeleteBuffers(1, &it->second.vbo);
      it = m_Models.erase(it);
    } else {
      ++it;
    }
  }
  glViewport(0, 0, frameWidth, frameHeight);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glDepthMask(GL_TRUE);
  glBindVertexArray(0);
  return drawn;
}

// Switches fog for the program in use; m_bSkinnedActive has to match it, or the locations would
// belong to the wrong program. DrawContext must have set m_bFogOn before. Black adds nothing to
// the picture, so towardsBlack lets things blended by addition fade out instead of adding the
// fog's colour.
void Scene::SetFog(bool on, bool towardsBlack) {
  const bool fog = on && m_bFogOn;
  const GLint fogAt = m_bSkinnedActive ? m_Skin.fog : m_uFog,
              colorAt = m_bSkinnedActive ? m_Skin.fogColor : m_uFogColor;
  glUniform1i(fogAt, fog ? 1 : 0);
  if (!fog) return;
  const VColorRef c = Vision::World.GetFogColor();
  if (towardsBlack)
    glUniform3f(colorAt, 0, 0, 0);
  else
    glUniform3f(colorAt, c.r / 255.0f, c.g / 255.0f, c.b / 255.0f);
}

void Scene::BindTexture(GLuint name, bool repeat) { m_pSamplers->Bind(0, name ? name : m_White, true, repeat, repeat); }

// While m_bPassFixed is set, requests from the drawing code are ignored and its draws go on being
// counted under the pass chosen outside.
void Scene::SetPass(gl_counters::Pass p) {
  if (!m_bPassFixed) gl_counters::SetPass(p);
}

// Draws one context into a viewport that Draw has already set and cleared. On return the depth
// test and blending are off, depth writes are on and the depth function is GL_LESS.
void Scene::DrawContext(const Camera& camera, const TextureFn& textureOf, bool skyHidden,
                        const std::function<void()>& behindScene) {
  glUseProgram(m_Program);
  glUniformMatrix4fv(m_uView, 1, GL_FALSE, camera.view.m);
  glUniform3f(m_uOffset, 0, 0, 0);
  // This and the uniforms above go to m_Program, so m_bSkinnedActive must be false at this point.
  SetLight(false);
  // Fog needs an end beyond its start, since equal values would leave no distance for it to grow
  // over. The range is set only in that case; otherwise SetFog keeps fog off.
  m_bFogOn = Vision::World.IsDepthFogEnabled() && Vision::World.GetFogEnd() > Vision::World.GetFogStart();
  if (m_bFogOn)
    glUniform2f(m_uFogRange, static_cast<float>(Vision::World.GetFogStart()),
                static_cast<float>(Vision::World.GetFogEnd()));
  glDisable(GL_CULL_FACE);

  glUniformMatrix4fv(m_uViewProj, 1, GL_FALSE, camera.viewProj.m);
  glEnable(GL_DEPTH_TEST);
  // The sky lies at depth 1, exactly the value the buffer was cleared to. GL_LESS would reject it
  // everywhere.
  glDepthFunc(GL_LEQUAL);
  CollectEntities();

  // The opaque world first; the sky and what is drawn behind the scene go
  // on the far plane after it, so only the pixels the world left uncovered
  // are shaded for them (most of the screen is ground). What they show is
  // what drawing them first and the world over them would show.
  glDepthMask(GL_TRUE);
  DrawMeshBuffers(camera, textureOf, false);
  DrawGroundApron(camera, textureOf);
  DrawBatches(camera, textureOf, false);
  glDepthMask(GL_FALSE);
  SetPass(gl_counters::Pass::Sky);
  if (!skyHidden) DrawSky(camera, textureOf);
  behindScene();
  // The sky has a program of its own and behindScene may change any state, so everything the
  // translucent passes rely on is set again here.
  glDisable(GL_BLEND);
  glUseProgram(m_Program);
  glUniformMatrix4fv(m_uViewProj, 1, GL_FALSE, camera.viewProj.m);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  // Translucent things test depth but do not write it.
  DrawMeshBuffers(camera, textureOf, true);
  DrawBatches(camera, textureOf, true);
  DrawParticles(camera, textureOf);
  SetPass(gl_counters::Pass::Other);
  // Depth writes come back before the lines, which are still tested against the scene. The texts
  // follow without a depth test, so nothing in the scene can hide them.
  glDepthMask(GL_TRUE);
  DrawLines();
  glDisable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  DrawTexts(camera);
  glDisable(GL_BLEND);
}

// Returns the renderer's directional light if it is asked for and exists, otherwise the fixed sun
// in the default light's colour. It touches no GL state.
Light LightFor(bool directional) {
  Light l{};
  const VisRenderer_cl& r = Vision::Renderer;
  if (directional && r.HasDirectionalLight()) {
    const float* d = r.GetDirectionalLightDirection();
    const float* c = r.GetDirectionalLightColor();
    for (int i = 0; i < 3; ++i) {
      // std::clamp would hand a NaN straight back, so values are checked for being finite first. A
      // colour part of 6 becomes 4, a NaN becomes 0, and the single ambient value serves all three
      // channels.
      l.dir[i] = std::isfinite(d[i]) ? d[i] : 0.0f;
      l.color[i] = std::isfinite(c[i]) ? std::clamp(c[i], 0.0f, 4.0f) : 0.0f;
      l.ambient[i] =
          std::isfinite(r.GetDirectionalLightAmbient()) ? std::clamp(r.GetDirectionalLightAmbient(), 0.0f, 1.0f) : 0.0f;
    }
    return l;
  }
  const VColorRef light = r.GetDefaultLightColor();
  const float c[3] = {light.r / 255.0f, light.g / 255.0f, light.b / 255.0f};
  // Only the diffuse part takes the light's colour. A white default light gives 0.75 beside an
  // ambient of 0.35, which together make 1.10; a black one still leaves the 0.35.
  for (int i = 0; i < 3; ++i) {
    l.dir[i] = kSunDirection[i];
    l.color[i] = c[i] * kDiffuse;
    l.ambient[i] = kAmbient;
  }
  return l;
}

// The values go to the program in use, and the flag only picks the locations. It therefore has to
// be called again after a change between the scene and the skinned program.
void Scene::SetLight(bool directional) {
  const Light l = LightFor(directional);
  glUniform3f(m_bSkinnedActive ? m_Skin.lightDir : m_uLightDir, l.dir[0], l.dir[1], l.dir[2]);
  glUniform3f(m_bSkinnedActive ? m_Skin.lightColor : m_uLightColor, l.color[0], l.color[1], l.color[2]);
  glUniform3f(m_bSkinnedActive ? m_Skin.ambient : m_uAmbient, l.ambient[0], l.ambient[1], l.ambient[2]);
}

// Drops what is remembered under this texture's address, along with the framebuffer and depth
// texture of its depth view. It has to be called when a texture goes away, as the tables know
// textures by their pointers alone.
void Scene::ForgetTexture(const VisTextureObject_cl* texture) {
  // A texture made later at the same address is a new colour map.
  for (auto& [id, copy] : m_Meshes) copy.colorMap.Forget(texture);
  for (ApronPiece& piece : m_ApronPieces) piece.colorMap.Forget(texture);
  auto it = m_DepthViews.find(texture);
  if (it == m_DepthViews.end()) return;
  if (it->second.fbo) glDeleteFramebuffers(1, &it->second.fbo);
  if (it->second.depth) glDeleteTextures(1, &it->second.depth);
  m_DepthViews.erase(it);
}

// Uploads the vertices and draws them once; an empty list draws nothing. Program, textures and
// blending must already be set by the caller. The buffer is filled anew on each call, so nothing
// from an earlier call can be drawn again.
void Scene::DrawStream(const std::vector<SceneVertex>& vertices, GLenum mode) {
  if (vertices.empty()) return;
  glBindVertexArray(m_StreamVao);
  glBindBuffer(GL_ARRAY_BUFFER, m_StreamVbo);
  gl_counters::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(SceneVertex)),
                          vertices.data(), GL_STREAM_DRAW);
  auto draw = [&] { gl_counters::DrawArrays(mode, 0, static_cast<GLsizei>(vertices.size())); };
  // Only draws by m_Program are redirected, as other programs have variants of their own or none.
  // The threshold of -1 lies below any alpha from 0 to 1.
  if (g_bOneProgram && CurrentProgram() == static_cast<GLint>(m_Program))
    DrawCutting(-1.0f, draw);
  else
    draw();
}

}  // namespace gl_scene
