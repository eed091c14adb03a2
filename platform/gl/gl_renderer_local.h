#pragma once
// What the pieces of the OpenGL renderer share: its sources alone include
// this.
#include <SDL.h>
#include <epoxy/gl.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/render_steps.h"
#include "platform/engine/texture.h"
#include "platform/engine/video_renderer.h"
#include "platform/gl/gl_counters.h"
#include "platform/gl/gl_program.h"
#include "platform/gl/gl_scene.h"
#include "platform/gl/gl_screen_box.h"

class VisRenderContext_cl;

namespace gl_renderer {

using gl_screen_box::Box;
using gl_screen_box::Region;

struct Vertex {
  float x, y, u, v;
  float r, g, b, a;
};
// How the mask and glow programs read a Vertex.
inline constexpr gl_program::VertexAttribute kVertexLayout[] = {
    {0, 2, GL_FLOAT, GL_FALSE, offsetof(Vertex, x)},
    {1, 2, GL_FLOAT, GL_FALSE, offsetof(Vertex, u)},
    {2, 4, GL_FLOAT, GL_FALSE, offsetof(Vertex, r)},
};

// Masks next to each other in draw order that share a texture and the way
// it is drawn go into one draw: a draw's triangles are blended in their
// order, so the picture is the same as mask by mask.
struct MaskRun {
  GLuint name;
  bool linear, wrapU, wrapV, depthWrite;
  int transparency;
  std::size_t first, count;
  bool SameStateAs(const MaskRun& o) const {
    return name == o.name && linear == o.linear && wrapU == o.wrapU && wrapV == o.wrapV && depthWrite == o.depthWrite &&
           transparency == o.transparency;
  }
  bool operator==(const MaskRun& o) const { return SameStateAs(o) && first == o.first && count == o.count; }
};

// A screen context as an empty 3-D view leaves it: its viewport cleared.
struct SceneContext {
  GLint viewport[4] = {0, 0, 0, 0};
  GLfloat clear[4] = {0, 0, 0, 0};
  bool operator==(const SceneContext& o) const {
    return std::memcmp(viewport, o.viewport, sizeof viewport) == 0 && std::memcmp(clear, o.clear, sizeof clear) == 0;
  }
};

inline bool SameVertices(const std::vector<Vertex>& a, const std::vector<Vertex>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Vertex)) == 0);
}

// What a frame draws over its 3-D view, in the order drawn, and what its
// 3-D view left when that drew nothing.
struct FrameList {
  bool valid = false;
  std::vector<Vertex> masks;
  std::vector<MaskRun> runs;
  std::vector<Vertex> lines, texts;
  std::uint64_t textureChanges = 0;
  bool sceneDrawn = false;
  std::vector<SceneContext> contexts;
  // The kept picture of a still scene the frame was laid over (0: none).
  std::uint64_t stillScene = 0;

  void Clear() {
    valid = false;
    stillScene = 0;
    masks.clear();
    runs.clear();
    lines.clear();
    texts.clear();
    contexts.clear();
    sceneDrawn = false;
  }
  bool SameListsAs(const FrameList& o) const {
    return runs == o.runs && SameVertices(masks, o.masks) && SameVertices(lines, o.lines) &&
           SameVertices(texts, o.texts);
  }
  bool SameSceneAs(const FrameList& o) const { return sceneDrawn == o.sceneDrawn && contexts == o.contexts; }
};

// Calls fn(name, value) for each item "Name=a,b,c,d" of a parameter text
// "Name=a,b,c,d;..." whose numbers read whole (missing components are 0).
template <class Fn>
void ForEachEffectParam(const std::string& params, const Fn& fn) {
  std::size_t at = 0;
  while (at < params.size()) {
    std::size_t end = params.find(';', at);
    if (end == std::string::npos) end = params.size();
    const std::string item = params.substr(at, end - at);
    at = end + 1;
    const std::size_t eq = item.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    float v[4] = {0, 0, 0, 0};
    bool ok = true;
    std::size_t p = eq + 1;
    for (int i = 0; i < 4 && p <= item.size() && ok; ++i) {
      std::size_t comma = item.find(',', p);
      if (comma == std::string::npos) comma = item.size();
      const std::string number = item.substr(p, comma - p);
      char* stop = nullptr;
      v[i] = std::strtof(number.c_str(), &stop);
      ok = !number.empty() && stop && *stop == '\0' && std::isfinite(v[i]);
      p = comma + 1;
      if (comma == item.size()) break;
    }
    if (ok) fn(item.substr(0, eq), v);
  }
}

class GlRenderer final : public VideoRenderer {
 public:
  ~GlRenderer() override { Detach(); }
  std::uint32_t PrepareWindow() override;
  bool Attach(SDL_Window* window) override;
  void SetMode(int width, int height, bool waitRetrace) override;
  void Present() override;
  bool ReadFrame(int x, int y, int width, int height, std::uint8_t* rgb) override;
  void Detach() override;

