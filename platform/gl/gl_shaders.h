#pragma once
// Our GLSL programs (version 330 core).
#include <cstring>
#include <string>

namespace gl_shaders {
// A shader's source with `#define <name>` after its version line: the
// variant of a shader that keeps the parts inside `#ifdef <name>`.
inline std::string WithDefine(const char* source, const char* name) {
  const char* line = std::strchr(source, '\n');
  if (!line) return source;
  return std::string(source, line + 1) + "#define " + name + "\n" + (line + 1);
}

// Screen masks: positions in screen pixels from the top left, texture
// coordinates, and a colour that multiplies the texture.
inline constexpr const char* kMaskVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
uniform float uDepth;  // 1: on the far plane, behind a view's world
out vec2 vUv;
out vec4 vColor;
void main() {
  vec2 ndc = vec2(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0);
  gl_Position = vec4(ndc, uDepth, 1.0);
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

// A model's triangles straight from the model's own buffer, placed by the
// vertex shader: each vertex carries the three corners of its triangle in
// the model's rest shape, the matrix slot each corner moves with and which
// corner it is itself; uBones[0] places the model in the world and slot
// b + 1 moves with bone b (the bone's turn away from rest, then the
// placement). The face normal comes from the three placed corners, so a
// triangle stretched between two bones shades as it is posed. Feeds the
// scene's fragment shader (and the depth view's).
inline constexpr int kSkinnedSlots = 49;  // the size of uBones below
inline constexpr const char* kSkinnedVertex = R"(#version 330 core
layout(location = 0) in vec3 aCorner0;
layout(location = 1) in vec3 aCorner1;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec3 aCorner2;
layout(location = 4) in uvec4 aSlots;
uniform mat4 uViewProj;
uniform mat4 uView;
uniform mat4 uBones[49];
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out float vDepth;
void main() {
  vec3 a = (uBones[aSlots.x] * vec4(aCorner0, 1.0)).xyz;
  vec3 b = (uBones[aSlots.y] * vec4(aCorner1, 1.0)).xyz;
  vec3 c = (uBones[aSlots.z] * vec4(aCorner2, 1.0)).xyz;
  vec4 world = vec4(aSlots.w == 0u ? a : (aSlots.w == 1u ? b : c), 1.0);
  gl_Position = uViewProj * world;
  vDepth = -(uView * world).z;
  vNormal = normalize(cross(b - a, c - a));
  vUv = aUv;
  vColor = vec4(1.0);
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
// uOpaque: the surface's alpha is ignored. Only the ALPHA_TEST variant
// cuts texels below uAlphaTest (below 0: none): a shader that can discard
// makes the driver test depth after shading, so opaque draws without the
// test go through the variant without it.
#ifdef ALPHA_TEST
uniform float uAlphaTest;
#endif
uniform int uOpaque;
out vec4 oColor;
void main() {
  vec4 c = texture(uTexture, vUv) * vColor;
#ifdef ALPHA_TEST
  if (c.a < uAlphaTest) discard;
#endif
  if (uOpaque != 0) c.a = 1.0;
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

// The sky's layers over one face in one pass (up to kSkyLayers), so each
// pixel is shaded once however many layers there are: each layer's texel,
// weighted by its alpha times the layer's intensity, laid over the layers
// before it. The result is premultiplied, with alpha the
// share of the frame it covers, for blending (one, one minus source alpha);
// uCovers: the first layer covers whatever is behind whole.
inline constexpr int kSkyLayers = 4;
inline constexpr const char* kSkyFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uLayer0;
uniform sampler2D uLayer1;
uniform sampler2D uLayer2;
uniform sampler2D uLayer3;
uniform float uIntensity[4];
uniform int uLayerCount;
uniform int uCovers;
out vec4 oColor;
vec3 c = vec3(0.0);
float behind = 1.0;  // how much of what lies behind still shows
void Over(vec4 t, float a) {
  c = c * (1.0 - a) + t.rgb * a;
  behind *= 1.0 - a;
}
void main() {
  vec4 t = texture(uLayer0, vUv);
  Over(t, uCovers != 0 ? 1.0 : t.a * uIntensity[0]);
  if (uLayerCount > 1) {
    t = texture(uLayer1, vUv);
    Over(t, t.a * uIntensity[1]);
  }
  if (uLayerCount > 2) {
    t = texture(uLayer2, vUv);
    Over(t, t.a * uIntensity[2]);
  }
  if (uLayerCount > 3) {
    t = texture(uLayer3, vUv);
    Over(t, t.a * uIntensity[3]);
  }
  oColor = vec4(c, 1.0 - behind);
}
)";

// The ground: three ground textures tiled by the detail coordinates and
// blended by the weights the cluster's colour map holds (alpha picks the
// second layer, the grey level the third), modulated by the vertex colour
// at double strength, lit by the sun and, with a shadow map, darkened where
// the sun's depth view sees something nearer (four taps a 1/1024 apart).
// With SUNLIT defined the taps are left out: for ground wholly outside the
// sun's depth view, which they would find lit all over (the driver runs
// them even where the test before them turns them away). With FIRST_LAYER
// the colour map and the other two layers are left out: for ground whose
// colour map is zero wherever it is read, which weighs the first alone.
inline constexpr const char* kTerrainVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aCluster;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec2 aDetail;
uniform mat4 uViewProj;
uniform mat4 uView;
uniform mat4 uShadowMatrix;
uniform vec3 uOffset;
out vec3 vNormal;
out vec2 vCluster;
out vec2 vDetail;
out vec4 vColor;
out vec4 vShadow;
out float vDepth;
void main() {
  vec4 world = vec4(aPos + uOffset, 1.0);
  gl_Position = uViewProj * world;
  vDepth = -(uView * world).z;
  vShadow = uShadowMatrix * world;
  vNormal = aNormal;
  vCluster = aCluster;
  vDetail = aDetail;
  vColor = aColor;
}
)";

inline constexpr const char* kTerrainFragment = R"(#version 330 core
in vec3 vNormal;
in vec2 vCluster;
in vec2 vDetail;
in vec4 vColor;
in vec4 vShadow;
in float vDepth;
uniform sampler2D uMacro;
uniform sampler2D uLayer0;
uniform sampler2D uLayer1;
uniform sampler2D uLayer2;
uniform sampler2D uShadow;
uniform int uShadowOn;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform int uFog;
uniform vec2 uFogRange;
uniform vec3 uFogColor;
out vec4 oColor;
float Lit() {
#ifdef SUNLIT
  return 1.0;
#endif
  if (uShadowOn == 0 || vShadow.w <= 0.0) return 1.0;
  vec3 p = vShadow.xyz / vShadow.w;
  if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0 || p.z > 1.0) return 1.0;
  const vec2 taps[4] = vec2[](vec2(1.0, 0.0), vec2(-1.0, 0.0), vec2(0.0, 1.0), vec2(0.0, -1.0));
  float lit = 0.0;
  for (int i = 0; i < 4; ++i)
    lit += (p.z - 0.0005 <= texture(uShadow, p.xy + taps[i] / 1024.0).r) ? 0.25 : 0.0;
  return lit;
}
void main() {
#ifdef FIRST_LAYER
  vec3 ground = texture(uLayer0, vDetail).rgb;
#else
  vec4 m = texture(uMacro, vCluster);
  float a = m.a;
  float b = (m.r + m.g + m.b) / 3.0;
  vec3 ground = texture(uLayer0, vDetail).rgb * ((1.0 - a) * (1.0 - b)) +
                texture(uLayer1, vDetail).rgb * (a * (1.0 - b)) + texture(uLayer2, vDetail).rgb * b;
#endif
  vec3 n = normalize(vNormal);
  vec3 light = uAmbient + uLightColor * max(dot(n, uLightDir), 0.0) * Lit();
  vec3 c = ground * vColor.rgb * 2.0 * light;
  if (uFog != 0) {
    float f = clamp((vDepth - uFogRange.x) / (uFogRange.y - uFogRange.x), 0.0, 1.0);
    c = mix(c, uFogColor, f);
  }
  oColor = vec4(c, 1.0);
}
)";

