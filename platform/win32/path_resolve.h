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

// What a look at a name found there.
enum class Found {
  kNothing,   // no entry of that name (or a folder on the way is missing)
  kEntry,     // an entry whose end exists; status is of that end
  kDangling,  // a link that leads nowhere
  kLoop,      // a link that leads round in a loop (at the name or on the way)
};

// One look at a host path as it stands: the name itself, and only when it
// is a link, where the link leads. A name that is not there costs a single
// look, and a broken link is told from a missing name without asking again.
Found LookAt(const std::string& path, struct stat& status);

// Resolve, and what the result names: status filled for an entry. Every
// component the name ends in is looked at once; where the exact spelling is
// missing, the case-blind match is taken even when it is a broken link, so
// that the caller judges what stands at the name rather than taking it for
// missing.
Found Lookup(std::string_view path, std::string& resolved, struct stat& status);

// Resolve, and the status of what the result names: true with *status
// filled when it exists. Saves the caller a second look at the same path.
bool ResolveExisting(std::string_view path, std::string& resolved, struct stat& status);

// True when Resolve(path) names an existing file or folder.
bool Exists(std::string_view path);

}  // namespace path_resolve
