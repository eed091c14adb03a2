// The render loops' steps after a context's scene: the glow's source pass,
// its copies of the frame and its mask passes (in a frame of their own
// where the loop takes that shape), and the quads drawn behind the scene.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/engine/render_steps.h"
#include "platform/engine/transparency.h"
#include "platform/gl/gl_renderer_local.h"

namespace gl_renderer {

// Replays the steps recorded for this context in their order. With a valid plan the scene never
// leaves m_Fbo: the copy step is passed over, the clear switches to the scratch frame, and the
// step at plan.restore switches back and skips its first mask, which would only put back the
// picture that is still there. The pointers lead into the pending list, so nothing called from
// here may add or remove steps.
void GlRenderer::ReplaySteps(const VisRenderContext_cl* context, const gl_scene::TextureFn& textureOf) {
  std::vector<const VisRenderStep_t*> steps;
  for (const VisRenderStep_t& step : render_steps::Pending())
    if (step.context == context) steps.push_back(&step);
  const InPlace plan = PlanInPlace(steps);
  if (plan.valid) ++gl_counters::g_counting.scenesLeftInPlace;
  // In a frame of its own, the glow's passes are kept to the pixels
  // where they can change something: the frame is followed by the box
  // of its pixels that may not be black. Elsewhere (or when some mask
  // does not keep black black) they draw as they are.
  m_bBoxed = plan.valid && GlowKeptToBoxes(steps);
  const Box whole{0, 0, m_iWidth, m_iHeight};
  // Until a clear proves otherwise, a pixel anywhere in the frame may hold something other than
  // black.
  m_Dirty = whole;
  bool sourcePass = false;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const VisRenderStep_t& step = *steps[i];
    if (plan.valid && i == plan.copy) continue;
    if (plan.valid && i == plan.clear) glBindFramebuffer(GL_FRAMEBUFFER, m_ScratchFbo);
    switch (step.kind) {
      case VisRenderStep_t::Clear:
        // A clear with mode 0 does nothing and does not open the source pass either, so an
        // entities step after it still draws nothing.
        if (step.mode == 0) break;
        sourcePass = true;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // glClear keeps to the scissor rectangle, so only that part is known to be black now; the
        // rest stays marked.
        m_Dirty = m_Dirty.Minus(ScissorBox());
        break;
      case VisRenderStep_t::EntitiesBasePass:
        // Entities are drawn here only once a clear has emptied the frame for them. The box they
        // report joins m_Dirty, since black pixels inside it may have been overwritten.
        if (sourcePass) {
          Box drawn;
          m_Scene.DrawEntitiesOf(context, textureOf, &drawn);
          m_Dirty.Add(drawn);
        }
        break;
      case VisRenderStep_t::CopyToTexture: CopyFrame(step); break;
      case VisRenderStep_t::Masks:
        if (plan.valid && i == plan.restore) {
          glBindFramebuffer(GL_FRAMEBUFFER, m_Fbo);
          // The frame bound again holds the finished scene, so what was tracked for the scratch
          // frame no longer applies.
          m_Dirty = whole;
          DrawMaskSteps(step.masks, 1);
        } else {
          DrawMaskSteps(step.masks);
        }
        break;
      default: break;
    }
  }
}

