// The depth views of the contexts that render into a target of their own
// (the sun's shadow view), which the ground reads.
#include <algorithm>
#include <vector>

#include "platform/engine/context.h"
#include "platform/engine/entity.h"
#include "platform/engine/game.h"
#include "platform/engine/mesh_buffer.h"
#include "platform/engine/render_steps.h"
#include "platform/engine/vision.h"
#include "platform/gl/gl_counters.h"
#include "platform/gl/gl_scene_local.h"

namespace gl_scene {

// Draws the depth images of the render contexts that have a target of their own, and hands out the
// one named "shadow". For each active context, RenderDepthViews sorts the pending render steps
// into world and casters, gets a framebuffer from DepthViewOf, stores the view's matrices and sets
// the GL state in BeginDepthView. World meshes come first, then the casters, all into one depth
// texture. The passes share m_Batches and the currently bound program, so the order of binding a
// program and setting its uniforms matters.
const Scene::DepthView* Scene::ShadowView() const {
  // The name is the target's file name as DepthViewOf stored it. A view with an incomplete
  // framebuffer is passed over, so callers must be ready for null. The pointer leads into
  // m_DepthViews and holds only as long as its entry does.
  for (const auto& [texture, view] : m_DepthViews)
    if (view.valid && view.name == "shadow") return &view;
  return nullptr;
}

namespace {

// What a context's loop drew this frame: the opaque world, and the
// casters in the order it drew them. False: nothing.
bool StepsOf(const VisRenderContext_cl* context, const std::vector<VisRenderStep_t>& steps, bool& world,
             std::vector<const VisRenderStep_t*>& casters) {
  // Steps of any other kind don't count, so a context that has only those returns false and is
  // skipped.
  bool any = false;
  world = false;
  for (const VisRenderStep_t& step : steps) {
    if (step.context != context) continue;
    if (step.kind == VisRenderStep_t::PrimitivesWithShader) world = any = true;
    if (step.kind == VisRenderStep_t::EntityWithShader) {
      // These pointers lead into the pending list itself, which must stay unchanged until
      // DrawCastersDepth is done.
      casters.push_back(&step);
      any = true;
    }
  }
  return any;
}

}  // namespace

void Scene::RenderDepthViews(const TextureFn& textureOf) {
  const auto& steps = render_steps::Pending();
  if (steps.empty()) return;
  const gl_counters::PassScope pass(gl_counters::Pass::Shadow);
  const uint32_t active = Vision::Contexts.GetActiveMask();
  for (int slot = 0; slot < VisContextTable_cl::kSlots; ++slot) {
    const VisRenderContext_cl* context = Vision::Contexts.GetContext(slot);
    if (!context || !(active & (1u << slot)) || !context->GetCamera() || !context->GetRenderTarget()) continue;
    bool world = false;
    std::vector<const VisRenderStep_t*> casters;
    // Leaving before DepthViewOf keeps the view's earlier image and matrices when this context
    // drew nothing.
    if (!StepsOf(context, steps, world, casters)) continue;
    const VisTextureObject_cl* target = context->GetRenderTarget();
    // A target reporting width 0 gets 1, and one reporting 5000 gets 4096. The camera is built
    // from the same clamped size.
    const int w = std::clamp(target->GetTextureWidth(), 1, 4096), h = std::clamp(target->GetTextureHeight(), 1, 4096);
    DepthView& view = DepthViewOf(target, w, h);
    if (!view.valid) continue;
    Camera camera;
    if (!CameraOf(*context, w, h, camera)) continue;
    // Maps clip space to texture space: x becomes 0.5x + 0.5w, so after the division -1 lands on 0
    // and 1 on 1. Depth is mapped the same way. The last row stays as the default matrix has it.
    gl_math::Mat4 bias;
    for (int i = 0; i < 3; ++i) {
      bias.at(i, i) = 0.5f;
      bias.at(i, 3) = 0.5f;
    }
    view.viewProj = camera.viewProj;
    view.toTexture = bias * camera.viewProj;

    const GLint offsetAt = BeginDepthView(view, camera);
    if (world) DrawWorldDepth(camera, offsetAt);
    // The last mesh's position is still in the uniform and would shift the casters. This must run
    // while the program chosen by BeginDepthView is still bound, since offsetAt belongs to it.
    glUniform3f(offsetAt, 0, 0, 0);
    DrawCastersDepth(casters, camera, textureOf);
    // The casters may have left a skinned or cutting program bound.
    glUseProgram(m_DepthProgram);
    m_Batches.clear();
    glDisable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(0.0f, 0.0f);
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
}

Scene::DepthView& Scene::DepthViewOf(const VisTextureObject_cl* target, int w, int h) {
  DepthView& view = m_DepthViews[target];
  // An incomplete framebuffer of the same size is returned too, so it isn't rebuilt each frame;
  // the caller checks valid.
  if (view.fbo && view.size[0] == w && view.size[1] == h) return view;
  if (view.fbo) glDeleteFramebuffers(1, &view.fbo);
  if (view.depth) glDeleteTextures(1, &view.depth);
  glGenTextures(1, &view.depth);
  glBindTexture(GL_TEXTURE_2D, view.depth);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, w, h, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
  // Only level 0 exists, and the default minifying filter needs mipmaps. Nearest also keeps stored
  // depths from being averaged across an edge.
  gl_counters::TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl_counters::TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl_counters::TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl_counters::TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glGenFramebuffers(1, &view.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, view.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, view.depth, 0);
  // There is no colour attachment, and some GL versions call the framebuffer incomplete if a draw
  // or read buffer still names one.
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  view.size[0] = w;
  view.size[1] = h;
  view.name = target->GetFilename();
  view.valid = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  return view;
}

GLint Scene::BeginDepthView(const DepthView& view, const Camera& camera) {
  glBindFramebuffer(GL_FRAMEBUFFER, view.fbo);
  glViewport(0, 0, view.size[0], view.size[1]);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glDisable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  // glClear obeys the depth mask and the scissor, so both are set before it. DrawSky, for one,
  // turns depth writes off.
  glDepthMask(GL_TRUE);
  glClearDepth(1.0);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Pushes the stored depths slightly away from the camera, more on steep slopes, so a surface
  // compared with its own depth is less likely to shadow itself.
  glPolygonOffset(2.0f, 4.0f);
  // Only casters cut at a threshold draw through the variant that can
  // discard; the rest let the driver test depth first.
  glUseProgram(m_DepthAlphaProgram);
  // Uniforms stay with their program, so setting both unskinned programs here spares
  // DrawCastersDepth from sending them the matrix again.
  glUniformMatrix4fv(m_daViewProj, 1, GL_FALSE, camera.viewProj.m);
  glUniform3f(m_daOffset, 0, 0, 0);
  glUniform1f(m_daAlphaTest, -1.0f);
  glUseProgram(m_DepthProgram);
  glUniformMatrix4fv(m_dViewProj, 1, GL_FALSE, camera.viewProj.m);
  if (g_bOneProgram) glUseProgram(m_DepthAlphaProgram);
  // The location must match the program left bound, because DrawWorldDepth writes to it without
  // binding one.
  return g_bOneProgram ? m_daOffset : m_dOffset;
}

void Scene::DrawWorldDepth(const Camera& camera, GLint offsetAt) {
  for (const VisMeshBufferObject_cl* object : VisMeshBufferObject_cl::GetVisible()) {
    VisMeshBuffer_cl* buffer = object->GetMeshBuffer();
    if (!buffer || IsTranslucent(buffer->GetTransparency())) continue;
    const VisMBVertexDescriptor_t& layout = buffer->GetVertexDescriptor();
    if (!layout.IsValid() || buffer->GetVertexCount() <= 0) continue;
    const int type = buffer->GetPrimitiveType();
    if (type == MB_PRIMTYPE_LINELIST) continue;
    MeshCopy* copy = CopyOf(buffer);
    bool indexed = false;
    int first = 0, count = 0;
    // DrawnRange fills in indexed, first and count; the view test uses this depth camera, not the
    // main one.
    if (!copy->DrawnRange(*object, type, indexed, first, count) ||
        copy->OutsideView(camera.viewProj, object->GetPosition()))
      continue;
    const GLenum mode = type == MB_PRIMTYPE_TRISTRIP ? GL_TRIANGLE_STRIP : GL_TRIANGLES;
    glBindVertexArray(copy->vao);
    const VisVector_cl& p = object->GetPosition();
    glUniform3f(offsetAt, p.x, p.y, p.z);
    DrawMeshRange(*copy, camera.viewProj, p, mode, indexed, first, count);
  }
}

void Scene::DrawCastersDepth(const std::vector<const VisRenderStep_t*>& casters, const Camera& camera,
                             const TextureFn& textureOf) {
  for (const VisRenderStep_t* step : casters) {
    const VisBaseEntity_cl* entity = Vision::Game.GetEntityByNumber(step->entity);
    if (!entity || entity->IsRemoved() || !entity->GetModel()) continue;
    // Without this, the batches of the entity before would be drawn again with this step's
    // threshold.
    m_Batches.clear();
    CollectEntity(*entity);
    const bool transparent = step->technique == "DepthFillTransp";
    // A "DepthFillTransp" step with threshold 0.5 cuts at 0.5; any other technique gets -1 and
    // takes the plain program, unless g_bOneProgram forces the cutting one.
    const float threshold = transparent ? step->alphaThreshold : -1.0f;
    const bool cutting = g_bOneProgram || threshold >= 0.0f;
    for (const Batch& batch : m_Batches) {
      if (batch.count <= 0) continue;
      // A model placed on the GPU goes through a skinned depth program.
      if (batch.pose) {
        glUseProgram(cutting ? m_SkinnedDepthAlphaProgram : m_SkinnedDepthProgram);
        glUniformMatrix4fv(cutting ? m_sdaViewProj : m_sdViewProj, 1, GL_FALSE, camera.viewProj.m);
        // Sixteen floats make one matrix, so 640 floats are sent as 40. GL_TRUE transposes them,
        // as they're stored row by row, unlike the camera's.
        glUniformMatrix4fv(cutting ? m_sdaBones : m_sdBones, static_cast<GLsizei>(batch.pose->slots.size() / 16),
                           GL_TRUE, batch.pose->slots.data());
        if (cutting) glUniform1f(m_sdaAlphaTest, threshold);
      } else {
        glUseProgram(cutting ? m_DepthAlphaProgram : m_DepthProgram);
        if (cutting) glUniform1f(m_daAlphaTest, threshold);
      }
      BindTexture(batch.texture ? textureOf(batch.texture) : 0, true);
      if (cutting) ++gl_counters::g_counting.cuttingDraws;
      DrawBatch(batch);
    }
  }
}

}  // namespace gl_scene
