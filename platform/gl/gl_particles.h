#pragma once
// The particle groups' sprites: their own program (texture times colour,
// fog reckoned per vertex, no lighting and no alpha test, so the depth test
// runs before shading), and their fill bounded: a blended group whose
// sprites together cover much of the view (ground fog, smoke) is drawn into
// a layer of a quarter of the view's width and height, laid over the frame
// once, where no sprite costs more than a sixteenth of the view; the other
// groups (sparks, spray) cover less than half the view and stay sharp.
// The layer tests the nearest depth of the pixels each of its texels
// stands for, and each pixel takes from it by its own depth, so that the
// edges of what stands in the sprites (a helicopter in fog) stay sharp.
#include <epoxy/gl.h>

#include <array>
#include <cstdint>
#include <vector>

#include "platform/gl/gl_math.h"

namespace gl_particles {

struct Vertex {
  float pos[3];
  float uv[2];
  std::uint8_t color[4];
};

// The summed share of the view from which a blended group goes into the
// layer, and the layer's size as a divisor of the view's.
inline constexpr float kLayerFromArea = 0.5f;
inline constexpr int kLayerDivisor = 4;
// The texture units the pass binds its own samplers to (from unit 0), and
// leaves without any.
inline constexpr int kUnitsUsed = 3;
// Whether a group of this transparency whose sprites cover `area` views
// together is drawn into the layer.
bool DrawnSmall(int transparency, float area);

// Test equipment: on, the layer is laid over the whole view whatever its
// sprites reach (the picture is the same); and the frame rectangle the
// last layer was laid over (x0, y0, x1, y1, ends excluded, rows from the
// bottom; all zero when none was).
void SetLayerOverWholeViewForTesting(bool on);
std::array<int, 4> LastLayerRectangle();

struct Fog {
  bool on = false;
  float start = 0, end = 0;
  float color[3] = {0, 0, 0};
};

class Pass {
 public:
  Pass() = default;
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;

  // Needs the GL context current.
  bool Init();
  void Release();
  // The particles of one view, drawn into the bound frame under its
  // viewport and scissor, testing the frame's depth and writing none; the
  // view's clip distances tell how far its depths lie.
  void Begin(const gl_math::Mat4& view, const gl_math::Mat4& viewProj, const Fog& fog, float nearPlane, float farPlane);
  // One group in render order; texture 0 draws it white. Drawn small, it
  // goes into the layer, else straight into the frame (after what the
  // layer holds is laid over it, so the order stays).
  void Draw(const std::vector<Vertex>& vertices, GLuint texture, int transparency, bool fogTowardsBlack,
            bool drawnSmall);
  // Lays the layer over the frame; leaves no program, blending off and
  // the frame, viewport and scissor as Begin found them.
  void End();

 private:
  bool OpenLayer();
  void BindFrameDepth();
  void Composite();
  void Upload(const std::vector<Vertex>& vertices);
  // Widens the frame's rectangle the layer holds sprites in by these.
  void AddToLayerBounds(const std::vector<Vertex>& vertices);

  GLuint m_Program = 0, m_CompositeProgram = 0, m_NearestDepthProgram = 0;
  GLint m_uViewProj = -1, m_uView = -1, m_uFog = -1, m_uFogRange = -1, m_uFogColor = -1, m_uPremultiply = -1;
  GLint m_cFrameOrigin = -1, m_cLayerTexel = -1, m_cLayerLast = -1, m_cDepthK = -1, m_nFrameView = -1;
  GLuint m_Vao = 0, m_Vbo = 0, m_EmptyVao = 0, m_Sampler = 0, m_DepthSampler = 0, m_White = 0;
  // The layer: colour (premultiplied by alpha) and the frame's nearest
  // depths; the frame that lays it over the frame's colour texture.
  GLuint m_LayerFbo = 0, m_LayerColor = 0, m_LayerDepth = 0;
  GLuint m_CompositeFbo = 0, m_CompositeColor = 0, m_FrameDepth = 0;
  // (far - near) / (far + near) of the view; 0: unknown, no layer.
  float m_DepthK = 0;
  int m_LayerSize[2] = {0, 0};
  int m_LayerUsed[2] = {0, 0};
  // The view's matrix, and the rectangle of the frame's pixels (x0, y0,
  // x1, y1, ends excluded) the layer's sprites reach this time: laid over
  // the frame, the layer changes no pixel outside it.
  gl_math::Mat4 m_ViewProj;
  int m_LayerBounds[4] = {0, 0, 0, 0};
  bool m_bLayerBroken = false, m_bLayerOpen = false;
  // The frame the pass draws into, as Begin found it.
  GLint m_Frame = 0;
  GLint m_Viewport[4] = {0, 0, 0, 0};
  GLint m_Scissor[4] = {0, 0, 0, 0};
  GLboolean m_bScissor = GL_FALSE;
  Fog m_Fog;
};

}  // namespace gl_particles
