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
// The 3-D view: world positions (plus a per-draw offset), a normal, texture
// coordinates and a vertex colour. Lit surfaces take the directional light
// over an ambient floor; linear fog follows the eye depth.
inline constexpr const char* kSceneVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform mat4 uViewProj;
uniform mat4 uView;
uniform vec3 uOffset;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out float vDepth;
void main() {
  vec4 world = vec4(aPos + uOffset, 1.0);
  gl_Position = uViewProj * world;
  vDepth = -(uView * world).z;
  vNormal = aNormal;
  vUv = aUv;
  vColor = aColor;
}
)";

inline constexpr const char* kSceneFragment = R"(#version 330 core
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in float vDepth;
uniform sampler2D uTexture;
uniform int uLit;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform int uFog;
uniform vec2 uFogRange;
uniform vec3 uFogColor;
out vec4 oColor;
void main() {
  vec4 c = texture(uTexture, vUv) * vColor;
  if (uLit != 0) {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    c.rgb *= uAmbient + uLightColor * max(dot(n, uLightDir), 0.0);
  }
  if (uFog != 0) {
    float f = clamp((vDepth - uFogRange.x) / (uFogRange.y - uFogRange.x), 0.0, 1.0);
    c.rgb = mix(c.rgb, uFogColor, f);
  }
  oColor = c;
}
)";
}  // namespace gl_shaders
