#pragma once
// Building GLSL programs; failures are written to the console.
#include <epoxy/gl.h>

namespace gl_program {
// The linked program of a vertex and a fragment shader; 0 on failure.
GLuint Link(const char* vertex, const char* fragment);
}  // namespace gl_program
