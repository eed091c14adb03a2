#pragma once
// The test side of the render journal: what was recorded, and a fresh start.
#include <string>
#include <vector>

#include "platform/engine/render_journal.h"

namespace render_journal {
const std::vector<std::string>& Entries();
// Empties the journal and keeps recording from here on (every test starts
// with this).
void Clear();
// Empties the journal and stops recording, as in the running game.
void StopRecording();
}  // namespace render_journal
