#include "platform/gl/gl_renderer.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/game.h"
#include "platform/engine/render_calls.h"
#include "platform/engine/render_steps.h"
#include "platform/engine/screen_mask.h"
#include "platform/engine/sdl_events.h"
#include "platform/engine/texture.h"
#include "platform/engine/video.h"
#include "platform/engine/vision.h"
#include "platform/gl/gl_counters.h"
#include "platform/gl/gl_font.h"
#include "platform/gl/gl_program.h"
#include "platform/gl/gl_scene.h"
#include "platform/gl/gl_shaders.h"
#include "platform/win32/diagnostics.h"

namespace {

struct Vertex {
  float x, y, u, v;
  float r, g, b, a;
};
// How the mask and glow programs read a Vertex.
constexpr gl_program::VertexAttribute kVertexLayout[] = {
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

bool SameVertices(const std::vector<Vertex>& a, const std::vector<Vertex>& b) {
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

class GlRenderer;
GlRenderer* g_current = nullptr;

class GlRenderer final : public VideoRenderer {
 public:
  ~GlRenderer() override { Detach(); }

  std::uint32_t PrepareWindow() override {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    return SDL_WINDOW_OPENGL;
  }

  bool Attach(SDL_Window* window) override {
    m_pWindow = window;
    m_Context = SDL_GL_CreateContext(window);
    if (!m_Context) return false;
    SDL_GL_MakeCurrent(window, m_Context);
    if (epoxy_gl_version() < 33) {
      diagnostics::Console("velmora: OpenGL 3.3 is not available\n");
      Detach();
      return false;
    }
    m_MaskProgram = gl_program::Link(gl_shaders::kMaskVertex, gl_shaders::kMaskFragment);
    m_PresentProgram = gl_program::Link(gl_shaders::kPresentVertex, gl_shaders::kPresentFragment);
    m_BlurProgram = gl_program::Link(gl_shaders::kMaskVertex, gl_shaders::kBlurFragment);
    m_GlowProgram = gl_program::Link(gl_shaders::kMaskVertex, gl_shaders::kGlowFragment);
    m_Samplers.Init();
    if (!m_MaskProgram || !m_PresentProgram || !m_BlurProgram || !m_GlowProgram || !m_Scene.Init(m_Samplers)) {
      Detach();
      return false;
    }
    auto text = [](GLenum name) {
      const GLubyte* value = glGetString(name);
      return value ? std::string(reinterpret_cast<const char*>(value)) : std::string("?");
    };
    Vision::Error.Log(("Renderer: OpenGL " + text(GL_VERSION) + " (" + text(GL_RENDERER) + ")").c_str());
    m_uScreen = glGetUniformLocation(m_MaskProgram, "uScreen");
    m_uMaskDepth = glGetUniformLocation(m_MaskProgram, "uDepth");
    m_uInvGamma = glGetUniformLocation(m_PresentProgram, "uInvGamma");
    glUseProgram(m_MaskProgram);
    glUniform1i(glGetUniformLocation(m_MaskProgram, "uTexture"), 0);
    glUseProgram(m_PresentProgram);
    glUniform1i(glGetUniformLocation(m_PresentProgram, "uFrame"), 0);
    for (GLuint program : {m_BlurProgram, m_GlowProgram}) {
      glUseProgram(program);
      glUniform1i(glGetUniformLocation(program, "uTexture"), 0);
    }

    glGenVertexArrays(1, &m_Vao);
    glGenBuffers(1, &m_Vbo);
    glBindVertexArray(m_Vao);
    glBindBuffer(GL_ARRAY_BUFFER, m_Vbo);
    gl_program::ApplyLayout(kVertexLayout, sizeof(Vertex));
    glGenVertexArrays(1, &m_EmptyVao);
    const std::uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &m_White);
    glBindTexture(GL_TEXTURE_2D, m_White);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    gl_counters::TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_counters::TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    m_Counters.Init();
    // Whatever happens to the window (shown, uncovered, resized) may have
    // taken the last frame off it: the next one is shown in any case.
    m_iWindowListener = sdl_events::AddListener([this](const SDL_Event& event) {
      if (event.type != SDL_WINDOWEVENT) return;
      switch (event.window.event) {
        case SDL_WINDOWEVENT_ENTER:
        case SDL_WINDOWEVENT_LEAVE:
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST: break;
        default: m_bWindowTouched = true; break;
      }
    });
    g_current = this;
    VisTextureObject_cl::SetReleaseHook(&GlRenderer::OnTextureReleased);
    SetMode(1024, 768, true);
    return true;
  }

  void SetMode(int width, int height, bool waitRetrace) override {
    if (!m_Context || width <= 0 || height <= 0) return;
    SDL_GL_MakeCurrent(m_pWindow, m_Context);
    SDL_GL_SetSwapInterval(waitRetrace ? 1 : 0);
    if (width == m_iWidth && height == m_iHeight && m_Fbo) return;
    ReleaseFrame();
    if (!m_ProbeFbo) {
      // The 3-D view's probe: a one-pixel frame its passes draw into when
      // only their count of primitives is wanted.
      glGenRenderbuffers(1, &m_ProbeColor);
      glBindRenderbuffer(GL_RENDERBUFFER, m_ProbeColor);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1, 1);
      glGenRenderbuffers(1, &m_ProbeDepth);
      glBindRenderbuffer(GL_RENDERBUFFER, m_ProbeDepth);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 1, 1);
      glGenFramebuffers(1, &m_ProbeFbo);
      glBindFramebuffer(GL_FRAMEBUFFER, m_ProbeFbo);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_ProbeColor);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_ProbeDepth);
      glGenQueries(1, &m_ProbeQuery);
    }
    m_iWidth = width;
    m_iHeight = height;
    glGenTextures(1, &m_FrameColor);
    glBindTexture(GL_TEXTURE_2D, m_FrameColor);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gl_counters::TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl_counters::TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl_counters::TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_counters::TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // A texture, not a render buffer: the sprite layer reads the frame's
    // depth to lay its low-resolution sprites over the right pixels.
    glGenTextures(1, &m_FrameDepth);
    glBindTexture(GL_TEXTURE_2D, m_FrameDepth);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, width, height, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                 nullptr);
    gl_counters::TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_counters::TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl_counters::TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl_counters::TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &m_Fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, m_Fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_FrameColor, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, m_FrameDepth, 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
      diagnostics::Console("velmora: the GL frame buffer is incomplete\n");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  void Present() override {
    if (!m_Context || !m_Fbo) return;
    SDL_GL_MakeCurrent(m_pWindow, m_Context);
    const gl_scene::TextureFn textureOf = [this](const VisTextureObject_cl* texture) { return TextureOf(texture); };
    // The frame's 2-D lists come first: when they, the textures they show
    // and an empty 3-D view are those of the frame kept in m_Fbo, that
    // frame is shown again instead of being drawn anew.
    FrameList& next = m_Next;
    next.Clear();
    BuildMasks(next);
    BuildScreenLines(next);
    BuildScreenTexts(next);
    // A scene standing still under the pages (a paused mission) is drawn
    // once into a picture of its own; the frames after it lay their pages
    // over that picture, and when the pages do not change either the whole
    // kept frame is shown.
    const bool still = render_steps::SceneFrozen();
    if (!still) m_iStillScene = 0;
    const bool overStill = still && m_iStillScene != 0;
    const bool keep = m_Shown.valid && m_iTextureChanges == m_Shown.textureChanges && next.SameListsAs(m_Shown) &&
                      (overStill ? m_Shown.stillScene == m_iStillScene
                                 : m_Shown.stillScene == 0 && m_bSceneWasEmpty && render_steps::Pending().empty() &&
                                       ProbeScene(textureOf, next) && next.SameSceneAs(m_Shown));
    m_Counters.Begin(m_iWidth, m_iHeight);
    if (keep) {
      ++gl_counters::g_counting.framesKept;
    } else if (overStill) {
      glBindFramebuffer(GL_READ_FRAMEBUFFER, m_StillFbo);
      glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_Fbo);
      glBlitFramebuffer(0, 0, m_iWidth, m_iHeight, 0, 0, m_iWidth, m_iHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
      glBindFramebuffer(GL_FRAMEBUFFER, m_Fbo);
      glViewport(0, 0, m_iWidth, m_iHeight);
      glDepthMask(GL_TRUE);
      glClearDepth(1.0);
      glClear(GL_DEPTH_BUFFER_BIT);
      next.stillScene = m_iStillScene;
      DrawOverlays(next);
    } else {
      // The depth views come first: the scene's ground reads them.
      m_Scene.RenderDepthViews(textureOf);
      glBindFramebuffer(GL_FRAMEBUFFER, m_Fbo);
      glViewport(0, 0, m_iWidth, m_iHeight);
      glDepthMask(GL_TRUE);
      glClearColor(0, 0, 0, 1);
      glClearDepth(1.0);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      next.contexts.clear();
      const std::int64_t drawsBefore = gl_counters::g_counting.draws;
      next.sceneDrawn = m_Scene.Draw(
          m_iWidth, m_iHeight, textureOf,
          [this, &textureOf, &next](const VisRenderContext_cl* context) {
            RecordContext(next);
            const gl_counters::PassScope glow(gl_counters::Pass::Glow);
            ReplaySteps(context, textureOf);
          },
          [this](const VisRenderContext_cl* context) { DrawOverlayQuads(context); },
          [this](const VisRenderContext_cl* context) { return OverlayQuadsCoverView(context); });
      // A view that drew nothing here is probed before the next frame is
      // drawn; one that drew is taken to draw again (probing it would
      // draw it twice).
      m_bSceneWasEmpty = gl_counters::g_counting.draws == drawsBefore;
      if (still) KeepStillScene(next);
      DrawOverlays(next);
    }

    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(m_pWindow, &dw, &dh);
    float inv[3];
    bool identity = true;
    for (int i = 0; i < 3; ++i) {
      float g = VVideo::GetGamma(i);
      inv[i] = (std::isfinite(g) && g > 0.0f) ? 1.0f / g : 1.0f;
      identity = identity && inv[i] == 1.0f;
    }
    // The window still shows a kept frame it was given twice (so both of
    // its buffers hold it) at the same size and gamma, and nothing has
    // happened to the window since: it is left as it is. Showing the frame
    // again is a full-window copy, the most of an idle frame's cost.
    const Shown shown{dw, dh, {inv[0], inv[1], inv[2]}};
    if (!keep || m_bWindowTouched || !(shown == m_LastShown)) m_iShownTimes = 0;
    m_bWindowTouched = false;
    m_LastShown = shown;
    if (m_iShownTimes >= 2) {
      ++gl_counters::g_counting.presentsSkipped;
      m_Counters.End();
      gl_counters::SetPass(gl_counters::Pass::Other);
      gl_counters::EndFrame();
      return;
    }
    ++m_iShownTimes;
    gl_counters::SetPass(gl_counters::Pass::Present);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, dw, dh);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    if (identity) {
      // At gamma 1.0 the ramp changes nothing: the frame is copied to the
      // window as it is (scaled the way the gamma pass samples it).
      glBindFramebuffer(GL_READ_FRAMEBUFFER, m_Fbo);
      glBlitFramebuffer(0, 0, m_iWidth, m_iHeight, 0, 0, dw, dh, GL_COLOR_BUFFER_BIT,
                        dw == m_iWidth && dh == m_iHeight ? GL_NEAREST : GL_LINEAR);
      gl_counters::CountWritten(static_cast<std::uint64_t>(std::max(dw, 0)) *
                                static_cast<std::uint64_t>(std::max(dh, 0)));
      glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    } else {
      glUseProgram(m_PresentProgram);
      glUniform3f(m_uInvGamma, inv[0], inv[1], inv[2]);
      m_Samplers.Bind(0, m_FrameColor, true, false, false);
      glBindVertexArray(m_EmptyVao);
      ++gl_counters::g_counting.gammaPasses;
      gl_counters::DrawArrays(GL_TRIANGLES, 0, 3);
    }
    m_Counters.End();
    gl_counters::SetPass(gl_counters::Pass::Other);
    SDL_GL_SwapWindow(m_pWindow);
    gl_counters::EndFrame();
  }

  bool ReadFrame(int x, int y, int width, int height, std::uint8_t* rgb) override {
    if (!m_Context || !m_Fbo || !rgb || width <= 0 || height <= 0 || x < 0 || y < 0 || x > m_iWidth - width ||
        y > m_iHeight - height)
      return false;
    SDL_GL_MakeCurrent(m_pWindow, m_Context);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_Fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> upside(row * static_cast<std::size_t>(height));
    glReadPixels(x, m_iHeight - y - height, width, height, GL_RGB, GL_UNSIGNED_BYTE, upside.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // GL counts rows from the bottom.
    for (int r = 0; r < height; ++r)
      std::memcpy(rgb + static_cast<std::size_t>(r) * row,
                  upside.data() + static_cast<std::size_t>(height - 1 - r) * row, row);
    return glGetError() == GL_NO_ERROR;
  }

  void Detach() override {
    if (g_current == this) {
      g_current = nullptr;
      VisTextureObject_cl::SetReleaseHook(nullptr);
    }
    if (m_iWindowListener) sdl_events::RemoveListener(m_iWindowListener);
    m_iWindowListener = 0;
    if (!m_Context) return;
    SDL_GL_MakeCurrent(m_pWindow, m_Context);
    if (m_Counters.On()) m_Counters.Write();
    m_Counters.Release();
    ReleaseFrame();
    if (m_ProbeFbo) glDeleteFramebuffers(1, &m_ProbeFbo);
    if (m_ProbeColor) glDeleteRenderbuffers(1, &m_ProbeColor);
    if (m_ProbeDepth) glDeleteRenderbuffers(1, &m_ProbeDepth);
    if (m_ProbeQuery) glDeleteQueries(1, &m_ProbeQuery);
    m_ProbeFbo = m_ProbeColor = m_ProbeDepth = m_ProbeQuery = 0;
    m_Scene.Release();
    m_Samplers.Release();
    for (auto& [texture, copy] : m_Textures) glDeleteTextures(1, &copy.name);
    m_Textures.clear();
    for (auto& [texture, target] : m_Targets) glDeleteTextures(1, &target.name);
    m_Targets.clear();
    if (m_BlurProgram) glDeleteProgram(m_BlurProgram);
    if (m_GlowProgram) glDeleteProgram(m_GlowProgram);
    m_BlurProgram = m_GlowProgram = 0;
    if (m_Vbo) glDeleteBuffers(1, &m_Vbo);
    if (m_Vao) glDeleteVertexArrays(1, &m_Vao);
    if (m_EmptyVao) glDeleteVertexArrays(1, &m_EmptyVao);
    if (m_White) glDeleteTextures(1, &m_White);
    m_White = 0;
    if (m_MaskProgram) glDeleteProgram(m_MaskProgram);
    if (m_PresentProgram) glDeleteProgram(m_PresentProgram);
    m_Vbo = m_Vao = m_EmptyVao = m_MaskProgram = m_PresentProgram = 0;
    SDL_GL_MakeCurrent(m_pWindow, nullptr);
    SDL_GL_DeleteContext(m_Context);
    m_Context = nullptr;
  }

 private:
  static void OnTextureReleased(const VisTextureObject_cl* texture) {
    if (!g_current || !g_current->m_Context) return;
    SDL_GL_MakeCurrent(g_current->m_pWindow, g_current->m_Context);
    g_current->m_Scene.ForgetTexture(texture);
    // A GL name given back may come again for another texture.
    ++g_current->m_iTextureChanges;
    auto target = g_current->m_Targets.find(texture);
    if (target != g_current->m_Targets.end()) {
      glDeleteTextures(1, &target->second.name);
      g_current->m_Targets.erase(target);
    }
    auto it = g_current->m_Textures.find(texture);
    if (it == g_current->m_Textures.end()) return;
    glDeleteTextures(1, &it->second.name);
    g_current->m_Textures.erase(it);
  }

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
  void ReplaySteps(const VisRenderContext_cl* context, const gl_scene::TextureFn& textureOf) {
    std::vector<const VisRenderStep_t*> steps;
    for (const VisRenderStep_t& step : render_steps::Pending())
      if (step.context == context) steps.push_back(&step);
    const InPlace plan = PlanInPlace(steps);
    if (plan.valid) ++gl_counters::g_counting.scenesLeftInPlace;
    bool sourcePass = false;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const VisRenderStep_t& step = *steps[i];
      if (plan.valid && i == plan.copy) continue;
      if (plan.valid && i == plan.clear) glBindFramebuffer(GL_FRAMEBUFFER, m_ScratchFbo);
      switch (step.kind) {
        case VisRenderStep_t::Clear:
          if (step.mode == 0) break;
          sourcePass = true;
          glClearColor(0, 0, 0, 1);
          glClear(GL_COLOR_BUFFER_BIT);
          break;
        case VisRenderStep_t::EntitiesBasePass:
          if (sourcePass) m_Scene.DrawEntitiesOf(context, textureOf);
          break;
        case VisRenderStep_t::CopyToTexture: CopyFrame(step); break;
        case VisRenderStep_t::Masks:
          if (plan.valid && i == plan.restore) {
            glBindFramebuffer(GL_FRAMEBUFFER, m_Fbo);
            DrawMaskSteps(step.masks, 1);
          } else {
            DrawMaskSteps(step.masks);
          }
          break;
        default: break;
      }
    }
  }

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
  InPlace PlanInPlace(const std::vector<const VisRenderStep_t*>& steps) {
    InPlace plan;
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (viewport[0] != 0 || viewport[1] != 0 || viewport[2] != m_iWidth || viewport[3] != m_iHeight) return plan;
    std::size_t i = 0;
    while (i < steps.size() && steps[i]->kind != VisRenderStep_t::CopyToTexture) ++i;
    if (i + 1 >= steps.size()) return plan;
    const VisRenderStep_t& copy = *steps[i];
    const VisRenderStep_t& clear = *steps[i + 1];
    if (!copy.texture || copy.x != 0 || copy.y != 0 || copy.width < m_iWidth || copy.height < m_iHeight ||
        clear.kind != VisRenderStep_t::Clear || clear.mode == 0)
      return plan;
    auto reads = [&](const VisRenderStep_t& step, std::size_t from) {
      for (std::size_t m = from; m < step.masks.size(); ++m)
        if (step.masks[m].texture == copy.texture) return true;
      return false;
    };
    std::size_t restore = steps.size();
    for (std::size_t k = i + 2; k < steps.size(); ++k) {
      const VisRenderStep_t& step = *steps[k];
      if (step.kind == VisRenderStep_t::CopyToTexture && step.texture == copy.texture) return plan;
      if (step.kind != VisRenderStep_t::Masks && step.kind != VisRenderStep_t::OverlayQuad) continue;
      if (restore == steps.size() && step.kind == VisRenderStep_t::Masks && !step.masks.empty()) {
        const VisMaskStep_t& m = step.masks.front();
        const float w = static_cast<float>(m_iWidth), h = static_cast<float>(m_iHeight);
        if (m.texture == copy.texture && m.transparency == VIS_TRANSP_NONE && m.technique.empty() && m.x == 0.0f &&
            m.y == 0.0f && m.width == w && m.height == h && m.u1 == 0.0f && m.u2 == w &&
            m.v1 == static_cast<float>(copy.height) && m.v2 == static_cast<float>(copy.height) - h) {
          restore = k;
          if (reads(step, 1)) return plan;
          continue;
        }
      }
      if (reads(step, 0)) return plan;
    }
    if (restore == steps.size() || !MakeScratch()) return plan;
    plan.valid = true;
    plan.copy = i;
    plan.clear = i + 1;
    plan.restore = restore;
    return plan;
  }

  // The frame of its own a loop's work over the scene is drawn in: a colour
  // texture of the frame's size and the frame's depth.
  bool MakeScratch() {
    if (m_ScratchFbo) return true;
    glGenTextures(1, &m_ScratchColor);
    glBindTexture(GL_TEXTURE_2D, m_ScratchColor);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, m_iWidth, m_iHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &m_ScratchFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, m_ScratchFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_ScratchColor, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, m_FrameDepth, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, m_Fbo);
    if (!complete) ReleaseScratch();
    return complete;
  }
  void ReleaseScratch() {
    if (m_ScratchFbo) glDeleteFramebuffers(1, &m_ScratchFbo);
    if (m_ScratchColor) glDeleteTextures(1, &m_ScratchColor);
    m_ScratchFbo = m_ScratchColor = 0;
  }

  // Whether the context's quads behind its scene include one drawn without
  // blending over the whole of the current viewport (a sky picture): all
  // that lies behind the world is then that quad's.
  bool OverlayQuadsCoverView(const VisRenderContext_cl* context) {
    GLint viewport[4] = {0, 0, m_iWidth, m_iHeight};
    glGetIntegerv(GL_VIEWPORT, viewport);
    for (const VisRenderStep_t& step : render_steps::Pending()) {
      if (step.context != context || step.kind != VisRenderStep_t::OverlayQuad) continue;
      for (const VisMaskStep_t& quad : step.masks)
        if (quad.transparency == VIS_TRANSP_NONE && quad.texture && TextureOf(quad.texture) && quad.x <= 0.0f &&
            quad.y <= 0.0f && quad.x + quad.width >= static_cast<float>(viewport[2]) &&
            quad.y + quad.height >= static_cast<float>(viewport[3]))
          return true;
    }
    return false;
  }

  // The overlay quads a context's render hooks drew, in order, in the
  // pixels of the context's viewport (which is set), on the far plane
  // behind the world the view has drawn.
  void DrawOverlayQuads(const VisRenderContext_cl* context) {
    GLint viewport[4] = {0, 0, m_iWidth, m_iHeight};
    glGetIntegerv(GL_VIEWPORT, viewport);
    std::vector<Vertex> vertices;
    bool drawn = false;
    for (const VisRenderStep_t& step : render_steps::Pending()) {
      if (step.context != context || step.kind != VisRenderStep_t::OverlayQuad) continue;
      for (const VisMaskStep_t& quad : step.masks) {
        const GLuint name = quad.texture ? TextureOf(quad.texture) : 0;
        const float tw = quad.texture ? static_cast<float>(quad.texture->GetTextureWidth()) : 0.0f;
        const float th = quad.texture ? static_cast<float>(quad.texture->GetTextureHeight()) : 0.0f;
        if (!name || !(tw > 0) || !(th > 0)) continue;
        glUseProgram(m_MaskProgram);
        glUniform1f(m_uMaskDepth, 1.0f);
        drawn = true;
        glUniform2f(m_uScreen, static_cast<float>(viewport[2]), static_cast<float>(viewport[3]));
        glBindVertexArray(m_Vao);
        glBindBuffer(GL_ARRAY_BUFFER, m_Vbo);
        m_Samplers.Bind(0, name, true, false, false);
        gl_program::SetBlend(quad.transparency);
        const float color[4] = {quad.color.r / 255.0f, quad.color.g / 255.0f, quad.color.b / 255.0f,
                                quad.color.a / 255.0f};
        vertices.clear();
        AddQuad(vertices, quad.x, quad.y, quad.width, quad.height, quad.u1 / tw, quad.v1 / th, quad.u2 / tw,
                quad.v2 / th, color, 0, 0, 0);
        gl_counters::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)),
                                vertices.data(), GL_STREAM_DRAW);
        gl_counters::g_capture.RecordScreen(&vertices[0].x, sizeof(Vertex) / sizeof(float), vertices.size(),
                                            static_cast<float>(viewport[2]), static_cast<float>(viewport[3]), true);
        gl_counters::DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
      }
    }
    if (drawn) glUniform1f(m_uMaskDepth, 0.0f);  // the screen's masks lie in front
    glDisable(GL_BLEND);
  }

  // Frame rows from y up (and columns from x) as many as the texture
  // holds, placed so that the last row copied lands on the texture's top
  // row: an image smaller than its power-of-two texture sits at the top,
  // where the masks that show it take it from.
  void CopyFrame(const VisRenderStep_t& step) {
    if (!step.texture || step.width <= 0 || step.height <= 0 || step.width > 8192 || step.height > 8192) return;
    RenderTarget& target = m_Targets[step.texture];
    if (!target.name || target.width != step.width || target.height != step.height) {
      if (!target.name) glGenTextures(1, &target.name);
      target.width = step.width;
      target.height = step.height;
      const std::vector<std::uint8_t> black(static_cast<std::size_t>(step.width) * step.height * 4, 0);
      glBindTexture(GL_TEXTURE_2D, target.name);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, step.width, step.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, black.data());
    }
    const int x0 = std::max(step.x, 0), y0 = std::max(step.y, 0);
    const int x1 = std::min(step.x + step.width, m_iWidth), y1 = std::min(step.y + step.height, m_iHeight);
    if (x1 <= x0 || y1 <= y0) return;
    glBindTexture(GL_TEXTURE_2D, target.name);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, x0 - step.x, step.height - (y1 - y0), x0, y0, x1 - x0, y1 - y0);
  }

  // The masks from the first-th on.
  void DrawMaskSteps(const std::vector<VisMaskStep_t>& masks, std::size_t first = 0) {
    glViewport(0, 0, m_iWidth, m_iHeight);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glBindVertexArray(m_Vao);
    glBindBuffer(GL_ARRAY_BUFFER, m_Vbo);
    glActiveTexture(GL_TEXTURE0);
    std::vector<Vertex> vertices;
    for (std::size_t i = first; i < masks.size(); ++i) {
      const VisMaskStep_t& mask = masks[i];
      GLuint name = 0;
      float tw = 0, th = 0;
      auto target = m_Targets.find(mask.texture);
      if (target != m_Targets.end()) {
        name = target->second.name;
        tw = static_cast<float>(target->second.width);
        th = static_cast<float>(target->second.height);
      } else if (mask.texture) {
        name = TextureOf(mask.texture);
        tw = static_cast<float>(mask.texture->GetTextureWidth());
        th = static_cast<float>(mask.texture->GetTextureHeight());
      }
      if (!name || !(tw > 0) || !(th > 0)) continue;
      GLuint program = m_MaskProgram;
      if (mask.technique == "Blur") program = m_BlurProgram;
      if (mask.technique == "Glow") program = m_GlowProgram;
      glUseProgram(program);
      glUniform2f(glGetUniformLocation(program, "uScreen"), static_cast<float>(m_iWidth),
                  static_cast<float>(m_iHeight));
      SetEffectParams(program, mask.params);
      const float white[4] = {1, 1, 1, 1};
      vertices.clear();
      AddQuad(vertices, mask.x, mask.y, mask.width, mask.height, mask.u1 / tw, mask.v1 / th, mask.u2 / tw, mask.v2 / th,
              white, 0, 0, 0);
      m_Samplers.Bind(0, name, mask.filtering, false, false);
      gl_program::SetBlend(mask.transparency);
      gl_counters::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)),
                              vertices.data(), GL_STREAM_DRAW);
      RecordScreen(vertices);
      gl_counters::DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
    }
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
  }

  // Screen quads of the frame for its capture, in the current pass.
  void RecordScreen(const std::vector<Vertex>& vertices) const {
    if (vertices.empty()) return;
    gl_counters::g_capture.RecordScreen(&vertices[0].x, sizeof(Vertex) / sizeof(float), vertices.size(),
                                        static_cast<float>(m_iWidth), static_cast<float>(m_iHeight));
  }

  // A parameter text "Name=a,b,c,d;..." sets each named vec4 uniform the
  // program has (missing components are 0; bad numbers leave it alone).
  static void SetEffectParams(GLuint program, const std::string& params) {
    std::size_t at = 0;
    while (at < params.size()) {
      std::size_t end = params.find(';', at);
      if (end == std::string::npos) end = params.size();
      const std::string item = params.substr(at, end - at);
      at = end + 1;
      const std::size_t eq = item.find('=');
      if (eq == std::string::npos || eq == 0) continue;
      const GLint location = glGetUniformLocation(program, item.substr(0, eq).c_str());
      if (location < 0) continue;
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
      if (ok) glUniform4f(location, v[0], v[1], v[2], v[3]);
    }
  }

  // The screen masks, 2-D lines and printed text over the frame's picture;
  // the frame's lists become those of the frame kept in m_Fbo.
  void DrawOverlays(FrameList& next) {
    gl_counters::SetPass(gl_counters::Pass::Masks);
    DrawMasks(next);
    DrawUntextured(next.lines, GL_LINES, true);
    DrawUntextured(next.texts, GL_TRIANGLES, false);
    next.textureChanges = m_iTextureChanges;
    next.valid = true;
    std::swap(m_Shown, m_Next);
  }

  // Copies the scene just drawn into m_Fbo, before anything is laid over
  // it, into the still scene's picture (made at the first use for the
  // frame's size). Colour alone: nothing laid over a still scene tests its
  // depth.
  void KeepStillScene(FrameList& next) {
    if (!m_StillFbo) {
      glGenTextures(1, &m_StillColor);
      glBindTexture(GL_TEXTURE_2D, m_StillColor);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, m_iWidth, m_iHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      gl_counters::TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      gl_counters::TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glGenFramebuffers(1, &m_StillFbo);
      glBindFramebuffer(GL_FRAMEBUFFER, m_StillFbo);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_StillColor, 0);
      if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        diagnostics::Console("velmora: the GL frame buffer of a still scene is incomplete\n");
        ReleaseStillScene();
        glBindFramebuffer(GL_FRAMEBUFFER, m_Fbo);
        return;
      }
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_Fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_StillFbo);
    glBlitFramebuffer(0, 0, m_iWidth, m_iHeight, 0, 0, m_iWidth, m_iHeight, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, m_Fbo);
    m_iStillScene = ++m_iStillScenes;
    next.stillScene = m_iStillScene;
  }

  void ReleaseStillScene() {
    if (m_StillFbo) glDeleteFramebuffers(1, &m_StillFbo);
    if (m_StillColor) glDeleteTextures(1, &m_StillColor);
    m_StillFbo = m_StillColor = 0;
    m_iStillScene = 0;
  }

  void ReleaseFrame() {
    ReleaseStillScene();
    ReleaseScratch();
    m_Shown.valid = false;
    m_iShownTimes = 0;
    if (m_Fbo) glDeleteFramebuffers(1, &m_Fbo);
    if (m_FrameColor) glDeleteTextures(1, &m_FrameColor);
    if (m_FrameDepth) glDeleteTextures(1, &m_FrameDepth);
    m_Fbo = m_FrameColor = m_FrameDepth = 0;
    m_iWidth = m_iHeight = 0;
  }

  // The GL copy of an engine texture, made at its first use and made again
  // after the texture's pixels were uploaded anew.
  GLuint TextureOf(const VisTextureObject_cl* texture) {
    auto it = m_Textures.find(texture);
    if (it != m_Textures.end() && it->second.uploads == texture->GetUploadCount()) return it->second.name;
    const int w = texture->GetTextureWidth(), h = texture->GetTextureHeight();
    const auto& pixels = texture->GetPixels();
    if (w <= 0 || h <= 0 || pixels.size() < static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) return 0;
    if (it == m_Textures.end()) {
      GLuint name = 0;
      glGenTextures(1, &name);
      it = m_Textures.emplace(texture, GlTexture{name, 0}).first;
    }
    it->second.uploads = texture->GetUploadCount();
    it->second.opaqueRects.clear();
    ++m_iTextureChanges;
    glBindTexture(GL_TEXTURE_2D, it->second.name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return it->second.name;
  }

  static void AddQuad(std::vector<Vertex>& out, float x, float y, float w, float h, float u1, float v1, float u2,
                      float v2, const float color[4], float angle, float cx, float cy) {
    float px[4] = {x, x + w, x + w, x};
    float py[4] = {y, y, y + h, y + h};
    const float pu[4] = {u1, u2, u2, u1};
    const float pv[4] = {v1, v1, v2, v2};
    if (angle != 0.0f) {
      const float c = std::cos(angle), s = std::sin(angle);
      for (int i = 0; i < 4; ++i) {
        const float dx = px[i] - cx, dy = py[i] - cy;
        px[i] = cx + dx * c - dy * s;
        py[i] = cy + dx * s + dy * c;
      }
    }
    static constexpr int kCorners[6] = {0, 1, 2, 0, 2, 3};
    for (int i : kCorners) out.push_back({px[i], py[i], pu[i], pv[i], color[0], color[1], color[2], color[3]});
  }

  // An upright quad's edge onto the pixel grid: the pixels whose centres
  // lie in [from, to) (centres at k + 0.5), with at least one pixel for a
  // quad of any size. Edges are put between pixels: an edge exactly on a
  // row of centres, as the original device's positions give, would be left
  // to float rounding, and thin lines then came and went with the position
  // and the screen size.
  static void SnapSpan(float& from, float& size) {
    if (size == 0.0f || !std::isfinite(from) || !std::isfinite(size)) return;
    const float lo = std::min(from, from + size), hi = std::max(from, from + size);
    float first = std::ceil(lo - 0.5f), end = std::ceil(hi - 0.5f);
    if (end <= first) end = first + 1;
    if (size > 0) {
      from = first;
      size = end - first;
    } else {
      from = end;
      size = first - end;
    }
  }

  // The live masks' quads in draw order, as runs of one texture and state.
  void BuildMasks(FrameList& out) {
    std::vector<MaskRun>& runs = out.runs;
    std::vector<Vertex>& vertices = out.masks;
    for (const VisScreenMask_cl* mask : VisScreenMask_cl::GetAllInDrawOrder()) {
      if (!mask->IsDrawn()) continue;
      const VisTextureObject_cl* texture = mask->GetTextureObject();
      GLuint name = TextureOf(texture);
      if (!name) continue;
      const float tw = static_cast<float>(texture->GetTextureWidth());
      const float th = static_cast<float>(texture->GetTextureHeight());
      const VColorRef mc = mask->GetColor();
      const float alpha = mask->GetAlphaValue();
      // Positions are in the half-pixel-shifted convention of the original
      // device; a mask without the automatic shift is moved by that half
      // pixel to land on the same pixels here.
      const float shift = mask->GetUseTexelShift() ? 0.0f : 0.5f;
      const std::size_t first = vertices.size();
      auto colorOf = [&](VColorRef c, float out[4]) {
        out[0] = (c.r / 255.0f) * (mc.r / 255.0f);
        out[1] = (c.g / 255.0f) * (mc.g / 255.0f);
        out[2] = (c.b / 255.0f) * (mc.b / 255.0f);
        out[3] = (c.a / 255.0f) * (mc.a / 255.0f) * alpha;
      };
      if (mask->HasFrameList()) {
        for (const VisMaskFrame_t& f : mask->GetFrames()) {
          float color[4];
          colorOf(f.color, color);
          float fx = f.x + shift, fy = f.y + shift, fw = f.width, fh = f.height;
          if (f.angle == 0.0f) {
            SnapSpan(fx, fw);
            SnapSpan(fy, fh);
          }
          AddQuad(vertices, fx, fy, fw, fh, f.srcX / tw, f.srcY / th, (f.srcX + f.srcWidth) / tw,
                  (f.srcY + f.srcHeight) / th, color, f.angle, f.centerX + shift, f.centerY + shift);
        }
      } else {
        float x, y, w, h, x1, y1, x2, y2;
        mask->GetPos(x, y);
        mask->GetTargetSize(w, h);
        mask->GetTextureRange(x1, y1, x2, y2);
        float color[4];
        colorOf(V_RGBA_WHITE, color);
        x += shift;
        y += shift;
        SnapSpan(x, w);
        SnapSpan(y, h);
        AddQuad(vertices, x, y, w, h, x1 / tw, y1 / th, x2 / tw, y2 / th, color, 0, 0, 0);
      }
      if (vertices.size() == first) continue;
      // Alpha blending of texels that are all opaque, at full colour alpha,
      // only replaces what is behind: drawn without it (the same picture).
      int transparency = mask->GetTransparency();
      if (transparency == VIS_TRANSP_ALPHA &&
          OpaqueQuads(texture, vertices, first, mask->GetWrappingU(), mask->GetWrappingV()))
        transparency = VIS_TRANSP_NONE;
      const MaskRun run{name,
                        mask->GetFiltering(),
                        mask->GetWrappingU(),
                        mask->GetWrappingV(),
                        mask->GetDepthWrite(),
                        transparency,
                        first,
                        vertices.size() - first};
      if (!runs.empty() && runs.back().SameStateAs(run))
        runs.back().count += run.count;
      else
        runs.push_back(run);
    }
  }

  // Whether the quads from vertices[first] on have colour alpha 1 and sample
  // only texels of alpha 255: those their texture range covers, one more
  // on every side for filtering, the edge texels where the range is
  // clamped and every texel where it repeats past the texture.
  bool OpaqueQuads(const VisTextureObject_cl* texture, const std::vector<Vertex>& vertices, std::size_t first,
                   bool wrapU, bool wrapV) {
    const int w = texture->GetTextureWidth(), h = texture->GetTextureHeight();
    float u0 = INFINITY, u1 = -INFINITY, v0 = INFINITY, v1 = -INFINITY;
    for (std::size_t i = first; i < vertices.size(); ++i) {
      const Vertex& v = vertices[i];
      if (!(v.a >= 1.0f)) return false;
      u0 = std::min(u0, v.u * static_cast<float>(w));
      u1 = std::max(u1, v.u * static_cast<float>(w));
      v0 = std::min(v0, v.v * static_cast<float>(h));
      v1 = std::max(v1, v.v * static_cast<float>(h));
    }
    if (!std::isfinite(u0) || !std::isfinite(u1) || !std::isfinite(v0) || !std::isfinite(v1)) return false;
    // The texels one axis samples, as [lo, hi] inside [0, size).
    auto span = [](float from, float to, int size, bool wrap, int& lo, int& hi) {
      const double a = std::floor(static_cast<double>(from)) - 1.0, b = std::ceil(static_cast<double>(to)) + 1.0;
      if (wrap && (a < 0 || b > size - 1)) {
        lo = 0, hi = size - 1;
      } else {
        lo = static_cast<int>(std::clamp(a, 0.0, size - 1.0));
        hi = static_cast<int>(std::clamp(b, 0.0, size - 1.0));
      }
    };
    std::array<int, 4> rect{};
    span(u0, u1, w, wrapU, rect[0], rect[2]);
    span(v0, v1, h, wrapV, rect[1], rect[3]);
    auto it = m_Textures.find(texture);
    if (it == m_Textures.end()) return false;
    std::vector<OpaqueRect>& known = it->second.opaqueRects;
    for (const OpaqueRect& r : known)
      if (r.rect == rect) return r.opaque;
    const std::uint8_t* pixels = texture->GetPixels().data();
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    bool opaque = true;
    for (int y = rect[1]; y <= rect[3] && opaque; ++y)
      for (int x = rect[0]; x <= rect[2] && opaque; ++x)
        opaque = pixels[static_cast<std::size_t>(y) * row + static_cast<std::size_t>(x) * 4 + 3] == 255;
    // Ranges that move every frame would otherwise pile up.
    if (known.size() >= 64) known.clear();
    known.push_back({rect, opaque});
    return opaque;
  }

  void DrawMasks(const FrameList& list) {
    if (list.runs.empty()) return;
    glUseProgram(m_MaskProgram);
    glUniform2f(m_uScreen, static_cast<float>(m_iWidth), static_cast<float>(m_iHeight));
    glBindVertexArray(m_Vao);
    glBindBuffer(GL_ARRAY_BUFFER, m_Vbo);
    glActiveTexture(GL_TEXTURE0);
    // Masks lie over the 3-D view: no depth test, but a mask may still
    // write its depth.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    gl_counters::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.masks.size() * sizeof(Vertex)),
                            list.masks.data(), GL_STREAM_DRAW);
    RecordScreen(list.masks);
    for (const MaskRun& run : list.runs) {
      m_Samplers.Bind(0, run.name, run.linear, run.wrapU, run.wrapV);
      gl_program::SetBlend(run.transparency);
      if (run.transparency == VIS_TRANSP_NONE) ++gl_counters::g_counting.unblendedMaskDraws;
      glDepthMask(run.depthWrite ? GL_TRUE : GL_FALSE);
      ++gl_counters::g_counting.maskDraws;
      gl_counters::DrawArrays(GL_TRIANGLES, static_cast<GLint>(run.first), static_cast<GLsizei>(run.count));
    }
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
  }

  // The frame's 2-D lines, over the masks, in screen pixels.
  void BuildScreenLines(FrameList& out) {
    std::vector<Vertex>& vertices = out.lines;
    for (const VisGame_cl::Line& line : Vision::Game.GetPendingLines()) {
      if (!line.screen) continue;
      const VColorRef c = VColorRef::FromPacked(line.argb);
      for (const VisVector_cl* p : {&line.start, &line.end})
        vertices.push_back({p->x + 0.5f, p->y + 0.5f, 0, 0, c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f});
    }
  }

  // Screen-pixel vertices in their own colours, over everything drawn so
  // far (no depth test), blended by their alpha or not.
  void DrawUntextured(const std::vector<Vertex>& vertices, GLenum mode, bool blend) {
    if (vertices.empty() || !m_White) return;
    glUseProgram(m_MaskProgram);
    glUniform2f(m_uScreen, static_cast<float>(m_iWidth), static_cast<float>(m_iHeight));
    glBindVertexArray(m_Vao);
    glBindBuffer(GL_ARRAY_BUFFER, m_Vbo);
    m_Samplers.Bind(0, m_White, false, false, false);
    glDisable(GL_DEPTH_TEST);
    if (blend)
      gl_program::SetBlend(VIS_TRANSP_ALPHA);
    else
      glDisable(GL_BLEND);
    gl_counters::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                            GL_STREAM_DRAW);
    if (mode == GL_TRIANGLES) RecordScreen(vertices);
    gl_counters::DrawArrays(mode, 0, static_cast<GLsizei>(vertices.size()));
    glDisable(GL_BLEND);
  }

  // The frame's printed lines, over everything else: the built-in font at
  // twice its size in white, each set pixel with a black shadow one pixel
  // down and right so it reads over the sky as well as the ground. A line
  // stops at the frame's right edge.
  void BuildScreenTexts(FrameList& out) {
    const auto& texts = Vision::Message.GetPendingTexts2D();
    if (texts.empty()) return;
    constexpr float kScale = 2.0f;
    constexpr float kAdvance = (gl_font::kGlyphWidth + 1) * kScale;
    std::vector<Vertex> shadow, light;
    const float white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
    for (const VisMessage_cl::Text2D& text : texts) {
      float left = static_cast<float>(text.x);
      const float top = static_cast<float>(text.y);
      if (top >= static_cast<float>(m_iHeight) || top + gl_font::kGlyphHeight * kScale < 0.0f) continue;
      for (char c : text.text) {
        if (left >= static_cast<float>(m_iWidth)) break;
        const char* glyph = gl_font::Glyph(c);
        for (int row = 0; row < gl_font::kGlyphHeight; ++row)
          for (int col = 0; col < gl_font::kGlyphWidth; ++col) {
            if (glyph[row * gl_font::kGlyphWidth + col] != '#') continue;
            const float x = left + col * kScale, y = top + row * kScale;
            AddQuad(shadow, x + 1.0f, y + 1.0f, kScale, kScale, 0, 0, 1, 1, black, 0, 0, 0);
            AddQuad(light, x, y, kScale, kScale, 0, 0, 1, 1, white, 0, 0, 0);
          }
        left += kAdvance;
      }
    }
    if (light.empty()) return;
    out.texts = std::move(shadow);
    out.texts.insert(out.texts.end(), light.begin(), light.end());
  }

  // The viewport and clear colour of a screen context just drawn: an empty
  // 3-D view leaves exactly these in the frame.
  static void RecordContext(FrameList& out) {
    SceneContext c;
    glGetIntegerv(GL_VIEWPORT, c.viewport);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, c.clear);
    out.contexts.push_back(c);
  }

  // Runs the 3-D view's passes into the one-pixel probe frame and counts
  // their primitives; true when there were none (what the view would leave
  // is then in out's contexts). The probe is no part of the frame's
  // counters.
  bool ProbeScene(const gl_scene::TextureFn& textureOf, FrameList& out) {
    const gl_counters::Frame counted = gl_counters::g_counting;
    glBindFramebuffer(GL_FRAMEBUFFER, m_ProbeFbo);
    glBeginQuery(GL_PRIMITIVES_GENERATED, m_ProbeQuery);
    out.contexts.clear();
    out.sceneDrawn =
        m_Scene.Draw(m_iWidth, m_iHeight, textureOf, [&out](const VisRenderContext_cl*) { RecordContext(out); });
    glEndQuery(GL_PRIMITIVES_GENERATED);
    GLuint primitives = 1;
    glGetQueryObjectuiv(m_ProbeQuery, GL_QUERY_RESULT, &primitives);
    glBindFramebuffer(GL_FRAMEBUFFER, m_Fbo);
    gl_counters::g_counting = counted;
    m_bSceneWasEmpty = primitives == 0;
    return m_bSceneWasEmpty;
  }

  SDL_Window* m_pWindow = nullptr;
  SDL_GLContext m_Context = nullptr;
  gl_counters::FrameCounters m_Counters;
  GLuint m_MaskProgram = 0, m_PresentProgram = 0, m_BlurProgram = 0, m_GlowProgram = 0;
  // Textures the frame was copied into, by engine texture.
  struct RenderTarget {
    GLuint name = 0;
    int width = 0, height = 0;
  };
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

}  // namespace

namespace gl_renderer {
std::unique_ptr<VideoRenderer> Create() { return std::make_unique<GlRenderer>(); }
void Install() {
  video_renderer::SetFactory([] { return Create(); });
}
}  // namespace gl_renderer
