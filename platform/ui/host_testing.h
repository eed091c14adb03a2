#pragma once
// Test controls of the operating-system services.
#include <string>

namespace ui::host::test {

// From now on every ReadRegularFile of a path that ends in name fails with
// the error err, as a disk that cannot give the bytes does; err 0 lets
// every read through.
void FailReads(const std::string& name, int err);

// With none, CreateNamelessFile acts as on a file system without files
// that have no name.
void NoNamelessFiles(bool none);

}  // namespace ui::host::test