 private:
  // The window, the frame and its textures (gl_renderer.cpp).
  static void OnTextureReleased(const VisTextureObject_cl* texture);
  void ReleaseFrame();
  // The GL copy of an engine texture, made at its first use and made again
  // after the texture's pixels were uploaded anew.
  GLuint TextureOf(const VisTextureObject_cl* texture);

  // The render loops' steps (gl_renderer_steps.cpp).
  // What a context's own loop asked for after its scene pass, in order:
  // a clear other than the scene's starts a pass over the glowing parts
  // (colour cleared, depth kept so hidden parts stay hidden), whose entity
  // pass draws the entities again; copies of the frame into textures; and
  // screen-mask collections drawn with their techniques.
  // A loop that copies the whole frame away, draws its glowing parts and
  // their blur over it and then puts the copy back whole before adding the
  // glow has that work done in a frame of its own instead (sharing the
  // depth): the scene stays where it is, and neither the copy nor putting
  // it back is made.
  void ReplaySteps(const VisRenderContext_cl* context, const gl_scene::TextureFn& textureOf);
  // Where a context's steps copy the whole frame into a texture (copy),
  // start drawing over it (clear: the next step) and put that copy back
  // over the whole frame unblended as the first mask of a later step
  // (restore), the texture not copied into nor read in between nor read
  // after; the context's viewport is the whole frame. Not valid when the
  // steps do not take that shape or the frame of its own cannot be made.
  struct InPlace {
    bool valid = false;
    std::size_t copy = 0, clear = 0, restore = 0;
  };
  InPlace PlanInPlace(const std::vector<const VisRenderStep_t*>& steps);
  // The frame of its own a loop's work over the scene is drawn in: a colour
  // texture of the frame's size and the frame's depth.
  bool MakeScratch();
  void ReleaseScratch();
  // Whether the context's quads behind its scene include one drawn without
  // blending over the whole of the current viewport (a sky picture): all
  // that lies behind the world is then that quad's.
  bool OverlayQuadsCoverView(const VisRenderContext_cl* context);
  // The overlay quads a context's render hooks drew, in order, in the
  // pixels of the context's viewport (which is set), on the far plane
  // behind the world the view has drawn.
  void DrawOverlayQuads(const VisRenderContext_cl* context);
  // Frame rows from y up (and columns from x) as many as the texture
  // holds, placed so that the last row copied lands on the texture's top
  // row: an image smaller than its power-of-two texture sits at the top,
  // where the masks that show it take it from.
  void CopyFrame(const VisRenderStep_t& step);
  // The masks from the first-th on.
  void DrawMaskSteps(const std::vector<VisMaskStep_t>& masks, std::size_t first = 0);
  // A parameter text "Name=a,b,c,d;..." sets each named vec4 uniform the
  // program has (missing components are 0; bad numbers leave it alone).
  static void SetEffectParams(GLuint program, const std::string& params);

  // The glow's passes kept to their boxes (gl_renderer_glow.cpp).
  // The pixels a clear reaches: the scissor's, else the whole frame.
  Box ScissorBox() const;
  // Whether a context's glow passes in a frame of their own keep to their
  // boxes: every mask of its steps keeps black black, and no test asks
  // for the whole view.
  static bool GlowKeptToBoxes(const std::vector<const VisRenderStep_t*>& steps);
  // A frame of this height begins: no glow laid over it yet.
  static void StartGlowCount(int frameHeight);
  static void CountGlow(const std::vector<Box>& boxes);
  // The pixels a mask step is drawn over, in boxes: with the passes kept
  // to their boxes, those whose colour it may change (for a mask that
  // adds, boxes that share no pixel); else all it covers, in one box. The
  // frame's pixels it writes black are made black first where they may
  // not be, and what may not be black afterwards is followed. No box: the
  // mask is not drawn.
  std::vector<Box> MaskBoxes(const VisMaskStep_t& mask, const gl_screen_box::ScreenQuad& quad, const Region& lit);

