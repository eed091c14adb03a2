#pragma once
// Test equipment of the 3-D pass: every draw of the scene's and the depth
// views' programs made through their variants that can cut texels (as one
// program each), so a test can compare the picture of the chosen variants
// with it.
namespace gl_scene {
void SetOneProgramForTesting(bool on);
}  // namespace gl_scene
