// The mesh-buffer objects: their copies on the GPU, with the boxes that
// leave out what lies outside a view, and their draws.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/engine/mesh_buffer.h"
#include "platform/engine/scene_settings.h"
#include "platform/engine/shader_effects.h"
#include "platform/gl/gl_counters.h"
#include "platform/gl/gl_program.h"
#include "platform/gl/gl_scene_local.h"

namespace gl_scene {
namespace {

// The elements of a triangle list tested against the view together.
constexpr int kChunkElements = 3 * 128;

// How the scene's and the ground's programs read a mesh buffer's vertices,
// by the offsets its own layout gives (an invalid layout: none of them).
std::array<gl_program::VertexAttribute, 5> MeshLayout(const VisMBVertexDescriptor_t& layout) {
  // An offset of -1 marks an input the buffer lacks; the draws test for offsets below 0 in the
  // same way and supply a constant instead.
  auto at = [&](int offset) { return layout.IsValid() ? offset : -1; };
  return {{
      {0, 3, GL_FLOAT, GL_FALSE, at(layout.m_iPosOfs)},
      {1, 3, GL_FLOAT, GL_FALSE, at(layout.m_iNormalOfs)},
      {2, 2, GL_FLOAT, GL_FALSE, at(layout.m_iTexCoordOfs[0])},
      {3, 4, GL_UNSIGNED_BYTE, GL_TRUE, at(layout.m_iColorOfs)},
      {4, 2, GL_FLOAT, GL_FALSE, at(layout.m_iTexCoordOfs[1])},
  }};
}

}  // namespace

// Finds or makes the GPU copy kept under the buffer's id, and stamps it with the current frame
// even when nothing is uploaded. The upload is repeated only when the buffer's update count has
// moved. A refresh leaves no vertex array bound, so callers bind copy.vao afterwards.
Scene::MeshCopy* Scene::CopyOf(VisMeshBuffer_cl* buffer) {
  MeshCopy& copy = m_Meshes[buffer->GetId()];
  copy.lastFrame = m_iFrame;
  // The test of vao catches an entry that was never filled, whose update count might match by
  // chance.
  if (copy.updates == buffer->GetUpdateCount() && copy.vao) return &copy;
  if (!copy.vao) {
    glGenVertexArrays(1, &copy.vao);
    glGenBuffers(1, &copy.vbo);
  }
  // The counts come first because ReadBounds, CheckIndices and MakeChunks loop over the copy's
  // counts, not the buffer's.
  copy.updates = buffer->GetUpdateCount();
  copy.vertexCount = buffer->GetVertexCount();
  copy.indexCount = buffer->GetIndexCount();
  const VisMBVertexDescriptor_t& layout = buffer->GetVertexDescriptor();
  glBindVertexArray(copy.vao);
  glBindBuffer(GL_ARRAY_BUFFER, copy.vbo);
  gl_counters::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(copy.vertexCount) * layout.m_iStride,
                          copy.vertexCount ? buffer->GetVertexData() : nullptr, GL_STATIC_DRAW);
  // The order matters: MakeChunks relies on hasBounds from ReadBounds and on indicesValid from
  // CheckIndices.
  copy.ReadBounds(*buffer);
  gl_program::ApplyLayout(MeshLayout(layout), layout.m_iStride);
  copy.CheckIndices(*buffer);
  copy.MakeChunks(*buffer);
  if (copy.indexCount > 0) {
    if (!copy.ibo) glGenBuffers(1, &copy.ibo);
    // The element buffer's binding is part of the vertex array's state, so it must be made while
    // copy.vao is bound; a draw then needs to bind only the vertex array.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, copy.ibo);
    gl_counters::BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(copy.indexCount) * 2,
                            buffer->GetIndexData(), GL_STATIC_DRAW);
  }
  glBindVertexArray(0);
  return &copy;
}