  // The 2-D layer: masks, lines and printed text (gl_renderer_masks.cpp).
  static void AddQuad(std::vector<Vertex>& out, float x, float y, float w, float h, float u1, float v1, float u2,
                      float v2, const float color[4], float angle, float cx, float cy);
  // An upright quad's edge onto the pixel grid: the pixels whose centres
  // lie in [from, to) (centres at k + 0.5), with at least one pixel for a
  // quad of any size. Edges are put between pixels: an edge exactly on a
  // row of centres, as the original device's positions give, would be left
  // to float rounding, and thin lines then came and went with the position
  // and the screen size.
  static void SnapSpan(float& from, float& size);
  // The live masks' quads in draw order, as runs of one texture and state.
  void BuildMasks(FrameList& out);
  // Whether the quads from vertices[first] on have colour alpha 1 and sample
  // only texels of alpha 255: those their texture range covers, one more
  // on every side for filtering, the edge texels where the range is
  // clamped and every texel where it repeats past the texture.
  bool OpaqueQuads(const VisTextureObject_cl* texture, const std::vector<Vertex>& vertices, std::size_t first,
                   bool wrapU, bool wrapV);
  void DrawMasks(const FrameList& list);
  // The frame's 2-D lines, over the masks, in screen pixels.
  void BuildScreenLines(FrameList& out);
  // Screen-pixel vertices in their own colours, over everything drawn so
  // far (no depth test), blended by their alpha or not.
  void DrawUntextured(const std::vector<Vertex>& vertices, GLenum mode, bool blend);
  // The frame's printed lines, over everything else: the built-in font at
  // twice its size in white, each set pixel with a black shadow one pixel
  // down and right so it reads over the sky as well as the ground. A line
  // stops at the frame's right edge.
  void BuildScreenTexts(FrameList& out);
  // The screen masks, 2-D lines and printed text over the frame's picture;
  // the frame's lists become those of the frame kept in m_Fbo.
  void DrawOverlays(FrameList& next);
  // Screen quads of the frame for its capture, in the current pass.
  void RecordScreen(const std::vector<Vertex>& vertices) const;

  // A still scene's picture and the probe of an empty view (gl_renderer_still.cpp).
  // Copies the scene just drawn into m_Fbo, before anything is laid over
  // it, into the still scene's picture (made at the first use for the
  // frame's size). Colour alone: nothing laid over a still scene tests its
  // depth.
  void KeepStillScene(FrameList& next);
  void ReleaseStillScene();
  // The viewport and clear colour of a screen context just drawn: an empty
  // 3-D view leaves exactly these in the frame.
  static void RecordContext(FrameList& out);
  // Runs the 3-D view's passes into the one-pixel probe frame and counts
  // their primitives; true when there were none (what the view would leave
  // is then in out's contexts). The probe is no part of the frame's
  // counters.
  bool ProbeScene(const gl_scene::TextureFn& textureOf, FrameList& out);

  SDL_Window* m_pWindow = nullptr;
  SDL_GLContext m_Context = nullptr;
  gl_counters::FrameCounters m_Counters;
  GLuint m_MaskProgram = 0, m_PresentProgram = 0, m_BlurProgram = 0, m_GlowProgram = 0;
  // Textures the frame was copied into, by engine texture.
  struct RenderTarget {
    GLuint name = 0;
    int width = 0, height = 0;
    // The texels that may not be black (in colour; alpha aside).
    Region lit;
  };
  // Whether the glow's passes of the context being replayed keep to their
  // boxes, and the pixels of the frame being drawn that may not be black.
  bool m_bBoxed = false;
  Region m_Dirty;

  std::unordered_map<const VisTextureObject_cl*, RenderTarget> m_Targets;
  GLint m_uScreen = -1, m_uMaskDepth = -1, m_uInvGamma = -1;
  GLuint m_Vao = 0, m_Vbo = 0, m_EmptyVao = 0, m_White = 0;
  // The lists of the frame kept in m_Fbo, and those of the frame being
  // made (kept apart to spare per-frame allocations).
  FrameList m_Shown, m_Next;
  // Bumped whenever a GL copy of a texture is made, remade or given back.
  std::uint64_t m_iTextureChanges = 0;
  bool m_bSceneWasEmpty = false;
  // What the window was last given, and how many frames in a row gave it
  // the same kept frame.
  struct Shown {
    int width = 0, height = 0;
    float invGamma[3] = {1, 1, 1};
    bool operator==(const Shown& o) const {
      return width == o.width && height == o.height && std::memcmp(invGamma, o.invGamma, sizeof invGamma) == 0;
    }
  };
  Shown m_LastShown;
  int m_iShownTimes = 0;
  bool m_bWindowTouched = true;
  int m_iWindowListener = 0;
  GLuint m_ProbeFbo = 0, m_ProbeColor = 0, m_ProbeDepth = 0, m_ProbeQuery = 0;
  gl_program::Samplers m_Samplers;
  gl_scene::Scene m_Scene;
  GLuint m_Fbo = 0, m_FrameColor = 0, m_FrameDepth = 0;
  // The picture of a scene standing still under the pages, and which one
  // it is (0: none kept; each new picture a new number).
  GLuint m_StillFbo = 0, m_StillColor = 0;
  std::uint64_t m_iStillScene = 0, m_iStillScenes = 0;
  GLuint m_ScratchFbo = 0, m_ScratchColor = 0;
  int m_iWidth = 0, m_iHeight = 0;
  struct OpaqueRect {
    std::array<int, 4> rect;  // texels x0, y0, x1, y1, all inclusive
    bool opaque;
  };
  struct GlTexture {
    GLuint name;
    int uploads;  // the texture's upload count the copy was made at
    // What OpaqueQuads found, until the next upload.
    std::vector<OpaqueRect> opaqueRects = {};
  };
  std::unordered_map<const VisTextureObject_cl*, GlTexture> m_Textures;
};

}  // namespace gl_renderer
