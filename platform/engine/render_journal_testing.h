#pragma once
// The test side of the render journal: what was recorded, and a fresh start.
#include <string>
#include <vector>

#include "platform/engine/render_journal.h"

namespace render_journal {
const std::vector<std::string>& Entries();
void Clear();
}  // namespace render_journal