// Rebuilds the position box and the range of the first texture coordinates from the buffer's
// current vertices. Both are in the buffer's own space, without any object's position.
void Scene::MeshCopy::ReadBounds(const VisMeshBuffer_cl& buffer) {
  const VisMBVertexDescriptor_t& layout = buffer.GetVertexDescriptor();
  hasBounds = false;
  colorMap = ColorMapRange{};
  if (layout.IsValid() && layout.m_iTexCoordOfs[0] >= 0) {
    const std::uint8_t* data = buffer.GetVertexData();
    for (int i = 0; i < vertexCount; ++i) {
      float uv[2];
      // Copied out byte by byte because the stride and offset need not leave the floats aligned.
      std::memcpy(uv, data + static_cast<size_t>(i) * static_cast<size_t>(layout.m_iStride) + layout.m_iTexCoordOfs[0],
                  sizeof uv);
      colorMap.Add(uv);
    }
  }
  if (layout.IsValid() && layout.m_iPosOfs >= 0) {
    const std::uint8_t* data = buffer.GetVertexData();
    for (int i = 0; i < vertexCount; ++i) {
      float p[3];
      std::memcpy(p, data + static_cast<size_t>(i) * static_cast<size_t>(layout.m_iStride) + layout.m_iPosOfs,
                  sizeof p);
      // A single NaN or infinity would spoil the box for every later comparison, so such a vertex
      // is passed over.
      if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
      for (int k = 0; k < 3; ++k) {
        // The first finite vertex sets both corners; later ones only widen the box.
        lo[k] = hasBounds ? std::min(lo[k], p[k]) : p[k];
        hi[k] = hasBounds ? std::max(hi[k], p[k]) : p[k];
      }
      hasBounds = true;
    }
  }
}

void Scene::MeshCopy::CheckIndices(const VisMeshBuffer_cl& buffer) {
  // Indices past the vertices would make the GPU read outside the buffer:
  // such a buffer is not drawn.
  indicesValid = true;
  // With 100 vertices the indices 0 to 99 pass and 100 fails. One bad index is enough to rule out
  // the whole buffer.
  const std::uint16_t* indices = buffer.GetIndexData();
  for (int i = 0; i < indexCount; ++i)
    if (indices[i] >= vertexCount) {
      indicesValid = false;
      break;
    }
}

// Splits a long triangle list into runs of kChunkElements elements, each with its own box, so that
// DrawMeshRange can skip the runs out of view. Short lists, strips and lines get no runs and are
// drawn whole.
void Scene::MeshCopy::MakeChunks(const VisMeshBuffer_cl& buffer) {
  const VisMBVertexDescriptor_t& layout = buffer.GetVertexDescriptor();
  const std::uint16_t* indices = buffer.GetIndexData();
  // The runs of a triangle list and their boxes.
  const int type = buffer.GetPrimitiveType();
  chunks.clear();
  // This must stay the same rule as in DrawnRange: DrawMeshRange uses the runs only if both agree
  // on whether elements are indices or vertices.
  chunksIndexed = indexCount > 0 && type != MB_PRIMTYPE_TRILIST;
  const int elements = chunksIndexed ? indexCount : vertexCount;
  // hasBounds also vouches for a valid layout with a position offset, and indicesValid for the
  // indices, which are used below to read vertex memory.
  if (hasBounds && type != MB_PRIMTYPE_TRISTRIP && type != MB_PRIMTYPE_LINELIST && indicesValid &&
      elements > kChunkElements) {
    const std::uint8_t* data = buffer.GetVertexData();
    // Rounded up, so the last run may be short: 1000 elements give 1383 / 384 = 3 runs, of 384,
    // 384 and 232. As 384 is a multiple of 3, no triangle straddles two runs.
    chunks.resize(static_cast<size_t>((elements + kChunkElements - 1) / kChunkElements));
    for (int e = 0; e < elements; ++e) {
      const int v = chunksIndexed ? indices[e] : e;
      float p[3];
      std::memcpy(p, data + static_cast<size_t>(v) * static_cast<size_t>(layout.m_iStride) + layout.m_iPosOfs,
                  sizeof p);
      if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
      MeshCopy::Chunk& chunk = chunks[static_cast<size_t>(e / kChunkElements)];
      for (int k = 0; k < 3; ++k) {
        chunk.lo[k] = chunk.hasBounds ? std::min(chunk.lo[k], p[k]) : p[k];
        chunk.hi[k] = chunk.hasBounds ? std::max(chunk.hi[k], p[k]) : p[k];
      }
      chunk.hasBounds = true;
    }
  }
}

bool Scene::MeshCopy::OutsideView(const gl_math::Mat4& viewProj, const VisVector_cl& offset) const {
  // Without a box nothing is known of where the mesh lies, so it counts as visible.
  if (!hasBounds) return false;
  const float o[3] = {offset.x, offset.y, offset.z};
  float a[3], b[3];
  for (int k = 0; k < 3; ++k) {
    // Objects are only moved, not turned or scaled, so shifting the two corners is enough to place
    // the box.
    a[k] = lo[k] + o[k];
    b[k] = hi[k] + o[k];
  }
  return gl_math::BoxOutsideView(viewProj, a, b);
}

