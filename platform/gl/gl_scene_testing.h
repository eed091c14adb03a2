#pragma once
// Test switches of the 3-D part of the frame.

namespace gl_scene {
// Every draw of the scene's and the depth views' programs made through their
// variants that can cut texels, and all ground through its program with the
// shadow taps (as one program each), so a test can compare the picture of
// the chosen variants with it.
void SetOneProgramForTesting(bool on);
// On: every model is placed on the CPU into a buffer of each entity's own,
// as models with more bones than the skinned program has slots always are;
// off (the default): models are placed by the skinned vertex shader.
void PlaceModelsOnCpu(bool on);
}  // namespace gl_scene
