#pragma once
// Test controls of the updater's files.
#include <string>

namespace updater_data_test {

// From now on the replace of a file whose path ends in name fails as its
// new file would be moved into place, with the error err, as a name the
// system will not let go of does; err 0 lets every replace through.
void FailReplace(const std::string& name, int err);

}  // namespace updater_data_test
