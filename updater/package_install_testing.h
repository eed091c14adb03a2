#pragma once
// Test controls of the package install.
#include <cstdint>
#include <functional>
#include <optional>

namespace package_install_test {

// The free space the install reckons with in place of the file system's
// answer; nullopt asks the file system again.
void SetFreeSpace(std::optional<uint64_t> bytes);

// Makes the n-th rename of the next installs' commits fail (counted from 1,
// from this call on); 0 lets every rename through.
void FailRename(int n);
// The commit renames tried since FailRename was last called.
int CommitRenames();

// Called on the installing thread once every entry is unpacked, right
// before the install decides whether to put them in place; null: nothing.
void SetBeforeCommit(std::function<void()> hook);

}  // namespace package_install_test
