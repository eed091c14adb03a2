#pragma once
// Test and measuring equipment of the renderer's glow passes.

namespace gl_renderer {
// On: a loop's glow passes draw over all the view they cover, as they
// would without keeping to the box where they can change something (their
// pictures are the same; tests compare them).
void SetGlowWholeViewForTesting(bool on);
// The box round the pixels of the last frame the glow was laid over:
// left, top, right, bottom from the frame's top left corner, ends
// excluded; all zero when there were none. `pixels`: how many they were.
struct GlowBox {
  int left = 0, top = 0, right = 0, bottom = 0;
  long long pixels = 0;
  bool Empty() const { return right <= left || bottom <= top; }
};
GlowBox LastGlowBox();
}  // namespace gl_renderer
