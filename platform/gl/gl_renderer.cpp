/*
 * Owns a window's OpenGL 3.3 context and draws the engine's frames into an off-screen frame,
 * m_Fbo, which Present copies or gamma-corrects into the window. Attach makes the context and what
 * does not depend on the frame's size, SetMode makes the sized textures, and Detach gives it all
 * back. Present saves work by keeping the last frame, by laying new pages over a still scene, or
 * by leaving the window alone. TextureOf copies engine textures to GL on demand and
 * OnTextureReleased drops them; both raise m_iTextureChanges, which stops Present from keeping a
 * frame drawn with older textures.
 */
#include "platform/gl/gl_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/engine/render_calls.h"
#include "platform/engine/sdl_events.h"
#include "platform/engine/video.h"
#include "platform/engine/vision.h"
#include "platform/gl/gl_renderer_local.h"
#include "platform/gl/gl_shaders.h"
#include "platform/win32/diagnostics.h"

namespace gl_renderer {
namespace {
// The renderer whose textures follow the engine's (the one attached).
GlRenderer* g_current = nullptr;
}  // namespace

// SDL reads these attributes when it creates the window and the context, so this has to run before
// both.
std::uint32_t GlRenderer::PrepareWindow() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // The window needs no depth of its own: depth testing happens in m_Fbo, which has a depth
  // texture, and the window just receives the finished picture.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  return SDL_WINDOW_OPENGL;
}

bool GlRenderer::Attach(SDL_Window* window) {
  m_pWindow = window;
  m_Context = SDL_GL_CreateContext(window);
  if (!m_Context) return false;
  SDL_GL_MakeCurrent(window, m_Context);
  // epoxy gives the version as major * 10 + minor, so 3.3 is 33; the query needs the context made
  // current above.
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
  // Any of these failing ends in Detach, which tests each name for 0 and so copes with a
  // half-built renderer.
  if (!m_MaskProgram || !m_PresentProgram || !m_BlurProgram || !m_GlowProgram || !m_Scene.Init(m_Samplers)) {
    Detach();
    return false;
  }
  // glGetString may return null, from which a std::string must not be built.
  auto text = [](GLenum name) {
    const GLubyte* value = glGetString(name);
    return value ? std::string(reinterpret_cast<const char*>(value)) : std::string("?");
  };
  Vision::Error.Log(("Renderer: OpenGL " + text(GL_VERSION) + " (" + text(GL_RENDERER) + ")").c_str());
  m_uScreen = glGetUniformLocation(m_MaskProgram, "uScreen");
  m_uMaskDepth = glGetUniformLocation(m_MaskProgram, "uDepth");
  m_uInvGamma = glGetUniformLocation(m_PresentProgram, "uInvGamma");
  // glUniform1i writes to the program in use, hence the switch before each one. The value stays
  // with the program, so setting it once is enough.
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
  // The vertex array records the buffer bound at this moment for each input, so both binds must
  // come before the layout.
  gl_program::ApplyLayout(kVertexLayout, sizeof(Vertex));
  // A core profile draws nothing without a vertex array bound; this one has no inputs and serves
  // the gamma pass, which reads no buffer.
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
    // The pointer or the focus coming and going leaves the picture alone; other window events set
    // the flag, and the next Present then shows its frame even if it was kept. The listener holds
    // this renderer's address, so Detach must remove it.
    if (event.type != SDL_WINDOWEVENT) return;
    switch (event.window.event) {
      case SDL_WINDOWEVENT_ENTER:
      case SDL_WINDOWEVENT_LEAVE:
      case SDL_WINDOWEVENT_FOCUS_GAINED:
      case SDL_WINDOWEVENT_FOCUS_LOST: break;
      default: m_bWindowTouched = true; break;
    }
  });
  // The release hook is a static function and finds its renderer through g_current, so this is set
  // before the hook.
  g_current = this;
  VisTextureObject_cl::SetReleaseHook(&GlRenderer::OnTextureReleased);
  SetMode(1024, 768, true);
  return true;
}

