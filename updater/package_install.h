#pragma once
// Unpacks an update package into the install folder all or nothing. The
// declared sizes are added up first and refused past the free space or a
// cap; every file entry then goes to a temporary file beside its target and
// is checked (its size and checksum); only when every entry checked out are
// the old files moved aside and the new ones renamed into place. On any
// failure, or a cancel, the temporary files and the folders made on the way
// go, and the install stays byte for byte as it was.
#include <atomic>
#include <cstdint>
#include <string>

class cProgressDialog;
struct ZipHandle;

enum class PackageResult {
  Installed,
  Cancelled,
  Damaged,   // an entry could not be read, or its bytes did not check out
  Refused,   // larger than the free space or the cap
  NotSaved,  // a file or folder could not be written
};

// An entry's path below the install folder, as one spelling whatever folder
// spelling the package uses: forward slashes, no empty or "." steps.
std::string PackageEntryTarget(const std::string& name);

// What the user is told of a package that gives one name twice.
inline constexpr const char* kTwiceId = "UPDATE_ENTRYTWICE";
inline constexpr const char* kTwiceText = "The update holds this file twice and cannot be installed: %FILE%";

// The most a package may unpack to, all entries together.
constexpr uint64_t kPackageUnpackCap = uint64_t{1} << 30;

// Unpacks archive into install, reporting each file in the dialog. The
// installed files (and the folders of folder entries that had to be made)
// are added to the settings' lists only when the package was installed. An
// entry that cannot be read refuses the package as Damaged; damage then
// receives the entry's name and what the zip reader said of it.
PackageResult InstallPackage(ZipHandle* archive, const std::string& install, cProgressDialog& dialog,
                             const std::atomic<bool>& stop, std::string* damage = nullptr);
