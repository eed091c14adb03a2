// Linked whole into the program: the window backend draws through OpenGL
// without the game's start-up knowing which renderer there is.
#include "platform/gl/gl_renderer.h"

namespace {
const bool g_installed = (gl_renderer::Install(), true);
}  // namespace
