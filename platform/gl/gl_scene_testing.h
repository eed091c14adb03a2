#pragma once
// Test switches of the 3-D part of the frame.

namespace gl_scene {
// On: every model is placed on the CPU into a buffer of each entity's own,
// as models with more bones than the skinned program has slots always are;
// off (the default): models are placed by the skinned vertex shader.
void PlaceModelsOnCpu(bool on);
}  // namespace gl_scene
