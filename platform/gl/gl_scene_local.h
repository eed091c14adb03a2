#pragma once
// What the pieces of the scene share: its sources alone include this.
#include <epoxy/gl.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/engine/shader_effects.h"
#include "platform/engine/transparency.h"
#include "platform/gl/gl_counters.h"
#include "platform/gl/gl_program.h"
#include "platform/gl/gl_scene.h"

namespace gl_scene {

inline bool IsTranslucent(int transparency) { return transparency != VIS_TRANSP_NONE; }

inline bool StartsWith(const char* text, const char* prefix) {
  return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Test equipment: every draw through the variants that can cut texels.
extern bool g_bOneProgram;

inline GLint CurrentProgram() {
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  return program;
}

// How the scene's programs read a SceneVertex.
inline constexpr gl_program::VertexAttribute kSceneVertexLayout[] = {
    {0, 3, GL_FLOAT, GL_FALSE, offsetof(SceneVertex, pos)},
    {1, 3, GL_FLOAT, GL_FALSE, offsetof(SceneVertex, normal)},
    {2, 2, GL_FLOAT, GL_FALSE, offsetof(SceneVertex, uv)},
    {3, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(SceneVertex, color)},
};

// The recorded directional light, or the renderer's own sun: direction
// towards the light, colour and ambient.
struct Light {
  float dir[3], color[3], ambient[3];
};
Light LightFor(bool directional);

template <class DrawFn>
void Scene::DrawCutting(GLuint plain, GLuint cutting, const std::vector<UniformLink>& links, GLint alphaTestAt,
                        float alphaTest, const DrawFn& draw) {
  glUseProgram(cutting);
  CopyUniforms(plain, links);
  glUniform1f(alphaTestAt, alphaTest);
  ++gl_counters::g_counting.cuttingDraws;
  draw();
  glUseProgram(plain);
}

template <class DrawFn>
void Scene::DrawCutting(float alphaTest, const DrawFn& draw) {
  DrawCutting(m_Program, m_AlphaProgram, m_AlphaUniforms, m_aAlphaTest, alphaTest, draw);
}

}  // namespace gl_scene