// Looks for a copy of the whole frame, followed at once by a clear, which a later mask undoes by
// drawing that copy back pixel for pixel. If the passes between draw into another frame, both the
// copy and the drawing back can be left out. The copied texture then never receives this frame, so
// each condition below makes sure that no other step reads it; on doubt the plan stays invalid and
// the steps run as recorded.
GlRenderer::InPlace GlRenderer::PlanInPlace(const std::vector<const VisRenderStep_t*>& steps) {
  InPlace plan;
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The copy and the restoring mask are measured against the whole frame, so a context that fills
  // only part of it does not qualify.
  if (viewport[0] != 0 || viewport[1] != 0 || viewport[2] != m_iWidth || viewport[3] != m_iHeight) return plan;
  std::size_t i = 0;
  while (i < steps.size() && steps[i]->kind != VisRenderStep_t::CopyToTexture) ++i;
  // True when there is no copy at all as well as when the copy is the last step, so steps[i + 1]
  // below exists.
  if (i + 1 >= steps.size()) return plan;
  const VisRenderStep_t& copy = *steps[i];
  const VisRenderStep_t& clear = *steps[i + 1];
  // The copy may be larger than the frame, for instance 1024 by 1024 for a frame of 1024 by 768,
  // but not smaller, as part of the scene would then be missing from it.
  if (!copy.texture || copy.x != 0 || copy.y != 0 || copy.width < m_iWidth || copy.height < m_iHeight ||
      clear.kind != VisRenderStep_t::Clear || clear.mode == 0)
    return plan;
  // Tells whether a mask from index 'from' onwards samples the copied texture, which would show
  // old contents if the copy were left out.
  auto reads = [&](const VisRenderStep_t& step, std::size_t from) {
    for (std::size_t m = from; m < step.masks.size(); ++m)
      if (step.masks[m].texture == copy.texture) return true;
    return false;
  };
  std::size_t restore = steps.size();
  for (std::size_t k = i + 2; k < steps.size(); ++k) {
    const VisRenderStep_t& step = *steps[k];
    // A second copy into the same texture gives it a new meaning halfway through, which the plan
    // does not follow.
    if (step.kind == VisRenderStep_t::CopyToTexture && step.texture == copy.texture) return plan;
    if (step.kind != VisRenderStep_t::Masks && step.kind != VisRenderStep_t::OverlayQuad) continue;
    // Only the first mask of a Masks step can be the restoring one, because ReplaySteps skips
    // exactly the mask at index 0 there.
    if (restore == steps.size() && step.kind == VisRenderStep_t::Masks && !step.masks.empty()) {
      const VisMaskStep_t& m = step.masks.front();
      const float w = static_cast<float>(m_iWidth), h = static_cast<float>(m_iHeight);
      // These coordinates give one texel to each pixel, unblended and without an effect. CopyFrame
      // puts the frame at the upper end of the texture's rows: with a copy 1024 high and a frame
      // 768 high it fills rows 256 to 1023, so v must run from 1024 at the top of the screen down
      // to 256.
      if (m.texture == copy.texture && m.transparency == VIS_TRANSP_NONE && m.technique.empty() && m.x == 0.0f &&
          m.y == 0.0f && m.width == w && m.height == h && m.u1 == 0.0f && m.u2 == w &&
          m.v1 == static_cast<float>(copy.height) && m.v2 == static_cast<float>(copy.height) - h) {
        restore = k;
        // The restoring mask itself may read the copy, but a further mask of the same step may
        // not.
        if (reads(step, 1)) return plan;
        continue;
      }
    }
    if (reads(step, 0)) return plan;
  }
  // The scratch frame is asked for last, so it is made only when everything else about the plan
  // holds.
  if (restore == steps.size() || !MakeScratch()) return plan;
  plan.valid = true;
  plan.copy = i;
  plan.clear = i + 1;
  plan.restore = restore;
  return plan;
}

// Makes the scratch frame on first use and keeps it. It has its own colour texture but shares
// m_FrameDepth with the main frame, so entities drawn into it can still be hidden by the scene's
// depth. After making it, m_Fbo is bound again whatever the outcome; on failure the names go back
// to 0 and the next call tries afresh.
bool GlRenderer::MakeScratch() {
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

// MakeScratch returns early while m_ScratchFbo is set, so this has to run before a change of the
// frame's size or depth texture can take effect there.
void GlRenderer::ReleaseScratch() {
  if (m_ScratchFbo) glDeleteFramebuffers(1, &m_ScratchFbo);
  if (m_ScratchColor) glDeleteTextures(1, &m_ScratchColor);
  m_ScratchFbo = m_ScratchColor = 0;
}

// True when a single opaque, textured quad covers the whole viewport. Quads that cover it only
// together do not count: for a view of 1024 by 768, two halves of 512 by 768 give false. Quad
// positions are measured from the viewport's own corner, hence the comparison with its size alone.
bool GlRenderer::OverlayQuadsCoverView(const VisRenderContext_cl* context) {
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

// Draws the context's overlay quads at depth 1, the far plane. With the depth test on and
// GL_LEQUAL set, as Scene::DrawContext has them when it calls behindScene, they show only where
// the scene left the cleared depth untouched.
void GlRenderer::DrawOverlayQuads(const VisRenderContext_cl* context) {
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
      // Besides passing over quads without a picture, this keeps the divisions by tw and th below
      // from dividing by zero.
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
      AddQuad(vertices, quad.x, quad.y, quad.width, quad.height, quad.u1 / tw, quad.v1 / th, quad.u2 / tw, quad.v2 / th,
              color, 0, 0, 0);
      gl_counters::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)),
                              vertices.data(), GL_STREAM_DRAW);
      gl_counters::g_capture.RecordScreen(&vertices[0].x, sizeof(Vertex) / sizeof(float), vertices.size(),
                                          static_cast<float>(viewport[2]), static_cast<float>(viewport[3]), true);
      gl_counters::DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
    }
  }
  // glUniform1f writes to the program in use, which is the mask program only if a quad was drawn,
  // hence the flag.
  if (drawn) glUniform1f(m_uMaskDepth, 0.0f);  // the screen's masks lie in front
  glDisable(GL_BLEND);
}