// Draws count elements from first on, leaving out runs outside the view and joining neighbouring
// visible runs into one call. The caller has already bound the vertex array and the program and
// set its uniforms.
void Scene::DrawMeshRange(const MeshCopy& copy, const gl_math::Mat4& viewProj, const VisVector_cl& offset, GLenum mode,
                          bool indexed, int first, int count) {
  // DrawCutting copies its uniforms from m_Program and returns to it, so it must not replace the
  // ground's program, which also draws through here.
  const bool cutting = g_bOneProgram && CurrentProgram() == static_cast<GLint>(m_Program);
  auto draw = [&](int from, int n) {
    // Empty runs are normal here: two culled runs in a row, or a culled first one, leave nothing
    // pending.
    if (n <= 0) return;
    auto call = [&] {
      if (indexed)
        gl_counters::DrawElements(mode, n, GL_UNSIGNED_SHORT,
                                  reinterpret_cast<void*>(static_cast<std::uintptr_t>(from) * sizeof(std::uint16_t)));
      else
        gl_counters::DrawArrays(mode, from, n);
    };
    if (cutting)
      DrawCutting(-1.0f, call);
    else
      call();
  };
  // Runs cut triangles apart only on a list whose runs were made for this
  // way of drawing and a range that keeps to whole triangles.
  if (mode != GL_TRIANGLES || copy.chunks.empty() || copy.chunksIndexed != indexed || first % 3 != 0) {
    draw(first, count);
    return;
  }
  const float o[3] = {offset.x, offset.y, offset.z};
  const int end = first + count;
  int runFrom = first, runEnd = first;  // the visible run not drawn yet
  // For first 300 and count 900 the end is 1200, and the steps stop at 384, 768, 1152 and 1200. If
  // only the second run is outside, the draws are 300 to 384 and then 768 to 1200.
  for (int c = first / kChunkElements; c * kChunkElements < end && static_cast<size_t>(c) < copy.chunks.size(); ++c) {
    const int to = std::min(end, (c + 1) * kChunkElements);
    const MeshCopy::Chunk& chunk = copy.chunks[static_cast<size_t>(c)];
    // A run without a box can't be shown to be outside, so it is drawn.
    bool outside = chunk.hasBounds;
    if (chunk.hasBounds) {
      float a[3], b[3];
      for (int k = 0; k < 3; ++k) {
        a[k] = chunk.lo[k] + o[k];
        b[k] = chunk.hi[k] + o[k];
      }
      outside = gl_math::BoxOutsideView(viewProj, a, b);
    }
    if (outside) {
      ++gl_counters::g_counting.chunksCulled;
      // What was visible before the gap is drawn now, and the next run starts behind the gap.
      draw(runFrom, runEnd - runFrom);
      runFrom = runEnd = to;
    } else {
      runEnd = to;
    }
  }
  // The runs cover every element the copy was made with; anything past
  // them is drawn as it is.
  if (static_cast<size_t>(end) > copy.chunks.size() * kChunkElements) runEnd = end;
  draw(runFrom, runEnd - runFrom);
}

// Cuts the object's render range down to what the buffer holds and tells whether anything is left
// to draw. The results are usable only when it returns true.
bool Scene::MeshCopy::DrawnRange(const VisMeshBufferObject_cl& object, int type, bool& indexed, int& first,
                                 int& count) const {
  indexed = indexCount > 0 && type != MB_PRIMTYPE_TRILIST;
  if (indexed && !indicesValid) return false;
  const int total = indexed ? indexCount : vertexCount;
  first = std::clamp(object.GetRenderRangeFirst(), 0, total);
  count = object.GetRenderRangeCount();
  // A negative count means everything from first on. With 300 elements, first 250 and count 100
  // leave 50; comparing with total - first avoids a sum that could overflow.
  if (count < 0 || count > total - first) count = total - first;
  return count > 0;
}

