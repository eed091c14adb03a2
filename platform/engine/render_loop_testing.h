#pragma once
// Test controls of the render passes: render targets that cannot be made.
namespace render_faults {
// While set, CreatePBuffer gives none.
void FailPBuffers(bool fail);
// Back to working targets and no render-hook handlers.
void Reset();
}  // namespace render_faults
