#pragma once
// In-memory engine streams for the terrain tests: bytes in, bytes out.
#include <cstdint>
#include <vector>

#include "tests/support/memory_streams.h"

namespace world_test {
using MemIn = test_streams::MemoryIn<std::vector<std::uint8_t>>;
using MemOut = test_streams::MemoryOut<std::vector<std::uint8_t>>;
}  // namespace world_test
