#pragma once
// Building GLSL programs (failures are written to the console), and the
// blend state every pass sets the same way.
#include <epoxy/gl.h>

namespace gl_program {
// The linked program of a vertex and a fragment shader; 0 on failure.
GLuint Link(const char* vertex, const char* fragment);
// The blend state of an engine transparency mode (none disables blending).
void SetBlend(int transparency);
}  // namespace gl_program
