// The install's uninst.xml from arbitrary bytes, as the Updater meets it
// after an update: read, the installed files and the folders it made added
// to its entries, and written back in place. Whatever the file held, the
// run ends, and a file written back reads again with every entry added at
// the end of its entries, in order, text for text.
#include <tinyxml.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "updater/updater_data.h"
#include "updater/updater_settings.h"

namespace {
const std::vector<std::string> kFiles = {"gfx/screens/new.png", "bin/velmora", "odd  name &<>.txt"};
const std::vector<std::string> kFolders = {"gfx/screens/extra", "sfx/new"};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = [] {
    char pattern[] = "/tmp/velmora_fuzz_uninst_XXXXXX";
    const char* made = mkdtemp(pattern);
    return std::string(made ? made : "/tmp");
  }();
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
  const bool written = WriteUninstallEntries();
  ResetSettings();
  if (!written) return 0;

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
    if (e->ValueStr() != "entry" || !type || std::string(type) != (file ? "file" : "folder") || !text ||
        want != text)
      std::abort();
  }
  return 0;
}
