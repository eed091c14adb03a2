// The install's uninst.xml from arbitrary bytes, as the Updater meets it
// after an update: read, the installed files and the folders it made added
// to its entries, and written back in place. Whatever the file held, the
// run ends; a file that is no record is kept aside byte for byte; and a
// file written back reads again with every entry added at the end of its
// entries, in order, text for text.
//
// Each run starts from an empty memory-backed folder: the copies kept
// aside would otherwise pile up, and every later run would first try the
// name of each of them (and, from the thousandth, keep nothing).
#include <tinyxml.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/scratch_folder.h"
#include "updater/updater_data.h"
#include "updater/updater_settings.h"

namespace {
const std::vector<std::string> kFiles = {"gfx/screens/new.png", "bin/velmora", "odd  name &<>.txt"};
const std::vector<std::string> kFolders = {"gfx/screens/extra", "sfx/new"};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    std::string root = ScratchRoot("uninst");
    root.pop_back();  // the updater's folders carry no trailing slash
    return root;
  }();
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) std::filesystem::remove(e.path(), ec);
  const std::string path = folder + "/uninst.xml";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  ResetSettings();
  UpdaterSettings& s = Settings();
  s.install_path = folder;
  s.installed_files = kFiles;
  s.created_folders = kFolders;
  std::string kept;
  const bool written = WriteUninstallEntries(&kept);
  ResetSettings();
  if (!written) return 0;
  if (!kept.empty()) {
    std::ifstream in(kept, std::ios::binary);
    if (std::string((std::istreambuf_iterator<char>(in)), {}) != std::string(reinterpret_cast<const char*>(data), size))
      std::abort();
  }

  // Read back as an uninstaller would: the added entries close the list.
  TiXmlDocument doc;
  const bool condensed = TiXmlBase::IsWhiteSpaceCondensed();
  TiXmlBase::SetCondenseWhiteSpace(false);
  const bool loaded = doc.LoadFile(path.c_str());
  TiXmlBase::SetCondenseWhiteSpace(condensed);
  if (!loaded) std::abort();
  const TiXmlElement* root = doc.FirstChildElement("uninst");
  const TiXmlElement* entries = root ? root->FirstChildElement("entries") : nullptr;
  if (!entries) std::abort();
  std::vector<const TiXmlElement*> all;
  for (const TiXmlElement* e = entries->FirstChildElement(); e; e = e->NextSiblingElement()) all.push_back(e);
  const size_t added = kFiles.size() + kFolders.size();
  if (all.size() < added) std::abort();
  for (size_t i = 0; i < added; ++i) {
    const TiXmlElement* e = all[all.size() - added + i];
    const bool file = i < kFiles.size();
    const std::string& want = file ? kFiles[i] : kFolders[i - kFiles.size()];
    const char* type = e->Attribute("type");
    const char* text = e->GetText();
    if (e->ValueStr() != "entry" || !type || std::string(type) != (file ? "file" : "folder") || !text || want != text)
      std::abort();
  }
  return 0;
}