// The sun's depth view of the shadow casters: depth only; in the
// ALPHA_TEST variant texels of a translucent caster below the alpha-test
// threshold leave no depth (the other, without discard, lets the driver
// test depth before the shader runs).
inline constexpr const char* kDepthVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec2 aUv;
uniform mat4 uViewProj;
uniform vec3 uOffset;
out vec2 vUv;
void main() {
  vUv = aUv;
  gl_Position = uViewProj * vec4(aPos + uOffset, 1.0);
}
)";

inline constexpr const char* kDepthFragment = R"(#version 330 core
in vec2 vUv;
#ifdef ALPHA_TEST
uniform sampler2D uTexture;
uniform float uAlphaTest;
#endif
void main() {
#ifdef ALPHA_TEST
  if (uAlphaTest >= 0.0 && texture(uTexture, vUv).a < uAlphaTest) discard;
#endif
}
)";

// Screen-mask techniques of the glow: "Blur" is one direction of a
// separable nine-tap blur, BlurStep = (u, v, 0, 0) in texture units;
// "Glow" turns the blurred image into the light added over the scene,
// GlowParams = (offset, scale, power, 0).
inline constexpr const char* kBlurFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
uniform vec4 BlurStep;
out vec4 oColor;
void main() {
  const float w[5] = float[](0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216);
  vec4 sum = texture(uTexture, vUv) * w[0];
  for (int i = 1; i < 5; ++i) {
    sum += texture(uTexture, vUv + BlurStep.xy * float(i)) * w[i];
    sum += texture(uTexture, vUv - BlurStep.xy * float(i)) * w[i];
  }
  oColor = sum * vColor;
}
)";

inline constexpr const char* kGlowFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
uniform vec4 GlowParams;
out vec4 oColor;
void main() {
  vec3 glow = texture(uTexture, vUv).rgb;
  glow = pow(max(glow - vec3(GlowParams.x), vec3(0.0)), vec3(max(GlowParams.z, 0.0001))) * GlowParams.y;
  oColor = vec4(glow * vColor.rgb, 1.0);
}
)";
}  // namespace gl_shaders
