// A scene standing still under the pages kept as a picture of its own, and
// the probe that tells a 3-D view that draws nothing (so that the frame
// kept before can be shown again).
#include "platform/gl/gl_renderer_local.h"
#include "platform/win32/diagnostics.h"

namespace gl_renderer {

// Copies the frame's colours into a texture of their own, made on first use, and tags 'next' with
// the picture's number. If the framebuffer cannot be made, 'next' keeps the number it had. Either
// way m_Fbo is bound again at the end.
void GlRenderer::KeepStillScene(FrameList& next) {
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
  // ReleaseStillScene does not reset the running counter, so a number from an earlier picture is
  // not given out a second time.
  m_iStillScene = ++m_iStillScenes;
  next.stillScene = m_iStillScene;
}

void GlRenderer::ReleaseStillScene() {
  if (m_StillFbo) glDeleteFramebuffers(1, &m_StillFbo);
  if (m_StillColor) glDeleteTextures(1, &m_StillColor);
  m_StillFbo = m_StillColor = 0;
  m_iStillScene = 0;
}

// Reads the state back from GL, so it has to run while the context's viewport and clear colour are
// still set, as they are in the callback after each context.
void GlRenderer::RecordContext(FrameList& out) {
  SceneContext c;
  glGetIntegerv(GL_VIEWPORT, c.viewport);
  glGetFloatv(GL_COLOR_CLEAR_VALUE, c.clear);
  out.contexts.push_back(c);
}

// Draws the scene into the probe's framebuffer just to count its primitives, and returns true when
// there were none. The count is taken before clipping, so geometry outside the view also makes a
// scene count as not empty. Asking for the result waits until the GPU has it.
bool GlRenderer::ProbeScene(const gl_scene::TextureFn& textureOf, FrameList& out) {
  const gl_counters::Frame counted = gl_counters::g_counting;
  glBindFramebuffer(GL_FRAMEBUFFER, m_ProbeFbo);
  glBeginQuery(GL_PRIMITIVES_GENERATED, m_ProbeQuery);
  out.contexts.clear();
  out.sceneDrawn =
      m_Scene.Draw(m_iWidth, m_iHeight, textureOf, [&out](const VisRenderContext_cl*) { RecordContext(out); });
  glEndQuery(GL_PRIMITIVES_GENERATED);
  // If the query yields nothing, this 1 stands and the scene counts as not empty.
  GLuint primitives = 1;
  glGetQueryObjectuiv(m_ProbeQuery, GL_QUERY_RESULT, &primitives);
  glBindFramebuffer(GL_FRAMEBUFFER, m_Fbo);
  // The probe's draws are taken out of the frame's counts again.
  gl_counters::g_counting = counted;
  m_bSceneWasEmpty = primitives == 0;
  return m_bSceneWasEmpty;
}

}  // namespace gl_renderer