void GlRenderer::SetMode(int width, int height, bool waitRetrace) {
  if (!m_Context || width <= 0 || height <= 0) return;
  SDL_GL_MakeCurrent(m_pWindow, m_Context);
  // Set ahead of the size test, so that a change of the retrace setting alone takes effect without
  // remaking the frame.
  SDL_GL_SetSwapInterval(waitRetrace ? 1 : 0);
  if (width == m_iWidth && height == m_iHeight && m_Fbo) return;
  ReleaseFrame();
  // Its size never changes, so the probe is made once, outlives each change of mode and is freed
  // in Detach.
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
  // These must follow ReleaseFrame, which sets both sizes to 0.
  m_iWidth = width;
  m_iHeight = height;
  glGenTextures(1, &m_FrameColor);
  glBindTexture(GL_TEXTURE_2D, m_FrameColor);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // A new texture's default filter expects mipmaps; with its single level this one would count as
  // incomplete when sampled without a sampler object.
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

void GlRenderer::Present() {
  if (!m_Context || !m_Fbo) return;
  SDL_GL_MakeCurrent(m_pWindow, m_Context);
  StartGlowCount(m_iHeight);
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
  // Once the scene moves, the picture of the last pause is out of date; with the mark at 0 the
  // next pause starts with a full draw.
  if (!still) m_iStillScene = 0;
  const bool overStill = still && m_iStillScene != 0;
  // The tests run from left to right, so ProbeScene, which has to go through the scene, is reached
  // only when all the cheaper ones agree. Over a still scene the kept frame must have been laid
  // over that same picture; otherwise the last drawn view must have been empty and no render steps
  // may be waiting.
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
    // glClear obeys the depth mask: with writing off, the old depths would stay. The blit brought
    // over colour alone, so the depth must be cleared separately.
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
    // On some paths next has already been through ProbeScene, so its contexts start empty before
    // the draw records them.
    next.contexts.clear();
    // An unchanged count after m_Scene.Draw means an empty view: 40 before and 40 after sets
    // m_bSceneWasEmpty, 41 after does not.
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
    // Taken before the pages are drawn; otherwise they would be part of the still picture and show
    // through under later pages.
    if (still) KeepStillScene(next);
    DrawOverlays(next);
  }

  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(m_pWindow, &dw, &dh);
  float inv[3];
  bool identity = true;
  for (int i = 0; i < 3; ++i) {
    float g = VVideo::GetGamma(i);
    // A gamma of 2.0 gives the exponent 0.5; a zero, negative or non-finite gamma counts as 1.0,
    // which avoids dividing by zero.
    inv[i] = (std::isfinite(g) && g > 0.0f) ? 1.0f / g : 1.0f;
    identity = identity && inv[i] == 1.0f;
  }
  // The window still shows a kept frame it was given twice (so both of
  // its buffers hold it) at the same size and gamma, and nothing has
  // happened to the window since: it is left as it is. Showing the frame
  // again is a full-window copy, the most of an idle frame's cost.
  const Shown shown{dw, dh, {inv[0], inv[1], inv[2]}};
  // A new frame starts at 0 and is shown, making 1; kept once, it is shown again, making 2; kept a
  // second time, it is skipped below. Any difference starts this over.
  if (!keep || m_bWindowTouched || !(shown == m_LastShown)) m_iShownTimes = 0;
  m_bWindowTouched = false;
  m_LastShown = shown;
  if (m_iShownTimes >= 2) {
    ++gl_counters::g_counting.presentsSkipped;
    // The early way out closes the counters just as the normal end does, so each begun frame is
    // also ended.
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
    // The window is still bound for drawing, so only the reading side was switched to m_Fbo. Equal
    // sizes copy pixel for pixel; otherwise the copy is smoothed while scaling.
    glBlitFramebuffer(0, 0, m_iWidth, m_iHeight, 0, 0, dw, dh, GL_COLOR_BUFFER_BIT,
                      dw == m_iWidth && dh == m_iHeight ? GL_NEAREST : GL_LINEAR);
    // A negative size would turn into a huge count when made unsigned, so it is raised to 0 first.
    gl_counters::CountWritten(static_cast<std::uint64_t>(std::max(dw, 0)) *
                              static_cast<std::uint64_t>(std::max(dh, 0)));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  } else {
    glUseProgram(m_PresentProgram);
    glUniform3f(m_uInvGamma, inv[0], inv[1], inv[2]);
    m_Samplers.Bind(0, m_FrameColor, true, false, false);
    glBindVertexArray(m_EmptyVao);
    ++gl_counters::g_counting.gammaPasses;
    // Three vertices without a buffer: the vertex shader has to work out their positions by
    // itself.
    gl_counters::DrawArrays(GL_TRIANGLES, 0, 3);
  }
  m_Counters.End();
  gl_counters::SetPass(gl_counters::Pass::Other);
  SDL_GL_SwapWindow(m_pWindow);
  gl_counters::EndFrame();
}

// Copies a rectangle of the frame, with y counted from the top, into rgb, which must hold width *
// height * 3 bytes. The bounds are tested by subtraction so that x + width cannot overflow: in a
// frame 1024 wide, 100 columns may start at 924 at most.
bool GlRenderer::ReadFrame(int x, int y, int width, int height, std::uint8_t* rgb) {
  if (!m_Context || !m_Fbo || !rgb || width <= 0 || height <= 0 || x < 0 || y < 0 || x > m_iWidth - width ||
      y > m_iHeight - height)
    return false;
  SDL_GL_MakeCurrent(m_pWindow, m_Context);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, m_Fbo);
  // The default alignment of 4 would pad the rows: 5 pixels take 15 bytes but would be written 16
  // apart, past the end of the buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  const std::size_t row = static_cast<std::size_t>(width) * 3;
  std::vector<std::uint8_t> upside(row * static_cast<std::size_t>(height));
  // In a frame 768 high, 20 rows from y = 10 start at GL row 768 - 10 - 20 = 738.
  glReadPixels(x, m_iHeight - y - height, width, height, GL_RGB, GL_UNSIGNED_BYTE, upside.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  // GL counts rows from the bottom.
  for (int r = 0; r < height; ++r)
    std::memcpy(rgb + static_cast<std::size_t>(r) * row, upside.data() + static_cast<std::size_t>(height - 1 - r) * row,
                row);
  return glGetError() == GL_NO_ERROR;
}