// Copies a rectangle of whichever framebuffer is bound, scratch or main, into the target kept for
// the step's texture, and carries along which of its texels may not be black.
void GlRenderer::CopyFrame(const VisRenderStep_t& step) {
  // At the limit of 8192 by 8192, the black fill below takes 256 MiB for a moment.
  if (!step.texture || step.width <= 0 || step.height <= 0 || step.width > 8192 || step.height > 8192) return;
  RenderTarget& target = m_Targets[step.texture];
  // Storage is made anew only when the size changes. It starts out black, so that texels the copy
  // does not reach are defined and 'lit' can truthfully start empty.
  if (!target.name || target.width != step.width || target.height != step.height) {
    if (!target.name) glGenTextures(1, &target.name);
    target.width = step.width;
    target.height = step.height;
    const std::vector<std::uint8_t> black(static_cast<std::size_t>(step.width) * step.height * 4, 0);
    glBindTexture(GL_TEXTURE_2D, target.name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, step.width, step.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, black.data());
    target.lit = {};
  }
  const int x0 = std::max(step.x, 0), y0 = std::max(step.y, 0);
  const int x1 = std::min(step.x + step.width, m_iWidth), y1 = std::min(step.y + step.height, m_iHeight);
  // A rectangle wholly outside the frame leaves the target's picture and its lit region as they
  // were.
  if (x1 <= x0 || y1 <= y0) return;
  glBindTexture(GL_TEXTURE_2D, target.name);
  // dx comes down to -step.x: with step.x = 100, frame column 100 lands in texel column 0. dy sets
  // the copied rows against the texture's upper end: a copy 1024 high from a frame 768 high gives
  // 1024 - 768 - 0 = 256.
  const int dx = x0 - step.x - x0, dy = step.height - (y1 - y0) - y0;
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, x0 + dx, y0 + dy, x0, y0, x1 - x0, y1 - y0);
  const Box copied{x0, y0, x1, y1};
  // Marked pixels move with the copy; texels lit earlier stay so only where this copy did not
  // overwrite them.
  Region lit = m_Dirty.Intersect(copied).Shift(dx, dy);
  lit.Add(target.lit.Minus(gl_screen_box::Shift(copied, dx, dy)));
  target.lit = std::move(lit);
}

// Draws the masks from index 'first' on, in order, since each may blend over the one before.
// Positions are in frame pixels, so the viewport is set to the whole frame. Scissoring, blending
// and the depth test are off afterwards and depth writes are on, whatever they were before.
void GlRenderer::DrawMaskSteps(const std::vector<VisMaskStep_t>& masks, std::size_t first) {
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
    Region lit;
    // A texture that CopyFrame has filled is sampled from its target, and its tracked region is
    // known. Of other textures nothing is known, so they count as lit all over.
    auto target = m_Targets.find(mask.texture);
    if (target != m_Targets.end()) {
      name = target->second.name;
      tw = static_cast<float>(target->second.width);
      th = static_cast<float>(target->second.height);
      lit = target->second.lit;
    } else if (mask.texture) {
      name = TextureOf(mask.texture);
      tw = static_cast<float>(mask.texture->GetTextureWidth());
      th = static_cast<float>(mask.texture->GetTextureHeight());
      lit = Box{0, 0, static_cast<int>(tw), static_cast<int>(th)};
    }
    if (!name || !(tw > 0) || !(th > 0)) continue;
    const gl_screen_box::ScreenQuad quad{mask.x,   mask.y,   mask.width, mask.height,          mask.u1,
                                         mask.v1,  mask.u2,  mask.v2,    static_cast<int>(tw), static_cast<int>(th),
                                         m_iWidth, m_iHeight};
    const std::vector<Box> boxes = MaskBoxes(mask, quad, lit);
    if (boxes.empty()) continue;
    GLuint program = m_MaskProgram;
    if (mask.technique == "Blur") program = m_BlurProgram;
    if (mask.technique == "Glow") program = m_GlowProgram;
    glUseProgram(program);
    // Locations differ from program to program, so they are asked of the one chosen for this mask.
    glUniform2f(glGetUniformLocation(program, "uScreen"), static_cast<float>(m_iWidth), static_cast<float>(m_iHeight));
    SetEffectParams(program, mask.params);
    const float white[4] = {1, 1, 1, 1};
    vertices.clear();
    AddQuad(vertices, mask.x, mask.y, mask.width, mask.height, mask.u1 / tw, mask.v1 / th, mask.u2 / tw, mask.v2 / th,
            white, 0, 0, 0);
    m_Samplers.Bind(0, name, mask.filtering, false, false);
    gl_program::SetBlend(mask.transparency);
    gl_counters::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                            GL_STREAM_DRAW);
    RecordScreen(vertices);
    if (!m_bBoxed) {
      gl_counters::DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
      continue;
    }
    glEnable(GL_SCISSOR_TEST);
    // The same quad is drawn once for each box, with the scissor cutting out its share. The boxes
    // must not overlap, or a blended mask would be applied twice there. They count from the bottom
    // left, as glScissor does.
    for (const Box& box : boxes) {
      glScissor(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
      gl_counters::DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
    }
  }
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
}

// The program must already be in use, since glUniform4f writes to the current one. Parameters
// whose names the program does not have are passed over.
void GlRenderer::SetEffectParams(GLuint program, const std::string& params) {
  ForEachEffectParam(params, [program](const std::string& name, const float v[4]) {
    const GLint location = glGetUniformLocation(program, name.c_str());
    if (location >= 0) glUniform4f(location, v[0], v[1], v[2], v[3]);
  });
}

}  // namespace gl_renderer
