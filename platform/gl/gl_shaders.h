#pragma once
// Our GLSL programs (version 330 core).

namespace gl_shaders {
// Screen masks: positions in screen pixels from the top left, texture
// coordinates, and a colour that multiplies the texture.
inline constexpr const char* kMaskVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
  vec2 ndc = vec2(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0);
  gl_Position = vec4(ndc, 0.0, 1.0);
  vUv = aUv;
  vColor = aColor;
}
)";

inline constexpr const char* kMaskFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 oColor;
void main() { oColor = texture(uTexture, vUv) * vColor; }
)";

// The final pass: the frame stretched over the window with the gamma ramp
// (out = in ^ (1 / gamma) per channel).
inline constexpr const char* kPresentVertex = R"(#version 330 core
out vec2 vUv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

inline constexpr const char* kPresentFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uFrame;
uniform vec3 uInvGamma;
out vec4 oColor;
void main() {
  vec3 c = texture(uFrame, vUv).rgb;
  oColor = vec4(pow(c, uInvGamma), 1.0);
}
)";
}  // namespace gl_shaders