// Draws the visible objects of one kind, opaque or translucent, so a full picture takes two calls.
// It expects m_Program in use, since it sets that program's uniforms without selecting it.
void Scene::DrawMeshBuffers(const Camera& camera, const TextureFn& textureOf, bool translucent) {
  for (const VisMeshBufferObject_cl* object : VisMeshBufferObject_cl::GetVisible()) {
    VisMeshBuffer_cl* buffer = object->GetMeshBuffer();
    if (!buffer || IsTranslucent(buffer->GetTransparency()) != translucent) continue;
    const VisMBVertexDescriptor_t& layout = buffer->GetVertexDescriptor();
    if (!layout.IsValid() || buffer->GetVertexCount() <= 0) continue;
    // This comes before the culling so that the box is current and the copy's frame stamp moves
    // even for objects out of view.
    MeshCopy* copy = CopyOf(buffer);
    const int type = buffer->GetPrimitiveType();
    bool indexed = false;
    int first = 0, count = 0;
    if (!copy->DrawnRange(*object, type, indexed, first, count)) continue;
    // Ground tiles (and any other buffer) wholly outside the view cost
    // vertex work for no pixel.
    if (copy->OutsideView(camera.viewProj, object->GetPosition())) {
      ++gl_counters::g_counting.meshesCulled;
      continue;
    }
    ++gl_counters::g_counting.meshDraws;
    GLenum mode = GL_TRIANGLES;
    if (type == MB_PRIMTYPE_TRISTRIP) mode = GL_TRIANGLE_STRIP;
    if (type == MB_PRIMTYPE_LINELIST) mode = GL_LINES;

    glBindVertexArray(copy->vao);
    // The ground's effect blends its layers by the cluster's colour map.
    const VisEffect_cl* effect = buffer->GetEffect();
    // The ground's path needs both sets of texture coordinates; a buffer lacking either is drawn
    // as an ordinary mesh below.
    if (effect && StartsWith(effect->GetName(), "terrain") && mode != GL_LINES && layout.m_iTexCoordOfs[0] >= 0 &&
        layout.m_iTexCoordOfs[1] >= 0) {
      const VisVector_cl& p = object->GetPosition();
      const float offset[3] = {p.x, p.y, p.z};
      // Without a box of its positions a buffer may lie anywhere.
      float lo[3] = {-INFINITY, -INFINITY, -INFINITY}, hi[3] = {INFINITY, INFINITY, INFINITY};
      if (copy->hasBounds)
        for (int k = 0; k < 3; ++k) {
          lo[k] = copy->lo[k] + offset[k];
          hi[k] = copy->hi[k] + offset[k];
        }
      const DepthView* shadow = nullptr;
      const bool firstLayer = copy->colorMap.FirstLayerOnly(buffer->GetChannelTexture(0));
      const GroundProgram& ground = UseGround(camera, effect, lo, hi, offset, firstLayer, shadow);
      // An input without an array reads the context's current attribute value, which is not kept
      // per vertex array, so it is set again for each draw that needs it.
      if (layout.m_iNormalOfs < 0) glVertexAttrib3f(1, 0, 0, 1);
      if (layout.m_iColorOfs < 0) glVertexAttrib4f(3, 0.5f, 0.5f, 0.5f, 1);
      SetGroundInputs(ground, textureOf, *buffer, shadow);
      gl_program::SetBlend(VIS_TRANSP_NONE);
      SetPass(gl_counters::Pass::Ground);
      DrawMeshRange(*copy, camera.viewProj, p, mode, indexed, first, count);
      // The next object's uniforms and texture binding count on the scene's program and texture
      // unit 0.
      glUseProgram(m_Program);
      glActiveTexture(GL_TEXTURE0);
      continue;
    }
    if (layout.m_iNormalOfs < 0) glVertexAttrib3f(1, 0, 0, 1);
    if (layout.m_iTexCoordOfs[0] < 0) glVertexAttrib2f(2, 0, 0);
    if (layout.m_iColorOfs < 0) glVertexAttrib4f(3, 1, 1, 1, 1);
    const VisVector_cl& p = object->GetPosition();
    glUniform3f(m_uOffset, p.x, p.y, p.z);
    // Without normals there is nothing to light by, and lines are left unlit even if they have
    // them.
    glUniform1i(m_uLit, layout.m_iNormalOfs >= 0 && mode != GL_LINES ? 1 : 0);
    SetFog(true, buffer->GetTransparency() == VIS_TRANSP_ADDITIVE);
    const VisTextureObject_cl* texture = buffer->GetBaseTexture();
    BindTexture(texture ? textureOf(texture) : 0, true);
    gl_program::SetBlend(buffer->GetTransparency());
    SetPass(translucent ? gl_counters::Pass::Translucent : gl_counters::Pass::Opaque);
    DrawMeshRange(*copy, camera.viewProj, p, mode, indexed, first, count);
  }
  // The offset stays in the program, so what is drawn next with it would otherwise be shifted by
  // the last object's position.
  glUniform3f(m_uOffset, 0, 0, 0);
  glBindVertexArray(0);
}

}  // namespace gl_scene
