#pragma once
// Test controls of the package install.
#include <cstdint>
#include <optional>

namespace package_install_test {

// The free space the install reckons with in place of the file system's
// answer; nullopt asks the file system again.
void SetFreeSpace(std::optional<uint64_t> bytes);

}  // namespace package_install_test
