#pragma once
// What the render loops asked for in the current frame beyond the scene
// itself, kept with the data a renderer needs to draw it: clears, copies of
// the frame into textures, screen-mask collections with their techniques,
// the entity pass of a loop, and the shadow casters a depth pass draws with
// a shader. Each step names the render context that was current (compared
// only, never followed). Presenting the frame drops them.
#include <string>
#include <vector>

#include "platform/engine/color.h"

class VisRenderContext_cl;
class VisTextureObject_cl;

// A screen mask as it was when its collection was rendered.
struct VisMaskStep_t {
  const VisTextureObject_cl* texture = nullptr;
  float x = 0, y = 0, width = 0, height = 0;
  float u1 = 0, v1 = 0, u2 = 0, v2 = 0;  // texture range in texels
  int transparency = 0;
  bool filtering = true;
  std::string technique, params;
  VColorRef color;  // tint of the texture
};

struct VisRenderStep_t {
  enum Kind {
    Clear,                 // mode
    CopyToTexture,         // texture, x, y, width, height (the texture's size)
    Masks,                 // masks
    EntitiesBasePass,      // the loop's pass over the visible entities
    EntityWithShader,      // entity (number), technique, alphaThreshold
    PrimitivesWithShader,  // technique
    OverlayQuad,           // masks (one quad in screen pixels with its tint)
  };
  Kind kind = Clear;
  const VisRenderContext_cl* context = nullptr;
  int mode = 0;
  const VisTextureObject_cl* texture = nullptr;
  int x = 0, y = 0, width = 0, height = 0;
  std::vector<VisMaskStep_t> masks;
  int entity = -1;
  std::string technique;
  float alphaThreshold = 0.5f;
};

namespace render_steps {
// The current context is filled in.
void Add(VisRenderStep_t step);
const std::vector<VisRenderStep_t>& Pending();
void Clear();
// A frame keeps at most this many steps; further ones are dropped.
constexpr size_t kMaxSteps = 4096;
// The frame loop ran no render loop this frame: the 3-D scene stands still
// under the 2-D overlays, so a renderer may lay them over the picture it
// last drew of it instead of drawing the scene again. Presenting the frame
// drops the mark.
void FreezeScene();
bool SceneFrozen();
}  // namespace render_steps
