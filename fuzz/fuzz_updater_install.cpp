// Feeds outside bytes to the updater as a package unpacked over an existing
// install (a data file, an executable game and the updater itself). Whatever
// the package holds, nothing lands outside the install folder; a package
// that does not install leaves every file byte for byte, with its mode, as
// it was; and a package that installs leaves exactly what its central
// directory holds (found without a zip reader): every file entry it may
// install with as many bytes as it declares and the checksum its record
// gives, every other file as it was, nothing else. Any other outcome stops
// the fuzzer.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "fuzz/scratch_folder.h"
#include "platform/base/case_fold.h"
#include "platform/ui/dialogs_testing.h"
#include "tests/updater/zip_builder.h"
#include "platform/ui/message_queue.h"
#include "updater/package_install.h"
#include "updater/package_install_testing.h"
#include "updater/progress_dialog.h"
#include "updater/updater_settings.h"
#include "updater/zip_archive.h"

namespace fs = std::filesystem;

namespace {

void Put(const fs::path& path, const std::string& bytes, fs::perms mode) {
  std::ofstream(path, std::ios::binary) << bytes;
  fs::permissions(path, mode);
}

// Every path below folder with its mode and bytes.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> tree;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    std::string node = std::to_string(static_cast<unsigned>(e.symlink_status().permissions())) + ":";
    if (e.is_regular_file()) {
      std::ifstream in(e.path(), std::ios::binary);
      node.append(std::istreambuf_iterator<char>(in), {});
    }
    tree[fs::relative(e.path(), folder).string()] = node;
  }
  return tree;
}

struct Expected {
  uint32_t size, crc;
};

// The files the package may install, by their target below the install
// folder, with the size each declares and the checksum its directory
// record gives; nothing when the wrapper cannot describe every entry.
std::map<std::string, Expected> PackageFiles(ZipHandle* h, const testing_zip::CentralDirectory& directory) {
  std::map<std::string, Expected> files;
  ZipEntry all;
  if (ZipGetEntry(h, -1, &all) != 0 || !directory.valid || directory.records.size() != static_cast<size_t>(all.index))
    std::abort();
  for (int32_t i = 0; i < all.index; ++i) {
    ZipEntry e;
    if (ZipGetEntry(h, i, &e) != 0) return {};
    const std::string name = PackageEntryTarget(e.name);
    if ((e.attributes & kZipAttrFolder) || !ZipIsSafeEntryName(e.name) || name.empty() ||
        case_fold::AsciiLower(name) == "uninst.xml")
      continue;
    files[name] = {e.unpacked_size, directory.records[static_cast<size_t>(i)].crc};
  }
  return files;
}

// What lies in root beside the install folder.
std::map<std::string, std::string> Outside(const fs::path& root) {
  auto tree = Snapshot(root);
  std::erase_if(tree, [](const auto& node) { return node.first.rfind("install/", 0) == 0; });
  return tree;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path root = ScratchRoot("install");
  if (size > (1u << 20)) return 0;
  // Packages that claim more than this are refused before anything is
  // written, which keeps each run small.
  package_install_test::SetFreeSpace(uint64_t{4} << 20);

  const fs::path install = root / "install";
  fs::remove_all(root / "install");
  fs::create_directories(install / "bin");
  Put(install / "data.txt", "old data\n", static_cast<fs::perms>(0644));
  Put(install / "bin/velmora", "#!/bin/sh\necho old game\n", static_cast<fs::perms>(0755));
  Put(install / "updater", "#!/bin/sh\necho old updater\n", static_cast<fs::perms>(0755));
  const auto before = Snapshot(install);
  const auto around = Outside(root);

  ResetSettings();
  ui::ScriptedBackend dialogs;
  ui::MessageQueue queue;  // this thread owns it: every call runs at once
  int32_t cancel = 0;
  cProgressDialog dialog(dialogs, queue, &cancel);
  dialog.Open();
  const std::atomic<bool> stop{false};
  PackageResult result = PackageResult::Damaged;
  std::map<std::string, Expected> files;
  if (ZipHandle* h = ZipOpenFromMemory(data, static_cast<uint32_t>(size), nullptr)) {
    ZipSetBaseFolder(h, install.c_str());
    result = InstallPackage(h, install.string(), dialog, stop);
    if (result == PackageResult::Installed)
      files =
          PackageFiles(h, testing_zip::WalkCentralDirectory(std::string(reinterpret_cast<const char*>(data), size)));
    ZipClose(h);
  }
  dialog.End();
  queue.Close();

  // Nothing beside the install folder, whatever happened inside it.
  if (Outside(root) != around) std::abort();
  if (result != PackageResult::Installed && Snapshot(install) != before) std::abort();
  if (result == PackageResult::Installed) {
    for (const auto& [name, node] : Snapshot(install)) {
      const fs::path path = install / name;
      if (fs::is_directory(fs::symlink_status(path))) continue;
      const auto file = files.find(name);
      if (file == files.end()) {
        // Not the package's: as it was.
        const auto old = before.find(name);
        if (old == before.end() || old->second != node) std::abort();
        continue;
      }
      std::ifstream in(path, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), {});
      if (bytes.size() != file->second.size || testing_zip::Crc32(bytes) != file->second.crc) std::abort();
      files.erase(file);
    }
    if (!files.empty()) std::abort();  // a file of the package that is not there
  }
  ResetSettings();
  package_install_test::SetFreeSpace(std::nullopt);
  return 0;
}
