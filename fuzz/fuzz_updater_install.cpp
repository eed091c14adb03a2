// Feeds outside bytes to the updater as a package unpacked over an existing
// install (a data file, an executable game and the updater itself). Whatever
// the package holds, nothing lands outside the install folder, and a package
// that does not install leaves every file byte for byte, with its mode, as
// it was: any other outcome stops the fuzzer.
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

#include "platform/ui/dialogs_testing.h"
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

// What lies in root beside the install folder.
std::map<std::string, std::string> Outside(const fs::path& root) {
  auto tree = Snapshot(root);
  std::erase_if(tree, [](const auto& node) { return node.first.rfind("install/", 0) == 0; });
  return tree;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path root = [] {
    char pattern[] = "/tmp/velmora_fuzz_install_XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    return fs::path(made);
  }();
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
  if (ZipHandle* h = ZipOpenFromMemory(data, static_cast<uint32_t>(size), nullptr)) {
    ZipSetBaseFolder(h, install.c_str());
    result = InstallPackage(h, install.string(), dialog, stop);
    ZipClose(h);
  }
  dialog.End();
  queue.Close();

  // Nothing beside the install folder, whatever happened inside it.
  if (Outside(root) != around) std::abort();
  if (result != PackageResult::Installed && Snapshot(install) != before) std::abort();
  ResetSettings();
  package_install_test::SetFreeSpace(std::nullopt);
  return 0;
}
