#pragma once
// Test controls of the update worker.
#include <string>

namespace update_worker_test {

// From now on the downloaded package goes to the file at path (opened as
// it stands, e.g. /dev/full for a disk that is full) instead of a new
// temporary file; empty goes back to the temporary file.
void PackageFileAt(const std::string& path);

}  // namespace update_worker_test