// May be called after a failed Attach or a second time: names are tested before they are deleted,
// and a null context ends it early.
void GlRenderer::Detach() {
  // The hook is cleared only by the renderer it serves, so detaching another one leaves it in
  // place.
  if (g_current == this) {
    g_current = nullptr;
    VisTextureObject_cl::SetReleaseHook(nullptr);
  }
  if (m_iWindowListener) sdl_events::RemoveListener(m_iWindowListener);
  m_iWindowListener = 0;
  if (!m_Context) return;
  SDL_GL_MakeCurrent(m_pWindow, m_Context);
  // The counters are written out while they and the context still exist.
  if (m_Counters.On()) m_Counters.Write();
  m_Counters.Release();
  ReleaseFrame();
  if (m_ProbeFbo) glDeleteFramebuffers(1, &m_ProbeFbo);
  if (m_ProbeColor) glDeleteRenderbuffers(1, &m_ProbeColor);
  if (m_ProbeDepth) glDeleteRenderbuffers(1, &m_ProbeDepth);
  if (m_ProbeQuery) glDeleteQueries(1, &m_ProbeQuery);
  m_ProbeFbo = m_ProbeColor = m_ProbeDepth = m_ProbeQuery = 0;
  // The scene was given m_Samplers in Init, so it is released before them.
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
  // The GL objects are gone by now; the context is taken off the thread before it is deleted.
  SDL_GL_MakeCurrent(m_pWindow, nullptr);
  SDL_GL_DeleteContext(m_Context);
  m_Context = nullptr;
}

void GlRenderer::OnTextureReleased(const VisTextureObject_cl* texture) {
  if (!g_current || !g_current->m_Context) return;
  // GL deletes names in whichever context is current, so this renderer's own must be current
  // first.
  SDL_GL_MakeCurrent(g_current->m_pWindow, g_current->m_Context);
  g_current->m_Scene.ForgetTexture(texture);
  // A GL name given back may come again for another texture.
  ++g_current->m_iTextureChanges;
  // A texture can have an entry in both maps, so finding a target does not end the search.
  auto target = g_current->m_Targets.find(texture);
  if (target != g_current->m_Targets.end()) {
    glDeleteTextures(1, &target->second.name);
    g_current->m_Targets.erase(target);
  }
  auto it = g_current->m_Textures.find(texture);
  if (it == g_current->m_Textures.end()) return;
  glDeleteTextures(1, &it->second.name);
  // The map is keyed by address: a later texture at the same address with an equal upload count
  // would otherwise be given the old picture.
  g_current->m_Textures.erase(it);
}

void GlRenderer::ReleaseFrame() {
  ReleaseStillScene();
  ReleaseScratch();
  // The kept picture goes with m_Fbo, so the next Present has to draw in full and show the result.
  m_Shown.valid = false;
  m_iShownTimes = 0;
  if (m_Fbo) glDeleteFramebuffers(1, &m_Fbo);
  if (m_FrameColor) glDeleteTextures(1, &m_FrameColor);
  if (m_FrameDepth) glDeleteTextures(1, &m_FrameDepth);
  m_Fbo = m_FrameColor = m_FrameDepth = 0;
  // With sizes of 0, SetMode cannot take its early return for an unchanged size.
  m_iWidth = m_iHeight = 0;
}

// Returns the GL name of an engine texture, uploading its pixels when it is new or its upload
// count has changed. Needs the context current, and leaves the texture bound when it uploads.
GLuint GlRenderer::TextureOf(const VisTextureObject_cl* texture) {
  auto it = m_Textures.find(texture);
  if (it != m_Textures.end() && it->second.uploads == texture->GetUploadCount()) return it->second.name;
  const int w = texture->GetTextureWidth(), h = texture->GetTextureHeight();
  const auto& pixels = texture->GetPixels();
  // A 64 by 64 texture needs 64 * 64 * 4 = 16384 bytes; with fewer, GL would read past the end.
  // Nothing is recorded on this path, so the next call tries again.
  if (w <= 0 || h <= 0 || pixels.size() < static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4) return 0;
  if (it == m_Textures.end()) {
    GLuint name = 0;
    glGenTextures(1, &name);
    it = m_Textures.emplace(texture, GlTexture{name, 0}).first;
  }
  it->second.uploads = texture->GetUploadCount();
  it->second.opaqueRects.clear();
  // A new upload keeps the same GL name, so comparing names would miss it; this count is what
  // tells Present.
  ++m_iTextureChanges;
  glBindTexture(GL_TEXTURE_2D, it->second.name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return it->second.name;
}

std::unique_ptr<VideoRenderer> Create() { return std::make_unique<GlRenderer>(); }
void Install() {
  // The renderer is handed out unattached; it has no context to draw with until Attach succeeds.
  video_renderer::SetFactory([] { return Create(); });
}
}  // namespace gl_renderer
