#pragma once
// Building GLSL programs (failures are written to the console), the
// blend state every pass sets the same way, the sampler objects every
// pass samples its textures through, and the vertex layouts its buffers
// are read by.
#include <epoxy/gl.h>

#include <cstddef>
#include <span>

namespace gl_program {
// The linked program of a vertex and a fragment shader; 0 on failure.
GLuint Link(const char* vertex, const char* fragment);
// The blend state of an engine transparency mode (none disables blending).
void SetBlend(int transparency);

// One input of a vertex shader as each vertex of a buffer holds it.
struct VertexAttribute {
  GLuint index = 0;
  GLint components = 0;
  GLenum type = GL_FLOAT;
  GLboolean normalized = GL_FALSE;
  // Bytes into the vertex; below 0 the vertices lack it, and the input
  // takes the constant value set for it instead.
  std::ptrdiff_t offset = -1;
  // Read by the shader as integers, not converted to floats.
  bool integer = false;
};
// Points the bound vertex array's inputs at the bound array buffer, a
// vertex every `stride` bytes; an input the vertices lack is switched off,
// so a vertex array used again for another layout keeps no stale one.
void ApplyLayout(std::span<const VertexAttribute> layout, GLsizei stride);

// The few ways the renderer samples a texture, as sampler objects whose
// state is set once when they are made: binding a texture then costs no
// texture parameters, and a unit's sampler changes only when a draw asks
// for another way. Every filter is without mipmaps, so a texture of a
// single level is complete under each of them.
class Samplers {
 public:
  static constexpr int kUnits = 8;
  Samplers() = default;
  Samplers(const Samplers&) = delete;
  Samplers& operator=(const Samplers&) = delete;

  // Needs the GL context current; Release before the context goes.
  void Init();
  void Release();
  // Binds the texture to the unit (leaving that unit active) and samples
  // it linearly or by the nearest texel, repeating or clamped to its edge
  // along each axis.
  void Bind(int unit, GLuint texture, bool linear, bool repeatS, bool repeatT);
  // Code that bound samplers of its own to the unit left it with none:
  // the next Bind there binds its sampler again.
  void Forget(int unit) {
    if (unit >= 0 && unit < kUnits) m_Bound[unit] = 0;
  }

 private:
  GLuint m_Objects[8] = {};     // by linear * 4 + repeatS * 2 + repeatT
  GLuint m_Bound[kUnits] = {};  // the sampler bound to each unit
};
}  // namespace gl_program
