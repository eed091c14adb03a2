#pragma once
// Names written for a case-blind file system with '\' separators are mapped
// onto the host: '\' becomes '/', and when the exact spelling does not exist
// each component is looked up without regard to case.
#include <sys/stat.h>

#include <string>
#include <string_view>

namespace path_resolve {

// The host path to use for a name: the exact spelling when it exists, else
// the case-blind match of every component that exists, with the rest of the
// name kept as given (so a file about to be created lands beside its
// case-blind folder). Never fails; an empty name stays empty.
std::string Resolve(std::string_view path);

// Resolve, and the status of what the result names: true with *status
// filled when it exists. Saves the caller a second look at the same path.
bool ResolveExisting(std::string_view path, std::string& resolved, struct stat& status);

// True when Resolve(path) names an existing file or folder.
bool Exists(std::string_view path);

}  // namespace path_resolve
